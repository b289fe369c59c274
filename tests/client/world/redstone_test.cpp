#include <gtest/gtest.h>

#include <random>

#include "tests/client/world/rules_scene.h"

namespace drovik::worldtest {
namespace {

RulesScene redstoneScene() {
    RulesScene s;
    s.runFluids = false;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    return s;
}

std::string prop(const RulesScene& s, int x, int y, int z, const char* p) {
    return std::string(kitRegistry().propertyValue(s.at(x, y, z), p));
}

// Ticks until the property changes; -1 when it has not after `limit` ticks.
int ticksUntil(RulesScene& s, int x, int y, int z, const char* p, const std::string& value, int limit = 100) {
    for (int t = 1; t <= limit; ++t) {
        s.tick();
        if (prop(s, x, y, z, p) == value) return t;
    }
    return -1;
}

TEST(RedstoneKinds, ByName) {
    using K = RedstoneKind;
    const std::pair<const char*, K> cases[] = {
        {"redstone_wire", K::Wire},
        {"redstone_torch", K::Torch},
        {"redstone_wall_torch", K::WallTorch},
        {"lever", K::Lever},
        {"stone_button", K::StoneButton},
        {"polished_blackstone_button", K::StoneButton},
        {"oak_button", K::WoodenButton},
        {"stone_pressure_plate", K::StonePlate},
        {"polished_blackstone_pressure_plate", K::StonePlate},
        {"oak_pressure_plate", K::Plate},
        {"light_weighted_pressure_plate", K::None},
        {"heavy_weighted_pressure_plate", K::None},
        {"redstone_lamp", K::Lamp},
        {"redstone_block", K::PowerBlock},
        {"repeater", K::Repeater},
        {"observer", K::Observer},
        {"oak_door", K::Door},
        {"copper_door", K::Door},
        {"iron_door", K::IronDoor},
        {"oak_trapdoor", K::Trapdoor},
        {"iron_trapdoor", K::IronTrapdoor},
        {"cherry_fence_gate", K::FenceGate},
        {"tnt", K::Tnt},
        {"stone", K::None},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(redstoneKindOf(name), kind) << name;
}

TEST(RedstonePower, TorchLeverAndRedstoneBlock) {
    RulesScene s = redstoneScene();
    Redstone& r = *s.redstone;
    const Block torch = S("redstone_torch[lit=true]");
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(r.powerFrom(torch, d, false), d == 2 ? 0 : 15) << d;
        EXPECT_EQ(r.powerFrom(torch, d, true), d == 3 ? 15 : 0) << d;
    }
    EXPECT_EQ(r.powerFrom(S("redstone_torch[lit=false]"), 0, false), 0);
    // A lever on the floor strongly powers the stone below, which powers its other neighbours.
    s.fill(0, 2, 0, 0, 2, 0, S("lever[face=floor,powered=true]"));
    s.fill(0, 1, 0, 0, 1, 0, S("stone"));
    EXPECT_EQ(r.strongInput(0, 1, 0), 15);
    EXPECT_EQ(r.powerInto(0, 1, 0, 0), 15);
    EXPECT_TRUE(r.isPowered(-1, 1, 0));  // east of it lies the powered stone
    // A redstone block: weak power only, no conductor.
    s.fill(5, 1, 0, 5, 1, 0, S("redstone_block"));
    s.fill(6, 1, 0, 6, 1, 0, S("stone"));
    EXPECT_EQ(r.strongInput(6, 1, 0), 0);
    EXPECT_FALSE(r.isPowered(7, 1, 0));
    EXPECT_TRUE(r.isPowered(4, 1, 0));
    EXPECT_FALSE(r.isConductor(S("redstone_block")));
    EXPECT_FALSE(r.isConductor(S("observer")));
    EXPECT_TRUE(r.isConductor(S("stone")));
}

TEST(RedstonePower, WireLineShapesAndDirections) {
    RulesScene s = redstoneScene();
    // A redstone block at x -16, then 16 wires: 15 down to 0.
    s.fill(-16, 1, 0, -16, 1, 0, S("redstone_block"));
    for (int i = 1; i <= 16; ++i) s.set(-16 + i, 1, 0, S("redstone_wire"));
    s.tick();
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(prop(s, -16 + i, 1, 0, "power"), std::to_string(16 - i)) << i;
    // Straight line east-west.
    EXPECT_EQ(prop(s, -5, 1, 0, "east"), "side");
    EXPECT_EQ(prop(s, -5, 1, 0, "north"), "none");
    // A wire does not power the block above, and a side "none" does not power that neighbour.
    Redstone& r = *s.redstone;
    EXPECT_EQ(r.powerFrom(s.at(-15, 1, 0), 3, false), 0);
    EXPECT_EQ(r.powerFrom(s.at(-15, 1, 0), 2, false), 15);
    EXPECT_EQ(r.powerFrom(s.at(-15, 1, 0), 5, false), 0);  // receiver to the south: the wire's north side is none

    // A dot stays a dot; a wire that was not a dot becomes a cross.
    const Block dot = S("redstone_wire");
    EXPECT_EQ(r.wireShape(0, 1, 8, dot), dot);
    const Block cross = r.wireShape(0, 1, 8, S("redstone_wire[north=side]"));
    for (const char* side : {"north", "east", "south", "west"}) EXPECT_EQ(kitRegistry().propertyValue(cross, side), "side");
    // Connected only to the north: "side" towards the south as well.
    s.fill(0, 1, 9, 0, 1, 9, S("redstone_wire"));
    s.fill(0, 1, 7, 0, 1, 7, S("redstone_torch"));
    const Block line = r.wireShape(0, 1, 8, dot);
    EXPECT_EQ(kitRegistry().propertyValue(line, "north"), "side");
    EXPECT_EQ(kitRegistry().propertyValue(line, "south"), "side");
    EXPECT_EQ(kitRegistry().propertyValue(line, "east"), "none");
    // The same with nothing to the south at all: the only connection extends through the wire.
    s.fill(4, 1, 7, 4, 1, 7, S("redstone_torch"));
    const Block alone = r.wireShape(4, 1, 8, dot);
    EXPECT_EQ(kitRegistry().stateToString(alone), "redstone_wire[east=none,north=side,power=0,south=side,west=none]");
    // Only to the east: "side" towards the west.
    s.fill(7, 1, 12, 7, 1, 12, S("redstone_torch"));
    const Block eastOnly = r.wireShape(6, 1, 12, dot);
    EXPECT_EQ(kitRegistry().propertyValue(eastOnly, "west"), "side");
    EXPECT_EQ(kitRegistry().propertyValue(eastOnly, "north"), "none");
    // Up the side of a stone block: "up"; onto a trapdoor: "side".
    s.fill(10, 1, 8, 10, 1, 8, S("stone"));
    s.fill(10, 2, 8, 10, 2, 8, S("redstone_wire"));
    s.fill(10, 1, 10, 10, 1, 10, S("oak_trapdoor"));
    s.fill(10, 2, 10, 10, 2, 10, S("redstone_wire"));
    const Block w = r.wireShape(10, 1, 9, dot);
    EXPECT_EQ(kitRegistry().propertyValue(w, "north"), "up");
    EXPECT_EQ(kitRegistry().propertyValue(w, "south"), "side");
}

TEST(RedstoneUpdates, ButtonsLeversAndSounds) {
    RulesScene s = redstoneScene();
    s.fill(0, 1, 0, 0, 1, 0, S("stone"));
    s.fill(0, 1, 1, 0, 1, 1, S("stone_button[face=wall,facing=south]"));
    ASSERT_TRUE(s.redstone->useBlock(0, 1, 1));
    EXPECT_EQ(prop(s, 0, 1, 1, "powered"), "true");
    ASSERT_EQ(s.sounds.size(), 1u);
    EXPECT_EQ(s.sounds[0].name, "block.stone_button.click_on");
    EXPECT_FLOAT_EQ(s.sounds[0].pitch, 0.6f);
    EXPECT_EQ(ticksUntil(s, 0, 1, 1, "powered", "false"), 20);
    EXPECT_EQ(s.sounds.back().name, "block.stone_button.click_off");
    EXPECT_FLOAT_EQ(s.sounds.back().pitch, 0.5f);

    s.fill(0, 1, -1, 0, 1, -1, S("oak_button[face=wall,facing=north]"));
    s.redstone->useBlock(0, 1, -1);
    EXPECT_EQ(s.sounds.back().name, "block.wooden_button.click_on");
    EXPECT_EQ(ticksUntil(s, 0, 1, -1, "powered", "false"), 30);

    s.fill(3, 1, 0, 3, 1, 0, S("lever[face=floor]"));
    s.redstone->useBlock(3, 1, 0);
    EXPECT_EQ(s.sounds.back().name, "block.lever.click");
    EXPECT_FLOAT_EQ(s.sounds.back().pitch, 0.6f);
    s.redstone->useBlock(3, 1, 0);
    EXPECT_FLOAT_EQ(s.sounds.back().pitch, 0.5f);
    EXPECT_EQ(prop(s, 3, 1, 0, "powered"), "false");
    EXPECT_FALSE(s.redstone->useBlock(5, 0, 5));  // stone
}

TEST(RedstoneUpdates, DoorsGatesAndTheirSounds) {
    RulesScene s = redstoneScene();
    s.fill(0, 1, 0, 0, 1, 0, S("iron_door[half=lower]"));
    s.fill(0, 2, 0, 0, 2, 0, S("iron_door[half=upper]"));
    EXPECT_FALSE(s.redstone->useBlock(0, 1, 0));
    EXPECT_TRUE(s.writes.empty());
    s.set(1, 1, 0, S("lever[face=floor,powered=true]"));
    EXPECT_EQ(prop(s, 0, 1, 0, "open"), "true");
    EXPECT_EQ(prop(s, 0, 2, 0, "open"), "true");
    EXPECT_EQ(prop(s, 0, 2, 0, "powered"), "true");
    ASSERT_FALSE(s.sounds.empty());
    EXPECT_EQ(s.sounds.back().name, "block.iron_door.open");
    EXPECT_GE(s.sounds.back().pitch, 0.9f);
    EXPECT_LT(s.sounds.back().pitch, 1.0f);

    s.fill(5, 1, 0, 5, 1, 0, S("cherry_fence_gate"));
    EXPECT_TRUE(s.redstone->useBlock(5, 1, 0));
    EXPECT_EQ(s.sounds.back().name, "block.cherry_wood_fence_gate.open");
    s.fill(7, 1, 0, 7, 1, 0, S("oak_fence_gate"));
    s.redstone->useBlock(7, 1, 0);
    EXPECT_EQ(s.sounds.back().name, "block.fence_gate.open");
    s.redstone->useBlock(7, 1, 0);
    EXPECT_EQ(s.sounds.back().name, "block.fence_gate.close");
    s.fill(9, 1, 0, 9, 1, 0, S("oak_trapdoor"));
    s.redstone->useBlock(9, 1, 0);
    EXPECT_EQ(s.sounds.back().name, "block.wooden_trapdoor.open");
    // Iron trapdoors, like iron doors, are not opened by hand.
    s.fill(11, 1, 0, 11, 1, 0, S("iron_trapdoor"));
    const size_t writes = s.writes.size();
    EXPECT_FALSE(s.redstone->useBlock(11, 1, 0));
    EXPECT_EQ(s.writes.size(), writes);
    EXPECT_EQ(prop(s, 11, 1, 0, "open"), "false");
}

TEST(RedstoneUpdates, OpeningSoundsByMaterialAndTheirPitchDraws) {
    // Each opening or closing draws one output of the generator (seeded 1 in the scene):
    // pitch 0.9 + (r mod 1000) / 10000, in draw order; a use that keeps "open" draws nothing.
    struct Case {
        const char* block;
        const char* open;
        const char* close;
    };
    const Case cases[] = {
        {"copper_door", "block.copper_door.open", "block.copper_door.close"},
        {"cherry_door", "block.cherry_wood_door.open", "block.cherry_wood_door.close"},
        {"oak_door", "block.wooden_door.open", "block.wooden_door.close"},
        {"bamboo_trapdoor", "block.bamboo_wood_trapdoor.open", "block.bamboo_wood_trapdoor.close"},
        {"oak_trapdoor", "block.wooden_trapdoor.open", "block.wooden_trapdoor.close"},
        {"crimson_fence_gate", "block.nether_wood_fence_gate.open", "block.nether_wood_fence_gate.close"},
        {"cherry_fence_gate", "block.cherry_wood_fence_gate.open", "block.cherry_wood_fence_gate.close"},
        {"oak_fence_gate", "block.fence_gate.open", "block.fence_gate.close"},
    };
    RulesScene s = redstoneScene();
    std::mt19937 oracle(1);
    int x = 0;
    for (const Case& c : cases) {
        s.fill(x, 1, 4, x, 1, 4, S(c.block));
        for (const char* expected : {c.open, c.close}) {
            s.sounds.clear();
            ASSERT_TRUE(s.redstone->useBlock(x, 1, 4)) << c.block;
            ASSERT_EQ(s.sounds.size(), 1u) << c.block;
            EXPECT_EQ(s.sounds[0].name, expected);
            EXPECT_EQ(s.sounds[0].volume, 1.0f);
            EXPECT_EQ(s.sounds[0].pitch, 0.9f + static_cast<float>(oracle() % 1000) / 10000.0f) << c.block;
            EXPECT_DOUBLE_EQ(s.sounds[0].x, x + 0.5);
        }
        x += 2;
    }
}

TEST(RedstoneUpdates, TorchObserverRepeaterLampTimings) {
    RulesScene s = redstoneScene();
    // Torch on a block that becomes powered goes out 2 ticks later.
    s.fill(0, 1, 0, 0, 1, 0, S("stone"));
    s.fill(0, 2, 0, 0, 2, 0, S("redstone_torch[lit=true]"));
    s.set(1, 1, 0, S("lever[face=floor,powered=true]"));
    // The lever powers the stone only weakly through the side: weak power does not pass a conductor.
    EXPECT_EQ(ticksUntil(s, 0, 2, 0, "lit", "false", 10), -1);
    // Nor does a redstone block beside it; a lever on its side powers it strongly.
    s.set(0, 1, 1, S("redstone_block"));
    EXPECT_EQ(ticksUntil(s, 0, 2, 0, "lit", "false", 10), -1);
    s.set(0, 1, -1, S("lever[face=wall,facing=north,powered=true]"));
    EXPECT_EQ(ticksUntil(s, 0, 2, 0, "lit", "false"), 2);

    // Observer watching a block fires 2 ticks after it changes and stays on 2 ticks.
    RulesScene o = redstoneScene();
    o.fill(0, 1, 0, 0, 1, 0, S("observer[facing=east]"));  // watches x + 1
    o.set(1, 1, 0, S("stone"));
    EXPECT_EQ(ticksUntil(o, 0, 1, 0, "powered", "true"), 2);
    EXPECT_EQ(ticksUntil(o, 0, 1, 0, "powered", "false"), 2);

    // Repeater with delay 4: on 8 ticks after its input.
    RulesScene r = redstoneScene();
    r.fill(0, 1, 0, 0, 1, 0, S("repeater[facing=east,delay=4]"));  // input from the east
    r.set(1, 1, 0, S("redstone_block"));
    EXPECT_EQ(ticksUntil(r, 0, 1, 0, "powered", "true"), 8);
    r.set(1, 1, 0, 0);
    EXPECT_EQ(ticksUntil(r, 0, 1, 0, "powered", "false"), 8);

    // Lamp: on at once, off 4 ticks after the power ends.
    RulesScene l = redstoneScene();
    l.fill(0, 1, 0, 0, 1, 0, S("redstone_lamp"));
    l.set(1, 1, 0, S("redstone_block"));
    EXPECT_EQ(prop(l, 0, 1, 0, "lit"), "true");
    l.set(1, 1, 0, 0);
    EXPECT_EQ(ticksUntil(l, 0, 1, 0, "lit", "false"), 4);
}

TEST(RedstoneUpdates, WireWithoutSupportBreaksAndDrops) {
    RulesScene s = redstoneScene();
    s.fill(0, 1, 0, 0, 1, 0, S("glass"));  // full collision: supports
    s.set(0, 2, 0, S("redstone_wire"));
    EXPECT_EQ(s.at(0, 2, 0), S("redstone_wire"));
    s.fill(2, 1, 0, 2, 1, 0, S("oak_slab"));  // neither solid nor full collision
    s.set(2, 2, 0, S("redstone_wire"));
    EXPECT_EQ(s.at(2, 2, 0), 0);
    ASSERT_EQ(s.redstoneDrops.size(), 1u);
    EXPECT_EQ(s.redstoneDrops[0].first.id, kitItemIds().at("redstone"));
    EXPECT_DOUBLE_EQ(s.redstoneDrops[0].second[1], 2.3);
}

TEST(RedstoneUpdates, SchedulingKeepsTheEarlierTickAndTntPrimes) {
    RulesScene s = redstoneScene();
    s.fill(0, 1, 0, 0, 1, 0, S("redstone_lamp[lit=true]"));
    s.redstone->scheduleTick(0, 1, 0, 4);
    s.redstone->scheduleTick(0, 1, 0, 40);
    EXPECT_EQ(s.redstone->scheduledCount(), 1u);
    EXPECT_EQ(ticksUntil(s, 0, 1, 0, "lit", "false"), 4);

    s.fill(4, 1, 0, 4, 1, 0, S("tnt"));
    s.set(5, 1, 0, S("redstone_block"));
    EXPECT_EQ(s.at(4, 1, 0), 0);
    ASSERT_EQ(s.primed.size(), 1u);
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    EXPECT_EQ(s.physics->primedTnt()[0].fuse, 80);
}

TEST(RedstoneUpdates, PressurePlates) {
    RulesScene s = redstoneScene();
    s.set(0, 1, 0, S("oak_pressure_plate"));
    s.set(2, 1, 0, S("stone_pressure_plate"));
    s.set(4, 1, 0, S("heavy_weighted_pressure_plate"));  // a weighted plate is no plate here
    EXPECT_EQ(s.redstone->watchedPlateCount(), 2u);
    using E = RulesScene::StandingEntity;
    // An item (not living) lying on each plate: only the wooden one feels it.
    s.entities = {E{{0.4, 1.0, 0.4, 0.6, 1.25, 0.6}, false}, E{{2.4, 1.0, 0.4, 2.6, 1.25, 0.6}, false},
                  E{{4.4, 1.0, 0.4, 4.6, 1.25, 0.6}, true}};
    s.tick();
    EXPECT_EQ(prop(s, 0, 1, 0, "powered"), "true");
    EXPECT_EQ(prop(s, 2, 1, 0, "powered"), "false");
    EXPECT_EQ(s.sounds.back().name, "block.wooden_pressure_plate.click_on");
    EXPECT_EQ(s.at(4, 1, 0), S("heavy_weighted_pressure_plate"));
    // A living one on the stone plate presses it.
    s.entities[1].living = true;
    s.tick();
    EXPECT_EQ(prop(s, 2, 1, 0, "powered"), "true");
    EXPECT_EQ(s.sounds.back().name, "block.stone_pressure_plate.click_on");
    // The plate's box is inset by 1/16 at the sides and a quarter block high: entities in the
    // rim, or just above it, are not on it.
    for (const Aabb& off : {Aabb{0.0, 1.0, 0.0, 0.05, 1.2, 1.0}, Aabb{0.95, 1.0, 0.0, 1.4, 1.2, 1.0},
                            Aabb{0.0, 1.0, 0.95, 1.0, 1.2, 1.3}, Aabb{0.2, 1.26, 0.2, 0.8, 2.0, 0.8}}) {
        s.entities = {E{off, true}, E{{2.4, 1.0, 0.4, 2.6, 1.25, 0.6}, true}};
        s.tick();
        EXPECT_EQ(prop(s, 0, 1, 0, "powered"), "false") << off.minX << " " << off.minY << " " << off.maxX;
        EXPECT_EQ(prop(s, 2, 1, 0, "powered"), "true");
    }
    s.entities = {E{{0.0, 1.0, 0.0, 0.07, 1.2, 0.07}, false}};  // just reaches over the inset corner
    s.tick();
    EXPECT_EQ(prop(s, 0, 1, 0, "powered"), "true");
    EXPECT_EQ(prop(s, 2, 1, 0, "powered"), "false");
    EXPECT_EQ(s.sounds.back().name, "block.stone_pressure_plate.click_off");
    s.entities.clear();
    s.tick();
    EXPECT_EQ(s.sounds.back().name, "block.wooden_pressure_plate.click_off");
    s.set(0, 1, 0, 0);
    s.set(2, 1, 0, 0);
    s.tick();
    EXPECT_EQ(s.redstone->watchedPlateCount(), 0u);
}

TEST(RedstoneUpdates, ButtonsOfStoneAndWood) {
    // A polished blackstone button is a stone one: 20 ticks pressed and the stone click; an oak
    // button stays 30 ticks and clicks like wood.
    struct Case {
        const char* block;
        int ticks;
        const char* sound;
    } cases[] = {{"polished_blackstone_button", 20, "block.stone_button.click_on"},
                 {"stone_button", 20, "block.stone_button.click_on"},
                 {"oak_button", 30, "block.wooden_button.click_on"}};
    for (const Case& c : cases) {
        RulesScene s = redstoneScene();
        s.set(0, 1, 0, S((std::string(c.block) + "[face=floor,facing=north,powered=false]").c_str()));
        ASSERT_TRUE(s.redstone->useBlock(0, 1, 0)) << c.block;
        EXPECT_EQ(prop(s, 0, 1, 0, "powered"), "true") << c.block;
        EXPECT_EQ(s.sounds.back().name, c.sound) << c.block;
        EXPECT_EQ(ticksUntil(s, 0, 1, 0, "powered", "false"), c.ticks) << c.block;
    }
}

TEST(RedstoneUpdates, RunawayCircuitsCarryOverToTheNextCall) {
    // A writer that never lets a powered lamp light: every update writes again and queues the
    // lamp again, an endless loop. One processing call stops after 40000 updates; the rest waits.
    World world;
    world.chunks[{0, 0}] = std::make_shared<Chunk>();
    kitRegistry();
    world.setBlock(0, 1, 0, S("redstone_lamp"));
    world.setBlock(1, 1, 0, S("redstone_block"));
    size_t writes = 0;
    std::unique_ptr<Redstone> r;
    Redstone::Hooks h;
    h.setBlock = [&](int x, int y, int z, Block) {
        ++writes;
        r->blockChanged(x, y, z);
    };
    r = std::make_unique<Redstone>(world, std::move(h), 7);
    r->blockChanged(0, 1, 0);
    EXPECT_GT(r->pendingCount(), 0u);
    EXPECT_GT(writes, 900u);
    EXPECT_LT(writes, 40000u);
    // The call stopped at exactly the cap, not earlier and not later.
    EXPECT_EQ(r->lastUpdatesHandled(), Redstone::kMaxUpdatesPerCall);
    EXPECT_EQ(Redstone::kMaxUpdatesPerCall, 40000u);
    const size_t first = writes;
    r->runScheduledTicks();
    EXPECT_GT(writes, first);
    EXPECT_EQ(r->lastUpdatesHandled(), 40000u);
    EXPECT_GT(r->pendingCount(), 0u);
    // A quiet change queues itself, its six neighbours and theirs without duplicates: the 25
    // positions within two steps, all handled in one call.
    World quiet;
    quiet.chunks[{0, 0}] = std::make_shared<Chunk>();
    quiet.setBlock(0, 1, 0, S("redstone_lamp"));
    Redstone::Hooks qh;
    qh.setBlock = [](int, int, int, Block) {};
    Redstone q(quiet, std::move(qh), 7);
    q.blockChanged(0, 1, 0);
    EXPECT_EQ(q.pendingCount(), 0u);
    EXPECT_EQ(q.lastUpdatesHandled(), 25u);
}

TEST(RedstoneUpdates, EmptyWriterRaises) {
    World world;
    world.chunks[{0, 0}] = std::make_shared<Chunk>();
    kitRegistry();
    world.setBlock(0, 1, 0, S("lever[face=floor]"));
    world.setBlock(0, 0, 0, S("stone"));
    Redstone r(world, {}, 1);
    EXPECT_THROW(r.useBlock(0, 1, 0), std::logic_error);
}

}  // namespace
}  // namespace drovik::worldtest
