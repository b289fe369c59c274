// One game tick of a ready session on the flat world with 1000 dropped items around the player
// (within 12 blocks, resting on the ground; the inventory is full, so the items within reach are
// tested and left): the pickup scan, the item tick and the rest of the player tick, in
// microseconds per tick. Goal: under 1 ms (2 % of the 50 ms tick). Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <vector>

#include "client/data/item_registry.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

int main() {
    try {
        BenchSession bench("bench_tick", "Flat", flatWorld(), 4);
        GameSession& s = bench.loaded();

        const uint16_t stone = *itemRegistry().findItem("stone");
        for (ItemStack& slot : s.inventory.items) slot = ItemStack(stone, 64);
        const std::vector<const char*> kinds = {"coal", "dirt", "sand", "gravel", "stick", "apple", "cobblestone"};
        std::mt19937 random(5);
        std::uniform_real_distribution<double> spread(-12.0, 12.0);
        for (int i = 0; i < 1000; ++i) {
            const uint16_t id = *itemRegistry().findItem(kinds[size_t(i) % kinds.size()]);
            s.itemEntities.spawn(ItemStack(id, 1), s.player.position.x + spread(random), -60.0,
                                 s.player.position.z + spread(random), 0, 0, 0, 0, 0.0f);
        }
        // Let them settle and merge, then time.
        for (int i = 0; i < 40; ++i) {
            s.tickAccumulator = 0;
            s.tickPlayer(kTickSeconds, true);
        }
        const size_t settled = s.itemEntities.items().size();
        std::vector<double> us;
        for (int i = 0; i < 2000; ++i) {
            s.tickAccumulator = 0;
            const auto t = Clock::now();
            s.tickPlayer(kTickSeconds, true);
            us.push_back(usSince(t));
        }
        std::sort(us.begin(), us.end());
        std::printf("one game tick with %zu dropped items (1000 spawned, %zu after merging): %.1f us median, %.1f us "
                    "at the 99th percentile (goal under 1000 us)\n",
                    s.itemEntities.items().size(), settled, us[us.size() / 2], us[us.size() * 99 / 100]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session_tick: %s\n", e.what());
        return 1;
    }
    return 0;
}
