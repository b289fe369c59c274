// Figures of the whole mob simulation in a busy 5 x 5-chunk kit scene: 200 mobs that want paths
// (130 animals that wander and, hit now and then, panic; 70 hostile mobs chasing the player:
// zombies, husks, spiders and skeletons whose arrows are in flight), their drops and 500 dropped
// items through ItemEntities::tick. Prints ticks per second, ms per tick (mobs and items), the
// worst tick and the share of the 50 ms tick budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/app/core/entity_box_sizes.h"
#include "client/app/core/shared_tables.h"
#include "client/entity/item_entities.h"
#include "client/entity/mobs.h"
#include "tests/client/entity/item_registry_kit.h"
#include "tests/client/entity/bench_scene.h"
#include "tests/client/world/world_kit.h"

using namespace drovik;
using benchscene::fill;
using benchscene::spread;

namespace {

// One row for each of the eight kinds that main spawns.
const EntityBoxSize kBoxes[] = {
    {"pig", 0.9f, 0.9f},     {"cow", 0.9f, 1.4f},   {"sheep", 0.9f, 1.3f},       {"chicken", 0.4f, 0.7f},
    {"zombie", 0.6f, 1.95f}, {"husk", 0.6f, 1.95f}, {"skeleton", 0.6f, 1.99f}, {"spider", 1.4f, 0.9f},
};

}  // namespace

// Builds the scene, then times the mobs and the dropped items separately in each tick. The two are
// joined by the dropItem hook, which puts what mobs drop into the item list that is ticked right
// after them.
int main() {
    const benchscene::KitItems kitItems = benchscene::publishKitTables();
    setEntityBoxSizes(kBoxes);
    // Points into kitItems, which therefore has to live as long as ids is used. Indexes are masked
    // with 3 to stay within four ids.
    const uint16_t* ids = kitItems.ids;

    World world;
    benchscene::addSceneChunks(world);
    // The floor's top layer is y 63, so mobs and items standing on it are at y 64.
    fill(world, -32, 60, -32, 47, 63, 47, worldtest::kitState("stone"));
    // Walls and pillars for the searches to go round.
    for (int i = 0; i < 12; ++i) {
        // x and z use different factors; with one factor for both, the walls would line up on a
        // diagonal.
        const int x = -28 + static_cast<int>(70 * spread(i, 0.6180339887));
        const int z = -28 + static_cast<int>(70 * spread(i, 0.7548776662));
        // Odd walls run along x and even ones along z, each nine blocks long and three high.
        fill(world, x, 64, z, x + (i % 2 ? 8 : 0), 66, z + (i % 2 ? 0 : 8), worldtest::kitState("stone"));
    }
    const auto present = benchscene::inScene;

    ItemEntities dropped;
    for (int i = 0; i < 500; ++i) {
        const double x = -30.0 + 76.0 * spread(i, 0.6180339887), z = -30.0 + 76.0 * spread(i, 0.7548776662);
        // Every third item starts at a height of its own above the floor and the others start on
        // it, in stacks of 1 to 7.
        dropped.spawn(ItemStack(ids[i & 3], 1 + i % 7), x, 64.0 + (i % 3 ? 0.0 : 5.0 * spread(i, 0.41)), z, 0, 0, 0,
                      10, 0.0f);
    }

    MobHooks hooks;
    // Sounds and damage go nowhere, so the figures hold the simulation and not its effects.
    hooks.playSound = [](const std::string&, double, double, double, float, float, bool) {};
    hooks.damagePlayer = [](float, double, double, float) {};
    // Holds dropped by reference, so the list is declared before the mobs and outlives them.
    hooks.dropItem = [&](ItemStack stack, double x, double y, double z) {
        dropped.spawn(std::move(stack), x, y, z, 0, 0.2, 0, 10, 0.0f);
    };
    // The floor's level everywhere, even where a wall stands higher.
    hooks.surfaceHeight = [](int32_t, int32_t) { return 63; };
    hooks.lightAt = [](int32_t, int32_t, int32_t, int32_t& sky, int32_t& block) {
        sky = 0;
        block = 0;
    };
    // The fixed seed starts each run from the same random state. The hooks are moved in and must
    // not be used afterwards.
    Mobs mobs(std::move(hooks), 20261215);
    const char* animals[] = {"pig", "cow", "sheep", "chicken"};
    for (int i = 0; i < 130; ++i)
        mobs.spawn(animals[i % 4], -30.5 + 76.0 * spread(i, 0.6180339887), 64, -30.5 + 76.0 * spread(i, 0.7548776662),
                   true);
    // Repeated names set the mix: 70 spawns give 20 zombies, 20 skeletons, 20 spiders and 10
    // husks.
    const char* hostile[] = {"zombie", "skeleton", "spider", "zombie", "husk", "skeleton", "spider"};
    // The offset of 300 takes other points of the sequence than the animals, which use 0 to 129.
    for (int i = 0; i < 70; ++i)
        mobs.spawn(hostile[i % 7], -30.5 + 76.0 * spread(i + 300, 0.6180339887), 64,
                   -30.5 + 76.0 * spread(i + 300, 0.7548776662), true);

    MobTickContext ctx;
    ctx.world = &world;
    ctx.playerX = 8.5;
    ctx.playerY = 64;
    ctx.playerZ = 8.5;
    ctx.playerEyeY = 65.62;
    ctx.playerTargetable = true;
    ctx.difficulty = 2;
    ctx.dayTime = 18000;
    ctx.viewDistance = 4;
    ctx.chunkLoaded = present;

    const int ticks = 2000;
    std::vector<double> mobMs, itemMs;
    size_t maxShots = 0;
    for (int t = 0; t < ticks; ++t) {
        // The player walks a slow square so that the chasers keep searching.
        const int leg = (t / 200) % 4;
        // Each leg lasts 200 ticks and covers 16 blocks, so a lap takes 800 ticks and the run
        // makes two and a half. At tick 250 the leg is 1 and the step 4, which puts the player at
        // x 8, z -4.
        const double step = (t % 200) * 0.08;
        ctx.playerX = leg == 0 ? -8 + step : leg == 2 ? 8 - step : leg == 1 ? 8 : -8;
        ctx.playerZ = leg == 1 ? -8 + step : leg == 3 ? 8 - step : leg == 0 ? -8 : 8;
        ctx.playerEyeY = 65.62;
        // The start index shifts from 0 to 4 with each round, so the hits fall on different places
        // in the list. Hostile mobs found there are passed over. This comes before the first clock
        // reading and is not timed.
        if (t % 100 == 0)  // a few animals are hit and panic
            for (size_t i = static_cast<size_t>(t / 100) % 5; i < mobs.mobs.size(); i += 25)
                if (mobs.mobs[i].definition->category == MobCategory::Passive)
                    mobs.hurt(mobs.mobs[i].id, 0.5f, mobs.mobs[i].x + 1, mobs.mobs[i].z, 0.1f, true);
        // The middle reading ends the mob time and starts the item time, so no work falls between
        // the two.
        const auto a = std::chrono::steady_clock::now();
        mobs.tick(ctx);
        const auto b = std::chrono::steady_clock::now();
        dropped.tick(world, present);
        const auto c = std::chrono::steady_clock::now();
        // Storing the figures comes after the last reading, so a growing vector doesn't count
        // towards a tick.
        mobMs.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        itemMs.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        maxShots = std::max(maxShots, mobs.shots.size());
    }
    double mobSum = 0, itemSum = 0, worst = 0;
    for (int t = 0; t < ticks; ++t) {
        mobSum += mobMs[t];
        itemSum += itemMs[t];
        // The worst tick is the largest sum within one tick, not the sum of two separate peaks:
        // mobs 3 and 1 ms with items 1 and 2 ms give 4, not 5.
        worst = std::max(worst, mobMs[t] + itemMs[t]);
    }
    const double perTick = (mobSum + itemSum) / ticks;
    std::printf("busy 5 x 5-chunk scene, %d ticks: %zu mobs left, up to %zu shots in flight, %zu dropped items\n",
                ticks, mobs.mobs.size(), maxShots, dropped.items().size());
    // A mean of 2 ms per tick would print 500 ticks per second here and a share of 4 % below.
    std::printf("ticks per second        %10.0f\n", 1000.0 / perTick);
    std::printf("ms per tick             %10.3f  (mobs %.3f, items %.3f)\n", perTick, mobSum / ticks, itemSum / ticks);
    std::printf("worst tick              %10.3f ms\n", worst);
    std::printf("share of the 50 ms tick %10.2f %%  (worst %.2f %%)\n", perTick / 50.0 * 100.0, worst / 50.0 * 100.0);
    // Replaces the table set at the start with an empty one before leaving.
    setEntityBoxSizes({});
    return 0;
}
