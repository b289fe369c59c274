// The session's render pass: the frame camera (first person, the hurt tilt, no bob when off or
// scripted), the held light, the sky of the other
// dimensions and the nether fog's smoothing, the time of day, the crack stage, the renderer's
// state after a frame on the loading and the playing path, and the debug lines of the session.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <cstdio>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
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
}  // namespace
}  // namespace drovik
