/*
 * Covers two sets of block rules: whether a block may stay where it is, and which state a block
 * takes when a player places it. The support tests build a RulesScene, where fill puts blocks down
 * without checking them and set also runs the neighbour walk that removes what lost its support.
 * Direct calls to the support object read the same scene through a lookup function and just return
 * an answer. The placement tests need no scene: they fill a PlacementContext with the clicked
 * face, view angles and hit point and compare the state that comes back.
 */
#include <gtest/gtest.h>

#include "client/world/placement.h"
#include "tests/client/world/rules_scene.h"

namespace drovik::worldtest {
namespace {

TEST(BlockSupportRules, TwoHalfBlocksNeedEachOther) {
    RulesScene scene;
    scene.fill(-8, 0, -8, 7, 0, 7, S("stone"));
    // fill is needed here: the lower half stands alone for a moment, and a neighbour walk at that
    // point could remove it before its partner arrives.
    scene.fill(0, 1, 0, 0, 1, 0, S("oak_door[half=lower]"));
    scene.fill(0, 2, 0, 0, 2, 0, S("oak_door[half=upper]"));
    scene.fill(2, 1, 0, 2, 1, 0, S("oak_door[half=lower]"));
    scene.fill(2, 2, 0, 2, 2, 0, S("oak_door[half=upper]"));
    // Breaking the upper half removes the lower one in the neighbour walk, and the other way round.
    scene.set(0, 2, 0, 0);
    EXPECT_EQ(scene.at(0, 1, 0), 0);
    scene.set(2, 1, 0, 0);
    EXPECT_EQ(scene.at(2, 2, 0), 0);

    const BlockSupport& support = *kitSupport();
    // Reads the scene at the time of the call, so blocks filled in later are seen without making a
    // new lookup.
    const BlockLookup lookup = [&](int x, int y, int z) { return scene.at(x, y, z); };
    // Tall grass: the lower half needs its soil, the upper half only its lower half.
    scene.fill(4, 1, 0, 4, 1, 0, S("tall_grass[half=lower]"));
    scene.fill(4, 2, 0, 4, 2, 0, S("tall_grass[half=upper]"));
    EXPECT_EQ(support.supportedState(S("tall_grass[half=lower]"), 4, 1, 0, lookup), 0);  // on stone
    // The upper half is judged by its partner alone, so it may stay even while the lower half,
    // asked in the line before, fails on the stone.
    EXPECT_EQ(support.supportedState(S("tall_grass[half=upper]"), 4, 2, 0, lookup), S("tall_grass[half=upper]"));
    scene.fill(4, 0, 0, 4, 0, 0, S("dirt"));
    EXPECT_EQ(support.supportedState(S("tall_grass[half=lower]"), 4, 1, 0, lookup), S("tall_grass[half=lower]"));
    // A half whose partner has the same half is air.
    scene.fill(4, 2, 0, 4, 2, 0, S("tall_grass[half=lower]"));
    EXPECT_EQ(support.supportedState(S("tall_grass[half=lower]"), 4, 1, 0, lookup), 0);

    EXPECT_TRUE(support.isLowerHalf(S("oak_door[half=lower]")));
    EXPECT_FALSE(support.isLowerHalf(S("oak_door[half=upper]")));
    // Switching to the upper half keeps the other properties, here the facing. A block without
    // halves comes back unchanged.
    EXPECT_EQ(support.upperHalf(S("oak_door[half=lower,facing=east]")), S("oak_door[half=upper,facing=east]"));
    EXPECT_EQ(support.upperHalf(S("stone")), S("stone"));
}

TEST(BlockSupportRules, TorchesAndPlants) {
    RulesScene scene;
    const BlockSupport& support = *kitSupport();
    const BlockLookup lookup = [&](int x, int y, int z) { return scene.at(x, y, z); };
    // A wall torch facing east hangs on the block to its west.
    const Block east = S("wall_torch[facing=east]");
    // Nothing has been placed at (4,5,5) yet, so the torch has no wall to hang on.
    EXPECT_FALSE(support.canSurvive(east, 5, 5, 5, lookup));
    scene.fill(4, 5, 5, 4, 5, 5, S("stone"));
    EXPECT_TRUE(support.canSurvive(east, 5, 5, 5, lookup));
    // The facing points away from the wall: a torch facing west needs a block at (6,5,5), which is
    // empty, and the stone at (4,5,5) does not help it.
    EXPECT_FALSE(support.canSurvive(S("wall_torch[facing=west]"), 5, 5, 5, lookup));
    scene.fill(4, 5, 5, 4, 5, 5, S("oak_slab[type=bottom]"));  // no full collision
    EXPECT_FALSE(support.canSurvive(east, 5, 5, 5, lookup));
    // A standing torch needs a full-collision block below.
    EXPECT_FALSE(support.canSurvive(S("torch"), 8, 5, 8, lookup));
    // Glass will do, because the rule asks for a full collision shape and not for an opaque block.
    scene.fill(8, 4, 8, 8, 4, 8, S("glass"));
    EXPECT_TRUE(support.canSurvive(S("torch"), 8, 5, 8, lookup));

    struct Case {
        const char* plant;
        const char* ground;
        bool survives;
    } cases[] = {
        {"dandelion", "dirt", true},      {"dandelion", "grass_block", true}, {"dandelion", "stone", false},
        {"dandelion", "farmland", true},  {"wheat", "farmland", true},        {"wheat", "dirt", false},
        {"dead_bush", "sand", true},      {"dead_bush", "stone", false},      {"wither_rose", "stone", true},
        {"oak_sapling", "podzol", true},  {"sweet_berry_bush", "sand", false}, {"stone", "air", true},
    };
    for (const Case& c : cases) {
        // The ground is swapped at y = 9 for each case, while the plant at y = 10 is passed as an
        // argument and never put into the scene.
        scene.fill(0, 9, 0, 0, 9, 0, S(c.ground));
        EXPECT_EQ(support.canSurvive(S(c.plant), 0, 10, 0, lookup), c.survives) << c.plant << " on " << c.ground;
        // supportedState must agree with canSurvive: it returns the state unchanged when the plant
        // survives and something else when it does not.
        EXPECT_EQ(support.supportedState(S(c.plant), 0, 10, 0, lookup) == S(c.plant), c.survives) << c.plant;
    }
    EXPECT_TRUE(support.hasPlantRule(S("wheat")));
    // This is why the wither rose survives on stone in the table above: without a plant rule the
    // ground is not checked.
    EXPECT_FALSE(support.hasPlantRule(S("wither_rose")));
    EXPECT_TRUE(support.isAttached(S("redstone_wall_torch")));
    EXPECT_TRUE(support.isTwoHalf(S("tall_grass")));
    // Air goes in as state 0 and comes out as 0.
    EXPECT_EQ(support.supportedState(0, 0, 0, 0, lookup), 0);
}

TEST(BlockSupportRules, BrokenGroundRemovesThePlantInTheWalk) {
    RulesScene scene;
    scene.fill(0, 0, 0, 0, 0, 0, S("dirt"));
    scene.fill(0, 1, 0, 0, 1, 0, S("poppy"));
    scene.fill(1, 1, 0, 1, 1, 0, S("torch"));
    scene.fill(1, 0, 0, 1, 0, 0, S("stone"));
    // The dirt turns to stone and not to air, so a block is still there below the poppy. The walk
    // has to check the kind of soil again, not just whether something is underneath.
    scene.set(0, 0, 0, S("stone"));
    EXPECT_EQ(scene.at(0, 1, 0), 0);
    scene.set(1, 0, 0, 0);
    EXPECT_EQ(scene.at(1, 1, 0), 0);
}

// One click and the state it should give. The expected text goes through S, so a row names just
// the properties it is about, and the rest must match the values S fills in.
struct PlaceCase {
    const char* block;
    int face;
    float yaw, pitch;
    double hitY;
    const char* expected;
};

// The rows group by what decides the state. For stairs the clicked face comes first: the top face
// gives a bottom half even at hitY 0.9, the underside a top half even at 0.2, and on a side face
// the height decides, 0.7 for top and 0.3 for bottom. Stairs and fence gates face the way the
// player looks, furnaces and repeaters the opposite way. The anvil is a quarter turn clockwise
// from the look: south gives west, west gives north.
TEST(PlacementState, RulesPerBlockFamily) {
    // Pitch is positive when looking down. At 80 a piston faces up and at -80 down, opposite to
    // the look, while a furnace ignores pitch and stays horizontal; at a pitch of 10 the yaw
    // decides for the piston too.
    const BlockRegistry& r = kitRegistry();
    // Faces: 0 east, 1 west, 2 up, 3 down, 4 south, 5 north. Yaw 0 faces south, 90 west, 180 north, 270 east.
    const PlaceCase cases[] = {
        {"torch", 0, 0, 0, 0.5, "wall_torch[facing=east]"},
        {"torch", 5, 0, 0, 0.5, "wall_torch[facing=north]"},
        {"torch", 2, 0, 0, 0.5, "torch"},
        {"torch", 3, 0, 0, 0.5, "torch"},
        {"redstone_torch", 4, 0, 0, 0.5, "redstone_wall_torch[facing=south,lit=true]"},
        {"soul_torch", 0, 0, 0, 0.5, "soul_torch"},  // no "soul_wall_torch": stays standing
        {"oak_log", 0, 0, 0, 0.5, "oak_log[axis=x]"},
        {"oak_log", 4, 0, 0, 0.5, "oak_log[axis=z]"},
        {"oak_log", 2, 0, 0, 0.5, "oak_log[axis=y]"},
        {"nether_portal", 4, 0, 0, 0.5, "nether_portal[axis=x]"},
        {"oak_stairs", 3, 0, 0, 0.2, "oak_stairs[facing=south,half=top]"},
        {"oak_stairs", 2, 90, 0, 0.9, "oak_stairs[facing=west,half=bottom]"},
        {"oak_stairs", 0, 180, 0, 0.7, "oak_stairs[facing=north,half=top]"},
        {"oak_stairs", 0, 180, 0, 0.3, "oak_stairs[facing=north,half=bottom]"},
        {"oak_slab", 0, 0, 0, 0.7, "oak_slab[type=top]"},
        {"oak_slab", 2, 0, 0, 0.7, "oak_slab[type=bottom]"},
        {"oak_trapdoor", 4, 0, 0, 0.7, "oak_trapdoor[facing=south,half=top]"},
        {"oak_trapdoor", 2, 0, 0, 0.7, "oak_trapdoor[facing=north,half=bottom]"},
        {"oak_trapdoor", 3, 270, 0, 0.7, "oak_trapdoor[facing=west,half=top]"},
        {"oak_fence_gate", 2, 270, 0, 0.5, "oak_fence_gate[facing=east]"},
        {"lever", 2, 180, 0, 0.5, "lever[face=floor,facing=north]"},
        {"lever", 3, 0, 0, 0.5, "lever[face=ceiling,facing=south]"},
        {"stone_button", 1, 0, 0, 0.5, "stone_button[face=wall,facing=west]"},
        {"anvil", 2, 270, 0, 0.5, "anvil[facing=south]"},
        {"anvil", 2, 90, 0, 0.5, "anvil[facing=north]"},
        {"anvil", 2, 0, 0, 0.5, "anvil[facing=west]"},
        {"anvil", 2, 180, 0, 0.5, "anvil[facing=east]"},
        {"ladder", 1, 0, 0, 0.5, "ladder[facing=west]"},
        {"ladder", 2, 0, 0, 0.5, "ladder[facing=north]"},  // on the floor: faces the player (yaw 0 looks south)
        {"end_rod", 3, 0, 0, 0.5, "end_rod[facing=down]"},
        {"lightning_rod", 2, 0, 0, 0.5, "lightning_rod[facing=up]"},
        {"repeater", 2, 0, 0, 0.5, "repeater[facing=north]"},
        {"comparator", 2, 90, 0, 0.5, "comparator[facing=east]"},
        {"lantern", 3, 0, 0, 0.5, "lantern[hanging=true]"},
        {"lantern", 2, 0, 0, 0.5, "lantern[hanging=false]"},
        {"furnace", 2, 0, 0, 0.5, "furnace[facing=north]"},
        {"furnace", 2, 0, 80, 0.5, "furnace[facing=north]"},
        {"piston", 2, 0, 80, 0.5, "piston[facing=up]"},
        {"piston", 2, 0, -80, 0.5, "piston[facing=down]"},
        {"piston", 2, 270, 10, 0.5, "piston[facing=west]"},
        {"observer", 2, 45, 0, 0.5, "observer[facing=east]"},  // yaw 45 counts as west
        {"horizontal_pillar", 2, 90, 0, 0.5, "horizontal_pillar[horizontal_axis=x]"},
        {"horizontal_pillar", 2, 180, 0, 0.5, "horizontal_pillar[horizontal_axis=z]"},
        {"stone", 0, 0, 0, 0.5, "stone"},
    };
    for (const PlaceCase& c : cases) {
        PlacementContext ctx{r};
        // This is the block and not a state. placementState may answer with a state of another
        // block, as when a torch on a side face becomes a wall torch. The name must exist in the
        // kit registry, since the result is dereferenced unchecked.
        ctx.block = *r.findBlock(c.block);
        ctx.face = c.face;
        ctx.yaw = c.yaw;
        ctx.pitch = c.pitch;
        ctx.hitY = c.hitY;
        // Compared as text so that a failure shows the block and its properties instead of two
        // numbers.
        EXPECT_EQ(r.stateToString(placementState(ctx)), r.stateToString(S(c.expected)))
            << c.block << " face " << c.face << " yaw " << c.yaw;
    }
}

// Seen from the player the rows agree: a hit on the left half of the view puts the hinge right,
// and one on the right half puts it left. Facing south, east is on the left, so hitX 0.8 gives
// right; facing north, west is on the left, so 0.2 gives right. Facing east or west, hitZ takes
// the place of hitX.
TEST(PlacementState, DoorHingeFollowsTheHitSide) {
    const BlockRegistry& r = kitRegistry();
    struct Case {
        float yaw;
        double hitX, hitZ;
        const char* hinge;
    } cases[] = {
        {0, 0.2, 0.5, "left"},    // facing south, u = hitX < 0.5, not north/east
        {0, 0.8, 0.5, "right"},
        {180, 0.2, 0.5, "right"},  // facing north
        {270, 0.5, 0.2, "right"},  // facing east, u = hitZ
        {90, 0.5, 0.8, "right"},   // facing west
    };
    for (const Case& c : cases) {
        PlacementContext ctx{r};
        ctx.block = *r.findBlock("oak_door");
        ctx.face = 2;
        ctx.yaw = c.yaw;
        ctx.hitX = c.hitX;
        ctx.hitZ = c.hitZ;
        const Block s = placementState(ctx);
        EXPECT_EQ(r.propertyValue(s, "hinge"), c.hinge) << c.yaw << " " << c.hitX << " " << c.hitZ;
        // Placement yields the lower half whatever the hinge; the state for the block above can be
        // had from upperHalf.
        EXPECT_EQ(r.propertyValue(s, "half"), "lower");
    }
}

TEST(PlacementState, Helpers) {
    // The horizontal facings are numbered 0 to 3, and a vertical one has no index and gives -1.
    EXPECT_EQ(facingIndex("north"), 0);
    EXPECT_EQ(facingIndex("west"), 3);
    EXPECT_EQ(facingIndex("up"), -1);
    // Sides use a circle of four: right goes one step back and left one step on. Both calls cross
    // the end of the circle, 0 back to 3 and 3 on to 0, where a missing wrap would show.
    EXPECT_EQ(chestPartnerSide(0, "right"), 3);
    EXPECT_EQ(chestPartnerSide(3, "left"), 0);
    EXPECT_TRUE(hasProperty(kitRegistry().blocks[*kitRegistry().findBlock("chest")], "type"));
    EXPECT_FALSE(hasProperty(kitRegistry().blocks[*kitRegistry().findBlock("stone")], "type"));
}

}  // namespace
}  // namespace drovik::worldtest
