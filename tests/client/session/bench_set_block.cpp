// GameSession::setBlock on a ready session over the kit's flat world (the simple terrain, the
// demo models, render distance 4): microseconds per call for a stone placed and taken away, for
// breaking a chest of 27 full slots (its spill included), and for the 256-pop cascade of a tall
// plant losing its ground; the share of a stone change spent re-meshing (the same change with
// the re-mesh batched away); and a 32 x 32 x 32 fill, one re-mesh per block against one batch
// (ratio). Goals: one player edit with its re-mesh within 4 ms on one core; the batched fill at
// least 10x faster. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;



}  // namespace

int main() {
    try {
        BenchSession bench("bench-set-block", "Edits", flatWorld(), 4, 7);
        GameSession& s = *bench.session;
        s.saveEnabled = false;
        bench.loaded(20000, 2);
        // Every chunk of the view lit, so that each change re-meshes what it touches.
        for (int i = 0; i < 600 && (s.worldRenderer.stats.jobsWaiting > 0 || s.worldRenderer.stats.jobsInFlight > 0 || i < 60);
             ++i) {
            s.update(0.016, true, 854, 480, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const BlockRegistry& r = *s.blockRegistry;
        const Block stone = r.defaultState("stone").value(), chest = r.defaultState("chest").value();
        const Block dirt = r.defaultState("dirt").value();
        const Block stalk = r.defaultState("tall_stalk").value_or(0);
        const int y = -40;  // open air above the flat ground

        // A stone placed and taken away, one re-mesh each; then the same with the re-mesh batched.
        std::vector<double> stoneUs, batchedUs;
        for (int i = 0; i < 400; ++i) {
            const int x = (i % 20) - 10, z = (i / 20) % 20 - 10;
            auto t = Clock::now();
            s.setBlock(x, y, z, stone);
            stoneUs.push_back(usSince(t));
            t = Clock::now();
            s.setBlock(x, y, z, 0);
            stoneUs.push_back(usSince(t));
        }
        for (int i = 0; i < 400; ++i) {
            const int x = (i % 20) - 10, z = (i / 20) % 20 - 10;
            ++s.worldRenderer.editBatchDepth;
            auto t = Clock::now();
            s.setBlock(x, y, z, stone);
            batchedUs.push_back(usSince(t));
            s.worldRenderer.flushBlockEdits();
            ++s.worldRenderer.editBatchDepth;
            t = Clock::now();
            s.setBlock(x, y, z, 0);
            batchedUs.push_back(usSince(t));
            s.worldRenderer.flushBlockEdits();
        }
        const double stoneMedian = median(stoneUs), batchedMedian = median(batchedUs);
        std::printf("a stone change: %.1f us median (max %.1f), %.0f %% of it re-meshing (%.1f us without); goal within "
                    "4000 us\n",
                    stoneMedian, *std::max_element(stoneUs.begin(), stoneUs.end()),
                    100.0 * (stoneMedian - batchedMedian) / stoneMedian, batchedMedian);

        // A chest of 27 full slots broken: the storage's 27 x 64 items spill.
        const uint16_t stoneItem = itemRegistry().findItem("stone").value();
        std::vector<double> chestUs;
        for (int i = 0; i < 40; ++i) {
            const int x = (i % 8) - 4, z = i / 8 - 3;
            s.worldRenderer.setBlock(x, y, z, chest);
            BlockStorage* storage = s.blockStorages.getOrCreate(StoragePos{x, y, z}, StorageKind::Chest);
            for (int slot = 0; slot < 27; ++slot) storage->container.item(slot) = ItemStack(stoneItem, 64);
            const auto t = Clock::now();
            s.setBlock(x, y, z, 0);
            chestUs.push_back(usSince(t));
            s.itemEntities.items().clear();
        }
        std::printf("breaking a chest of 27 full slots: %.1f us median (max %.1f)\n", median(chestUs),
                    *std::max_element(chestUs.begin(), chestUs.end()));

        // The cascade: a 300-high plant loses its ground; 256 pops take 256 blocks.
        if (stalk != 0) {
            std::vector<double> cascadeUs;
            for (int i = 0; i < 5; ++i) {
                const int x = 6 + i, z = 6;
                s.worldRenderer.setBlock(x, -60, z, dirt);
                for (int h = -59; h <= 240; ++h) s.worldRenderer.setBlock(x, h, z, stalk);
                const auto t = Clock::now();
                s.setBlock(x, -60, z, 0);
                cascadeUs.push_back(usSince(t));
            }
            std::printf("the 256-pop cascade of a 300-high plant: %.0f us median (max %.0f)\n", median(cascadeUs),
                        *std::max_element(cascadeUs.begin(), cascadeUs.end()));
        }

        // A 32 x 32 x 32 fill: one re-mesh per block, then one batch (cleared in between).
        auto fill = [&](Block state, bool batched) {
            if (batched) ++s.worldRenderer.editBatchDepth;
            const auto t = Clock::now();
            for (int dy = 0; dy < 32; ++dy)
                for (int dz = 0; dz < 32; ++dz)
                    for (int dx = 0; dx < 32; ++dx) s.setBlock(dx - 16, y + dy, dz - 16, state);
            if (batched) s.worldRenderer.flushBlockEdits();
            return usSince(t) / 1000.0;
        };
        const double unbatched = fill(stone, false);
        fill(0, true);
        const double batched = fill(stone, true);
        fill(0, true);
        std::printf("a 32 x 32 x 32 fill of stone: %.0f ms one re-mesh per block, %.0f ms batched, %.1fx faster (goal at "
                    "least 10x)\n",
                    unbatched, batched, unbatched / batched);
        bench.session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_set_block: %s\n", e.what());
        return 1;
    }
    return 0;
}
