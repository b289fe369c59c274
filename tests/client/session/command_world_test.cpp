// The commands on the world and the player, on a session loaded around the spawn of a flat kit
// world: setblock and fill, give, clear and item, kill and summon, teleport and the spawn points,
// and the message commands, typed in the chat or run directly where the tree's types would refuse
// the input first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "client/world/block_physics.h"
#include "tests/client/session/command_test_support.h"

namespace drovik {
namespace {

using commandtest::fb;
using commandtest::kRed;
using commandtest::Lines;

// Every test starts with the chunks around the spawn loaded and Kim at 8.5 -60 8.5, so "~"
// coordinates resolve to block 8 -60 8 until a test moves him. The helpers read the session at the
// moment they are called. Tests that need a fresh physics or mob simulation swap one in with
// withPhysics and withMobs.
class CommandWorldTest : public commandtest::CommandTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        startCommands(true, 8.5, -60, 8.5);
        // Commands that write blocks need their columns to be loaded. A fatal failure in SetUp
        // also keeps the test body from running, so no test works on a half-loaded world.
        ASSERT_TRUE(session->ready);
    }

    const BlockRegistry& blocks() const { return *session->blockRegistry; }
    // The name must be one the registry knows, since the result of the lookup is dereferenced as
    // it comes. The same holds for itemId below.
    Block state(const char* name) const { return *blocks().defaultState(name); }
    Block at(int x, int y, int z) const { return session->worldRenderer.world.getBlock(x, y, z); }
    uint16_t itemId(const char* name) const { return *itemRegistry().findItem(name); }
    // Every position of the box holds `name`.
    bool boxHolds(int x0, int y0, int z0, int x1, int y1, int z1, const char* name) const {
        // Both ends are inclusive and the low corner must come first: a reversed range runs no
        // iteration and would answer true. The comparison is with the default state, so the same
        // block with another property value does not match.
        for (int y = y0; y <= y1; ++y)
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x)
                    if (at(x, y, z) != state(name)) return false;
        return true;
    }
    // Replaces the session's physics, so the primed TNT and falling blocks the old one held are
    // gone with it. The item ids and hooks are default-built; entities dropped by the physics
    // still have the session's own item list to go to.
    void withPhysics() {
        session->blockPhysics = std::make_unique<BlockPhysics>(session->worldRenderer.world, session->blockBehaviours,
                                                               session->itemEntities, ItemIds{}, BlockPhysics::Hooks{}, 1u);
    }
    void withMobs() { session->mobs = std::make_unique<Mobs>(MobHooks{}, 7); }
    size_t liveItems() const {
        // Counts entities, not items: a thrown stack of 10 counts once. An entity whose stack is
        // empty is passed over, so an entry that is still in the list after its item is gone does
        // not count.
        size_t n = 0;
        for (const ItemEntity& item : session->itemEntities.items()) n += !item.stack.isEmpty();
        return n;
    }
};

// ---- fill ----

TEST_F(CommandWorldTest, FillLimitsAndModes) {
    GameSession& s = *session;
    // The default limit is 32768 blocks; the volume is measured before anything is written.
    EXPECT_EQ(one("fill 0 0 0 31 31 31 stone"), fb("commands.fill.success", {"32768"}));
    EXPECT_TRUE(boxHolds(0, 0, 0, 31, 31, 31, "stone"));
    // One layer more than the box above: 32 x 33 x 32 = 33792. The message gives the limit first
    // and the measured volume second, and the corner that is still stone shows that the refusal
    // came before the first write.
    EXPECT_EQ(one("fill 0 0 0 31 32 31 dirt"), kRed + fb("commands.fill.toobig", {"32768", "33792"}));
    EXPECT_EQ(at(0, 0, 0), state("stone"));
    // The box already holds stone everywhere, so no position changes; that is reported as a
    // failure and not as a success with 0 blocks.
    EXPECT_EQ(one("fill 0 0 0 31 31 31 stone"), kRed + fb("commands.fill.failed"));
    s.gameRules["max_block_modifications"] = "abc";
    // With a rule that is no number even a box of one block is over the limit, and the message
    // shows the rule's text as it stands, not a number read from it.
    EXPECT_EQ(one("fill 0 40 0 0 40 0 stone"), kRed + fb("commands.fill.toobig", {"abc", "1"}));
    // The rule is a count of work on the game's thread: held to 262,144 blocks (64 x 64 x 64)
    // whatever it says; the box is refused before anything is written.
    const Block corner = at(-32, -60, -32);
    // The values are the largest 32-bit int, a number too long for 64 bits, and one more than the
    // cap. The box is 65 x 64 x 64 = 266240 blocks, one slice over 262144, so each of them must
    // show the cap and not itself.
    for (const char* rule : {"2147483647", "99999999999999999999", "262145"}) {
        s.gameRules["max_block_modifications"] = rule;
        EXPECT_EQ(one("fill -32 -60 -32 32 3 31 dirt"), kRed + fb("commands.fill.toobig", {"262144", "266240"})) << rule;
        EXPECT_EQ(at(-32, -60, -32), corner) << rule;
    }
    s.gameRules["max_block_modifications"] = "27";
    // A box of exactly the limit passes: 3 x 3 x 3 = 27. The rule is erased afterwards so that the
    // default limit holds for the rest of the test.
    EXPECT_EQ(one("fill 0 40 0 2 42 2 stone"), fb("commands.fill.success", {"27"}));
    s.gameRules.erase("max_block_modifications");
    // Corners in either order fill the same box.
    EXPECT_EQ(one("fill 6 42 6 4 40 4 stone"), fb("commands.fill.success", {"27"}));
    EXPECT_TRUE(boxHolds(4, 40, 4, 6, 42, 6, "stone"));

    // A null count means that the command must answer with the failure line. The counts follow
    // from the 27 blocks of the box: hollow writes 26 of dirt on the shell and air in the one
    // inside position, 27 in all, while outline leaves the inside alone and writes 26.
    struct Case {
        const char* command;  // on the 3 x 3 x 3 stone box at 0 40 0, or the slab at 0 44 0
        const char* count;
        const char* centre;  // the block at 1 41 1 afterwards
    } cases[] = {
        {"fill 0 40 0 2 42 2 dirt hollow", "27", "air"},
        {"fill 0 40 0 2 42 2 dirt outline", "26", "stone"},
        {"fill 0 40 0 2 42 2 dirt replace stone", "27", "dirt"},
        {"fill 0 40 0 2 42 2 dirt replace sand", nullptr, "stone"},
        {"fill 0 40 0 2 42 2 dirt keep", nullptr, "stone"},
        {"fill 0 40 0 2 42 2 dirt", "27", "dirt"},
    };
    for (const Case& c : cases) {
        // Each case starts from solid stone. After the cases that change nothing, this refill
        // changes nothing either and answers with a failure, so its answer is ignored and the
        // content of the box is asserted instead.
        run("fill 0 40 0 2 42 2 stone");
        ASSERT_TRUE(boxHolds(0, 40, 0, 2, 42, 2, "stone"));
        EXPECT_EQ(one(c.command), c.count ? fb("commands.fill.success", {c.count}) : kRed + fb("commands.fill.failed"))
            << c.command;
        EXPECT_EQ(at(1, 41, 1), state(c.centre)) << c.command;
    }
    // One block thick, hollow and outline change every position.
    for (const char* mode : {"hollow", "outline"}) {
        // The first mode leaves the slab as dirt, and dirt over dirt would change nothing, so it
        // is made stone again for the second. In a single layer each of the 3 x 1 x 3 = 9
        // positions lies on the surface and hollow finds no inside to empty.
        run("fill 0 44 0 2 44 2 stone");
        EXPECT_EQ(one(std::string("fill 0 44 0 2 44 2 dirt ") + mode), fb("commands.fill.success", {"9"})) << mode;
        EXPECT_TRUE(boxHolds(0, 44, 0, 2, 44, 2, "dirt")) << mode;
    }
    // keep writes only the three kinds of air.
    run("fill 0 46 0 3 46 0 stone");
    s.setBlock(0, 46, 0, state("air"));
    s.setBlock(1, 46, 0, state("cave_air"));
    s.setBlock(2, 46, 0, state("void_air"));
    // Three of the four positions hold a kind of air and the fourth is stone, so the count is 3
    // and the stone must still be there.
    EXPECT_EQ(one("fill 0 46 0 3 46 0 dirt keep"), fb("commands.fill.success", {"3"}));
    EXPECT_TRUE(boxHolds(0, 46, 0, 2, 46, 0, "dirt"));
    EXPECT_EQ(at(3, 46, 0), state("stone"));
    // A filter by tag.
    run("fill 0 48 0 1 48 0 oak_log");
    s.setBlock(1, 48, 0, state("stone"));
    // Only the log belongs to the tag; the stone put beside it is skipped, which makes the count 1
    // of 2.
    EXPECT_EQ(one("fill 0 48 0 1 48 0 dirt replace #logs"), fb("commands.fill.success", {"1"}));
    EXPECT_EQ(at(0, 48, 0), state("dirt"));
    EXPECT_EQ(at(1, 48, 0), state("stone"));
}

TEST_F(CommandWorldTest, FillDestroyDropsTheLootAndBatchesTheEdits) {
    GameSession& s = *session;
    run("fill 1 0 1 2 0 2 gravel");
    // Empties the list so that the count below sees only what the destroying fill drops.
    s.itemEntities.items().clear();
    // The box is 2 x 1 x 2 = 4 blocks, and each broken block drops one entity of its own. The
    // statistic checked below counts blocks broken, so it is 4 even when some of those entities
    // hold two gravel.
    EXPECT_EQ(one("fill 1 0 1 2 0 2 stone destroy"), fb("commands.fill.success", {"4"}));
    ASSERT_EQ(liveItems(), 4u);  // gravel drops one or two of itself
    for (const ItemEntity& item : s.itemEntities.items()) {
        EXPECT_EQ(item.stack.id, itemId("gravel"));
        EXPECT_GE(item.stack.count, 1);
        EXPECT_LE(item.stack.count, 2);
    }
    EXPECT_EQ(s.statistics["mined/gravel"], 4);

    // The box inside chunk (0, 0) touches its sections 3 (below y 0), 4 and 5: each is re-meshed
    // exactly once, at the flush.
    WorldRenderer& r = s.worldRenderer;
    // The key is the chunk's x and z, then the section's index counted from y -64: y 0 gives (0 +
    // 64) / 16 = 4. Indexing the map inserts a zero stamp for a section that has none yet, so
    // reading before the first mesh works.
    auto stamp = [&](int section) { return r.meshStamps[SectionKey{0, 0, section}]; };
    std::map<int, int> before;
    for (int section : {3, 4, 5}) before[section] = stamp(section);
    const int writes = r.blockChangeCount;
    // The volume is 14 x 21 x 14 = 4116. Keeping x and z within 1 to 14 leaves a block of margin
    // to the neighbouring chunks, so only sections of this column are touched. Section 3 is among
    // them because y 0 lies directly on its top.
    EXPECT_EQ(one("fill 1 0 1 14 20 14 oak_planks"), fb("commands.fill.success", {"4116"}));
    EXPECT_EQ(r.blockChangeCount - writes, 4116);
    for (int section : {3, 4, 5}) EXPECT_EQ(stamp(section), before[section] + 1) << section;
    // Once the command returns, its batch must be closed and the set of waiting sections flushed.
    EXPECT_EQ(r.editBatchDepth, 0);
    EXPECT_TRUE(r.batchedSections.empty());
}

// A box of sand filled in the air starts to fall in one tick: the block rules' writes of that
// tick re-mesh each section once at its end (a 32768-block box took seconds of frame, one
// re-mesh and light request for every block).
TEST_F(CommandWorldTest, FilledSandStartsFallingWithOneRemeshOfASectionATick) {
    GameSession& s = *session;
    ASSERT_TRUE(s.blockPhysics);
    WorldRenderer& r = s.worldRenderer;
    const SectionKey section{0, 0, 4};  // y 0 to 15 of chunk (0, 0)
    // The volume is 14 x 12 x 14 = 2352. With y from 2 to 13 the sand stays clear of the section's
    // edges at y 0 and 15, so one stamp is enough to watch.
    EXPECT_EQ(one("fill 1 2 1 14 13 14 sand"), fb("commands.fill.success", {"2352"}));
    size_t falling = 0;
    // The test does not fix in which tick the sand lets go, only that it happens within six. The
    // loop ends at the first tick with a falling block, and the check after it then demands that
    // all 2352 left in that same tick.
    for (int tick = 0; tick < 6 && falling == 0; ++tick) {
        const int before = r.meshStamps[section];
        frame(0.05);
        // At most one, not exactly one, because a tick in which nothing starts to fall need not
        // re-mesh the section.
        EXPECT_LE(r.meshStamps[section] - before, 1) << "tick " << tick;
        falling = s.blockPhysics->fallingBlocks().size();
    }
    EXPECT_EQ(falling, 2352u);
    EXPECT_TRUE(boxHolds(1, 2, 1, 14, 13, 14, "air"));
    EXPECT_EQ(r.editBatchDepth, 0);
}

TEST_F(CommandWorldTest, FillRefusesBoxesOverUnloadedColumns) {
    GameSession& s = *session;
    World& world = s.worldRenderer.world;
    // 8..23 x 8..23 spans the columns (0, 0), (1, 0), (0, 1) and (1, 1); only (1, 0) is missing.
    std::shared_ptr<Chunk> removed = world.chunks.at(ChunkPos{1, 0});
    // The shared pointer taken above keeps the chunk alive while it is out of the map, so the same
    // chunk can be put back below.
    world.chunks.erase(ChunkPos{1, 0});
    // Both typed corners lie in loaded columns, (0, 0) and (1, 1). The refusal therefore shows
    // that the columns between them are looked at too, and the two untouched corners show that
    // this happens before any write.
    EXPECT_EQ(one("fill 8 0 8 23 0 23 stone"), kRed + fb("argument.pos.unloaded"));
    EXPECT_EQ(at(8, 0, 8), 0);
    EXPECT_EQ(at(23, 0, 23), 0);
    world.chunks[ChunkPos{1, 0}] = removed;
    // With the column back, the same command fills 16 x 1 x 16 = 256 blocks.
    EXPECT_EQ(one("fill 8 0 8 23 0 23 stone"), fb("commands.fill.success", {"256"}));

    // Far columns never exist; the sides stay in range.
    for (const char* far : {"30000001 0 0", "3000000000 0 0", "0 0 -99999999999"}) {
        // 30000001 fits a 32-bit int, the other two far coordinates do not. The first box would
        // also hold 30000002 blocks, far over the default limit, yet the answer must be the one
        // about unloaded columns.
        EXPECT_EQ(direct("fill", {"fill"}, {{"from", "0 0 0"}, {"to", far}, {"block", "stone"}}),
                  Lines{kRed + fb("argument.pos.unloaded")})
            << far;
    }
    // Height before everything else.
    EXPECT_EQ(one("fill 0 -65 0 0 0 0 stone"), kRed + fb("argument.pos.outofworld"));
    // The refused heights are one below the lowest block, y -64, and one above the highest, y 319.
    EXPECT_EQ(one("fill 0 0 0 0 320 0 stone"), kRed + fb("argument.pos.outofworld"));
    EXPECT_EQ(direct("fill", {"fill"}, {{"from", "0 0 0"}, {"to", "1 1 1"}, {"block", "nosuch{x:1}"}}),
              Lines{kRed + "Unknown block type 'nosuch{x:1}'"});
}

// ---- setblock ----

TEST_F(CommandWorldTest, Setblock) {
    GameSession& s = *session;
    s.setBlock(3, 0, 3, state("stone"));
    // Three ways to fail on a stone block: keep finds something other than air, and setting the
    // state that is already there changes nothing, with or without the word replace. The position
    // above is air, so keep succeeds there.
    EXPECT_EQ(one("setblock 3 0 3 dirt keep"), kRed + fb("commands.setblock.failed"));
    EXPECT_EQ(one("setblock 3 0 3 stone"), kRed + fb("commands.setblock.failed"));
    EXPECT_EQ(one("setblock 3 0 3 stone replace"), kRed + fb("commands.setblock.failed"));
    EXPECT_EQ(one("setblock 3 1 3 dirt keep"), fb("commands.setblock.success", {"3", "1", "3"}));
    // destroy with the state already there breaks it, drops its loot and sets it again.
    s.setBlock(4, 0, 4, state("gravel"));
    s.itemEntities.items().clear();
    // The plain command fails on an unchanged state, but destroy empties the position first, so
    // putting the gravel back is a change again. One block broken gives one entity and one count
    // in the statistic.
    EXPECT_EQ(one("setblock 4 0 4 gravel destroy"), fb("commands.setblock.success", {"4", "0", "4"}));
    EXPECT_EQ(at(4, 0, 4), state("gravel"));
    ASSERT_EQ(liveItems(), 1u);
    EXPECT_EQ(s.itemEntities.items().front().stack.id, itemId("gravel"));
    EXPECT_EQ(s.statistics["mined/gravel"], 1);
    // A two-half plant gets its upper half.
    const Block lower = blocks().withProperty(state("tall_grass"), "half", "lower");
    // The support object is tested first, in the same condition, because the next checks call it
    // through its pointer.
    ASSERT_TRUE(s.blockSupport && s.blockSupport->isLowerHalf(lower));
    // Only the lower half is named in the command. The block one higher, at y -59, must be what
    // the support object gives as the partner of that exact lower state.
    EXPECT_EQ(one("setblock 5 -60 5 tall_grass[half=lower]"), fb("commands.setblock.success", {"5", "-60", "5"}));
    EXPECT_EQ(at(5, -60, 5), lower);
    EXPECT_EQ(at(5, -59, 5), s.blockSupport->upperHalf(lower));
    // Block data in braces is passed over; an unknown name is quoted whole.
    EXPECT_EQ(direct("setblock", {"setblock"}, {{"pos", "6 0 6"}, {"block", "chest{Items:[]}"}}),
              Lines{fb("commands.setblock.success", {"6", "0", "6"})});
    EXPECT_EQ(at(6, 0, 6), state("chest"));
    EXPECT_EQ(direct("setblock", {"setblock"}, {{"pos", "6 0 6"}, {"block", "nosuch{a:1}"}}),
              Lines{kRed + "Unknown block type 'nosuch{a:1}'"});
    // The height is tested before the column; relative positions floor the player's.
    EXPECT_EQ(one("setblock 1000 320 0 stone"), kRed + fb("argument.pos.outofworld"));
    EXPECT_EQ(one("setblock 1000 -65 0 stone"), kRed + fb("argument.pos.outofworld"));
    // The column at x 1000 is not loaded. The two commands before this one name the same column
    // with a bad height and get the height message; only with a valid height does the missing
    // column show.
    EXPECT_EQ(one("setblock 1000 0 0 stone"), kRed + fb("argument.pos.unloaded"));
    EXPECT_EQ(direct("setblock", {"setblock"}, {{"pos", "3000000000 0 0"}, {"block", "stone"}}),
              Lines{kRed + fb("argument.pos.unloaded")});
    // From the player at 8.5 -60 8.5: x 8.5 floors to 8, y is -60 + 5 = -55, and z is 8.5 - 1 =
    // 7.5, which floors to 7.
    EXPECT_EQ(one("setblock ~ ~5 ~-1 stone"), fb("commands.setblock.success", {"8", "-55", "7"}));
}

// ---- items ----

TEST_F(CommandWorldTest, Give) {
    GameSession& s = *session;
    Inventory& inv = s.inventory;
    const ItemStack stone(itemId("stone"), 1);
    const std::string name = itemDisplayName(stone, language);
    // The sizes of the stacks that are not empty, in slot order, so a case pins both the split and
    // the order.
    auto counts = [&] {
        std::vector<int32_t> out;
        for (const ItemStack& stack : inv.items)
            if (!stack.isEmpty()) out.push_back(stack.count);
        return out;
    };
    // The expected split follows the item's own maximum: 65 stone make 64 and 1, while three
    // swords take three slots. For 6400 stone the 36 slots take 36 x 64 = 2304, and the other 4096
    // leave as 64 full stacks.
    struct Case {
        const char* command;
        std::vector<int32_t> stacks;
        size_t dropped;
    } cases[] = {
        {"give @s stone 64", {64}, 0},
        {"give @s stone 65", {64, 1}, 0},
        {"give @s zuriredev:stone[custom_name='x'] 2", {2}, 0},
        {"give @s iron_sword 3", {1, 1, 1}, 0},
        {"give @s stone 6400", std::vector<int32_t>(36, 64), 64},  // 36 stacks fit, 64 are thrown
    };
    for (const Case& c : cases) {
        inv.items.fill(ItemStack());
        s.itemEntities.items().clear();
        const Lines lines = run(c.command);
        ASSERT_EQ(lines.size(), 1u) << c.command;
        // A match found at position 0 means that the line starts with the key. The arguments
        // differ by item and are checked by the commands after the loop.
        EXPECT_EQ(lines[0].rfind("commands.give.success.single(", 0), 0u) << lines[0];
        EXPECT_EQ(counts(), c.stacks) << c.command;
        EXPECT_EQ(liveItems(), c.dropped) << c.command;
    }
    // The last case left the inventory full of stone, so these five are thrown and the command
    // still succeeds. The item's name stands in brackets in the success line but without them in
    // the refusal below.
    EXPECT_EQ(one("give @s stone 5"), fb("commands.give.success.single", {"5", "[" + name + "]", "Kim"}));
    // 6400 stone, a hundred stacks of 64, is still given by the last case above; one more is
    // refused, and the message names that maximum.
    EXPECT_EQ(one("give @s stone 6401"), kRed + fb("commands.give.failed.toomanyitems", {"6400", name}));
    EXPECT_EQ(one("give Alex stone 1"), kRed + fb("argument.entity.notfound.player"));
    EXPECT_EQ(direct("give", {"give"}, {{"targets", "@s"}, {"item", "air"}}), Lines{kRed + "Unknown item 'air'"});
    // The name is quoted here without the data in braces, unlike the block commands, which quote
    // the whole text.
    EXPECT_EQ(direct("give", {"give"}, {{"targets", "@s"}, {"item", "nosuch{x:1}"}}), Lines{kRed + "Unknown item 'nosuch'"});

    // A full inventory throws forward and still succeeds; in creative nothing is thrown.
    inv.items.fill(ItemStack(itemId("dirt"), 64));
    s.itemEntities.items().clear();
    EXPECT_EQ(one("give @s stone 10"), fb("commands.give.success.single", {"10", "[" + name + "]", "Kim"}));
    ASSERT_EQ(liveItems(), 1u);
    // A reference into the session's list: it must not be used after the clear a few lines down.
    const ItemEntity& thrown = s.itemEntities.items().front();
    EXPECT_EQ(thrown.stack.count, 10);
    // The stack leaves from 0.3 below the player's eyes.
    EXPECT_NEAR(thrown.position.y, s.player.position.y + s.player.eyeHeight - 0.3, 1e-9);
    s.itemEntities.items().clear();
    run("gamemode creative");
    // The inventory is still full of dirt, so the ten stone have nowhere to go; the answer stays
    // the same as in survival, but no entity appears.
    EXPECT_EQ(one("give @s stone 10"), fb("commands.give.success.single", {"10", "[" + name + "]", "Kim"}));
    EXPECT_EQ(liveItems(), 0u);
}

TEST_F(CommandWorldTest, Clear) {
    GameSession& s = *session;
    Inventory& inv = s.inventory;
    // Stone in two slots, 4 + 64 = 68, and other items in the main slots, the head slot and the
    // off hand, so that a clear that misses one of these places is noticed.
    auto fillSome = [&] {
        inv.items.fill(ItemStack());
        inv.items[0] = ItemStack(itemId("stone"), 4);
        inv.items[1] = ItemStack(itemId("stone"), 64);
        inv.items[20] = ItemStack(itemId("dirt"), 3);
        inv.items[Inventory::kHead] = ItemStack(itemId("iron_sword"), 1);
        inv.items[Inventory::kOffhand] = ItemStack(itemId("apple"), 2);
    };
    fillSome();
    // A maximum of 0 only counts: it answers with the 68 stone found and takes none of them.
    EXPECT_EQ(one("clear @s stone 0"), fb("commands.clear.test.single", {"68", "Kim"}));
    EXPECT_EQ(inv.items[1].count, 64);
    // The ten are taken in slot order: all 4 of slot 0, then 6 of slot 1, which leaves 64 - 6 =
    // 58.
    EXPECT_EQ(one("clear @s stone 10"), fb("commands.clear.success.single", {"10", "Kim"}));
    EXPECT_TRUE(inv.items[0].isEmpty());
    EXPECT_EQ(inv.items[1].count, 58);
    // Without an item everything goes, the head slot and off hand included: 58 stone, 3 dirt, 1
    // sword and 2 apples make 64.
    EXPECT_EQ(one("clear"), fb("commands.clear.success.single", {"64", "Kim"}));
    for (const ItemStack& stack : inv.items) EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(one("clear"), kRed + fb("commands.clear.failed.single", {"Kim"}));
    fillSome();
    EXPECT_EQ(one("clear @s diamond"), kRed + fb("commands.clear.failed.single", {"Kim"}));
    EXPECT_EQ(direct("clear", {"clear"}, {{"targets", "@s"}, {"item", "#zuriredev:logs"}}),
              Lines{kRed + "Drovik does not know item tags in /clear yet"});
    EXPECT_EQ(direct("clear", {"clear"}, {{"targets", "@s"}, {"item", "nosuch[a=b]"}}),
              Lines{kRed + "Unknown item 'nosuch[a=b]'"});
    // Air is a known item here, unlike in give, but nothing in the inventory matches it. With no
    // target named, the command falls to the player himself.
    EXPECT_EQ(direct("clear", {"clear"}, {{"item", "air"}}), Lines{kRed + fb("commands.clear.failed.single", {"Kim"})});
    EXPECT_EQ(one("clear Alex"), kRed + fb("argument.entity.notfound.player"));
    // None of the refused commands since the refill may have taken anything, the dirt in slot 20
    // included.
    EXPECT_EQ(inv.items[20].count, 3);
}

TEST_F(CommandWorldTest, ItemSlots) {
    GameSession& s = *session;
    Inventory& inv = s.inventory;
    // A selected slot other than 0 tells "weapon" apart from a lookup that merely falls back to
    // the first slot.
    inv.selected = 4;
    struct Case {
        const char* slot;
        int index;  // -1: refused
    } cases[] = {
        {"weapon", 4},          {"weapon.mainhand", 4}, {"weapon.offhand", 40}, {"armor.feet", 36},
        {"armor.legs", 37},     {"armor.chest", 38},    {"armor.head", 39},     {"hotbar.8", 8},
        {"inventory.0", 9},     {"inventory.26", 35},   {"container.35", 35},   {"container.0", 0},
        {"hotbar.9", -1},       {"inventory.27", -1},   {"container.36", -1},   {"hotbar.xy", 0},
        {"hotbar.-1", -1},      {"horse.saddle", -1},
    };
    for (const Case& c : cases) {
        // The inventory is emptied for each name, so a diamond found at the expected index comes
        // from this case and not from an earlier one that named the same slot.
        inv.items.fill(ItemStack());
        const Lines lines = direct("item", {"item", "replace", "entity", "with"},
                                   {{"target", "@s"}, {"slots", c.slot}, {"item", "diamond"}, {"count", "3"}});
        if (c.index < 0) {
            EXPECT_EQ(lines, Lines{kRed + fb("commands.item.target.no_such_slot", {c.slot})}) << c.slot;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.slot;
        EXPECT_EQ(inv.items[size_t(c.index)].id, itemId("diamond")) << c.slot;
        EXPECT_EQ(inv.items[size_t(c.index)].count, 3) << c.slot;
    }
    // A prefix with nothing after it reads as 0, a name without the prefix as -1. A number too
    // large for 32 bits stops at INT32_MAX instead of wrapping round to an index that might look
    // valid.
    EXPECT_EQ(slotNumber("hotbar.", "hotbar."), 0);
    EXPECT_EQ(slotNumber("hot", "hotbar."), -1);
    EXPECT_EQ(slotNumber("hotbar.99999999999", "hotbar."), INT32_MAX);
    // Through the chat, with the count held to the item's maximum.
    const ItemStack sword(itemId("iron_sword"), 1);
    // A sword stacks to 1, so the five asked for become one.
    EXPECT_EQ(one("item replace entity @s weapon.offhand with iron_sword 5"),
              fb("commands.item.entity.set.success.single", {"Kim", "[" + itemDisplayName(sword, language) + "]"}));
    EXPECT_EQ(inv.items[Inventory::kOffhand].count, 1);
    inv.selected = -1;
    // With no hotbar slot selected, "weapon" names no slot: it must be refused before -1 can serve
    // as an index.
    EXPECT_EQ(direct("item", {"item", "replace", "entity", "with"}, {{"target", "@s"}, {"slots", "weapon"}, {"item", "stone"}}),
              Lines{kRed + fb("commands.item.target.no_such_slot", {"weapon"})});
    inv.selected = 0;
    EXPECT_EQ(one("item modify entity @s weapon zuriredev:x"),
              kRed + "Drovik cannot run /item with that form yet: it needs something Drovik does not have");
    EXPECT_EQ(one("item replace block 0 0 0 container.0 with stone"),
              kRed + "Drovik cannot run /item with that form yet: it needs something Drovik does not have");
}

// ---- entities ----

TEST_F(CommandWorldTest, Kill) {
    GameSession& s = *session;
    // The player first: the death runs once.
    s.inventory.items[0] = ItemStack(itemId("stone"), 5);
    // Without a target the command kills the player. His five stone leave the inventory as one
    // entity, and the death is counted once.
    EXPECT_EQ(one("kill"), fb("commands.kill.success.single", {"Kim"}));
    EXPECT_TRUE(s.dead);
    EXPECT_EQ(s.statistics["custom/deaths"], 1);
    EXPECT_TRUE(s.inventory.items[0].isEmpty());  // thrown out
    EXPECT_EQ(liveItems(), 1u);
    // The dead player can still be chosen and the command still reports success, but the death
    // does not run again: the statistic stays at 1.
    EXPECT_EQ(one("kill @s"), fb("commands.kill.success.single", {"Kim"}));
    EXPECT_EQ(s.statistics["custom/deaths"], 1);
    s.itemEntities.items().clear();

    withPhysics();
    withMobs();
    // Restores the same scene before each selector: two items, three primed TNT, two zombies and a
    // pig, with the player as a ninth candidate. It empties each list first, because what an
    // earlier command killed or spared would otherwise add to the counts.
    auto populate = [&] {
        s.itemEntities.items().clear();
        s.itemEntities.spawn(ItemStack(itemId("dirt"), 1), 9, -60, 9, 0, 0, 0, 10, 0);
        s.itemEntities.spawn(ItemStack(itemId("dirt"), 1), 30, -60, 9, 0, 0, 0, 10, 0);
        s.blockPhysics->removePrimedTnt([](const PrimedTnt&) { return true; });
        for (int i = 0; i < 3; ++i) s.blockPhysics->spawnPrimedTnt(8.5 + i, -59, 8.5, 80);
        s.mobs->mobs.clear();
        s.mobs->spawn("zombie", 12.5, -60, 8.5, false);   // 4 away
        s.mobs->spawn("zombie", 28.5, -60, 8.5, false);   // 20 away
        s.mobs->spawn("pig", 10.5, -60, 8.5, false);
    };
    // A killed mob can remain in the list with no health left, so counting entries by type alone
    // would include the dead.
    auto liveMobs = [&](const char* type) {
        int n = 0;
        for (const Mob& mob : s.mobs->mobs) n += mob.health > 0 && std::string(mob.definition->id) == type;
        return n;
    };
    populate();
    EXPECT_EQ(one("kill @e[type=item]"), fb("commands.kill.success.multiple", {"2"}));
    EXPECT_EQ(liveItems(), 0u);
    EXPECT_EQ(s.blockPhysics->primedTnt().size(), 3u);
    populate();
    // The player is taken before anything else, so a limit of 1 is used up by him and both items
    // stay.
    EXPECT_EQ(one("kill @e[limit=1]"), fb("commands.kill.success.single", {"Kim"}));
    EXPECT_EQ(liveItems(), 2u);
    // The TNT step reads the count from before it: below the limit every TNT goes.
    populate();
    // The player makes 1. That is below 2 when the TNT step begins, so all three TNT go and the
    // total becomes 4. The limit is then already passed when the mobs' turn comes, and both
    // zombies live.
    EXPECT_EQ(one("kill @e[limit=2,type=!item]"), fb("commands.kill.success.multiple", {"4"}));
    EXPECT_TRUE(s.blockPhysics->primedTnt().empty());
    EXPECT_EQ(liveMobs("zombie"), 2);
    populate();
    // The zombie 4 blocks away is inside the distance, the one at 20 is not, and the pig is of
    // another type. A single victim is named by its translated type instead of being counted.
    EXPECT_EQ(one("kill @e[type=zombie,distance=..10]"), fb("commands.kill.success.single", {fb("entity.zuriredev.zombie")}));
    EXPECT_EQ(liveMobs("zombie"), 1);
    EXPECT_EQ(liveMobs("pig"), 1);
    populate();
    EXPECT_EQ(one("kill @a"), fb("commands.kill.success.single", {"Kim"}));
    EXPECT_EQ(liveItems(), 2u);
    EXPECT_EQ(liveMobs("zombie"), 2);
    s.itemEntities.items().clear();
    s.blockPhysics->removePrimedTnt([](const PrimedTnt&) { return true; });
    s.mobs->mobs.clear();
    // Every other list is empty and the player is excluded by type, so the selector finds nothing
    // and the command fails.
    EXPECT_EQ(one("kill @e[type=!player]"), kRed + fb("argument.entity.notfound.entity"));
    EXPECT_EQ(one("kill @e[tag=x]"), kRed + "Drovik does not know the selector option 'tag' yet");
    s.blockPhysics->spawnFallingBlock(state("sand"), 8.5, -50, 8.5);
    EXPECT_EQ(one("kill @e[type=falling_block]"), fb("commands.kill.success.single", {fb("entity.zuriredev.falling_block")}));
    EXPECT_TRUE(s.blockPhysics->fallingBlocks().empty());
}

// Thousands of mobs, some of which change the list as they die (an end crystal's blast takes the
// mob after it out, so every later mob moves): the command kills the same mobs, with the same
// sounds, drops, blasts and draws, as hurting each chosen one after a search by its id.
TEST_F(CommandWorldTest, KillOverThousandsOfMobsMatchesHurtingEachById) {
    GameSession& s = *session;
    // Items left in the session would match the selector "type=!player" below and be added to its
    // count, which must be that of the mobs alone.
    s.itemEntities.items().clear();
    // Keeps what one simulation reports through its hooks, in order, as text that can be compared.
    // The blast hook also needs the simulation itself, to remove a mob, and the id of the crystal
    // at each height.
    struct Recorder {
        std::vector<std::string> events;
        Mobs* mobs = nullptr;
        std::map<int, int32_t> crystalAtHeight;
    };
    auto makeMobs = [](Recorder& r) {
        MobHooks hooks;
        // The volume and pitch are part of the text, so a sound played with another value shows as
        // a difference between the two runs, not only a missing or extra one.
        hooks.playSound = [&r](const std::string& name, double x, double y, double z, float volume, float pitch, bool) {
            r.events.push_back(format("sound %s %.2f %.2f %.2f %.3f %.5f", name.c_str(), x, y, z, volume, pitch));
        };
        hooks.dropItem = [&r](ItemStack stack, double x, double y, double z) {
            r.events.push_back(format("drop %d x%d %.2f %.2f %.2f", stack.id, stack.count, x, y, z));
        };
        hooks.explode = [&r](double x, double y, double z, float power) {
            // The blast reports no id, so the crystal is recognised by its height, which no other
            // crystal shares. The mob with the next id is then removed in the middle of the kill,
            // which shifts the later entries of the list the command is working on.
            r.events.push_back(format("blast %.2f %.2f %.2f %.1f", x, y, z, power));
            const int32_t next = r.crystalAtHeight.at(int(std::floor(y))) + 1;
            r.mobs->removeIf([next](const Mob& m) { return m.id == next; });
        };
        // Both simulations get the same number here and the same spawns in the same order, which
        // is what makes their events and draws comparable.
        auto mobs = std::make_unique<Mobs>(std::move(hooks), 7);
        // The hooks must exist before the simulation is built, so the recorder learns its address
        // only now; no hook may use it earlier.
        r.mobs = mobs.get();
        const char* kinds[] = {"zombie", "pig", "skeleton", "cow", "zombified_piglin"};
        for (int i = 0; i < 3000; ++i) {
            const double x = 8.5 + i % 16, z = 8.5 + (i / 16) % 16;
            // True for i = 7, 257, ..., 2757: twelve crystals at heights -50 to -39, one height
            // each. The mob after each has i % 5 = 3 and is a cow, so the blasts remove no zombie.
            if (i % 250 == 7) {
                const int y = -50 + i / 250;
                r.crystalAtHeight[y] = mobs->spawn("end_crystal", x, y, z, true)->id;
            } else {
                mobs->spawn(kinds[i % 5], x, -60, z, false);
            }
        }
        return mobs;
    };
    Recorder ours, reference;
    s.mobs = makeMobs(ours);
    const std::unique_ptr<Mobs> twin = makeMobs(reference);
    const Vec3d& p = s.player.position;
    // The plain road: choose in the list's order, then find each by its id and hurt it.
    auto killEachById = [&](auto&& chosen, size_t limit) {
        // The ids are gathered before the first blow, since a death can change the list and would
        // upset a loop still running over it. Mobs without health are passed over, so a second
        // round does not choose those killed in the first.
        std::vector<int32_t> ids;
        for (const Mob& mob : twin->mobs)
            if (mob.health > 0 && ids.size() < limit && chosen(mob)) ids.push_back(mob.id);
        for (int32_t id : ids) {
            // A blast may have removed the mob since it was chosen, hence the test of the pointer.
            // Clearing its invulnerable time keeps an earlier hit from holding back the blow.
            if (Mob* mob = twin->find(id)) mob->invulnerableTime = 0;
            twin->hurt(id, 1000000.0f, p.x, p.z, 0.0f, false);
        }
        return ids.size();
    };
    const auto isZombie = [](const Mob& m) { return std::string(m.definition->id) == "zombie"; };
    const size_t zombies = killEachById(isZombie, 400);
    EXPECT_EQ(one("kill @e[type=zombie,limit=400]"), fb("commands.kill.success.multiple", {std::to_string(zombies)}));
    // The largest size_t serves as no limit. After 400 zombies 3000 - 400 = 2600 mobs are left,
    // and the twelve cows that the blasts take before their turn still belong to the number
    // chosen.
    const size_t rest = killEachById([](const Mob&) { return true; }, size_t(-1));
    EXPECT_EQ(one("kill @e[type=!player]"), fb("commands.kill.success.multiple", {std::to_string(rest)}));
    EXPECT_EQ(zombies, 400u);
    EXPECT_GT(rest, 2500u);
    EXPECT_FALSE(s.dead);

    // The lengths are asserted first, because the loop reads both lists by the same index. It then
    // stops at the first event that differs, since those after it would mostly repeat the same
    // fault.
    ASSERT_EQ(ours.events.size(), reference.events.size());
    for (size_t i = 0; i < ours.events.size(); ++i) ASSERT_EQ(ours.events[i], reference.events[i]) << "event " << i;
    const auto isBlast = [](const std::string& e) { return e.rfind("blast", 0) == 0; };
    EXPECT_EQ(std::count_if(ours.events.begin(), ours.events.end(), isBlast), 12);
    ASSERT_EQ(s.mobs->mobs.size(), twin->mobs.size());
    for (size_t i = 0; i < twin->mobs.size(); ++i) {
        const Mob &a = s.mobs->mobs[i], &b = twin->mobs[i];
        SCOPED_TRACE(::testing::Message() << "mob " << i << " (" << b.definition->id << " " << b.id << ")");
        // Fatal, unlike the checks below it: if the ids differ, the two lists are out of step and
        // comparing the other fields says nothing.
        ASSERT_EQ(a.id, b.id);
        EXPECT_FALSE(a.alive());
        EXPECT_EQ(a.health, b.health);
        EXPECT_EQ(a.deathTime, b.deathTime);
        EXPECT_EQ(a.lastDamage, b.lastDamage);
        EXPECT_EQ(a.hurtTime, b.hurtTime);
        EXPECT_EQ(a.invulnerableTime, b.invulnerableTime);
        EXPECT_EQ(a.hasTarget, b.hasTarget);
        EXPECT_EQ(a.angryTicks, b.angryTicks);
        EXPECT_EQ(a.panicTicks, b.panicTicks);
    }
    // Equal next values mean that both simulations have drawn equally often from their generators,
    // even where a draw left no trace in the events.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.mobs->draw(), twin->draw());
}

TEST_F(CommandWorldTest, Summon) {
    GameSession& s = *session;
    s.blockPhysics.reset();
    // Without physics there is nothing to hold the TNT, and the answer is the same line as with
    // the game rule off.
    EXPECT_EQ(one("summon tnt"), kRed + "TNT cannot be summoned: the game rule tnt_explodes is off");  // no physics
    withPhysics();
    withMobs();
    EXPECT_EQ(one("summon tnt 10 -59 10 {fuse:20}"), fb("commands.summon.success", {fb("entity.zuriredev.tnt")}));
    EXPECT_EQ(one("summon zuriredev:tnt"), fb("commands.summon.success", {fb("entity.zuriredev.tnt")}));
    ASSERT_EQ(s.blockPhysics->primedTnt().size(), 2u);
    EXPECT_EQ(s.blockPhysics->primedTnt()[0].fuse, 20);
    // The whole number 10 is moved to the middle of its block, 10.5. The fuse comes from the data
    // in braces, and the TNT summoned without data gets 80.
    EXPECT_EQ(s.blockPhysics->primedTnt()[0].x, 10.5);
    EXPECT_EQ(s.blockPhysics->primedTnt()[1].fuse, 80);
    run("gamerule tnt_explodes false");
    EXPECT_EQ(one("summon tnt"), kRed + "TNT cannot be summoned: the game rule tnt_explodes is off");
    EXPECT_EQ(s.blockPhysics->primedTnt().size(), 2u);

    // The name is read only when it is quoted, with either kind of quotes and at any of the depths
    // shown. Without one, as in {} or {Name:gravel}, the block is sand.
    struct Falling {
        const char* nbt;
        const char* block;
    } falling[] = {{"{BlockState:{Name:\"zuriredev:gravel\"}}", "gravel"}, {"{}", "sand"}, {"{Name:gravel}", "sand"},
                   {"{Name:'dirt'}", "dirt"}};
    for (const Falling& f : falling) {
        s.blockPhysics->removeFallingBlocks([](const FallingBlock&) { return true; });
        EXPECT_EQ(one(std::string("summon falling_block 10.0 -50 10.0 ") + f.nbt),
                  fb("commands.summon.success", {fb("entity.zuriredev.falling_block")}))
            << f.nbt;
        ASSERT_EQ(s.blockPhysics->fallingBlocks().size(), 1u);
        EXPECT_EQ(s.blockPhysics->fallingBlocks()[0].state, state(f.block)) << f.nbt;
        // Written with a decimal point, 10.0 stays as it is and is not moved to the middle of the
        // block, unlike the plain 10 used for the TNT.
        EXPECT_EQ(s.blockPhysics->fallingBlocks()[0].x, 10.0);
    }
    EXPECT_EQ(one("summon falling_block ~ ~ ~ {Name:'nosuch'}"), kRed + "Unknown block type 'nosuch'");

    // A count above the stack size, 100 diamonds, is kept; a count of 0 becomes 1; and with no
    // data at all the item is one stone.
    struct Dropped {
        const char* nbt;
        const char* item;
        int32_t count;
    } dropped[] = {{"{Item:{id:'diamond',count:100}}", "diamond", 100}, {"{Item:{id:\"diamond\",count:0}}", "diamond", 1},
                   {"{}", "stone", 1}};
    for (const Dropped& d : dropped) {
        s.itemEntities.items().clear();
        EXPECT_EQ(one(std::string("summon item 3 -60 4 ") + d.nbt), fb("commands.summon.success", {fb("entity.zuriredev.item")}));
        ASSERT_EQ(s.itemEntities.items().size(), 1u);
        const ItemEntity& item = s.itemEntities.items()[0];
        EXPECT_EQ(item.stack.id, itemId(d.item));
        EXPECT_EQ(item.stack.count, d.count);
        EXPECT_EQ(item.position.x, 3.5);
        EXPECT_EQ(item.position.z, 4.5);
        EXPECT_EQ(item.motion.x, 0);
        EXPECT_EQ(item.pickupDelay, 10);
        // The starting spin is an angle from 0 up to, but not including, a full turn.
        EXPECT_GE(item.spin, 0.0f);
        EXPECT_LT(item.spin, 6.2831855f);
    }
    EXPECT_EQ(one("summon item ~ ~ ~ {Item:{id:'air'}}"), kRed + "Unknown item 'air'");

    // Neither coordinate is the middle of a block, so the checks below show that a summon without
    // a position uses the player's exact place.
    s.player.setPos(8.25, -60, 8.75);
    EXPECT_EQ(one("summon zombie"), fb("commands.summon.success", {fb("entity.zuriredev.zombie")}));
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(direct("summon", {"summon"}, {{"entity", "zuriredev:zombie"}}),
                  Lines{fb("commands.summon.success", {fb("entity.zuriredev.zombie")})});
    ASSERT_EQ(s.mobs->mobs.size(), 20u);
    for (const Mob& mob : s.mobs->mobs) {
        EXPECT_TRUE(mob.persistent);
        EXPECT_EQ(mob.x, 8.25);
        EXPECT_EQ(mob.z, 8.75);
        EXPECT_GE(mob.yaw, -180.0f);
        EXPECT_LT(mob.yaw, 180.0f);
        // The previous yaw starts equal to the drawn one, so a newly made mob shows no turn from
        // some other angle.
        EXPECT_EQ(mob.prevYaw, mob.yaw);
    }
    EXPECT_NE(s.mobs->mobs[0].yaw, s.mobs->mobs[1].yaw);
    EXPECT_EQ(direct("summon", {"summon"}, {{"entity", "zuriredev:player"}}),
              Lines{kRed + "Drovik has no " + fb("entity.zuriredev.player") + " yet"});
    // Without a mob simulation a zombie gets the same answer as a type that cannot be made at all.
    s.mobs.reset();
    EXPECT_EQ(direct("summon", {"summon"}, {{"entity", "zombie"}}),
              Lines{kRed + "Drovik has no " + fb("entity.zuriredev.zombie") + " yet"});
}

// Beyond the world's 30,000,000 blocks or 20,000,000 from y 0 nothing is made: such an entity's
// first tick read blocks at a coordinate no int holds. The limits themselves are places.
TEST_F(CommandWorldTest, SummonRefusesPositionsOutsideTheWorld) {
    GameSession& s = *session;
    withPhysics();
    withMobs();
    const std::string refused = kRed + fb("commands.summon.invalidPosition");
    // The sum over the four lists an entity can land in, so that a refused summon that put
    // something into the wrong list is noticed too.
    auto entities = [&] {
        return s.blockPhysics->primedTnt().size() + s.blockPhysics->fallingBlocks().size() + s.itemEntities.items().size() +
               s.mobs->mobs.size();
    };
    for (const char* type : {"tnt", "falling_block", "item", "zombie"}) {
        // Read anew for each type, because the three accepted summons at the end of a round add to
        // the sum.
        const size_t before = entities();
        // These cover each axis and sign, a value just past the edge by half a block, and a
        // relative offset that only goes out of range once it is added to the player's position.
        for (const char* pos : {"1e300 -60 0", "8 1e300 8", "8 -20000001 8", "30000001 -60 0", "0 -60 -30000000.5", "~ ~ ~1e40"})
            EXPECT_EQ(one(std::string("summon ") + type + " " + pos), refused) << type << " at " << pos;
        EXPECT_EQ(entities(), before) << type;
        for (const char* pos : {"8 20000000 8", "8 -20000000 8", "29999999 -60 -29999999"})
            EXPECT_EQ(one(std::string("summon ") + type + " " + pos),
                      fb("commands.summon.success", {fb(std::string("entity.zuriredev.") + type)}))
                << type << " at " << pos;
    }
    for (int i = 0; i < 10; ++i) frame(0.05);  // their ticks run where they are
}

// ---- the player's position ----

// printf "%f" of the values, as python3 writes it.
std::vector<std::string> pythonFixed(const std::vector<double>& values) {
    // The program uses single quotes throughout because the shell command wraps it in double
    // quotes. Its line break is a real one, which the shell passes on inside the quotes.
    std::string program = "import sys\nfor v in sys.argv[1:]: print('%f' % float.fromhex(v))\n";
    std::string command = "python3 -c \"" + program + "\"";
    for (double v : values) {
        char hex[64];
        // Hexadecimal notation carries the double exactly, so python rounds the very same value
        // that the game prints.
        std::snprintf(hex, sizeof hex, " %a", v);
        command += hex;
    }
    std::vector<std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    // No pipe gives an empty list. A missing python3 also gives too few lines, and the caller's
    // check on the size turns both into a clear failure.
    if (!pipe) return out;
    char line[128];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        out.push_back(text);
    }
    pclose(pipe);
    return out;
}

TEST_F(CommandWorldTest, Teleport) {
    GameSession& s = *session;
    Entity& p = s.player;
    // The cases run in order and the last one depends on the one before it: -127.5 + 1 = -126.5, y
    // stays -128, and 7.5 - 0.3 = 7.2.
    struct Case {
        const char* command;
        double x, y, z;
    } cases[] = {
        {"teleport 10 -60 -20", 10.5, -60, -19.5},
        {"tp 10.0 -60 -20.0", 10, -60, -20},
        {"tp @s 3.25 384 0.125", 3.25, 384, 0.125},
        {"tp -128 -128 7", -127.5, -128, 7.5},
        {"tp ~1 ~ ~-0.3", -126.5, -128, 7.2},
    };
    std::vector<double> values;
    for (const Case& c : cases) values.insert(values.end(), {c.x, c.y, c.z});
    const std::vector<std::string> texts = pythonFixed(values);
    ASSERT_EQ(texts.size(), values.size()) << "python3 did not answer";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Set before each command, so that the zeros found afterwards are the teleport's work.
        p.motion = Vec3d{1, 2, 3};
        p.fallDistance = 5;
        // The texts lie flat, three to a case: case 2 reads the entries 6, 7 and 8.
        EXPECT_EQ(one(c.command), fb("commands.teleport.success.location.single",
                                     {"Kim", texts[3 * i], texts[3 * i + 1], texts[3 * i + 2]}))
            << c.command;
        // A small tolerance, because 7.5 - 0.3 in binary need not be the same double as 7.2. The
        // height is never the result of such a sum and is compared exactly.
        EXPECT_NEAR(p.position.x, c.x, 1e-12);
        EXPECT_EQ(p.position.y, c.y);
        EXPECT_NEAR(p.position.z, c.z, 1e-12);
        // The previous position moves along with the new one, so nothing is drawn sliding across
        // the distance between them.
        EXPECT_EQ(p.previousPosition.x, p.position.x);
        EXPECT_EQ(p.motion.y, 0);
        EXPECT_EQ(p.fallDistance, 0);
    }
    // Out of the height range, not finite, or where no chunk can be: nothing moves.
    const Vec3d where = p.position;
    // The heights 384 and -128 were accepted above, so half a block beyond either is the first
    // refusal tried. The rest are run directly as text, among them values that are not numbers or
    // not finite.
    for (const char* location : {"0 384.5 0", "0 -128.5 0", "nan 0 0", "0 0 inf", "30000001 0 0", "0 0 -1e300"}) {
        EXPECT_EQ(direct("teleport", {"teleport"}, {{"location", location}}), Lines{kRed + fb("commands.teleport.invalidPosition")})
            << location;
        EXPECT_EQ(p.position.x, where.x);
    }
    EXPECT_EQ(direct("teleport", {"teleport"}), Lines{kRed + "Nothing to teleport to"});

    // Rotation: "~" parts relative, the pitch clamped, the yaw kept as it comes.
    p.yaw = 10;
    p.pitch = 20;
    run("tp @s 8 -60 8 ~90 ~");
    // The yaw is relative, 10 + 90 = 100, and a bare "~" keeps the pitch at 20.
    EXPECT_EQ(p.yaw, 100);
    EXPECT_EQ(p.pitch, 20);
    run("tp @s 8 -60 8 400 120");
    EXPECT_EQ(p.yaw, 400);
    EXPECT_EQ(p.pitch, 90);
    // A yaw no float holds keeps the one the player had; the pitch is clamped before it is a float.
    struct Turn {
        const char* rotation;
        float yaw, pitch;
    } turns[] = {{"1e300 0", 400, 0}, {"3e38 -1e300", 3e38f, -90}, {"~3e38 ~1e300", 3e38f, 90}, {"0 ~-45", 0, 45}};
    // Each turn starts from what the last one left. 1e300 fits no float, so the yaw stays 400;
    // 3e38 fits, but 3e38 + 3e38 does not, so it stays 3e38. The last pitch is 90 - 45 = 45.
    for (const Turn& t : turns) {
        EXPECT_EQ(one(std::string("tp @s 8 -60 8 ") + t.rotation),
                  fb("commands.teleport.success.location.single", {"Kim", "8.500000", "-60.000000", "8.500000"}));
        EXPECT_EQ(p.yaw, t.yaw) << t.rotation;
        EXPECT_EQ(p.pitch, t.pitch) << t.rotation;
    }
    // To itself: the motion stops, the place stays.
    p.motion = Vec3d{1, 1, 1};
    // Taken before the command, so the expected line is the place the player stood at beforehand.
    const std::vector<std::string> here = pythonFixed({p.position.x, p.position.y, p.position.z});
    EXPECT_EQ(one("tp @s"), fb("commands.teleport.success.location.single", {"Kim", here[0], here[1], here[2]}));
    EXPECT_EQ(p.motion.x, 0);
    EXPECT_EQ(one("tp Alex"), kRed + fb("argument.entity.notfound.player"));
    EXPECT_EQ(one("tp Alex 0 0 0"), kRed + fb("argument.entity.notfound.player"));

    // Within the loaded area the session keeps playing; far into unloaded terrain it loads again.
    // (The cases above left it loading: it is put back to playing by hand.)
    s.ready = true;
    // A value other than 0, so that the reset by the far teleport can be seen.
    s.loadSeconds = 3;
    run("tp 8.5 -60 8.5");
    EXPECT_TRUE(s.ready);
    run("tp 5000 -60 5000");
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.loadSeconds, 0);
}

// What a player types and presses, end to end through the session: a block set under the feet
// with its feedback, /execute's day, a far teleport back to loading, and the debug key.
TEST_F(CommandWorldTest, TypedLinesAndTheDebugKeyThroughTheSession) {
    GameSession& s = *session;
    // The player's y of -60 less 1 is -61, the block he stands on.
    EXPECT_EQ(say("/setblock ~ ~-1 ~ stone"), Lines{fb("commands.setblock.success", {"8", "-61", "8"})});
    EXPECT_EQ(at(8, -61, 8), state("stone"));
    s.dayTime = 18000;
    EXPECT_EQ(say("/execute as @s run time set day"), Lines{fb("commands.time.set", {"1000"})});
    EXPECT_EQ(s.dayTime, 1000);
    s.keyPressed(292, 0);
    s.keyReleased(292);
    EXPECT_TRUE(s.debugScreen);
    say("/tp 1000 80 1000");
    EXPECT_FALSE(s.ready);
    // The history keeps the lines as typed, slash included and oldest first; say empties only the
    // chat lines, not this list.
    EXPECT_EQ(s.chatLog.sentHistory, (std::vector<std::string>{"/setblock ~ ~-1 ~ stone", "/execute as @s run time set day",
                                                               "/tp 1000 80 1000"}));
}

TEST_F(CommandWorldTest, SpawnPoints) {
    GameSession& s = *session;
    s.player.setPos(10.7, 64.2, -3.2);
    // Floored, not cut: 10.7 gives 10, and -3.2 gives -4. The spawn itself is the middle of that
    // block, 10.5 and -3.5. An angle that was not typed is shown as 0.0, a typed one as it was
    // written.
    EXPECT_EQ(one("setworldspawn"), fb("commands.setworldspawn.success", {"10", "64", "-4", "0.0"}));
    EXPECT_EQ(s.spawnX, 10.5);
    EXPECT_EQ(s.spawnY, 64);
    EXPECT_EQ(s.spawnZ, -3.5);
    // Both commands move the same spawn of the session, which is why the next setworldspawn has to
    // bring it back to 10.5.
    EXPECT_EQ(one("spawnpoint @s 1 2 3 90 0"), fb("commands.spawnpoint.success.single", {"1", "2", "3", "90", "zuriredev:overworld", "Kim"}));
    EXPECT_EQ(s.spawnX, 1.5);
    EXPECT_EQ(s.spawnZ, 3.5);
    EXPECT_EQ(one("setworldspawn ~ ~ ~ 45 10"), fb("commands.setworldspawn.success", {"10", "64", "-4", "45"}));
    EXPECT_EQ(one("spawnpoint Alex"), kRed + fb("argument.entity.notfound.player"));
    EXPECT_EQ(s.spawnX, 10.5);
    // A spawn where the teleport could not go is refused with its message, and nothing moves.
    for (const char* pos : {"99999999999 -60 3", "30000001 64 0", "0 64 -30000001", "-99999999999 64 0", "0 385 0", "0 -129 0"})
        for (const char* command : {"setworldspawn ", "spawnpoint @s "}) {
            // The heights 385 and -129 lie one outside the range a teleport accepts, and the
            // sideways values are past 30,000,000 or too large for an int. The spawn must still be
            // the one set just before.
            EXPECT_EQ(one(std::string(command) + pos), kRed + fb("commands.teleport.invalidPosition")) << command << pos;
            EXPECT_EQ(s.spawnX, 10.5);
            EXPECT_EQ(s.spawnY, 64);
            EXPECT_EQ(s.spawnZ, -3.5);
        }
    // A player that got far beyond the world anyway (a spawn from before these checks) puts the
    // renderer's centre at the saturated chunk, and NaN at chunk 0.
    const Vec3d before = s.player.position;
    // A chunk is 16 blocks wide, so 40.5 gives chunk 2. The outermost chunk, 2097152, begins at
    // block 33554432, and 1e11 or 3e38 must stop there instead of overflowing an int.
    const struct {
        double x, z;
        int chunkX, chunkZ;
    } far[] = {{1e11, -1e11, 2097152, -2097152}, {std::nan(""), 3e38, 0, 2097152}, {-1e300, 40.5, -2097152, 2}};
    for (const auto& f : far) {
        s.worldRenderer.update(f.x, f.z, 2, 0.1);
        EXPECT_EQ(s.worldRenderer.centerChunkX.load(), f.chunkX) << f.x;
        EXPECT_EQ(s.worldRenderer.centerChunkZ.load(), f.chunkZ) << f.z;
    }
    // Puts the renderer's centre back to the player before the next command.
    s.worldRenderer.update(before.x, before.z, 2, 0.1);
    // The last column inside the world is a spawn.
    EXPECT_EQ(one("setworldspawn 29999999 64 -30000000"),
              fb("commands.setworldspawn.success", {"29999999", "64", "-30000000", "0.0"}));
    EXPECT_EQ(s.spawnX, 29999999.5);
}

// ---- messages ----

TEST_F(CommandWorldTest, Messages) {
    // The literals are split because a hexadecimal escape takes in every hex digit that follows:
    // without the break, the 7 would be read as part of the escape for the byte before it.
    const std::string grey = "\xC2\xA7" "7\xC2\xA7" "o", reset = "\xC2\xA7" "r";
    EXPECT_EQ(run("say hello"), Lines{fb("chat.type.announcement", {"Kim", "hello"})});
    EXPECT_EQ(run("me waves"), Lines{fb("chat.type.emote", {"Kim", "waves"})});
    // The name is matched without regard to case and shown as the player's own. Kim is both sender
    // and receiver, so one command adds the outgoing and the incoming line.
    EXPECT_EQ(run("msg kIM hi there"), (Lines{grey + fb("commands.message.display.outgoing", {"Kim", "hi there"}),
                                             grey + fb("commands.message.display.incoming", {"Kim", "hi there"})}));
    EXPECT_EQ(run("w Kim x").size(), 2u);
    EXPECT_EQ(run("msg Alex hi"), Lines{kRed + fb("argument.entity.notfound.player")});
    EXPECT_EQ(run("tellraw @s \"hi\""), Lines{reset + "hi"});
    EXPECT_EQ(run(R"(tellraw @s {"text":"a","color":"#FF0000"})"), Lines{reset + "\xC2\xA7" "4a"});
    // Each channel is 128: 42 away from AA (170) and 43 from 55 (85), so the lighter grey, code 7,
    // is just the nearer.
    EXPECT_EQ(run(R"(tellraw @s {"text":"a","color":"#808080"})"), Lines{reset + "\xC2\xA7" "7a"});
    // The bold and italic codes come before the text of the first part, and the reset before the
    // second keeps it from taking them over.
    EXPECT_EQ(run(R"(tellraw @s [{"text":"a","bold":true,"italic":true},{"text":"b"}])"),
              Lines{reset + "\xC2\xA7" "l\xC2\xA7" "oa" + reset + "b"});
    EXPECT_EQ(direct("tellraw", {"tellraw"}, {{"targets", "@s"}, {"message", "{broken"}}), Lines{kRed + "Invalid chat component"});
    EXPECT_EQ(run("tellraw Alex \"hi\""), Lines{kRed + fb("argument.entity.notfound.player")});
    EXPECT_EQ(run("teammsg hi"), Lines{kRed + "Drovik cannot run /teammsg yet: it needs something Drovik does not have"});
    // The short form is answered under the full command's name.
    EXPECT_EQ(run("tm hi"), Lines{kRed + "Drovik cannot run /teammsg yet: it needs something Drovik does not have"});
}

TEST(LegacyColours, TheNearestAgreesWithASearchOverTheRows) {
    // The position in the table is the colour's code as a hex digit, so the order matters both for
    // the answer and for ties.
    const uint32_t rows[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xFFAA00, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // A fixed seed, so a failing colour comes up again in the next run.
    std::mt19937 random(2026);
    auto search = [&](uint32_t rgb) {
        int best = -1;
        long bestD = 0;
        for (int i = 0; i < 16; ++i) {
            long d = 0;
            for (int c = 0; c < 3; ++c) {
                // Signed values, since a channel may be smaller than the row's and an unsigned
                // difference would wrap round.
                const long a = (rgb >> (8 * c)) & 0xFF, b = (rows[i] >> (8 * c)) & 0xFF;
                d += (a - b) * (a - b);
            }
            // Strictly smaller, so the first of several equally near rows is kept.
            if (best < 0 || d < bestD) best = i, bestD = d;
        }
        return "0123456789abcdef"[best];
    };
    for (int i = 0; i < 20000; ++i) {
        const uint32_t rgb = random() & 0xFFFFFF;
        ASSERT_EQ(nearestLegacyColour(rgb), search(rgb)) << std::hex << rgb;
    }
    // Ties go to the earlier row: 0x000055 is as near to 000000 as to 0000AA.
    EXPECT_EQ(nearestLegacyColour(0x000055), '0');
    // To AA0000 the squared distance is 85 x 85 = 7225; to FF5555 it is twice that, 14450, so pure
    // red becomes the dark red.
    EXPECT_EQ(nearestLegacyColour(0xFF0000), '4');
    // Each row is at distance 0 from itself and no two rows are equal, so each must give its own
    // code.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(nearestLegacyColour(rows[i]), "0123456789abcdef"[i]);
}

}  // namespace
}  // namespace drovik
