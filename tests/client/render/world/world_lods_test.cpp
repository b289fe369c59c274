// Far terrain in the world renderer: made for a local overworld only, switched off and kept
// otherwise, the columns beyond the view distance left to it, and after a dimension change that
// threw away its queued builds, a new one for the new generator that builds and draws; and its
// picture in the world's frame, beyond the loaded chunks and in their hole.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "client/app/core/task_pool.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/world/far_terrain_scene.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik {
namespace {

std::shared_ptr<const worldgen::OverworldGenerator> generatorOf(const worldgen::GeneratorSettings& settings) {
    static const auto folder = [] {
        const auto f = kit::freshFolder("world_lods_data");
        kit::writeWorldgenFolder(f);
        return f;
    }();
    std::string error;
    std::shared_ptr<const worldgen::OverworldGenerator> g =
        worldgen::OverworldGenerator::create(folder, modeltest::kitRegistry(), 5, error, settings);
    EXPECT_NE(g, nullptr) << error;
    return g;
}

class WorldLods : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();
        models = frametestModels();
    }
    void TearDown() override {
        renderer.reset();
        models.reset();
        GlTest::TearDown();
    }
    static std::unique_ptr<BlockModels> frametestModels() {
        const BlockModels& shared = meshtest::demoModels();
        return std::make_unique<BlockModels>(shared.resources(), shared.registry());
    }
    WorldRenderer& make(std::shared_ptr<const worldgen::OverworldGenerator> g, unsigned workers = 1) {
        renderer = std::make_unique<WorldRenderer>(*models, 5, kFallbackNormal, workers, std::move(g));
        return *renderer;
    }
    std::unique_ptr<BlockModels> models;
    std::unique_ptr<WorldRenderer> renderer;
};

TEST_F(WorldLods, MadeForALocalOverworldOnlyAndSwitchedOffInPlace) {
    WorldRenderer& r = make(generatorOf({}));
    r.update(0, 0, 4, 1.0);
    EXPECT_TRUE(r.columnDrawable(6, 0)) << "no far terrain yet: every column";
    r.configureLods({true, 128, 1});
    ASSERT_NE(r.lods, nullptr);
    EXPECT_TRUE(r.lods->enabled());
    EXPECT_TRUE(r.lodSettings.enabled);
    EXPECT_EQ(r.lods->levels(), 5);
    // Columns beyond the view distance are the far terrain's.
    EXPECT_TRUE(r.columnDrawable(4, 0));
    EXPECT_FALSE(r.columnDrawable(3, 3));
    EXPECT_FALSE(r.columnDrawable(6, 0));
    LodRenderer* made = r.lods.get();
    r.configureLods({false, 128, 1});
    EXPECT_EQ(r.lods.get(), made);
    EXPECT_FALSE(r.lods->enabled());
    EXPECT_TRUE(r.columnDrawable(6, 0));
    r.configureLods({true, 256, 1});
    EXPECT_EQ(r.lods.get(), made);
    EXPECT_TRUE(r.lods->enabled());
    EXPECT_EQ(r.lods->lodRadius(), 256);
    r.remote = true;
    r.configureLods({true, 256, 1});
    EXPECT_EQ(r.lods.get(), made);
    EXPECT_FALSE(r.lods->enabled());
    EXPECT_FALSE(r.lodSettings.enabled);

    for (const auto& settings : {worldgen::netherSettings(), worldgen::endSettings()}) {
        renderer.reset();
        WorldRenderer& other = make(generatorOf(settings));
        other.configureLods({true, 128, 1});
        EXPECT_EQ(other.lods, nullptr) << settings.noiseSettings;
        EXPECT_FALSE(other.lodSettings.enabled);
    }
    renderer.reset();
    WorldRenderer& none = make(nullptr);
    none.configureLods({true, 128, 1});
    EXPECT_EQ(none.lods, nullptr);
}

TEST_F(WorldLods, AfterADimensionChangeDroppedItsQueuedBuildsANewOneBuildsAndDraws) {
    const auto overworld = generatorOf({});
    WorldRenderer& r = make(overworld, 8);
    // Every worker held, so that the builds the update asks for stay queued.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0};
    for (int i = 0; i < 8; ++i)
        r.pool->submit(-1e9f, [&started, gate] {
            ++started;
            gate.wait();
        });
    while (started < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.configureLods({true, 1024, 2});
    r.update(0, 0, 4, 1.0);
    ASSERT_NE(r.lods, nullptr);
    EXPECT_GE(r.lods->inFlight(), kLodInFlightLimit);
    EXPECT_GE(r.pool->queuedJobs(), 200u);

    // The change waits for the running jobs: they are let go while it waits.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    WorldRenderer::DimensionData nether;
    nether.generator = generatorOf(worldgen::netherSettings());
    nether.lodAllowed = false;
    r.changeDimension(std::move(nether));
    releaser.join();
    EXPECT_EQ(r.lods, nullptr);
    r.configureLods({true, 64, 0});
    EXPECT_EQ(r.lods, nullptr);
    r.pool->waitIdle();

    WorldRenderer::DimensionData back;
    back.generator = overworld;
    back.decorator = std::make_shared<const worldgen::ChunkPopulator>(overworld, 0);
    r.changeDimension(std::move(back));
    r.configureLods({true, 64, 0});
    ASSERT_NE(r.lods, nullptr);
    EXPECT_EQ(r.lods->inFlight(), 0);
    Camera camera;
    camera.y = 140;
    camera.pitch = 10;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int drawn = 0;
    while (drawn == 0 && std::chrono::steady_clock::now() < until) {
        r.update(camera.x, camera.z, 2, 5.0);
        r.render(camera, 64, 64, 2);
        r.resetGlState();
        drawn = r.lods->stats().tilesDrawn;
        if (drawn == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(r.lods->stats().triangles, 0);
}


// Far terrain as the world's frame draws it: looking straight down over loaded chunks that hold
// nothing (all air, so every one counts as meshed), the chunks within the view distance are the
// hole, where far terrain draws only its flat tops, in the hole's dark grey; beyond them it shows
// lit and textured. The fog colour is that grey, so a hole pixel is the grey however far it is.
// View distance 3 keeps the hole's squared radius (9) apart from its radius (3): the chunks at
// squared distances 4 to 9 tell the two apart.
TEST_F(WorldLods, FarTerrainShowsBeyondTheLoadedChunksAndOnlyItsDarkTopsInTheHole) {
    constexpr int kDistance = 3, kSize = 64;
    const auto overworld = generatorOf({});
    WorldRenderer& r = make(overworld, 4);
    for (int x = -5; x <= 5; ++x)
        for (int z = -5; z <= 5; ++z) r.world.chunks[ChunkPos{x, z}] = std::make_shared<Chunk>();
    // The least LOD distance: the view (some 90 blocks either way) holds only its nearest tiles,
    // and those are the same at any distance. The fog is set as far as at distance 512, far
    // beyond the camera's height; at the distance's own (1024 blocks) the ground would be fog.
    r.configureLods({true, 64, 0});
    ASSERT_NE(r.lods, nullptr);
    r.lods->fogChunks = 512;
    r.setSkyOptions(false, false, false, false);
    const daycycle::SkyState noon = daycycle::approximateSky(6000);
    std::memcpy(r.skyState.data(), &noon, sizeof noon);
    const float grey = 0.065f;
    r.skyState[0] = r.skyState[1] = r.skyState[2] = grey;  // the fog colour
    Camera camera;
    camera.x = 8, camera.y = 2000, camera.z = 8;
    camera.pitch = 90;
    camera.fov = 5;
    auto frame = [&] {
        glViewport(0, 0, kSize, kSize);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.render(camera, kSize, kSize, kDistance);
        r.resetGlState();
        return gltest::readPixels(0, 0, kSize, kSize);
    };
    std::vector<uint8_t> picture;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool settled = false;
    while (!settled && std::chrono::steady_clock::now() < until) {
        r.update(camera.x, camera.z, kDistance, 5.0);
        picture = frame();
        settled = r.lods->stats().tilesDrawn > 0 && r.lods->inFlight() == 0 && r.pool->queuedJobs() == 0;
        if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(settled);
    for (int x = -kDistance; x <= kDistance; ++x)
        for (int z = -kDistance; z <= kDistance; ++z) ASSERT_TRUE(r.isChunkMeshed(ChunkPos{x, z}));
    // Every tile built and uploaded: the frame, and the same frame drawn again before the next
    // update (as a second view of one frame is), the same picture.
    r.update(camera.x, camera.z, kDistance, 5.0);
    const std::vector<uint8_t> once = frame();
    picture = frame();
    EXPECT_GT(r.lods->stats().tilesDrawn, 0) << "drawn again before the next update";
    EXPECT_TRUE(once == picture) << "the frame drawn again differs";

    // A pixel's chunk: its distance from the centre chunk along each axis, the same for every
    // ground height from 30 to 120 and 5 blocks either way (the hole's edge, where far terrain
    // blends over a pixel and a half), or -1 where that is not so.
    const double slope = std::tan(2.5 * 3.14159265358979 / 180.0);
    auto cellAt = [&](double ndc) {
        int cell = -1;
        for (double h : {2000.0 - 120.0, 2000.0 - 30.0}) {
            const double along = std::abs(ndc) * slope * h;
            for (double d : {-5.0, 5.0}) {
                const int c = int(std::floor((along + d + 8.0) / 16.0));
                if (cell == -1) cell = c;
                else if (cell != c) return -1;
            }
        }
        return cell;
    };
    const uint8_t greyByte = uint8_t(std::lround(grey * 255.0f));
    int inside = 0, insideLit = 0, outside = 0, outsideShown = 0;
    std::array<int, 11> litByDistance2{};
    for (int j = 0; j < kSize; ++j) {
        const int cz = cellAt((j + 0.5) / (kSize / 2.0) - 1.0);
        for (int i = 0; i < kSize; ++i) {
            const int cx = cellAt((i + 0.5) / (kSize / 2.0) - 1.0);
            if (cx < 0 || cz < 0) continue;
            const uint8_t* px = &picture[size_t(j * kSize + i) * 4];
            const bool clear = px[0] == 255 && px[1] == 0 && px[2] == 255;
            const bool holeGrey = std::abs(px[0] - greyByte) <= 1 && std::abs(px[1] - greyByte) <= 1 &&
                                  std::abs(px[2] - greyByte) <= 1;
            const int d2 = cx * cx + cz * cz;
            if (d2 <= kDistance * kDistance) {
                ++inside;
                if (!clear && !holeGrey) {
                    ++insideLit;
                    ++litByDistance2[size_t(std::min(d2, 10))];
                }
            } else {
                ++outside;
                if (!clear && !holeGrey) ++outsideShown;
            }
        }
    }
    EXPECT_GT(inside, 64);
    EXPECT_GT(outside, 100);
    EXPECT_EQ(insideLit, 0) << "lit far terrain over the loaded chunks; by squared distance 0..9: "
                            << ::testing::PrintToString(litByDistance2);
    EXPECT_GT(outsideShown, outside * 9 / 10) << "far terrain beyond the loaded chunks: " << outsideShown << " of " << outside;
}


// The sky and the clouds wait for far terrain and are drawn where it left the far plane, before
// its depth is cleared: the frame is, byte for byte, the one drawn in the old order (the sky and
// clouds first, far terrain over them), on both draw paths, with the clouds and without.
TEST_F(WorldLods, TheSkyAndCloudsAfterFarTerrainShowAsWhenDrawnFirst) {
    frametest::FarTerrainWorld world;
    ASSERT_TRUE(world.settle());
    WorldRenderer& r = world.renderer();
    const bool multiDrawThere = r.multiDraw;
    for (const frametest::FarTerrainView& v : frametest::kFarTerrainViews) {
        const Camera camera = world.camera(v);
        r.clouds = false;
        r.setSkyOptions(false, false, false, false);
        const std::vector<uint8_t> bare = world.frame(camera);
        r.setSkyOptions(true, true, true, true);
        for (const bool withClouds : {false, true}) {
            for (const bool multiDraw : {false, true}) {
                if (multiDraw && !multiDrawThere) continue;
                SCOPED_TRACE(std::string(v.name) + (multiDraw ? ", multi-draw" : ", one draw per section") +
                             (withClouds ? ", clouds" : ""));
                r.multiDraw = multiDraw;
                r.clouds = withClouds;
                r.skyFirst = false;
                const std::vector<uint8_t> waited = world.frame(camera);
                EXPECT_GT(r.lods->stats().tilesDrawn, 0);
                r.skyFirst = true;
                const std::vector<uint8_t> first = world.frame(camera);
                r.skyFirst = false;
                ASSERT_EQ(first.size(), size_t(64 * 64 * 4));
                // The terrain (far and near) covers part of the view and the sky the rest.
                size_t skyPixels = 0;
                for (size_t i = 0; i < first.size(); i += 4)
                    if (std::memcmp(&first[i], &bare[i], 3) != 0) ++skyPixels;
                EXPECT_GT(skyPixels, 64u);
                EXPECT_LT(skyPixels, size_t(64 * 64 - 64));
                EXPECT_TRUE(waited == first) << "the frame differs from the one with the sky drawn first";
            }
        }
    }
}

// The frame starts far terrain's horizon walk on its worker and far terrain's render uses it:
// the same picture, draws and visible sections as with the walk done within far terrain's render.
TEST_F(WorldLods, TheHorizonWalkedWhileTheFrameGoesOnDrawsTheSameFrame) {
    frametest::FarTerrainWorld world;
    ASSERT_TRUE(world.settle());
    WorldRenderer& r = world.renderer();
    r.clouds = true;
    for (const frametest::FarTerrainView& v : frametest::kFarTerrainViews) {
        SCOPED_TRACE(v.name);
        const Camera camera = world.camera(v);
        r.earlyHorizon = false;
        const std::vector<uint8_t> within = world.frame(camera);
        EXPECT_EQ(r.lods->stats().horizonWaitMs, -1.0);
        const std::vector<LodDraw> drawsWithin = r.lods->lastDraws();
        const int sections = r.passStats.visibleSections;
        r.earlyHorizon = true;
        const std::vector<uint8_t> early = world.frame(camera);
        EXPECT_GE(r.lods->stats().horizonWaitMs, 0.0) << "the walk started early was not used";
        EXPECT_GT(r.lods->stats().tilesDrawn, 0);
        EXPECT_TRUE(early == within);
        ASSERT_EQ(r.lods->lastDraws().size(), drawsWithin.size());
        for (size_t i = 0; i < drawsWithin.size(); ++i) {
            EXPECT_EQ(r.lods->lastDraws()[i].firstVertex, drawsWithin[i].firstVertex);
            EXPECT_EQ(r.lods->lastDraws()[i].vertexCount, drawsWithin[i].vertexCount);
        }
        EXPECT_EQ(r.passStats.visibleSections, sections);
    }
}

}  // namespace
}  // namespace drovik
