// The session's render pass: the frame camera (first person, third person against a wall by
// python3's eight-ray model, the front view, the hurt tilt, no bob when off or scripted), the held
// light, the sky of the other
// dimensions and the nether fog's smoothing, the time of day, the crack stage, the renderer's
// state after a frame on the loading and the playing path, and the debug lines of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <cstdio>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/render/hand_renderer.h"
#include "client/session/debug_lines.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using namespace sessiontest;

TEST(RenderRules, TimeOfDayCrackStageFogAndSkies) {
    EXPECT_DOUBLE_EQ(frameTimeOfDay(1000, 0.5, 2.0, false, false, true), 1001.0);
    EXPECT_DOUBLE_EQ(frameTimeOfDay(1000, 0.5, 2.0, true, false, true), 1000.0);   // --time
    EXPECT_DOUBLE_EQ(frameTimeOfDay(1000, 0.5, 2.0, false, true, true), 1000.0);   // the pause
    EXPECT_DOUBLE_EQ(frameTimeOfDay(1000, 0.5, 2.0, false, false, false), 1000.0); // advance_time false
    EXPECT_EQ(crackStage(true, 0.95f), 9);
    EXPECT_EQ(crackStage(true, 0.5f), 5);
    EXPECT_EQ(crackStage(true, 0.0f), -1);
    EXPECT_EQ(crackStage(false, 0.5f), -1);
    EXPECT_EQ(distanceFog(1), (std::array<float, 2>{10, 96}));
    EXPECT_EQ(distanceFog(0), (std::array<float, 2>{1e9f, 2e9f}));
    EXPECT_EQ(distanceFog(2), (std::array<float, 2>{1e9f, 2e9f}));
    EXPECT_EQ(heldLightLevel(true, false, 0, 14), 14);
    EXPECT_EQ(heldLightLevel(true, true, 15, 14), 0);
    EXPECT_EQ(heldLightLevel(false, false, 15, 14), 0);

    const daycycle::SkyState end = endSky();
    EXPECT_FLOAT_EQ(end.fogColor[0], 0.094f);
    EXPECT_FLOAT_EQ(end.fogColor[1], 0.075f);
    EXPECT_FLOAT_EQ(end.skyColor[2], 0.0f);
    EXPECT_FLOAT_EQ(end.starBrightness, 0.5f);
    EXPECT_FLOAT_EQ(end.skyLightFactor, 0.0f);
    EXPECT_FLOAT_EQ(end.skyLightColor[2], 0.804f);
    EXPECT_FLOAT_EQ(end.ambientLightColor[1], 0.278f);
    EXPECT_FLOAT_EQ(end.starCos, 1.0f);
    const daycycle::SkyState nether = netherSky({0.1f, 0.2f, 0.3f});
    EXPECT_FLOAT_EQ(nether.skyColor[1], 0.2f);
    EXPECT_FLOAT_EQ(nether.fogColor[2], 0.3f);
    EXPECT_FLOAT_EQ(nether.skyLightColor[0], 0.478f);
    EXPECT_FLOAT_EQ(nether.ambientLightColor[2], 0.129f);
    EXPECT_FLOAT_EQ(nether.starBrightness, 0.0f);
    EXPECT_EQ(netherBiomeFog("zuriredev:basalt_deltas"), (std::array<float, 3>{0.408f, 0.373f, 0.439f}));
    EXPECT_EQ(netherBiomeFog("zuriredev:nether_wastes"), (std::array<float, 3>{0.2f, 0.03f, 0.03f}));
}

TEST(RenderRules, TheNetherFogJumpsOnlyOnItsFirstSampleAndMovesSlowlyAfterAPause) {
    NetherFog fog;
    smoothNetherFog(fog, {0.2f, 0.012f, 0.012f}, 5'000'000'000);
    EXPECT_EQ(fog.colour, (std::array<float, 3>{0.2f, 0.012f, 0.012f}));
    // A frame later in another biome: a small step only.
    smoothNetherFog(fog, {0.408f, 0.373f, 0.439f}, 5'016'000'000);
    EXPECT_LT(fog.colour[0], 0.21f);
    // Ten seconds paused: at most 1 - exp(-0.25) of the way.
    const float before = fog.colour[2];
    smoothNetherFog(fog, {0.408f, 0.373f, 0.439f}, 15'016'000'000);
    const double moved = (fog.colour[2] - before) / (0.439 - before);
    EXPECT_NEAR(moved, 1 - std::exp(-0.25), 1e-5);
    // A clock running backwards moves nothing.
    const auto held = fog.colour;
    smoothNetherFog(fog, {0, 0, 0}, 1);
    EXPECT_EQ(fog.colour, held);
}

class SessionRenderPass : public SessionTest {};

// The framebuffer pixels (columns and rows from the bottom left) of camera-relative points, by
// python3's projection with the renderer's view-projection matrix of the last frame.
std::vector<std::array<int, 2>> projectedPixels(const WorldRenderer& r, int width, int height,
                                                const std::vector<std::array<double, 3>>& points) {
    std::ostringstream in;
    in.precision(17);
    in << width << ' ' << height;
    for (float m : r.viewProj) in << ' ' << double(m);
    for (const auto& p : points) in << ' ' << p[0] << ' ' << p[1] << ' ' << p[2];
    std::istringstream answer(runPython("render_pass_oracle.py", in.str()));
    std::vector<std::array<int, 2>> out;
    int x = 0, y = 0;
    while (answer >> x >> y) out.push_back({x, y});
    return out;
}

TEST_F(SessionRenderPass, ThirdPersonStopsWherePythonsEightRaysSayAndTheFrontViewTurnsRound) {
    GameSession& s = playFlat();
    const int x0 = int(std::floor(s.player.position.x / 16)) * 16, z0 = int(std::floor(s.player.position.z / 16)) * 16;
    s.player.previousPosition = s.player.position = {x0 + 8.3, 150, z0 + 8.6};
    s.partialTick = 1;
    const Block stone = s.blockRegistry->defaultState("stone").value_or(0);
    ASSERT_NE(stone, 0);
    const Vec3d eye = s.player.cameraPosition(1);
    // A stone wall filling z0 + 6 (the block one behind the player's) over 9 x 9 blocks.
    std::ostringstream blocks;
    ++s.worldRenderer.editBatchDepth;
    for (int x = x0 + 4; x <= x0 + 12; ++x)
        for (int y = 146; y <= 154; ++y) {
            ASSERT_TRUE(s.worldRenderer.setBlock(x, y, z0 + 6, stone));
            blocks << ' ' << x << ' ' << y << ' ' << z0 + 6;
        }
    s.worldRenderer.flushBlockEdits();
    struct Case {
        int perspective;
        float yaw, pitch;
        bool wall;  // the wall or open air behind
    };
    for (const Case& c : {Case{1, 0, 0, true}, Case{1, 25, 30, true}, Case{1, -40, -20, true}, Case{2, 180, 10, true},
                          Case{1, 180, 0, false}, Case{2, 0, 15, false}}) {
        SCOPED_TRACE(std::to_string(c.perspective) + " yaw " + std::to_string(c.yaw) + " pitch " + std::to_string(c.pitch));
        s.perspective = c.perspective;
        s.player.yaw = c.yaw, s.player.pitch = c.pitch;
        std::ostringstream in;
        in.precision(17);
        in << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << c.yaw << ' ' << c.pitch << ' ' << c.perspective
           << blocks.str();
        std::istringstream answer(runPython("camera_rays.py", in.str()));
        double x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
        ASSERT_TRUE(answer >> x >> y >> z >> yaw >> pitch) << "no answer from python3";
        const Camera camera = s.frameCamera();
        EXPECT_NEAR(camera.x, x, 1e-6);
        EXPECT_NEAR(camera.y, y, 1e-6);
        EXPECT_NEAR(camera.z, z, 1e-6);
        EXPECT_FLOAT_EQ(camera.yaw, float(yaw));
        EXPECT_FLOAT_EQ(camera.pitch, float(pitch));
        const double away = std::hypot(camera.x - eye.x, camera.y - eye.y, camera.z - eye.z);
        EXPECT_LE(away, 4.0 + 1e-9);
        if (c.wall) EXPECT_LT(away, 3.0);
        else EXPECT_NEAR(away, 4.0, 1e-9);
    }
    // Not ready (loading): no pull-back.
    s.perspective = 1;
    s.ready = false;
    EXPECT_DOUBLE_EQ(s.frameCamera().z, eye.z);
    s.ready = true;
    s.perspective = 0;
}

TEST_F(SessionRenderPass, TheFirstPersonViewRecord) {
    GameSession& s = playFlat();
    options.gamma = 0.75;
    options.mainHandRight = true;
    s.player.yaw = 30, s.player.pitch = -12;
    s.partialTick = 0.25;
    Camera camera = s.frameCamera();
    camera.viewOffsetX = camera.viewOffsetY = camera.roll = camera.tilt = 0;
    FirstPersonView v = s.firstPersonView(camera, 320, 200, 0);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 200);
    EXPECT_DOUBLE_EQ(v.partialTick, 0.25);
    EXPECT_FLOAT_EQ(v.yaw, 30);
    EXPECT_FLOAT_EQ(v.pitch, -12);
    EXPECT_FLOAT_EQ(v.gamma, 0.75f);
    EXPECT_TRUE(v.rightHanded);
    EXPECT_EQ(v.bob, FirstPersonView{}.bob) << "no bob: the identity";
    int sky = 0, block = 0;
    s.worldRenderer.storedLight(int(std::floor(camera.x)), int(std::floor(camera.y)), int(std::floor(camera.z)), sky, block);
    EXPECT_EQ(v.skyLight, sky);
    EXPECT_EQ(v.blockLight, block);
    EXPECT_EQ(s.firstPersonView(camera, 320, 200, 14).blockLight, std::max(block, 14)) << "raised to the held light";
    // The sleeve of the main arm: the right sleeve's part for a right hand, the left's for a left.
    options.modelParts[3] = false, options.modelParts[2] = true;
    EXPECT_FALSE(s.firstPersonView(camera, 320, 200, 0).showSleeve);
    options.mainHandRight = false;
    v = s.firstPersonView(camera, 320, 200, 0);
    EXPECT_FALSE(v.rightHanded);
    EXPECT_TRUE(v.showSleeve);
    camera.viewOffsetX = 0.01f, camera.tilt = 2.0f;
    EXPECT_EQ(s.firstPersonView(camera, 320, 200, 0).bob, viewBobMatrix(0.01f, 0, 0, 2.0f).m);

    // The item in use: nothing while no use runs or its total is 0; else its whole time and the
    // ticks left at this frame (left - partialTick + 1).
    struct Use {
        bool using_;
        int32_t left, total;
        int32_t duration;
        float ticksLeft;
    };
    for (const Use& u : {Use{false, 20, 32, 0, 0}, Use{true, 20, 0, 0, 0}, Use{true, 20, 32, 32, 20.75f},
                         Use{true, 32, 32, 32, 32.75f}, Use{true, 1, 32, 32, 1.75f}}) {
        SCOPED_TRACE(::testing::Message() << u.using_ << " " << u.left << " of " << u.total);
        s.usingItem = u.using_, s.useTicksLeft = u.left, s.useTicksTotal = u.total;
        v = s.firstPersonView(camera, 320, 200, 0);
        EXPECT_EQ(v.useDuration, u.duration);
        EXPECT_FLOAT_EQ(v.useTicksLeft, u.ticksLeft);
    }
    s.usingItem = false, s.useTicksLeft = s.useTicksTotal = 0;
}

TEST_F(SessionRenderPass, TheFrameCamera) {
    GameSession& s = playFlat();
    options.fov = 70;
    options.bobView = true;
    options.damageTiltStrength = 1.0;
    s.player.previousPosition = {0.5, 100, 0.5};
    s.player.position = {1.5, 100, 0.5};
    s.player.yaw = 30, s.player.pitch = 10;
    s.partialTick = 0.25;
    s.previousFovFactor = 1.0f, s.fovFactor = 1.2f;
    // First person: the interpolated eye, the player's yaw and pitch, the blended fov.
    Camera c = s.frameCamera();
    const Vec3d eye = s.player.cameraPosition(0.25);
    EXPECT_DOUBLE_EQ(c.x, eye.x);
    EXPECT_DOUBLE_EQ(c.y, eye.y);
    EXPECT_FLOAT_EQ(c.yaw, 30);
    EXPECT_FLOAT_EQ(c.pitch, 10);
    EXPECT_NEAR(c.fov, 70 * 1.05, 1e-4);
    // Bob: the body's bobbing, none when off or for a scripted camera.
    s.player.walkDistance = 3, s.player.previousWalkDistance = 2.5, s.player.bob = 0.1f, s.player.previousBob = 0.1f;
    const std::array<float, 4> bob = s.player.viewBobbing(0.25);
    c = s.frameCamera();
    EXPECT_EQ((std::array<float, 4>{c.viewOffsetX, c.viewOffsetY, c.roll, c.tilt}), bob);
    EXPECT_NE(bob[0], 0.0f);
    options.bobView = false;
    c = s.frameCamera();
    EXPECT_EQ((std::array<float, 4>{c.viewOffsetX, c.viewOffsetY, c.roll, c.tilt}), (std::array<float, 4>{}));
    options.bobView = true;
    s.scriptedCamera = true;
    c = s.frameCamera();
    EXPECT_EQ(c.viewOffsetX, 0.0f);
    s.scriptedCamera = false;
    options.bobView = false;

    // The hurt tilt: sin(t^4 pi) x 14 x strength, the other way for direction 0.
    s.hurtAnimTicks = 8;
    s.hurtDirection = 90;
    const double t = (8 - 0.25) / 10;
    c = s.frameCamera();
    EXPECT_NEAR(c.roll, std::sin(t * t * t * t * std::numbers::pi) * 14, 1e-4);
    s.hurtDirection = 0;
    EXPECT_NEAR(s.frameCamera().roll, -c.roll, 1e-5);
    s.hurtAnimTicks = 0;
}

TEST_F(SessionRenderPass, TheHeldLightTheRenderersStateAndTheGlStateAfterAFrame) {
    GameSession& s = playFlat();
    ASSERT_TRUE(s.items);
    const auto torch = s.items->findItem("torch");
    ASSERT_TRUE(torch);
    const int torchLight = s.blockRegistry->stateInfo(s.blockRegistry->defaultState("torch").value_or(0)).emission;
    ASSERT_GT(torchLight, 0);
    s.inventory.items[40] = ItemStack(*torch, 1);  // the offhand; the main hand is empty
    EXPECT_EQ(heldStackLight(s.inventory.items[40], *s.items, *s.blockRegistry), torchLight);
    EXPECT_EQ(heldStackLight(ItemStack(*torch, 0), *s.items, *s.blockRegistry), 0);
    options.renderClouds = 1;
    options.cloudRange = 96;
    options.weatherRadius = 7;
    options.mipmapLevels = 2;
    options.chunkSectionFadeInTime = 0.5;
    s.raining = false;
    s.render(64, 64);
    const WorldRenderer& r = s.worldRenderer;
    EXPECT_EQ(r.dynamicLightLevel, torchLight);
    EXPECT_TRUE(r.clouds);
    EXPECT_FALSE(r.fancyClouds);
    EXPECT_EQ(r.cloudChunks, 96);
    EXPECT_EQ(r.rainRadius, 7);
    EXPECT_FALSE(r.raining);
    EXPECT_EQ(r.mipmapLevels, 2);
    EXPECT_FLOAT_EQ(r.chunkFadeSeconds, 0.5f);
    EXPECT_EQ(r.envFogRange, (std::array<float, 2>{1e9f, 2e9f}));
    EXPECT_FALSE(r.underWater);
    EXPECT_EQ(r.waterFogRange, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(gltest::integer(GL_DEPTH_TEST), 0);
    EXPECT_EQ(gltest::integer(GL_BLEND), 0);
    EXPECT_EQ(gltest::integer(GL_CULL_FACE), 0);
    // Spectators carry no light.
    s.setGameMode(3);
    s.render(64, 64);
    EXPECT_EQ(s.worldRenderer.dynamicLightLevel, 0);
}

TEST_F(SessionRenderPass, WhileLoadingOnlySkyAndTerrainWithoutLightOrWaterFog) {
    GameSession& s = startFlat();
    ASSERT_FALSE(s.ready);
    const auto torch = s.items->findItem("torch");
    ASSERT_TRUE(torch);
    s.inventory.items[40] = ItemStack(*torch, 1);
    s.target.hit = true;
    s.mining = true, s.miningProgress = 0.5f;
    s.showChunkBorders = true;
    gltest::GlSpy spy;
    spy.wrap<glUseProgram>();
    s.render(64, 64);
    EXPECT_EQ(s.worldRenderer.dynamicLightLevel, 0);
    EXPECT_FALSE(s.worldRenderer.underWater);
    EXPECT_EQ(gltest::integer(GL_DEPTH_TEST), 0);
    // Only the world renderer's own programs (sky, world, sprites) were used: three at most.
    std::set<int64_t> programs;
    for (const auto& call : spy.calls("glUseProgram")) programs.insert(call.arg(0));
    EXPECT_LE(programs.size(), 3u);
}

TEST_F(SessionRenderPass, DebugLinesOfTheSession) {
    GameSession& s = playFlat();
    s.partialTick = 1;
    EXPECT_TRUE(s.buildDebugLines().empty());
    s.showChunkBorders = true;
    EXPECT_EQ(s.buildDebugLines().size(), 932u);
    s.showChunkBorders = false;
    s.showHitboxes = true;
    // A dropped item far away (any distance): 0.25 wide and high, eye at 0.2125, no look.
    ItemEntity item;
    item.stack = ItemStack(1, 1);
    item.position = item.previousPosition = {5000.5, 70, -3000.5};
    s.itemEntities.items().push_back(item);
    std::vector<WorldRenderer::DebugLine> lines = s.buildDebugLines();
    ASSERT_EQ(lines.size(), 25u);  // box, feet and eye box; at rest, no arrows
    EXPECT_DOUBLE_EQ(lines[0].ax, 5000.5 - 0.125);
    EXPECT_DOUBLE_EQ(lines[4].ay, 70.25);
    EXPECT_NEAR(lines[13].ay, 70 + 0.2125 - 0.01, 1e-12);
    // The own body only in third person and never as spectator (at rest: no motion arrow).
    s.player.motion = {0, 0, 0};
    s.perspective = 1;
    EXPECT_EQ(s.buildDebugLines().size(), 25u + 28u);
    s.setGameMode(3);
    EXPECT_EQ(s.buildDebugLines().size(), 25u);
    s.perspective = 0;
}
TEST_F(SessionRenderPass, TheOutlineTheCracksAndTheSectionBoxThroughAWallOnMesa) {
    GameSession& s = playFlat();
    options.bobView = false;
    options.fov = 70;
    options.renderClouds = 0;
    // A newly meshed section fades in over this time: the block placed below must show at once.
    options.chunkSectionFadeInTime = 0;
    const int x0 = int(std::floor(s.player.position.x / 16)) * 16, z0 = int(std::floor(s.player.position.z / 16)) * 16;
    s.player.position = s.player.previousPosition = {x0 + 8.5, 150, z0 + 1.5};
    s.player.yaw = 0, s.player.pitch = 0;
    s.partialTick = 1;
    const Block stone = s.blockRegistry->defaultState("stone").value_or(0);
    ASSERT_NE(stone, 0);
    // The stone block 1.5 blocks ahead of the eyes (151.62), and a wall farther on, in front of
    // the far side of the player's section (144..160) and chunk.
    ++s.worldRenderer.editBatchDepth;
    ASSERT_TRUE(s.worldRenderer.setBlock(x0 + 8, 151, z0 + 3, stone));
    for (int x = x0 - 6; x <= x0 + 22; ++x)
        for (int y = 136; y <= 168; ++y) s.worldRenderer.setBlock(x, y, z0 + 6, stone);
    s.worldRenderer.flushBlockEdits();
    runJobs();
    const Vec3d eye = s.player.cameraPosition(1);
    constexpr int kSize = 64;
    auto frame = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.render(kSize, kSize);
        return gltest::readPixels(0, 0, kSize, kSize);
    };
    auto at = [&](const std::vector<uint8_t>& px, int x, int y) {
        const size_t i = (size_t(std::clamp(y, 0, kSize - 1)) * kSize + size_t(std::clamp(x, 0, kSize - 1))) * 4;
        return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
    };
    auto darkest = [&](const std::vector<uint8_t>& px, std::array<int, 2> p) {
        int best = 1000;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const auto c = at(px, p[0] + dx, p[1] + dy);
                best = std::min(best, c[0] + c[1] + c[2]);
            }
        return best;
    };
    const std::vector<uint8_t> plain = frame();
    const auto points = projectedPixels(s.worldRenderer, kSize, kSize,
                                     {{x0 + 8.5 - eye.x, 152 - eye.y, z0 + 3 - eye.z},     // the front face's top edge
                                      {x0 + 8.5 - eye.x, 151.5 - eye.y, z0 + 3 - eye.z},   // its middle
                                      {x0 + 8 - eye.x, 160 - eye.y, z0 + 16 - eye.z}});    // the section box's far top edge
    ASSERT_EQ(points.size(), 3u) << "no answer from python3";

    s.target.hit = true;
    s.target.x = x0 + 8, s.target.y = 151, s.target.z = z0 + 3;
    const std::vector<uint8_t> outlined = frame();
    EXPECT_LT(darkest(outlined, points[0]), darkest(plain, points[0]) - 30) << "the outline darkens its edge";
    EXPECT_EQ(at(outlined, points[1][0], points[1][1]), at(plain, points[1][0], points[1][1])) << "not the face";

    s.mining = true, s.miningProgress = 0.55f;  // stage 5
    s.miningPos = {s.target.x, s.target.y, s.target.z};
    const std::vector<uint8_t> cracked = frame();
    const auto face = at(plain, points[1][0], points[1][1]), crack = at(cracked, points[1][0], points[1][1]);
    // Twice the texel times the frame: the harness's black crack texels leave the face black.
    EXPECT_GT(face[0] + face[1] + face[2], 150);
    EXPECT_LE(crack[0] + crack[1] + crack[2], 6) << "stage 5 over the face";
    s.mining = false, s.target.hit = false;

    // The section box's far top edge lies behind the wall: drawn through it in border blue.
    s.showChunkBorders = true;
    const std::vector<uint8_t> borders = frame();
    bool blue = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto c = at(borders, points[2][0] + dx, points[2][1] + dy);
            blue = blue || (c[2] > 180 && c[0] < 110 && c[1] < 110);
        }
    EXPECT_TRUE(blue);
    const auto wall = at(plain, points[2][0], points[2][1]);
    EXPECT_FALSE(wall[2] > 180 && wall[0] < 110) << "the wall itself is not blue";
    s.showChunkBorders = false;
}

}  // namespace
}  // namespace drovik
