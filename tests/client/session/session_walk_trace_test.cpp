// A 200-tick scripted walk on the flat world with a fixed seed: over a ledge, into a pool, past
// dropped items, sprinting, sneaking and jumping. Every tick's position (doubles as hex), the
// statistics and the recorded sounds must match golden/session_walk.txt. Set
// DROVIK_UPDATE_GOLDEN=1 to write it again, then check it by hand before committing: the steps
// come every 1.67 blocks walked, the pickups play one sound each, the pool gives one splash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "tests/client/entity/golden_trace.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionWalkTrace : public SessionTest {};

TEST_F(SessionWalkTrace, AScriptedWalkMatchesTheCommittedList) {
    GameSession& s = playFlat();
    World& world = s.worldRenderer.world;
    const Block stone = *s.blockRegistry->defaultState("stone");
    const Block water = *s.blockRegistry->defaultState("water");
    const Block air = *s.blockRegistry->defaultState("air");
    // A one-block ledge across the path at z 4..5, then a pool two deep from z 9 to 12.
    for (int x = -4; x <= 4; ++x) {
        for (int z = 4; z <= 5; ++z) world.setBlock(x, -60, z, stone);
        for (int z = 9; z <= 12; ++z) {
            world.setBlock(x, -61, z, water);
            world.setBlock(x, -62, z, water);
        }
    }
    world.setBlock(0, -60, 14, air);
    for (double z : {2.5, 6.5, 15.5})
        s.itemEntities.spawn(ItemStack(*itemRegistry().findItem("coal"), 2), 0.5, -60.0, z, 0, 0, 0, 0, 0.0f);
    s.player.setPos(0.5, -60.0, 0.5);
    s.player.yaw = 0;
    s.random.seed(42);
    s.statistics.clear();
    s.lastStatValid = false;
    sounds.clear();

    struct Segment {
        int ticks;
        std::vector<int> keys;
        float yaw;
    };
    constexpr int W = 87, A = 65, D = 68, S = 83, Jump = 32, Sneak = 340, Sprint = 341;
    const std::vector<Segment> script = {
        {20, {W}, 0},          {10, {W, Jump}, 0}, {30, {W}, 0},      {20, {W, Sprint}, 0}, {20, {W}, 10},
        {20, {A}, 0},          {20, {D, Sneak}, 0}, {20, {S}, 180},   {20, {W, Jump}, 0},   {20, {}, 0},
    };
    std::string trace;
    int tick = 0;
    for (const Segment& seg : script) {
        window.keys.clear();
        for (int k : seg.keys) window.hold(k);
        s.player.yaw = seg.yaw;
        for (int i = 0; i < seg.ticks; ++i) {
            s.tickAccumulator = 0;
            s.tickPlayer(0.05, true);
            ++tick;
            const Entity& p = s.player;
            trace += std::to_string(tick) + " " + entitytest::hexOf(p.position.x) + " " + entitytest::hexOf(p.position.y) + " " +
                     entitytest::hexOf(p.position.z) + (p.onGround ? " g" : " -") + (p.inWater ? "w" : "-") + "\n";
        }
    }
    for (const auto& [key, n] : s.statistics) trace += "stat " + key + " " + std::to_string(n) + "\n";
    for (const RecordedSound& r : sounds) {
        char line[160];
        std::snprintf(line, sizeof line, "sound %s %d %.6f %.6f\n", r.event.c_str(), r.category, double(r.volume),
                      double(r.pitch));
        trace += line;
    }

    entitytest::expectGoldenFile(trace, std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/golden/session_walk.txt");
}

}  // namespace
}  // namespace drovik
