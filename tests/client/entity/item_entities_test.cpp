// Dropped items on small kit worlds: media (lava, water, air), the push out of blocks, resting,
// landing friction, removal, merging and its pacing, and the items of absent chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "tests/client/entity/items_kit.h"

namespace drovik {
namespace {

using itemtest::ItemWorld;

struct Items : ItemWorld {
    ItemEntities list;

    ItemEntity& drop(const char* name, int count, double x, double y, double z, Vec3d m = {}, int delay = 10) {
        return *list.spawn(stack(name, count), x, y, z, m.x, m.y, m.z, delay, 1.5f);
    }
    void ticks(int n, const ChunkPresence& present = {}) {
        for (int i = 0; i < n; ++i) list.tick(world, present);
    }
};

// Every field of the record, compared exactly (doubles by their bits).
void expectSameItem(const ItemEntity& a, const ItemEntity& b) {
    auto bits = [](const Vec3d& v) { return std::array<uint64_t, 3>{std::bit_cast<uint64_t>(v.x), std::bit_cast<uint64_t>(v.y), std::bit_cast<uint64_t>(v.z)}; };
    EXPECT_EQ(a.stack.id, b.stack.id);
    EXPECT_EQ(a.stack.count, b.stack.count);
    EXPECT_EQ(bits(a.position), bits(b.position));
    EXPECT_EQ(bits(a.motion), bits(b.motion));
    EXPECT_EQ(bits(a.previousPosition), bits(b.previousPosition));
    EXPECT_EQ(a.age, b.age);
    EXPECT_EQ(a.pickupDelay, b.pickupDelay);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.onGround, b.onGround);
    EXPECT_EQ(a.spin, b.spin);
}

TEST_F(Items, SpawnTakesTheStackOverAndNumbersTheItems) {
    ItemEntities l(7);
    ItemStack s = stack("diamond", 5);
    s.customName = "Shiny";
    ItemEntity* e = l.spawn(std::move(s), 1.5, 70, -2.5, 0.1, 0.2, -0.1, 10, 2.5f);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s.customName.empty());
    EXPECT_EQ(e->stack.count, 5);
    EXPECT_EQ(e->stack.customName, "Shiny");
    EXPECT_EQ(e->position, (Vec3d{1.5, 70, -2.5}));
    EXPECT_EQ(e->previousPosition, e->position);
    EXPECT_EQ(e->motion, (Vec3d{0.1, 0.2, -0.1}));
    EXPECT_EQ(e->age, 0);
    EXPECT_EQ(e->pickupDelay, 10);
    EXPECT_EQ(e->number, 7);
    EXPECT_FALSE(e->onGround);
    EXPECT_EQ(e->spin, 2.5f);
    // The block rules' view copies its stack; numbers go on.
    ItemEntityList& rules = l;
    const ItemStack kept = stack("apple", 2);
    rules.spawn(kept, 0, 70, 0, 0, 0, 0, 10, 0.0f);
    EXPECT_EQ(kept.count, 2);
    ASSERT_EQ(rules.itemCount(), 2u);
    EXPECT_EQ(l.items()[1].number, 8);
    EXPECT_EQ(l.nextNumber(), 9u);
    // The 32-bit counter wraps.
    ItemEntities high(0xFFFFFFFFu);
    EXPECT_EQ(high.spawn(stack("stick", 1), 0, 70, 0, 0, 0, 0, 10, 0)->number, -1);
    EXPECT_EQ(high.spawn(stack("stick", 1), 0, 70, 0, 0, 0, 0, 10, 0)->number, 0);
}

TEST_F(Items, MediaOfTheFirstTick) {
    fill(-2, 62, -2, 2, 62, 2, "water");
    fill(10, 62, 0, 12, 62, 0, "lava");
    const double drag = 0.98f;
    struct Case {
        const char* what;
        double x, y, mx, my;
        bool burns;
        double expectMx, expectMy;
    };
    const Case cases[] = {
        // Water: horizontal damping 0.99; motion y gains 0.0005 while below 0.06.
        {"in water, at rest", 0.5, 62.3, 0.1, 0.0, false, 0.1 * 0.99 * drag, 0.0005 * 0.98},
        {"in water, rising just below 0.06", 0.5, 62.3, 0.1, 0.0599, false, 0.1 * 0.99 * drag, (0.0599 + 0.0005) * 0.98},
        {"in water, rising at 0.06", 0.5, 62.3, 0.1, 0.06, false, 0.1 * 0.99 * drag, 0.06 * 0.98},
        {"in water, sinking", 0.5, 62.3, 0.1, -0.2, false, 0.1 * 0.99 * drag, (-0.2 + 0.0005) * 0.98},
        // Air: gravity 0.04.
        {"in the air", 0.5, 70.0, 0.1, 0.0, false, 0.1 * drag, -0.04 * 0.98},
        // Lava burns in the first tick; the block 0.1 above the bottom decides.
        {"in lava", 10.5, 62.3, 0.0, 0.0, true, 0, 0},
        {"0.09 below lava", 11.5, 61.91, 0.0, 0.0, true, 0, 0},
        {"0.15 below lava", 12.5, 61.85, 0.0, 0.0, false, 0.0, -0.04 * 0.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemEntities l;
        l.spawn(stack("diamond", 1), c.x, c.y, 0.5, c.mx, c.my, 0.0, 10, 0.0f);
        l.tick(world, {});
        if (c.burns) {
            EXPECT_TRUE(l.items().empty());
            continue;
        }
        ASSERT_EQ(l.items().size(), 1u);
        const ItemEntity& e = l.items()[0];
        EXPECT_EQ(e.motion.x, c.expectMx);
        EXPECT_EQ(e.motion.y, c.expectMy);
        EXPECT_EQ(e.age, 1);
        EXPECT_EQ(e.pickupDelay, 9);
    }
}

TEST_F(Items, AnItemInsideABlockRisesWithoutAgeing) {
    fill(-1, 60, -1, 1, 62, 1, "stone");
    drop("diamond", 1, 0.5, 61.5, 0.5, {0.2, 0.0, 0.0});
    std::vector<double> heights;
    for (int t = 1; t <= 15; ++t) {
        ticks(1);
        const ItemEntity& e = list.items()[0];
        if (e.age > 0) break;
        heights.push_back(e.position.y);
        EXPECT_EQ(e.position.x, 0.5) << "tick " << t;  // not moved
        EXPECT_EQ(e.motion.y, 0.0);
        EXPECT_FALSE(e.onGround);
        EXPECT_EQ(e.pickupDelay, std::max(10 - t, 0));  // the delay still counts down
    }
    // 0.1 a tick from 61.5 until the box clears the stone's top at 63: 16 pushes would pass it,
    // 15 reach about 63.0.
    ASSERT_GE(heights.size(), 14u);
    for (size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], 61.5 + 0.1 * double(i + 1), 1e-9);
    EXPECT_NEAR(heights.back(), 63.0, 1e-9);
    // Free again: it falls onto the stone, moves and ages.
    ticks(1);
    const ItemEntity& e = list.items()[0];
    EXPECT_EQ(e.age, 1);
    EXPECT_NEAR(e.position.y, 63.0, 1e-9);
    EXPECT_TRUE(e.onGround);
}

TEST_F(Items, RestingItemsMoveEveryFourthTick) {
    floor64();
    ItemEntity& spawned = drop("diamond", 1, 0.5, 64.0, 0.5);
    EXPECT_EQ(spawned.number, 1);  // n = tick + 1: the resting item moves at ticks 3, 7, 11, ...
    ticks(1);  // not on the ground yet: moves, lands
    EXPECT_TRUE(list.items()[0].onGround);
    EXPECT_EQ(list.items()[0].motion.y, 0.0);
    ticks(1);  // tick 2: rests; gravity piles up in the motion
    EXPECT_EQ(list.items()[0].motion.y, -0.04);
    ticks(1);  // tick 3: the move is stopped by the floor
    EXPECT_EQ(list.items()[0].motion.y, 0.0);
    world.setBlock(0, 63, 0, 0);  // the floor goes away
    for (int t = 4; t <= 6; ++t) {
        ticks(1);
        EXPECT_EQ(list.items()[0].position.y, 64.0) << "tick " << t;
    }
    ticks(1);  // tick 7: the piled-up motion of four ticks moves it at once
    const ItemEntity& e = list.items()[0];
    EXPECT_NEAR(e.position.y, 64.0 - 0.16, 1e-12);
    EXPECT_FALSE(e.onGround);
    EXPECT_NEAR(e.motion.y, -0.16 * 0.98, 1e-12);
    // Horizontal motion above the threshold moves it every tick.
    ItemEntities l;
    // Landing on stone keeps 0.588 of 0.01: 0.00588^2 is still above 1e-5.
    l.spawn(stack("diamond", 1), 5.5, 64.0, 0.5, 0.01, 0.0, 0.0, 10, 0);
    l.tick(world, {});
    ASSERT_TRUE(l.items()[0].onGround);
    const double x1 = l.items()[0].position.x;
    l.tick(world, {});  // tick 2: on the ground, n = 3, moves because of its speed
    EXPECT_GT(l.items()[0].position.x, x1);
}

TEST_F(Items, LandingAndCeilingFriction) {
    floor64();
    fill(4, 63, -2, 6, 63, 2, "ice");
    struct Case {
        const char* what;
        double x, y, my;
        bool lands;
        double k;
    };
    const Case cases[] = {
        {"lands on stone", 0.5, 64.02, -0.05, true, double(0.98f * 0.6f)},
        {"lands on ice", 5.5, 64.02, -0.05, true, double(0.98f * 0.98f)},
        {"hits a ceiling", 10.5, 62.7, 0.2, false, 0.9800000190734863},  // the floor's underside
        {"in the air", 0.5, 70.0, -0.05, false, 0.9800000190734863},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemEntities l;
        l.spawn(stack("diamond", 1), c.x, c.y, 0.5, 0.1, c.my, 0.0, 10, 0);
        l.tick(world, {});
        const ItemEntity& e = l.items()[0];
        EXPECT_EQ(e.onGround, c.lands);
        EXPECT_EQ(e.motion.x, 0.1 * c.k);
        EXPECT_EQ(e.position.x, c.x + 0.1);
        if (std::string(c.what) == "in the air") EXPECT_EQ(e.motion.y, (c.my - 0.04) * 0.98);
        else EXPECT_EQ(e.motion.y, 0.0);
    }
}

TEST_F(Items, RemovalByAgeAndDepthKeepsTheOthersInOrder) {
    ItemEntities l;
    l.spawn(stack("stick", 1), 0.5, 100, 0.5, 0, 0, 0, 10, 0)->age = 5998;   // 5999 after the tick: stays
    l.spawn(stack("stick", 2), 1.5, 100, 0.5, 0, 0, 0, 10, 0)->age = 5999;   // reaches 6000: removed
    l.spawn(stack("stick", 3), 2.5, -127.9, 0.5, 0, 0, 0, 10, 0);            // -127.94: stays
    l.spawn(stack("stick", 4), 3.5, -127.99, 0.5, 0, -0.1, 0, 10, 0);        // below -128: removed
    l.spawn(stack("stick", 5), 4.5, 100, 0.5, 0, 0, 0, 10, 0)->age = 0x7fffffff;  // the age wraps: removed
    l.spawn(stack("stick", 6), 5.5, 100, 0.5, 0, 0, 0, 10, 0);
    l.spawn(stack("stick", 7), 6.5, 100, 0.5, 0, 0, 0, 10, 0);
    ItemEntityList& rules = l;
    rules.destroyItem(6);  // emptied by an explosion: removed at the end of the tick
    l.tick(world, {});
    std::vector<int> counts, numbers;
    for (const ItemEntity& e : l.items()) counts.push_back(e.stack.count), numbers.push_back(e.number);
    EXPECT_EQ(counts, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(l.items()[0].age, 5999);
}

// ---- merging ----

TEST_F(Items, FortyAndThirtyBecomeSixtyFourAndSix) {
    floor64();
    drop("diamond", 30, 0.5, 64.0, 0.5);
    drop("diamond", 40, 1.0, 64.0, 0.5);
    ItemEntity& a = list.items()[0];  // taken after both spawns: a spawn may move the entries
    ItemEntity& b = list.items()[1];
    a.pickupDelay = 200;  // the longer delay
    a.age = 3;            // the lower age
    b.pickupDelay = 20;
    b.age = 900;
    list.tryMerge(a);
    const auto& v = list.items();
    EXPECT_EQ(v[0].stack.count, 6);
    EXPECT_EQ(v[1].stack.count, 64);  // the larger stack received
    EXPECT_EQ(v[1].pickupDelay, 200);
    EXPECT_EQ(v[1].age, 3);
    EXPECT_EQ(v[0].pickupDelay, 200);  // the source keeps its own
    EXPECT_EQ(v[0].age, 3);
    // Full now: nothing more moves.
    list.tryMerge(list.items()[1]);
    EXPECT_EQ(list.items()[0].stack.count, 6);
}

TEST_F(Items, WhatMergesAndWhatDoesNot) {
    struct Case {
        const char* what;
        std::function<void(ItemEntity& item, ItemEntity& other)> change;
        int itemCount, otherCount;  // after tryMerge(item)
    };
    const Case cases[] = {
        {"equal stacks: the other receives on a tie", {}, 0, 20},
        {"variant, charge and colour are not compared",
         [](ItemEntity&, ItemEntity& o) { o.stack.variant = "blue", o.stack.charged = true, o.stack.dyeColor = 0xff0000; }, 0, 20},
        {"damage differs", [](ItemEntity&, ItemEntity& o) { o.stack.damage = 1; }, 10, 10},
        {"custom name differs", [](ItemEntity&, ItemEntity& o) { o.stack.customName = "Gem"; }, 10, 10},
        {"components differ", [](ItemEntity&, ItemEntity& o) { o.stack.components = R"({"a":1})"; }, 10, 10},
        {"another item", [](ItemEntity&, ItemEntity& o) { o.stack.id = ItemWorld::item("coal"); }, 10, 10},
        {"the other is never picked up", [](ItemEntity&, ItemEntity& o) { o.pickupDelay = kNeverPickUp; }, 10, 10},
        {"the item is never picked up", [](ItemEntity& i, ItemEntity&) { i.pickupDelay = kNeverPickUp; }, 10, 10},
        {"the other is 6000 ticks old", [](ItemEntity&, ItemEntity& o) { o.age = 6000; }, 10, 10},
        {"the other is 5999 ticks old", [](ItemEntity&, ItemEntity& o) { o.age = 5999; }, 0, 20},
        {"the item is 6000 ticks old", [](ItemEntity& i, ItemEntity&) { i.age = 6000; }, 10, 10},
        {"0.7499 apart in x", [](ItemEntity& i, ItemEntity& o) { o.position.x = i.position.x + 0.7499; }, 0, 20},
        {"0.75 apart in x", [](ItemEntity& i, ItemEntity& o) { o.position.x = i.position.x + 0.75; }, 10, 10},
        {"0.75 apart in z", [](ItemEntity& i, ItemEntity& o) { o.position.z = i.position.z - 0.75; }, 10, 10},
        {"0.2499 apart in y", [](ItemEntity& i, ItemEntity& o) { o.position.y = i.position.y + 0.2499; }, 0, 20},
        {"0.25 apart in y", [](ItemEntity& i, ItemEntity& o) { o.position.y = i.position.y - 0.25; }, 10, 10},
        {"the item holds more: it receives", [](ItemEntity& i, ItemEntity&) { i.stack.count = 11; }, 21, 0},
        {"the item is already full", [](ItemEntity& i, ItemEntity&) { i.stack.count = 64; }, 64, 10},
        {"the other is full", [](ItemEntity&, ItemEntity& o) { o.stack.count = 64; }, 10, 64},
        {"buckets stack to 16",
         [](ItemEntity& i, ItemEntity& o) { i.stack.id = o.stack.id = ItemWorld::item("bucket"); }, 4, 16},
        {"tools do not stack",
         [](ItemEntity& i, ItemEntity& o) {
             i.stack = ItemStack(ItemWorld::item("iron_sword"), 1);
             o.stack = ItemStack(ItemWorld::item("iron_sword"), 1);
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemEntities l;
        l.spawn(stack("diamond", 10), 0.5, 64.0, 0.5, 0, 0, 0, 10, 0);
        l.spawn(stack("diamond", 10), 1.0, 64.0, 0.5, 0, 0, 0, 10, 0);
        if (c.change) c.change(l.items()[0], l.items()[1]);
        l.tryMerge(l.items()[0]);
        EXPECT_EQ(l.items()[0].stack.isEmpty() ? 0 : l.items()[0].stack.count, c.itemCount);
        EXPECT_EQ(l.items()[1].stack.isEmpty() ? 0 : l.items()[1].stack.count, c.otherCount);
    }
}

TEST_F(Items, AnItemGivesToSeveralNeighboursUntilItIsEmpty) {
    ItemEntities l;
    l.spawn(stack("diamond", 30), 0.5, 64.0, 0.5, 0, 0, 0, 10, 0);
    l.spawn(stack("diamond", 40), 1.0, 64.0, 0.5, 0, 0, 0, 10, 0);  // takes 24
    l.spawn(stack("diamond", 50), 0.0, 64.0, 0.5, 0, 0, 0, 10, 0);  // takes the last 6
    l.spawn(stack("diamond", 5), 0.5, 64.0, 1.0, 0, 0, 0, 10, 0);   // the item is gone by then
    l.tryMerge(l.items()[0]);
    EXPECT_TRUE(l.items()[0].stack.isEmpty());
    EXPECT_EQ(l.items()[1].stack.count, 64);
    EXPECT_EQ(l.items()[2].stack.count, 56);
    EXPECT_EQ(l.items()[3].stack.count, 5);
}

TEST_F(Items, MergePacingFollowsTheTickCounterAndTheNumber) {
    floor64();
    {
        // Resting side by side (numbers 1 and 2): the second tries first when tick + 2 reaches 40.
        ItemEntities l;
        l.spawn(stack("diamond", 30), 0.5, 64.0, 0.5, 0, 0, 0, 10, 0);
        l.spawn(stack("diamond", 40), 1.0, 64.0, 0.5, 0, 0, 0, 10, 0);
        for (int t = 1; t <= 37; ++t) l.tick(world, {});
        EXPECT_EQ(l.items()[0].stack.count, 30);
        EXPECT_EQ(l.items()[1].stack.count, 40);
        l.tick(world, {});  // tick 38
        EXPECT_EQ(l.items()[0].stack.count, 6);
        EXPECT_EQ(l.items()[1].stack.count, 64);
        EXPECT_EQ(l.tickCount(), 38u);
    }
    {
        // Falling a block a tick (numbers 2 and 4, a third far away between them): changing block,
        // they try every even tick + number, so not at tick 1 but at tick 2.
        ItemEntities l(2);
        l.spawn(stack("coal", 10), 0.5, 120.5, 0.5, 0, -1.0, 0, 10, 0);
        l.spawn(stack("stick", 1), 9.5, 120.5, 9.5, 0, 0, 0, 10, 0);
        l.spawn(stack("coal", 12), 1.0, 120.5, 0.5, 0, -1.0, 0, 10, 0);
        l.tick(world, {});
        EXPECT_EQ(l.items()[0].stack.count, 10);
        EXPECT_EQ(l.items()[2].stack.count, 12);
        l.tick(world, {});
        ASSERT_EQ(l.items().size(), 2u);  // the emptied one is removed
        EXPECT_EQ(l.items()[1].stack.count, 22);
    }
}

TEST_F(Items, NeverPickedUpItemsKeepTheirDelayAndStayApart) {
    floor64();
    drop("diamond", 10, 0.5, 64.0, 0.5, {}, kNeverPickUp);
    drop("diamond", 10, 0.8, 64.0, 0.5, {}, 10);
    ticks(200);
    ASSERT_EQ(list.items().size(), 2u);
    EXPECT_EQ(list.items()[0].pickupDelay, kNeverPickUp);
    EXPECT_EQ(list.items()[0].stack.count, 10);
    EXPECT_EQ(list.items()[1].stack.count, 10);
    EXPECT_EQ(list.items()[1].pickupDelay, 0);
}

// ---- absent chunks ----

TEST_F(Items, ItemsOfAbsentChunksWaitUnchangedAndGoOnWhenTheChunkIsBack) {
    floor64();
    // Chunk (1, 0) is denied by the presence test; chunk (3, 0) is said to be present but the
    // world lacks it (the renderer's cache holds chunks the world has dropped).
    bool denyFirst = true;
    const ChunkPresence present = [&](int32_t cx, int32_t cz) { return !(denyFirst && cx == 1 && cz == 0); };
    drop("diamond", 5, 20.5, 70.0, 0.5, {0.1, 0.0, 0.0});   // denied
    drop("coal", 5, 50.5, 70.0, 0.5, {0.1, 0.0, 0.0});      // column missing from the world
    drop("apple", 5, 15.95, 64.0, 0.5);                     // box reaches into the denied chunk: moves on
    drop("stick", 5, -31.95, 64.5, 0.5);                    // box reaches into column -3, missing
    drop("bread", 5, 0.5, 70.0, 0.5);                       // an ordinary item falls
    drop("diamond", 5, 16.2, 64.0, 0.5);                    // denied; beside a loaded one of its kind
    drop("diamond", 5, 15.6, 64.0, 0.5);                    // loaded; would merge with the one above
    std::vector<ItemEntity> before = list.items();
    ticks(100, present);
    const auto& after = list.items();
    ASSERT_EQ(after.size(), 7u);  // nothing removed: still in the list the session saves
    for (size_t i : {0u, 1u, 3u, 5u}) {
        SCOPED_TRACE(i);
        expectSameItem(after[i], before[i]);
    }
    EXPECT_EQ(after[4].age, 100);
    EXPECT_EQ(after[4].position.y, 64.0);
    EXPECT_EQ(after[6].stack.count, 5);  // no merge into the denied chunk
    EXPECT_EQ(after[6].age, 100);
    EXPECT_EQ(after[2].age, 100);  // the presence test asks for the item's own chunk only
    EXPECT_EQ(after[2].position.y, 64.0);

    // The chunks are back: the items fall just as a fresh item would.
    denyFirst = false;
    world.chunks[{3, 0}] = std::make_shared<Chunk>();
    world.chunks[{-3, 0}] = std::make_shared<Chunk>();
    fill(48, 60, -2, 52, 60, 2, "stone");
    fill(-34, 63, -2, -30, 63, 2, "stone");
    ItemEntities reference;
    reference.spawn(stack("diamond", 5), 20.5, 70.0, 0.5, 0.1, 0.0, 0.0, 10, 1.5f);
    for (int t = 0; t < 40; ++t) {
        list.tick(world, present);
        reference.tick(world, {});
    }
    const ItemEntity& back = list.items()[0];
    EXPECT_EQ(back.position, reference.items()[0].position);
    EXPECT_EQ(back.motion, reference.items()[0].motion);
    EXPECT_EQ(back.age, 40);
    EXPECT_EQ(list.items()[1].age, 40);
    EXPECT_TRUE(list.items()[1].onGround);
    EXPECT_NEAR(list.items()[1].position.y, 61.0, 1e-9);
    EXPECT_NEAR(list.items()[3].position.y, 64.0, 1e-9);
    EXPECT_TRUE(list.items()[3].onGround);
    // With no presence test only the world's columns are asked.
    ItemEntities open;
    open.spawn(stack("coal", 1), 20.5, 70.0, 0.5, 0, 0, 0, 10, 0);
    open.spawn(stack("coal", 1), 90.5, 70.0, 0.5, 0, 0, 0, 10, 0);
    open.tick(world, {});
    EXPECT_EQ(open.items()[0].age, 1);
    EXPECT_EQ(open.items()[1].age, 0);
}

}  // namespace
}  // namespace drovik
