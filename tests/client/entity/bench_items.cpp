// Figures of the dropped items and boats: µs per ItemEntities::tick with 500 and 2000 items in a
// 5 x 5-chunk kit world (a third resting on the floor, a third in clusters of equal stacks that
// merge, a third falling or sliding), with the share of the 50 ms tick; and µs per Vehicle::tick
// of a boat paddled over water and of one on land.
#include <cstdio>
#include <memory>

#include "client/app/core/shared_tables.h"
#include "client/entity/item_entities.h"
#include "client/entity/vehicle.h"
#include "tests/client/entity/item_registry_kit.h"
#include "tests/client/entity/bench_scene.h"
#include "tests/client/world/world_kit.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using benchscene::fill;
using benchscene::spread;

namespace {

volatile double sinkOut;  // keeps the timed work from being optimised away

void populate(ItemEntities& list, int count, const uint16_t ids[4]) {
    for (int i = 0; i < count; ++i) {
        const double x = -30.0 + 76.0 * spread(i, 0.6180339887), z = -30.0 + 76.0 * spread(i, 0.7548776662);
        switch (i % 3) {
            case 0:  // resting on the floor
                list.spawn(ItemStack(ids[i & 3], 1 + i % 7), x, 64.0, z, 0, 0, 0, 10, 0.0f)->onGround = true;
                break;
            case 1: {  // clusters of eight equal stacks around a few centres
                const int c = (i / 3) / 8;
                const double cx = -28.0 + 72.0 * spread(c, 0.6180339887), cz = -28.0 + 72.0 * spread(c, 0.7548776662);
                list.spawn(ItemStack(ids[c & 3], 8), cx + 0.05 * (i % 8), 64.3, cz - 0.04 * (i % 8), 0.0, 0.1, 0.0,
                           10, 1.0f);
                break;
            }
            default:  // falling from above or sliding
                list.spawn(ItemStack(ids[(i >> 2) & 3], 1), x, 64.0 + 10.0 * spread(i, 0.41), z,
                           0.2 * spread(i, 0.31) - 0.1, 0.0, 0.2 * spread(i, 0.29) - 0.1, 10, 2.0f);
        }
    }
}

}  // namespace

int main() {
    const benchscene::KitItems kitItems = benchscene::publishKitTables();
    const uint16_t* ids = kitItems.ids;

    World world;
    benchscene::addSceneChunks(world);
    fill(world, -32, 63, -32, 47, 63, 47, worldtest::kitState("stone"));
    fill(world, 20, 63, 20, 47, 63, 47, worldtest::kitState("ice"));
    const auto present = benchscene::inScene;

    const int ticks = 200;
    for (int count : {500, 2000}) {
        double fastest = 1e300;
        size_t left = 0;
        for (int run = 0; run < 3; ++run) {
            ItemEntities list;
            populate(list, count, ids);
            const double ms = kit::millis([&] {
                for (int t = 0; t < ticks; ++t) list.tick(world, present);
            });
            fastest = std::min(fastest, ms);
            left = list.items().size();
        }
        const double us = fastest * 1000.0 / ticks;
        std::printf("ItemEntities::tick, %4d items (%4zu left after %d ticks) %9.1f us  %5.2f %% of 50 ms\n", count,
                    left, ticks, us, us / 500.0);
    }

    fill(world, -32, 56, -32, 19, 62, 19, worldtest::kitState("water"));
    fill(world, -32, 63, -32, 19, 63, 19, 0);
    const int calls = 100000;
    auto perTick = [&](const char* name, double y, bool forward) {
        double sink = 0;
        const double ms = kit::best(5, [&] {
            Vehicle v;
            v.position = {0.5, y, 0.5};
            for (int i = 0; i < calls; ++i) {
                if (i % 500 == 0) v.position.x = v.position.z = 0.5;  // stay over the same ground
                v.tick(world, (i / 40) % 3 == 0, false, forward, false);
                sink += v.position.y;
            }
        });
        sinkOut = sink;
        std::printf("%-46s %8.3f us\n", name, ms * 1000.0 / calls);
    };
    perTick("Vehicle::tick, paddling over water", 62.6, true);
    fill(world, -32, 63, -32, 19, 63, 19, worldtest::kitState("stone"));
    perTick("Vehicle::tick, on land", 64.0, false);
    return 0;
}
