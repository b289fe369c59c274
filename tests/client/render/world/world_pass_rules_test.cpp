// The GL-free rules of the world pass: the far plane, facing groups and their runs, the chunk
// fade on a fake clock, and the command buffers' growth.
#include "client/render/world/world_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace drovik {
namespace {

TEST(WorldPassRules, FarPlaneAgainstPythonValues) {
    // Expected values from a Python evaluation of the distance formula.
    const std::tuple<int, double, float> cases[] = {
        {12, 64.0, 384.0f},           // the width term wins
        {2, -64.0, 408.2448215f},     // at the bottom of the world the height term wins
        {2, 1000.0, 1083.0032802f},   // far above the world
        {32, 100.0, 864.0f},
        {0, 0.0, 339.5799747f},
    };
    for (auto [d, y, expected] : cases) EXPECT_NEAR(farPlane(d, y), expected, 1e-3f) << d << " " << y;
}

TEST(WorldPassRules, FacingGroupsByCameraSide) {
    // Camera inside the section's x range: both east and west faces can face it.
    EXPECT_EQ(facingGroupsShown(-10, -8, -8, false), 0x7F);
    // More than one block east of the section: its west faces point away.
    EXPECT_EQ(facingGroupsShown(-17.5f, -8, -8, false) & 0x03, 0x01);
    // Well west of the section: its east faces point away.
    EXPECT_EQ(facingGroupsShown(1.0f, -8, -8, false) & 0x03, 0x02);
    // The same limits on the other axes; the group of no direction is always drawn.
    EXPECT_EQ(facingGroupsShown(-8, 1.0f, -17.0f, false), 0x01 | 0x02 | 0x08 | 0x10 | 0x40);
    EXPECT_EQ(facingGroupsShown(100, 100, 100, false), 0x02 | 0x08 | 0x20 | 0x40);
    // The switch draws everything.
    EXPECT_EQ(facingGroupsShown(100, 100, 100, true), 0x7F);
}

TEST(WorldPassRules, RunsMergeShownGroupsAndSkipEmptyOnes) {
    SectionMesh mesh;
    mesh.firstVertex = 1000;
    mesh.groupCounts[0] = {4, 0, 8, 0, 12, 4, 8};  // 36 vertices
    mesh.groupCounts[1] = {0, 8, 0, 4, 0, 0, 4};   // 16 vertices
    mesh.layerCounts = {36, 16, 12};

    struct Case {
        int layer;
        uint8_t shown;
        std::vector<std::pair<uint32_t, int32_t>> runs;  // index count, base vertex
        uint64_t quads;
    };
    const Case cases[] = {
        // All shown: one run over the whole layer.
        {0, 0x7F, {{54, 1000}}, 9},
        // South (12 vertices) hidden: it ends the first run; empty groups 1 and 3 split nothing.
        {0, 0x7F & ~0x10, {{18, 1000}, {18, 1024}}, 6},
        // West hidden but empty: still one run.
        {0, 0x7F & ~0x02, {{54, 1000}}, 9},
        // East and north hidden: the run starts at the first shown group with vertices.
        {0, 0x7E & ~0x20, {{30, 1004}, {12, 1028}}, 7},
        // Layer 1 starts after layer 0's vertices; down hidden splits it.
        {1, 0x7F & ~0x08, {{12, 1036}, {6, 1048}}, 3},
        {1, 0x7F, {{24, 1036}}, 4},
    };
    for (const Case& c : cases) {
        std::vector<FaceRun> runs;
        EXPECT_EQ(appendFaceRuns(mesh, c.layer, c.shown, runs), c.quads) << int(c.shown);
        std::vector<std::pair<uint32_t, int32_t>> got;
        for (const FaceRun& r : runs) got.emplace_back(r.indexCount, r.baseVertex);
        EXPECT_EQ(got, c.runs) << "layer " << c.layer << " shown " << int(c.shown);
    }
    const FaceRun translucent = translucentRun(mesh);
    EXPECT_EQ(translucent.indexCount, 18u);
    EXPECT_EQ(translucent.baseVertex, 1052);
}

// Slot bits of piecesShown: east, west, up, down, south, north, the four diagonals, the rest.
constexpr uint16_t kEast = 0x01, kWest = 0x02, kUp = 0x04, kDown = 0x08, kSouth = 0x10, kNorth = 0x20;
constexpr uint16_t kRest = 1u << kRestSlot;
uint16_t diagonal(int d) { return uint16_t(1u << (kFirstDiagonalSlot + d)); }

TEST(WorldPassRules, PiecesByTheSideOfEachBoxTheCameraIsOn) {
    // The camera 4 blocks into the section in x, 4 above it, 30 north of it (z).
    const PiecesShown shown = piecesShown(-4, -20, 30 - 60, nullptr, false);
    constexpr uint8_t kLow = kFirstHalfSpan, kHigh = kFirstHalfSpan + 1;
    auto box = [](uint8_t x, uint8_t y, uint8_t z) { return size_t(pieceBoxOf(x, y, z)); };
    // The low x half holds the camera's x: both x directions; the high half only west faces.
    EXPECT_EQ(shown[box(kLow, kLow, kLow)] & (kEast | kWest), kEast | kWest);
    EXPECT_EQ(shown[box(kHigh, kLow, kLow)] & (kEast | kWest), kWest);
    EXPECT_EQ(shown[box(kAnySpan, kLow, kLow)] & (kEast | kWest), kEast | kWest);
    // The quarters: x -4..0 and 0..4 (the camera on its edge, within the 1/64 taken round it)
    // both, 4..8 and 8..12 only west faces.
    EXPECT_EQ(shown[box(0, 1, 2)] & (kEast | kWest), kEast | kWest);
    EXPECT_EQ(shown[box(1, 1, 2)] & (kEast | kWest), kEast | kWest);
    EXPECT_EQ(shown[box(2, 1, 2)] & (kEast | kWest), kWest);
    EXPECT_EQ(shown[box(3, 1, 2)] & (kEast | kWest), kWest);
    // The camera 2 blocks into the section: the second quarter (2..6) shows only west faces,
    // though the low half it lies in (0..8) holds the camera's x.
    const PiecesShown near = piecesShown(-2, -20, -30, nullptr, false);
    EXPECT_EQ(near[box(1, 1, 2)] & (kEast | kWest), kWest);
    EXPECT_EQ(near[box(kLow, 1, 2)] & (kEast | kWest), kEast | kWest);
    // Above every box: up faces only; beyond every box in +z (the section at z -30..-14): south.
    for (size_t b = 0; b < kNoAreaBoxes; ++b) {
        EXPECT_EQ(shown[b] & (kUp | kDown | kSouth | kNorth), kUp | kSouth) << b;
        EXPECT_NE(shown[b] & kRest, 0) << b;
        // The camera on the +z side of every point: the diagonals of +z normals can face it.
        EXPECT_EQ(shown[b] & (diagonal(0) | diagonal(2)), diagonal(0) | diagonal(2)) << b;
    }
    // A section 40 blocks out along +x and +z: the faces turned to +x+z are all behind.
    const PiecesShown far = piecesShown(40, -8, 40, nullptr, false);
    for (size_t b = 0; b < kNoAreaBoxes; ++b) {
        EXPECT_EQ(far[b] & diagonal(0), 0) << b;
        EXPECT_EQ(far[b] & diagonal(3), diagonal(3)) << b;
        EXPECT_EQ(far[kNoAreaBoxes + b], (1u << kPieceSlots) - 1) << b;  // no area: drawn from any side
    }
    // Just behind the +x+z faces: hidden when the box is near, drawn when it is far enough for
    // the slack (the faces may be turned up to 1/32 radian) to reach the camera.
    EXPECT_EQ(piecesShown(1, -4, 1, nullptr, false)[0] & diagonal(0), 0);
    EXPECT_EQ(piecesShown(1, 100, 1, nullptr, false)[0] & diagonal(0), diagonal(0));
    // The switch draws everything.
    for (uint16_t slots : piecesShown(40, 40, 40, nullptr, true)) EXPECT_EQ(slots, (1u << kPieceSlots) - 1);
}

TEST(WorldPassRules, PiecesOutsideTheFrustumAreLeftOutWithTheirQuadsOfNoArea) {
    // One plane: x >= 0 relative to the camera. The section spans x -8.5..7.5.
    FrustumPlanes planes{};
    for (auto& p : planes) p = {0, 0, 0, 1};
    planes[0] = {1, 0, 0, 0};
    const PiecesShown shown = piecesShown(-8.5f, -8, -8, &planes, false);
    for (uint8_t y = 0; y < kBoxSpans; ++y)
        for (uint8_t z = 0; z < kBoxSpans; ++z) {
            SCOPED_TRACE(testing::Message() << "spans y " << int(y) << " z " << int(z));
            // Outside: the low half (x -8.5..-0.5) and its quarters; inside: the rest.
            for (const uint8_t x : {uint8_t(0), uint8_t(1), kFirstHalfSpan}) {
                EXPECT_EQ(shown[pieceBoxOf(x, y, z)], 0) << int(x);
                EXPECT_EQ(shown[kNoAreaBoxes + pieceBoxOf(x, y, z)], 0) << int(x);
            }
            for (const uint8_t x : {uint8_t(2), uint8_t(3), uint8_t(kFirstHalfSpan + 1), kAnySpan}) {
                EXPECT_NE(shown[pieceBoxOf(x, y, z)], 0) << int(x);
                EXPECT_EQ(shown[kNoAreaBoxes + pieceBoxOf(x, y, z)], (1u << kPieceSlots) - 1) << int(x);
            }
        }
    // The section at x -6..10: its first quarter (-6..-2) is outside, though the low half it lies
    // in (-6..2) reaches into the frustum.
    const PiecesShown across = piecesShown(-6, -8, -8, &planes, false);
    EXPECT_EQ(across[pieceBoxOf(0, 1, 1)], 0);
    EXPECT_EQ(across[kNoAreaBoxes + pieceBoxOf(0, 1, 1)], 0);
    EXPECT_NE(across[pieceBoxOf(1, 1, 1)], 0);
    EXPECT_NE(across[pieceBoxOf(kFirstHalfSpan, 1, 1)], 0);
}

TEST(WorldPassRules, PiecesOfAMeshAreThoseOfEveryBoxForTheBoxesItUses) {
    FrustumPlanes planes{};
    for (auto& p : planes) p = {0, 0, 0, 1};
    planes[0] = {1, 0, 0, 0};
    planes[2] = {0.3f, 1, 0.2f, 2};
    SectionMesh mesh;
    const uint16_t used[] = {pieceBoxOf(0, 1, 2), pieceBoxOf(3, 6, 4), uint16_t(kNoAreaBoxes + pieceBoxOf(1, 1, 1)), pieceBoxOf(5, 2, 0)};
    mesh.pieces[0] = {{0, used[0], 1}, {kRestSlot, used[1], 1}, {kRestSlot, used[2], 1}};
    mesh.pieces[1] = {{7, used[3], 1}};
    for (const float x : {-8.5f, -2.0f, 3.0f})
        for (const bool cull : {false, true}) {
            const PiecesShown all = piecesShown(x, -9, 5, &planes, cull);
            const PiecesShown some = piecesShown(x, -9, 5, &planes, cull, mesh);
            for (const uint16_t b : used) {
                const uint16_t area = uint16_t(b % kNoAreaBoxes);
                EXPECT_EQ(some[area], all[area]) << x << " box " << area;
                EXPECT_EQ(some[kNoAreaBoxes + area], all[kNoAreaBoxes + area]) << x << " box " << area;
            }
            // Without pieces a layer is drawn as the box of neither.
            EXPECT_EQ(some[kAnyBox], all[kAnyBox]);
        }
}

TEST(WorldPassRules, RunsFollowThePiecesOfAMesh) {
    SectionMesh mesh;
    mesh.firstVertex = 100;
    mesh.layerCounts = {40, 8, 0};
    mesh.groupCounts[0] = {16, 0, 0, 0, 0, 0, 24};
    mesh.groupCounts[1] = {0, 0, 8, 0, 0, 0, 0};
    // East in the low and high x halves, a +x+z diagonal, the rest, the rest's quads of no area.
    const uint16_t low = pieceBoxOf(kFirstHalfSpan, kFirstHalfSpan, kFirstHalfSpan);
    const uint16_t high = pieceBoxOf(kFirstHalfSpan + 1, kFirstHalfSpan, kFirstHalfSpan);
    mesh.pieces[0] = {{0, low, 2}, {0, high, 2}, {6, kAnyBox, 3}, {kRestSlot, low, 2}, {kRestSlot, uint16_t(kNoAreaBoxes + low), 1}};
    mesh.pieces[1] = {{2, low, 2}};
    std::vector<FaceRun> runs;
    // Everything shown: one run; the high-x east faces hidden: two runs around them.
    PiecesShown shown;
    shown.fill(0x7FF);
    EXPECT_EQ(appendFaceRuns(mesh, 0, shown, runs), 10u);
    shown[high] &= uint16_t(~kEast);
    EXPECT_EQ(appendFaceRuns(mesh, 0, shown, runs), 8u);
    // The diagonal hidden in every box as well: the rest and its quads of no area stay.
    for (uint16_t& slots : shown) slots &= uint16_t(~diagonal(0));
    EXPECT_EQ(appendFaceRuns(mesh, 0, shown, runs), 5u);
    EXPECT_EQ(appendFaceRuns(mesh, 1, shown, runs), 2u);
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (const FaceRun& r : runs) got.emplace_back(r.indexCount, r.baseVertex);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{
                       {60, 100}, {12, 100}, {36, 116}, {12, 100}, {18, 128}, {12, 140}}));
}

TEST(WorldPassRules, ChunkFadeOnAFakeClock) {
    std::map<int, SectionMesh> meshes;
    meshes[0] = SectionMesh{};
    double last = 0.0, now = 100.0;
    // First frame: the new mesh starts at 0 (no elapsed time yet).
    advanceChunkFade(meshes, 0.5f, now, last);
    EXPECT_TRUE(meshes[0].fadeStarted);
    EXPECT_EQ(meshes[0].fade, 0.0f);
    // 60 frames a second gain 1/30 each.
    last = now, now += 1.0 / 60;
    advanceChunkFade(meshes, 0.5f, now, last);
    EXPECT_NEAR(meshes[0].fade, 1.0f / 30, 1e-6f);
    // A one-second gap counts as 0.1 s.
    last = now, now += 1.0;
    advanceChunkFade(meshes, 0.5f, now, last);
    EXPECT_NEAR(meshes[0].fade, 1.0f / 30 + 0.2f, 1e-6f);
    // Switching the fade off leaves a half-faded mesh where it is, and a new mesh at 1.
    meshes[1] = SectionMesh{};
    last = now, now += 0.05;
    advanceChunkFade(meshes, 0.0f, now, last);
    EXPECT_NEAR(meshes[0].fade, 1.0f / 30 + 0.2f, 1e-6f);
    EXPECT_EQ(meshes[1].fade, 1.0f);
    // Fading on again: it reaches 1 and stays.
    for (int i = 0; i < 10; ++i) {
        last = now, now += 0.1;
        advanceChunkFade(meshes, 0.5f, now, last);
    }
    EXPECT_EQ(meshes[0].fade, 1.0f);

    std::vector<VisibleSection> visible(1);
    visible[0].mesh = &meshes[0];
    EXPECT_FALSE(anyFading(visible));
    meshes[0].fade = 0.5f;
    EXPECT_TRUE(anyFading(visible));
}

TEST(WorldPassRules, CommandBufferGrowsOnceByHalfAgain) {
    EXPECT_EQ(grownDrawBufferCapacity(0, 20), 65536u);
    EXPECT_EQ(grownDrawBufferCapacity(0, 0), 0u);
    // 200,000 commands of 20 bytes.
    const uint64_t grown = grownDrawBufferCapacity(65536, 200000 * sizeof(DrawCommand));
    EXPECT_EQ(grown, 6000000u);
    EXPECT_EQ(grownDrawBufferCapacity(grown, 1000 * sizeof(DrawCommand)), 6000000u);
    EXPECT_EQ(grownDrawBufferCapacity(grown, 6000000), 6000000u);

    std::vector<DrawCommand> commands;
    std::vector<float> offsets;
    VisibleSection a, b;
    a.x = 1, a.y = 2, a.z = 3;
    b.x = -16, b.y = 0, b.z = 32;
    addDrawCommand(commands, offsets, a, 6, 40);
    addDrawCommand(commands, offsets, b, 12, 96);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(std::make_tuple(commands[1].count, commands[1].instanceCount, commands[1].firstIndex,
                              commands[1].baseVertex, commands[1].baseInstance),
              std::make_tuple(12u, 1u, 0u, 96, 1u));
    EXPECT_EQ(commands[0].baseInstance, 0u);
    EXPECT_EQ(offsets, (std::vector<float>{1, 2, 3, -16, 0, 32}));
}

TEST(WorldPassRules, CommandListsPerLayerLeaveFadingSectionsOut) {
    SectionMesh near, fading, glassOnly;
    near.firstVertex = 0;
    near.groupCounts[0] = {4, 4, 4, 4, 4, 4, 0};
    near.groupCounts[1] = {0, 0, 8, 0, 0, 0, 0};
    near.layerCounts = {24, 8, 4};
    fading = near;
    fading.firstVertex = 100;
    fading.fade = 0.5f;
    glassOnly.firstVertex = 200;
    glassOnly.layerCounts = {0, 0, 8};

    std::vector<VisibleSection> visible(3);
    visible[0].mesh = &near;  // camera inside the section: every group
    visible[0].x = visible[0].y = visible[0].z = -8;
    visible[1].mesh = &fading;
    visible[2].mesh = &glassOnly;
    visible[2].x = 32, visible[2].y = -8, visible[2].z = -8;
    const std::vector<const VisibleSection*> order = {&visible[2], &visible[1], &visible[0]};

    std::vector<DrawCommand> commands(5);  // stale entries are dropped
    std::vector<float> offsets(7);
    const DrawCommandLayers layers = buildDrawCommands(visible, order, false, commands, offsets);
    EXPECT_EQ(layers.opaque, 1u);
    EXPECT_EQ(layers.cutout, 1u);
    EXPECT_EQ(layers.translucent, 2u);
    EXPECT_EQ(layers.quads, 6u + 2u + 2u + 1u);
    std::vector<std::tuple<uint32_t, int32_t, uint32_t>> got;
    for (const DrawCommand& c : commands) got.emplace_back(c.count, c.baseVertex, c.baseInstance);
    EXPECT_EQ(got, (std::vector<std::tuple<uint32_t, int32_t, uint32_t>>{
                       {36, 0, 0}, {12, 24, 1}, {12, 200, 2}, {6, 32, 3}}));
    EXPECT_EQ(offsets.size(), 12u);
    EXPECT_EQ(offsets[6], 32.0f);
}

}  // namespace
}  // namespace drovik
