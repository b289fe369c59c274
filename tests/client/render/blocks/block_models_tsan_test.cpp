// The block models provider used as the game uses it, from many threads at once: mesh jobs ask
// for the render record of every kit state, other threads load textures by name, and the main
// thread uploads and animates the texture array and copies layer images meanwhile.
#include "client/render/blocks/block_models.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/client/render/blocks/provider_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_textures.h"

namespace drovik {
namespace {

class BlockModelsThreads : public gltest::GlTest {};

TEST_F(BlockModelsThreads, RecordsAreBuiltOnceWhileTexturesLoadAndUpload) {
    const auto folder = kit::freshFolder("provider-threads");
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(folder / "assets" / path, bytes);
    // Textures that no model names, loaded by the texture threads alone.
    kit::TextureFixture extra(folder / "assets");
    for (int i = 0; i < 40; ++i) extra.texture("block/extra_" + std::to_string(i), kit::solidImage(16, 16, {uint8_t(i), 9, 9, 255}));
    ResourceManager resources(folder / "assets", {});
    const BlockRegistry& registry = modeltest::kitRegistry();
    BlockModels models(resources, registry);
    const size_t states = registry.states.size();

    constexpr int kMeshThreads = 8, kTextureThreads = 2;
    std::vector<std::vector<const StateRenderInfo*>> seen(kMeshThreads, std::vector<const StateRenderInfo*>(states));
    std::vector<std::vector<uint16_t>> layers(kTextureThreads);
    const std::vector<std::string> names = [] {
        std::vector<std::string> list = demo::demoTextureNames();
        for (int i = 0; i < 40; ++i) list.push_back("block/extra_" + std::to_string(i));
        return list;
    }();
    std::atomic<int> ready{0}, finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kMeshThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kMeshThreads + kTextureThreads) std::this_thread::yield();
            for (size_t i = 0; i < states; ++i) {
                // Each thread in its own order: rotated, every other thread backwards.
                const size_t rotated = (i + size_t(t) * 131) % states;
                const size_t s = t % 2 ? states - 1 - rotated : rotated;
                seen[size_t(t)][s] = &models.renderInfo(uint16_t(s));
            }
            finished.fetch_add(1);
        });
    for (int t = 0; t < kTextureThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kMeshThreads + kTextureThreads) std::this_thread::yield();
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string& name = names[t == 0 ? i : names.size() - 1 - i];
                layers[size_t(t)].push_back(models.textureLayer(name));
            }
            finished.fetch_add(1);
        });

    // The main thread's frame work while the workers run.
    double ticks = 0;
    for (int frame = 0; finished.load() < kMeshThreads + kTextureThreads; ++frame) {
        models.uploadTextures();
        models.animateTextures(ticks);
        EXPECT_EQ(models.layerImage(uint16_t(frame % 64)).width, 16);
        ticks += 0.7;
    }
    for (auto& thread : threads) thread.join();
    models.uploadTextures();

    // One record per state, the same for every thread.
    EXPECT_EQ(models.builtRecordCount(), states);
    for (size_t s = 0; s < states; ++s) {
        ASSERT_NE(seen[0][s], nullptr);
        for (int t = 1; t < kMeshThreads; ++t) ASSERT_EQ(seen[size_t(t)][s], seen[0][s]) << "state " << s;
        ASSERT_EQ(&models.renderInfo(uint16_t(s)), seen[0][s]);
    }
    // Both texture threads got the same layer for every name, each name one layer.
    std::set<uint16_t> distinct;
    for (size_t i = 0; i < names.size(); ++i) {
        const uint16_t layer = layers[0][i];
        ASSERT_EQ(layers[1][names.size() - 1 - i], layer) << names[i];
        ASSERT_EQ(models.textureLayer(names[i]), layer);
        distinct.insert(layer);
    }
    EXPECT_EQ(distinct.size(), names.size());
    EXPECT_EQ(models.textureLayerCount(), int(names.size()) + 1);  // and the missing texture
    EXPECT_EQ(models.textureArrayLayers(), 256);
}

}  // namespace
}  // namespace drovik
