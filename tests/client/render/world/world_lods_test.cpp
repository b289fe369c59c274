// Far terrain in the world renderer: made for a local overworld only, switched off and kept
// otherwise, the columns beyond the view distance left to it, and after a dimension change that
// threw away its queued builds, a new one for the new generator that builds and draws.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "client/app/core/task_pool.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/camera_view.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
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

}  // namespace
}  // namespace drovik
