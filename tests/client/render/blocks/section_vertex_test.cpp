// The section vertex's bytes and the packing of a section's layers into one upload.
#include "client/render/blocks/section_vertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace drovik {
namespace {

std::array<uint8_t, 20> bytesOf(const SectionVertex& v) {
    std::array<uint8_t, 20> out{};
    std::memcpy(out.data(), &v, 20);
    return out;
}

TEST(SectionVertex, BytesAreLittleEndianInTheWorldProgramsOrder) {
    const SectionVertex v = packVertex(1.5, -0.25, 16.0, 0x1234, 0.75, 2.0, 0xFFA1B2C3u, 0.6f, 221, 17);
    const std::array<uint8_t, 20> expected = {
        0x00, 0x06,  // x 1536
        0x00, 0xFF,  // y -256
        0x00, 0x40,  // z 16384
        0x34, 0x12,  // layer
        0x00, 0x03,  // u 768
        0x00, 0x08,  // v 2048
        0xA1, 0xB2, 0xC3,  // tint, the top byte dropped
        153,         // 0.6 x 255
        221, 17,     // sky, block
        0, 0};       // face, zero
    EXPECT_EQ(bytesOf(v), expected);
}

TEST(SectionVertex, FixedPointRoundsHalvesAwayAndClamps) {
    struct Case {
        double value;
        int16_t packed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {16.0, 16384},      {-0.25, -256},     {0.5 / 1024, 1},     {-0.5 / 1024, -1},  {0.49 / 1024, 0},
        {31.999, 32767},    {32.0, 32767},     {40.0, 32767},       {-32.0, -32768},    {-1e300, -32768},
        {inf, 32767},       {-inf, -32768},    {nan, 0},            {1.0 / 3, 341},     {-2.0 / 3, -683},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const SectionVertex v = packVertex(c.value, c.value, c.value, 0, c.value, c.value, 0, 1.0f, 0, 0);
        EXPECT_EQ(v.x, c.packed);
        EXPECT_EQ(v.y, c.packed);
        EXPECT_EQ(v.z, c.packed);
        EXPECT_EQ(v.u, c.packed);
        EXPECT_EQ(v.v, c.packed);
    }
}

TEST(SectionVertex, ShadeAndLightAreClampedToTheirBytes) {
    struct Case {
        float shade;
        int sky, block;
        uint8_t shadeByte, skyByte, blockByte;
    };
    const Case cases[] = {
        {1.2f, 300, -4, 255, 255, 0},
        {-0.1f, 255, 0, 0, 255, 0},
        {0.5f, 0, 256, 128, 0, 255},  // 127.5 rounds up
        {0.8f * 0.6f, 136, 85, 122, 136, 85},
        {std::numeric_limits<float>::quiet_NaN(), 1, 2, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shade);
        const SectionVertex v = packVertex(0, 0, 0, 0, 0, 0, 0, c.shade, c.sky, c.block);
        EXPECT_EQ(v.shade, c.shadeByte);
        EXPECT_EQ(v.sky, c.skyByte);
        EXPECT_EQ(v.block, c.blockByte);
    }
}

// A quad whose four vertices carry `id` in x and the corner number in y.
void addQuad(SectionGeometry& g, int layer, uint8_t facing, int id) {
    for (int k = 0; k < 4; ++k) {
        SectionVertex v;
        v.x = int16_t(id);
        v.y = int16_t(k);
        g.vertices[size_t(layer)].push_back(v);
    }
    g.facings[size_t(layer)].push_back(facing);
}

// The quad ids of a packed range, checking each quad's corners stayed together and in order.
std::vector<int> quadIds(const SectionUpload& u, size_t from, size_t count) {
    std::vector<int> ids;
    for (size_t q = from; q < from + count; q += 4) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(u.vertices[q + k].y, int16_t(k));
            EXPECT_EQ(u.vertices[q + k].x, u.vertices[q].x);
            EXPECT_EQ(u.vertices[q + k].face, u.vertices[q].face);
        }
        ids.push_back(u.vertices[q].x);
    }
    return ids;
}

TEST(SectionUpload, GroupsLayersByFacingInInputOrder) {
    // 100 layer-0 quads: every tenth faces east, the rest are unculled.
    SectionGeometry g;
    for (int i = 0; i < 100; ++i) addQuad(g, 0, i % 10 == 3 ? uint8_t(0) : kNoFacing, i);
    // Layer 1 mixes groups (and a facing above 6, counted as 6); layer 2 keeps its order.
    const uint8_t layer1[] = {5, 2, 9, 2, 0, 6, 5};
    for (int i = 0; i < 7; ++i) addQuad(g, 1, layer1[i], 1000 + i);
    for (int i = 0; i < 3; ++i) addQuad(g, 2, uint8_t(4 - i), 2000 + i);

    SectionUpload u;
    sectionMeshUpload(u, g);
    EXPECT_EQ(u.layerCounts, (std::array<uint32_t, 3>{400, 28, 12}));
    EXPECT_EQ(u.groupCounts[0], (std::array<uint32_t, 7>{40, 0, 0, 0, 0, 0, 360}));
    EXPECT_EQ(u.groupCounts[1], (std::array<uint32_t, 7>{4, 0, 8, 0, 0, 8, 8}));
    ASSERT_EQ(u.vertices.size(), 440u);

    std::vector<int> east, rest;
    for (int i = 0; i < 100; ++i) (i % 10 == 3 ? east : rest).push_back(i);
    EXPECT_EQ(quadIds(u, 0, 40), east);
    EXPECT_EQ(quadIds(u, 40, 360), rest);
    EXPECT_EQ(quadIds(u, 400, 28), (std::vector<int>{1004, 1001, 1003, 1000, 1006, 1002, 1005}));
    EXPECT_EQ(quadIds(u, 428, 12), (std::vector<int>{2000, 2001, 2002}));
    // Face bytes: 1 + Face in layers 0 and 1, 0 for group 6 and throughout layer 2.
    EXPECT_EQ(u.vertices[0].face, 1);
    EXPECT_EQ(u.vertices[40].face, 0);
    EXPECT_EQ(u.vertices[400].face, 1);
    EXPECT_EQ(u.vertices[404].face, 3);
    EXPECT_EQ(u.vertices[412].face, 6);
    EXPECT_EQ(u.vertices[420].face, 0);
    for (size_t i = 428; i < 440; ++i) EXPECT_EQ(u.vertices[i].face, 0);

    // Packing again replaces the earlier contents.
    sectionMeshUpload(u, g);
    EXPECT_EQ(u.vertices.size(), 440u);
}

TEST(SectionUpload, TheBudgetCutsLaterGroupsThenLaterLayers) {
    {
        // 50,000 layer-0 quads in three groups: the first 49,152 in group order stay.
        SectionGeometry g;
        for (int i = 0; i < 50000; ++i) addQuad(g, 0, i % 2 ? uint8_t(6) : uint8_t(i % 4 == 0 ? 2 : 4), i);
        addQuad(g, 1, 0, 90000);
        addQuad(g, 2, 6, 90001);
        SectionUpload u;
        sectionMeshUpload(u, g);
        EXPECT_EQ(u.layerCounts, (std::array<uint32_t, 3>{kSectionVertexBudget, 0, 0}));
        EXPECT_EQ(u.groupCounts[0], (std::array<uint32_t, 7>{0, 0, 50000, 0, 50000, 0, 196608 - 100000}));
        EXPECT_EQ(u.groupCounts[1], (std::array<uint32_t, 7>{}));
        ASSERT_EQ(u.vertices.size(), kSectionVertexBudget);
        EXPECT_EQ(u.vertices[0].x, 0);
        EXPECT_EQ(u.vertices[50000].x, int16_t(2));      // group 4 starts with quad 2
        EXPECT_EQ(u.vertices[100000].x, int16_t(1));     // then the odd quads
        EXPECT_EQ(u.vertices.back().face, 0);
    }
    {
        // 40,000 layer-0 quads fit; layer 1 is cut inside its groups, layer 2 gets nothing.
        SectionGeometry g;
        for (int i = 0; i < 40000; ++i) addQuad(g, 0, 3, i);
        for (int i = 0; i < 10000; ++i) addQuad(g, 1, uint8_t(i < 5000 ? 5 : 1), i);
        for (int i = 0; i < 10; ++i) addQuad(g, 2, 6, i);
        SectionUpload u;
        sectionMeshUpload(u, g);
        EXPECT_EQ(u.layerCounts, (std::array<uint32_t, 3>{160000, 36608, 0}));
        EXPECT_EQ(u.groupCounts[1], (std::array<uint32_t, 7>{0, 20000, 0, 0, 0, 16608, 0}));
        EXPECT_EQ(u.vertices.size(), kSectionVertexBudget);
    }
    {
        // Layer 2 loses whole quads at its end.
        SectionGeometry g;
        for (int i = 0; i < 49000; ++i) addQuad(g, 0, 0, i);
        for (int i = 0; i < 300; ++i) addQuad(g, 2, 6, i);
        SectionUpload u;
        sectionMeshUpload(u, g);
        EXPECT_EQ(u.layerCounts, (std::array<uint32_t, 3>{196000, 0, 608}));
        EXPECT_EQ(quadIds(u, 196000, 608).back(), 151);
    }
}

// A quad of four corners (blocks), its texture layer as its id.
void addCorners(SectionGeometry& g, int layer, uint8_t facing, int id, const double (&c)[4][3]) {
    for (const auto& p : c) g.vertices[size_t(layer)].push_back(packVertex(p[0], p[1], p[2], id, 0, 0, 0, 1, 0, 0));
    g.facings[size_t(layer)].push_back(facing);
}

TEST(SectionUpload, WithinAGroupQuadsGoBySlotAndBox) {
    SectionGeometry g;
    // Up faces at y 3: in the third x quarter, across both halves, in the first quarter, of no
    // area (four corners on a line), another in the first quarter, and two across quarters: in
    // the low half and in the high half.
    const double up[4][3] = {{9, 3, 1}, {9, 3, 2}, {10, 3, 2}, {10, 3, 1}};
    const double across[4][3] = {{4, 3, 1}, {4, 3, 2}, {12, 3, 2}, {12, 3, 1}};
    const double low[4][3] = {{1, 3, 1}, {1, 3, 2}, {2, 3, 2}, {2, 3, 1}};
    const double line[4][3] = {{1, 3, 1}, {2, 3, 1}, {3, 3, 1}, {4, 3, 1}};
    const double lowHalf[4][3] = {{2, 3, 1}, {2, 3, 2}, {6, 3, 2}, {6, 3, 1}};
    const double highHalf[4][3] = {{9, 3, 1}, {9, 3, 2}, {15, 3, 2}, {15, 3, 1}};
    addCorners(g, 0, 2, 1, up);
    addCorners(g, 0, 2, 2, across);
    addCorners(g, 0, 2, 3, low);
    addCorners(g, 0, 2, 4, line);
    addCorners(g, 0, 2, 5, low);
    addCorners(g, 0, 2, 10, highHalf);
    addCorners(g, 0, 2, 11, lowHalf);
    // Of no facing: a plane turned to +x+z, the same turned to -x-z, one turned 30 degrees off
    // the axes, one a hair off +x+z (within the slack) in the high z half.
    const double cross[4][3] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
    const double back[4][3] = {{0, 1, 1}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const double turned[4][3] = {{0, 0, 0}, {0.866, 0, -0.5}, {0.866, 1, -0.5}, {0, 1, 0}};
    const double nearly[4][3] = {{0, 0, 10}, {1.01, 0, 9}, {1.01, 1, 9}, {0, 1, 10}};
    addCorners(g, 0, kNoFacing, 6, turned);
    addCorners(g, 0, kNoFacing, 7, back);
    addCorners(g, 0, kNoFacing, 8, cross);
    addCorners(g, 0, kNoFacing, 9, nearly);
    SectionUpload u;
    sectionMeshUpload(u, g);
    EXPECT_EQ(u.groupCounts[0], (std::array<uint32_t, 7>{0, 0, 28, 0, 0, 0, 16}));
    std::vector<int> ids;
    for (size_t q = 0; q < u.vertices.size(); q += 4) ids.push_back(u.vertices[q].layer);
    EXPECT_EQ(ids, (std::vector<int>{3, 5, 1, 11, 10, 2, 4, 8, 9, 7, 6}));
    // Boxes: per axis a quarter 0..3, the low or high half 4 or 5, neither 6, as x + 7 y + 49 z;
    // kNoAreaBoxes + box for no area.
    EXPECT_EQ(pieceBoxOf(2, 0, 0), 2);
    EXPECT_EQ(pieceBoxOf(0, 0, 2), 98);
    EXPECT_EQ(u.pieces[0], (std::vector<SectionPiece>{{2, 0, 2},
                                                       {2, 2, 1},
                                                       {2, 4, 1},
                                                       {2, 5, 1},
                                                       {2, 6, 1},
                                                       {2, kNoAreaBoxes + 0, 1},
                                                       {6, 0, 1},
                                                       {6, 98, 1},
                                                       {9, 0, 1},
                                                       {kRestSlot, 6 * 49, 1}}));
    EXPECT_TRUE(u.pieces[1].empty());
    EXPECT_EQ(u.vertices[0].face, 3);  // face bytes as before: 1 + Face, 0 for group 6
    EXPECT_EQ(u.vertices[28].face, 0);
}

TEST(SectionUpload, EmptyGeometryAndMismatchedFacings) {
    SectionUpload u;
    u.vertices.resize(3);
    u.layerCounts = {1, 2, 3};
    u.groupCounts[0][4] = 9;
    sectionMeshUpload(u, SectionGeometry{});
    EXPECT_TRUE(u.vertices.empty());
    EXPECT_EQ(u.layerCounts, (std::array<uint32_t, 3>{}));
    EXPECT_EQ(u.groupCounts, (std::array<std::array<uint32_t, 7>, 2>{}));

    // A facing list one entry short: every quad of that layer goes to group 6, order kept.
    SectionGeometry g;
    for (int i = 0; i < 5; ++i) addQuad(g, 1, uint8_t(i % 6), i);
    g.facings[1].pop_back();
    sectionMeshUpload(u, g);
    EXPECT_EQ(u.groupCounts[1], (std::array<uint32_t, 7>{0, 0, 0, 0, 0, 0, 20}));
    EXPECT_EQ(quadIds(u, 0, 20), (std::vector<int>{0, 1, 2, 3, 4}));
    for (const SectionVertex& v : u.vertices) EXPECT_EQ(v.face, 0);
}

}  // namespace
}  // namespace drovik
