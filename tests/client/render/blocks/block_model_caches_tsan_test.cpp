// The caches used from several threads at once, as mesh jobs and item renderers use them: every
// build runs under the models mutex, each file is read once and each bake is shared.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

TEST(BlockModelCachesThreads, ConcurrentBakesShareOneResult) {
    modeltest::ModelPack pack;
    pack.files.model("block/cube", R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
        "down": {"texture": "#all"}, "up": {"texture": "#all"}, "north": {"texture": "#all"}}}]})");
    constexpr int kModels = 24;
    for (int i = 0; i < kModels; ++i)
        pack.files.model("block/m" + std::to_string(i),
                         R"({"parent": "block/cube", "textures": {"all": "block/t)" + std::to_string(i % 5) + "\"}}");
    pack.files.blockstate("stone", R"({"variants": {"": {"model": "block/m0"}}})");

    constexpr int kThreads = 6;
    std::vector<std::vector<SharedQuads>> seen(kThreads);
    std::vector<std::vector<const BlockStateDefinition*>> definitions(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and then spins until all six have done so, which makes
            // the first bakes overlap; otherwise an early thread could fill the caches before the
            // last one started.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kModels; ++i) {
                // 7 and 24 share no factor, so the walk meets each model exactly once: thread 1
                // goes 5, 12, 19, 2 and so on.
                const int m = (i * 7 + t * 5) % kModels;  // each thread walks the models in its own order
                const std::string name = "block/m" + std::to_string(m);
                // Even threads take the item path with the bare name, odd ones the quads path with
                // the namespace written out; both must end at the same shared bake.
                if (t % 2 == 0) {
                    ItemModelBake item = pack.caches.bakeModel(name);
                    seen[t].push_back(item.quads);
                } else {
                    seen[t].push_back(pack.caches.bakeQuadsLocked("zuriredev:" + name, 0, 0, false));
                }
                auto lock = pack.caches.lockModels();
                // Only the address is kept, and it is compared after the lock is gone, so a
                // definition must stay in place once built.
                definitions[t].push_back(&pack.caches.blockStateDefinition(lock, "stone"));
            }
        });
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < kModels; ++i) {
        auto first = pack.bake("block/m" + std::to_string(i));
        ASSERT_EQ(first->size(), 3u);
        EXPECT_EQ(pack.reads("zuriredev:models/block/m" + std::to_string(i) + ".json"), 1);
        for (int t = 0; t < kThreads; ++t) {
            // Undoes the walk above to find the step at which thread t baked model i. For t = 1
            // and i = 2 that is step 3, since 3 * 7 + 5 = 26 and 26 % 24 = 2.
            const int step = [&] {
                for (int k = 0; k < kModels; ++k)
                    if ((k * 7 + t * 5) % kModels == i) return k;
                return -1;
            }();
            ASSERT_GE(step, 0);
            EXPECT_EQ(seen[t][size_t(step)], first) << "thread " << t << ", model " << i;
        }
    }
    EXPECT_EQ(pack.reads("zuriredev:models/block/cube.json"), 1);
    for (const auto& list : definitions)
        for (const BlockStateDefinition* d : list) EXPECT_EQ(d, definitions[0][0]);
    EXPECT_EQ(pack.reads("zuriredev:blockstates/stone.json"), 1);
}

}  // namespace
}  // namespace drovik
