// Density programs built on many threads at once: each thread compiles its own routers from one
// shared random state (so the first noise lookups race in its cache), finishes them, and keeps
// the ids; no two finished programs may share an id, and every thread's own ids rise.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/json.h"
#include "client/worldgen/noise_router.h"
#include "client/worldgen/random_state.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

TEST(DensityThreads, ProgramIdsAreUniqueAcrossThreads) {
    const auto kit = kit::writeWorldgenFolder(kit::freshFolder("density-threads"));
    const auto state = std::make_shared<const RandomState>(7, kit.worldgenFolder, false);
    JsonValue value;
    std::string parseError;
    ASSERT_TRUE(parseJson(R"({"type": "add", "left": {"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 1},
                              "right": "overworld/offset"})",
                          value, parseError))
        << parseError;

    constexpr int kThreads = 8;
    constexpr int kPerThread = 12;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::string> errors(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int k = 0; k < kPerThread; ++k) {
                // Every third program is a whole router, built from its own random state.
                if (k % 3 == 2) {
                    const auto router =
                        NoiseRouter::create(kit.worldgenFolder, t, errors[t], "overworld", {"overworld/offset"});
                    if (!router) return;
                    ids[t].push_back(router->program->program->id);
                    continue;
                }
                const auto compiler = DensityCompiler::create(state);
                if (addRootValue(*compiler, value) < 0 || compiler->addRootByName("overworld/depth") < 0) {
                    errors[t] = compiler->error();
                    return;
                }
                const auto holder = compiler->finish();
                if (!holder) return;
                ids[t].push_back(holder->program->id);
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<uint64_t> all;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(ids[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t << ": " << errors[t];
        for (size_t k = 1; k < ids[t].size(); ++k) EXPECT_LT(ids[t][k - 1], ids[t][k]) << "thread " << t;
        for (uint64_t id : ids[t]) {
            EXPECT_GE(id, 1u);
            EXPECT_TRUE(all.insert(id).second) << "id " << id << " was given twice";
        }
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace drovik::worldgen
