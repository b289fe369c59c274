// The world's sprites: the cloud square and its tiles drifting with the clock, the streaks of rain
// and the particle generator against the Python models, the particles' shrinking and fading, their
// step (gravity, landing on a block, resting on one, the frame time capped, the dead leaving in
// order), the live cap, and what a frame draws of them (nothing binds the sprite program when
// there is nothing, a shadow once, no rain under water or without its picture).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_renderer.h"
#include "client/render/world/world_sprites.h"
#include "tests/client/render/world/overlay_support.h"
#include "tests/kit/kit_textures.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/kit/scenes/kit_scenes.h"

namespace drovik {
namespace {

using Particle = WorldRenderer::Particle;

TEST(WorldSprites, TheCloudSquareIsSixteenBlocksAChunkAndAtLeast256) {
    for (auto [chunks, reach] : {std::pair{0, 256.0f}, {4, 256.0f}, {16, 256.0f}, {17, 272.0f}, {32, 512.0f}})
        EXPECT_EQ(cloudReach(chunks), reach) << chunks;
}

TEST(WorldSprites, CloudTilesStartWhereTheDriftPutsThemAndShiftWithTheClock) {
    const std::array<double, 3> camera{1000, 70, -20};
    const float seconds = 100;
    const double w = std::fmod(double(seconds * 0.6f), 3072.0), L = 256;
    SpriteList list;
    addCloudQuads(list, camera, 4, seconds, false);
    // x from 744 to 1256 lies within the tile from w + 3072 floor((744 - w) / 3072) = w to
    // w + 3072; z from -276 to 236 crosses the tile border at 0.
    const double firstX = w + 3072 * std::floor((1000 - L - w) / 3072);
    EXPECT_EQ(firstX, w);
    ASSERT_EQ(list.vertices.size(), 2u * 6) << "one tile along x, two along z";
    const SpriteVertex& c1 = list.vertices[0];
    EXPECT_NEAR(c1.x, -L, 1e-3);
    EXPECT_NEAR(c1.y, 192 - 70, 1e-6);
    EXPECT_NEAR(c1.z, -L, 1e-3);
    EXPECT_NEAR(c1.u, (1000 - L - firstX) / 3072, 1e-6);
    EXPECT_NEAR(c1.v, (-20 - L + 3072) / 3072, 1e-6);
    EXPECT_FLOAT_EQ(c1.a, 0.85f);
    EXPECT_EQ(c1.fromBlocks, 0.0f);
    // c3 of the first piece: the square's far x and the tile's end at z = 0.
    EXPECT_NEAR(list.vertices[2].u, (1000 + L - firstX) / 3072, 1e-6);
    EXPECT_NEAR(list.vertices[2].v, 1.0, 1e-6);
    EXPECT_NEAR(list.vertices[2].z, 0 - -20, 1e-3);
    // The second piece starts at z = 0 with v = 0.
    EXPECT_NEAR(list.vertices[6].v, 0.0, 1e-6);

    // Ten seconds later every u is 6 / 3072 smaller.
    SpriteList later;
    addCloudQuads(later, camera, 4, seconds + 10, false);
    ASSERT_EQ(later.vertices.size(), list.vertices.size());
    EXPECT_NEAR(list.vertices[0].u - later.vertices[0].u, 0.6 * 10 / 3072, 1e-5);

    // Fancy: each piece gets its underside at 188, greyed.
    SpriteList fancy;
    addCloudQuads(fancy, camera, 4, seconds, true);
    ASSERT_EQ(fancy.vertices.size(), 2 * list.vertices.size());
    EXPECT_NEAR(fancy.vertices[6].y, 188 - 70, 1e-6);
    EXPECT_EQ((std::array<float, 3>{fancy.vertices[6].r, fancy.vertices[6].g, fancy.vertices[6].b}),
              (std::array<float, 3>{0.82f, 0.82f, 0.86f}));
}

TEST(WorldSprites, RainStreaksAreWhereThePythonHashPutsThem) {
    for (auto [radius, streaks] : {std::pair{0, 59}, {1, 59}, {3, 59}, {10, 260}}) EXPECT_EQ(rainStreakCount(radius), streaks);
    const std::array<float, 3> right{0.6f, 0, -0.8f};
    for (int radius : {1, 10}) {
        SCOPED_TRACE(radius);
        SpriteList list;
        addRainQuads(list, radius, 12.375f, right);
        std::ostringstream in;
        in << "rain " << radius << " 12.375 0.6 -0.8\n";
        const auto want = overlaytest::oracleRows(in.str());
        ASSERT_EQ(list.vertices.size(), want.size() * 6);
        for (size_t i = 0; i < want.size(); ++i) {
            // Corners c1, c2, c3 are vertices 0, 1, 2; c4 is vertex 5.
            const SpriteVertex* q = &list.vertices[i * 6];
            const std::array<const SpriteVertex*, 4> corners{q, q + 1, q + 2, q + 5};
            for (size_t c = 0; c < 4; ++c) {
                EXPECT_NEAR(corners[c]->x, want[i][c * 3], 1e-4) << "streak " << i;
                EXPECT_NEAR(corners[c]->y, want[i][c * 3 + 1], 1e-3) << "streak " << i;
                EXPECT_NEAR(corners[c]->z, want[i][c * 3 + 2], 1e-4) << "streak " << i;
            }
            EXPECT_FLOAT_EQ(q[0].u, float(i & 7) * 0.125f);
            EXPECT_FLOAT_EQ(q[2].u, float(i & 7) * 0.125f + 0.125f);
            EXPECT_FLOAT_EQ(q[2].v, 1.0f);
            EXPECT_FLOAT_EQ(q[0].a, 0.4f);
        }
    }
}

TEST(WorldSprites, ThreeSpawnsEqualThePythonGeneratorFieldForField) {
    uint32_t seed = 12345;
    std::vector<Particle> got;
    struct Spawn {
        int x, y, z, count;
    } spawns[] = {{4, 64, -7, 3}, {-100, 5, 30000, 12}, {0, -64, 0, 1}};
    for (const Spawn& s : spawns)
        for (int i = 0; i < s.count; ++i) got.push_back(nextBlockParticle(seed, s.x, s.y, s.z, 7));
    // The model runs each spawn from where the previous one left the seed.
    std::vector<std::vector<double>> want;
    uint32_t modelSeed = 12345;
    for (const Spawn& s : spawns) {
        std::ostringstream one;
        one << "particles " << modelSeed << ' ' << s.x << ' ' << s.y << ' ' << s.z << ' ' << s.count << '\n';
        for (auto& row : overlaytest::oracleRows(one.str())) want.push_back(row);
        for (int i = 0; i < s.count * 10; ++i) modelSeed = modelSeed * 1664525u + 1013904223u;
    }
    EXPECT_EQ(seed, modelSeed);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Particle& p = got[i];
        const std::array<float, 11> fields{p.x, p.y, p.z, p.vx, p.vy, p.vz, p.life, p.maxLife, p.size, p.uMin, p.vMin};
        for (size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(fields[f], float(want[i][f])) << "particle " << i << " field " << f;
        EXPECT_EQ(p.layer, 7.0f);
        EXPECT_EQ((std::array<float, 3>{p.r, p.g, p.b}), (std::array<float, 3>{1, 1, 1}));
    }
}

TEST(WorldSprites, AParticleInTheSecondHalfOfItsLifeShrinksAndFades) {
    Particle p;
    p.x = 10, p.y = 70, p.z = 10;
    p.life = 0.15f, p.maxLife = 0.6f, p.size = 0.1f, p.uMin = 0.25f, p.vMin = 0.5f, p.layer = 3;
    SpriteList list;
    const std::array<float, 3> right{1, 0, 0}, up{0, 1, 0};
    addParticleQuads(list, {p}, {10, 70, 10}, right, up);
    ASSERT_EQ(list.vertices.size(), 6u);
    const SpriteVertex& c1 = list.vertices[0];  // c - R s + U s
    EXPECT_NEAR(c1.x, -0.08, 1e-6);
    EXPECT_NEAR(c1.y, 0.08, 1e-6);
    EXPECT_FLOAT_EQ(c1.a, 0.5f);
    EXPECT_FLOAT_EQ(c1.u, 0.25f);
    EXPECT_FLOAT_EQ(list.vertices[2].u, 0.5f);
    EXPECT_FLOAT_EQ(list.vertices[2].v, 0.75f);
    EXPECT_EQ(c1.layer, 3.0f);
    EXPECT_EQ(c1.fromBlocks, 1.0f);
}

// A world of one loaded chunk with stone at (2, 64, 2) and (5, 63, 5).
World stoneWorld() {
    kit::MeshScene scene;
    scene.loadChunk(0, 0);
    const Block stone = kit::sceneState(meshtest::demoModels().registry(), "stone");
    scene.set(2, 64, 2, stone);
    scene.set(5, 63, 5, stone);
    return scene.build();
}

TEST(WorldSprites, ParticlesFallLandOnTopOfABlockAndRestAboveOneWithoutRising) {
    meshtest::demoModels();
    const World world = stoneWorld();
    auto particle = [](float x, float y, float z, float vx, float vy, float vz) {
        Particle p;
        p.x = x, p.y = y, p.z = z, p.vx = vx, p.vy = vy, p.vz = vz, p.life = p.maxLife = 1;
        return p;
    };
    // Free fall: the new speed moves it.
    std::vector<Particle> ps = {particle(8.5f, 80, 8.5f, 1, 0, -1)};
    stepParticles(ps, 0.1f, world);
    EXPECT_FLOAT_EQ(ps[0].vy, -0.9f);
    EXPECT_FLOAT_EQ(ps[0].y, 80 - 0.09f);
    EXPECT_FLOAT_EQ(ps[0].x, 8.6f);
    EXPECT_FLOAT_EQ(ps[0].life, 0.9f);
    // Into the stone at (2, 64, 2): on top of it, 0.02 above, 40 % of its horizontal speed.
    ps = {particle(2.5f, 65.05f, 2.5f, 1, -1, 0.5f)};
    stepParticles(ps, 0.1f, world);
    EXPECT_FLOAT_EQ(ps[0].y, 65.02f);
    EXPECT_EQ(ps[0].vy, 0.0f);
    EXPECT_FLOAT_EQ(ps[0].vx, 0.4f);
    EXPECT_FLOAT_EQ(ps[0].vz, 0.2f);
    // Resting on it: it sinks under 0.02 above the top each step and is put back there, never
    // higher, with the same damping.
    for (int frame = 0; frame < 20; ++frame) {
        stepParticles(ps, 0.016f, world);
        ASSERT_GE(ps[0].y, 65.02f - 1e-5f);
        ASSERT_LT(ps[0].y, 65.03f);
    }
    EXPECT_LT(std::abs(ps[0].vx), 0.001f);
    // Above the stone at (5, 63, 5), in the air cell over it, not yet near its top: it falls on.
    ps = {particle(5.5f, 64.5f, 5.5f, 0, 0, 0)};
    stepParticles(ps, 0.05f, world);
    EXPECT_LT(ps[0].y, 64.5f);
    EXPECT_GT(ps[0].y, 64.02f);
    EXPECT_LT(ps[0].vy, 0.0f);
}

TEST(WorldSprites, DeadParticlesLeaveAndTheOthersKeepTheirOrder) {
    meshtest::demoModels();
    const World world = stoneWorld();
    std::vector<Particle> ps(5);
    const float lives[] = {0.5f, 0.05f, 0.3f, 0.1f, 0.2f};
    for (size_t i = 0; i < 5; ++i) ps[i].x = float(i) + 8.5f, ps[i].y = 100, ps[i].z = 8.5f, ps[i].life = lives[i];
    stepParticles(ps, 0.1f, world);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_FLOAT_EQ(ps[0].x, 8.5f);
    EXPECT_FLOAT_EQ(ps[1].x, 10.5f);
    EXPECT_FLOAT_EQ(ps[2].x, 12.5f);
}

// ---- In the frame ----

class WorldSpritesFrame : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();
        models = frametest::ownDemoModels();
        renderer = std::make_unique<WorldRenderer>(*models, 1, kFallbackFlat, 1);
        renderer->jobSink = [](float, std::function<void()>) {};
        renderer->frameClock = [this] { return now; };
        renderer->setSkyOptions(false, false, false, false);
        camera.x = 8, camera.y = 70, camera.z = 8;
    }
    void TearDown() override {
        renderer.reset();
        models.reset();
        GlTest::TearDown();
    }
    GLuint spriteProgram() const { return renderer->pass->sprites->program.id(); }
    // Whether the sprite program was made current.
    static bool usedProgram(const gltest::GlSpy& spy, GLuint program) {
        for (const gltest::GlCall& call : spy.calls("glUseProgram"))
            if (call.arg(0) == int64_t(program)) return true;
        return false;
    }
    void frame() {
        renderer->render(camera, 32, 32, 4);
        renderer->resetGlState();
    }

    double now = 50;
    Camera camera;
    std::unique_ptr<BlockModels> models;
    std::unique_ptr<WorldRenderer> renderer;
};

TEST_F(WorldSpritesFrame, NothingToDrawBindsNoSpriteProgramAndAShadowIsDrawnOnce) {
    gltest::GlSpy spy;
    spy.wrapAll();
    frame();
    EXPECT_FALSE(usedProgram(spy, spriteProgram()));

    renderer->shadows.push_back({8.5, 64, 9.5, 0.4});
    spy.clearCalls();
    overlaytest::UploadRecorder rec(spy);
    frame();
    EXPECT_TRUE(usedProgram(spy, spriteProgram()));
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].count, 6);
    const std::vector<float> v = rec.drawn(0);
    ASSERT_EQ(v.size(), 6u * 11);
    EXPECT_NEAR(v[0], 0.5 - 0.4, 1e-6);   // dx - r
    EXPECT_NEAR(v[1], -6 + 1.02, 1e-5);   // dy + 1.02
    EXPECT_NEAR(v[2], 1.5 - 0.4, 1e-6);   // dz - r
    EXPECT_FLOAT_EQ(v[8], 0.65f);
    EXPECT_FLOAT_EQ(v[9], -2.0f);
    EXPECT_TRUE(renderer->shadows.empty());
    rec.draws.clear();
    frame();
    EXPECT_TRUE(rec.draws.empty()) << "drawn once";
}

TEST_F(WorldSpritesFrame, NoRainUnderWaterOrWithoutItsPicture) {
    renderer->raining = true;
    renderer->rainRadius = 10;
    renderer->rainTexture = Texture(kit::solidImage(8, 8, {200, 210, 255, 200}), false);
    gltest::GlSpy spy;
    overlaytest::UploadRecorder rec(spy);
    frame();
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].count, 260 * 6);
    rec.draws.clear();
    renderer->underWater = true;
    frame();
    EXPECT_TRUE(rec.draws.empty());
    renderer->underWater = false;
    renderer->rainTexture = Texture();
    frame();
    EXPECT_TRUE(rec.draws.empty());
}

TEST_F(WorldSpritesFrame, ParticlesStepAfterDrawingByTheFrameTimeCappedAtATenth) {
    renderer->spawnBlockParticles(8, 200, 8, "stone", 2);
    ASSERT_EQ(renderer->particles.size(), 2u);
    EXPECT_EQ(renderer->particles[0].layer, float(models->textureLayer("block/stone")));
    const Particle start = renderer->particles[0];
    frame();  // the first frame moves nothing
    EXPECT_EQ(renderer->particles[0].y, start.y);
    EXPECT_EQ(renderer->particles[0].life, start.life);
    now += 0.25;
    frame();
    EXPECT_FLOAT_EQ(renderer->particles[0].life, start.life - 0.1f);
    EXPECT_FLOAT_EQ(renderer->particles[0].vy, start.vy - 0.9f);
}

TEST_F(WorldSpritesFrame, TheCloudsDriftWithTheFrameClock) {
    renderer->clouds = true;
    renderer->cloudChunks = 8;
    renderer->cloudsTexture = Texture(kit::solidImage(4, 4, {255, 255, 255, 255}), false);
    gltest::GlSpy spy;
    overlaytest::UploadRecorder rec(spy);
    frame();
    ASSERT_EQ(rec.draws.size(), 1u);
    const std::vector<float> first = rec.drawn(0);
    now += 20;
    frame();
    ASSERT_EQ(rec.draws.size(), 2u);
    const std::vector<float> later = rec.drawn(1);
    ASSERT_EQ(first.size(), later.size());
    EXPECT_NEAR(first[3] - later[3], 0.6 * 20 / 3072, 1e-5);
    EXPECT_NEAR(first[0], -256, 1e-3);
}

TEST_F(WorldSpritesFrame, AtMost16384ParticlesLiveAndTheGeneratorMovesOnRegardless) {
    renderer->spawnBlockParticles(0, 64, 0, "stone", 0);
    renderer->spawnBlockParticles(0, 64, 0, "stone", -3);
    EXPECT_TRUE(renderer->particles.empty());
    EXPECT_EQ(renderer->particleSeed, 12345u);
    renderer->spawnBlockParticles(0, 64, 0, "stone", 16380);
    renderer->spawnBlockParticles(0, 64, 0, "stone", 10);
    EXPECT_EQ(renderer->particles.size(), kParticleLimit);
    // The seed moved ten steps for every particle asked for, kept or not.
    uint32_t seed = 12345;
    for (int i = 0; i < 16390 * 10; ++i) seed = seed * 1664525u + 1013904223u;
    EXPECT_EQ(renderer->particleSeed, seed);
    // Once some have died the next spawn is kept again, the same as without the cap.
    uint32_t expectSeed = seed;
    const Particle next = nextBlockParticle(expectSeed, 0, 64, 0, renderer->particles[0].layer);
    renderer->particles.resize(100);
    renderer->spawnBlockParticles(0, 64, 0, "stone", 1);
    ASSERT_EQ(renderer->particles.size(), 101u);
    EXPECT_EQ(renderer->particles.back().x, next.x);
    EXPECT_EQ(renderer->particles.back().vz, next.vz);
}

}  // namespace
}  // namespace drovik
