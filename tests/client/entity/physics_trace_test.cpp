// Scripted drops and a scripted boat ride over kit worlds, compared tick by tick with committed
// traces (golden/items_trace.txt, golden/boat_trace.txt): positions and motions as the bits of
// their doubles, so a run that differs anywhere fails at its first differing tick. Both traces come
// out the same from the clang sanitizer build and the g++ release build.
//
// Ticks checked by hand against the rules (figures recomputed on their own with python3's float
// rounding, and asserted below beside the comparison):
// - items, tick 1: a spilled item in the air: motion y = (0.2 - 0.04) x 0.98, x keeps 0.98f of 0.05;
// - items, tick 1: an item on ice lands at once and keeps 0.98f x 0.98f of its speed (single
//   precision product), and tick 2 keeps the same share again;
// - items, ticks 1 to 120: the pile's items always add up to the 40 diamonds dropped, in stacks of
//   at most 64, and by tick 120 the pile is down to one stack;
// - items: the spilled items reach the water and float up (motion y grows by 0.0005 a tick while
//   below 0.06, before the 0.98 drag) and stay in the list;
// - boat, tick 1: the boat falling into the pool snaps to 0.4615 below the surface;
// - boat, ticks 61 to 80: left and right together turn nothing while forward still pushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/entity/golden_trace.h"
#include "tests/client/entity/items_kit.h"

namespace drovik {
namespace {

using entitytest::hexOf;
using itemtest::ItemWorld;

struct PhysicsTrace : ItemWorld {};

std::string itemLine(int tick, const ItemEntity& e) {
    return std::to_string(tick) + " " + std::to_string(e.number) + " " + std::to_string(e.stack.id) + "x" +
           std::to_string(e.stack.count) + " " + hexOf(e.position.x) + " " + hexOf(e.position.y) + " " +
           hexOf(e.position.z) + " " + hexOf(e.motion.x) + " " + hexOf(e.motion.y) + " " + hexOf(e.motion.z) + " " +
           std::to_string(e.age) + " " + std::to_string(e.pickupDelay) + (e.onGround ? " g" : " -") + "\n";
}

TEST_F(PhysicsTrace, ScriptedDropsMatchTheCommittedTrace) {
    // A pool on the west, a stone yard in the middle, an ice rink on the east.
    fill(-12, 55, -8, -2, 55, 8, "stone");
    fill(-12, 56, -8, -2, 62, 8, "water");
    fill(-1, 63, -8, 9, 63, 8, "stone");
    fill(10, 63, -8, 30, 63, 8, "ice");
    ItemEntities list;
    // A spill of three kinds into the water (they must not merge): thrown up and west from the shore.
    const char* spilled[] = {"coal", "apple", "bread"};
    for (int i = 0; i < 3; ++i)
        list.spawn(stack(spilled[i], 1 + i), -1.5 + 0.2 * i, 64.5, 0.5 + 0.3 * i, -0.05 * (i + 1), 0.2, 0.01 * i, 10,
                   0.5f * static_cast<float>(i));
    // A pile of 40 diamonds in five stacks that merges.
    for (int i = 0; i < 5; ++i)
        list.spawn(stack("diamond", 4 + 2 * i), 4.5 + 0.1 * i, 64.2 + 0.05 * i, 4.5 - 0.08 * i, 0.01 * (2 - i), 0.1,
                   0.005 * i, 10, 1.0f);
    // Two items sliding over the ice.
    list.spawn(stack("stick", 1), 10.5, 64.0, -3.5, 0.3, 0.0, 0.0, 10, 2.0f);
    list.spawn(stack("bucket", 1), 10.5, 64.0, 3.5, 0.2, 0.0, 0.05, 10, 2.5f);

    std::string trace;
    std::vector<std::vector<ItemEntity>> at{list.items()};
    for (int tick = 1; tick <= 120; ++tick) {
        list.tick(world, {});
        for (const ItemEntity& e : list.items()) trace += itemLine(tick, e);
        at.push_back(list.items());
        int diamonds = 0, biggest = 0;
        for (const ItemEntity& e : list.items())
            if (e.stack.id == item("diamond")) diamonds += e.stack.count, biggest = std::max(biggest, e.stack.count);
        ASSERT_EQ(diamonds, 40) << "tick " << tick;
        ASSERT_LE(biggest, 64);
    }
    const auto find = [&](int tick, int32_t number) -> const ItemEntity* {
        for (const ItemEntity& e : at[tick])
            if (e.number == number) return &e;
        return nullptr;
    };
    // Tick 1 of the first spilled item and of the first item on ice.
    ASSERT_NE(find(1, 1), nullptr);
    EXPECT_EQ(find(1, 1)->motion.y, (0.2 - 0.04) * 0.98);
    EXPECT_EQ(find(1, 1)->motion.x, -0.05 * 0.9800000190734863);
    const double ice = static_cast<double>(0.98f * 0.98f);
    ASSERT_NE(find(2, 9), nullptr);
    EXPECT_TRUE(find(1, 9)->onGround);
    EXPECT_EQ(find(1, 9)->motion.x, 0.3 * ice);
    EXPECT_EQ(find(2, 9)->motion.x, 0.3 * ice * ice);
    // The pile is one stack at the end; the spill floats.
    int diamondStacks = 0;
    for (const ItemEntity& e : at[120]) diamondStacks += e.stack.id == item("diamond");
    EXPECT_EQ(diamondStacks, 1);
    for (int32_t n = 1; n <= 3; ++n) {
        const ItemEntity* e = find(120, n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_LT(e->position.x, -2.0) << n;  // over the pool
        EXPECT_GT(e->position.y, 56.0) << n;  // in the water, not burnt or removed
        EXPECT_LT(e->position.y, 63.0) << n;
    }
    bool rising = false;
    for (int tick = 2; tick <= 120 && !rising; ++tick) {
        const ItemEntity *a = find(tick - 1, 1), *b = find(tick, 1);
        rising = a->motion.y < 0.06 && b->position.y > a->position.y && !a->onGround &&
                 b->motion.y == (a->motion.y + 0.0005) * 0.98;
    }
    EXPECT_TRUE(rising) << "the first spilled item floats up at some tick";
    entitytest::expectGoldenTrace(trace, "items_trace.txt");
}

TEST_F(PhysicsTrace, ScriptedBoatRideMatchesTheCommittedTrace) {
    // A pool 24 long in z with a shallow ice beach at its far end.
    fill(-8, 55, -8, 8, 55, 24, "stone");
    fill(-8, 56, -8, 8, 62, 24, "water");
    fill(-8, 56, 25, 8, 62, 30, "ice");
    struct Step {
        int ticks;
        const char* keys;  // l r f b
    };
    const std::vector<Step> script = {{20, ""}, {40, "f"}, {20, "lrf"}, {15, "l"}, {15, "r"}, {10, "b"},
                                      {30, "f"}, {30, ""}};
    Vehicle v;
    v.position = {0.5, 62.3, 0.5};
    v.motion = {0.0, -0.3, 0.0};
    v.lastMotionY = -0.3;
    std::vector<Vehicle> at{v};
    std::string trace;
    int tick = 0;
    for (const Step& s : script) {
        const std::string k = s.keys;
        const auto has = [&](char ch) { return k.find(ch) != std::string::npos; };
        for (int i = 0; i < s.ticks; ++i) {
            v.tick(world, has('l'), has('r'), has('f'), has('b'));
            ++tick;
            trace += std::to_string(tick) + " " + hexOf(v.position.x) + " " + hexOf(v.position.y) + " " +
                     hexOf(v.position.z) + " " + hexOf(v.motion.x) + " " + hexOf(v.motion.y) + " " +
                     hexOf(v.motion.z) + " " + hexOf(v.yaw) + " " + hexOf(v.yawVelocity) + " " +
                     std::to_string(static_cast<int>(v.status)) + (v.onGround ? "g" : "-") +
                     (v.horizontalCollision ? "h" : "-") + (v.paddleLeft ? "L" : "-") + (v.paddleRight ? "R" : "-") +
                     "\n";
            at.push_back(v);
        }
    }
    EXPECT_EQ(tick, 180);
    const float surface = 62.0f + 8.0f / 9.0f;
    EXPECT_EQ(at[1].status, VehicleStatus::InWater);
    EXPECT_NEAR(at[1].position.y, static_cast<double>(surface) - 0.4615, 1e-5);
    for (int t = 61; t <= 80; ++t) {
        EXPECT_EQ(at[t].yaw, at[60].yaw) << t;
        EXPECT_GT(at[t].position.z, at[t - 1].position.z) << t;
        EXPECT_TRUE(at[t].paddleLeft && at[t].paddleRight) << t;
    }
    EXPECT_LT(at[95].yaw, at[80].yaw);  // left turns to smaller angles
    entitytest::expectGoldenTrace(trace, "boat_trace.txt");
}

}  // namespace
}  // namespace drovik
