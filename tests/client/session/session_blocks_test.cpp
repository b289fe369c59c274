// Setting blocks through the session: the change itself, the follow-ups in their order, the
// storage spill with its draws, double chests, the open menu, the neighbours' support and the
// bounded cascade; the re-mesh and the edit record of the real renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Above the flat world's ground, inside the loaded spawn chunk.
constexpr int kY = 10;

// Drives GameSession::setBlock and checks what one block change sets off. play() builds the
// session with physics and redstone whose hooks write back through setBlock, so a block they
// change goes through the same path as the test's own write. The session's trace callback appends
// step names to a shared list, which tests clear just before the write they judge. Scenes are laid
// with place() and fill(), then a single setBlock runs, and the world, storages, lying items, edit
// record, meshes or sounds are read back.
class SessionBlocks : public SessionTest {
protected:
    GameSession& s() { return *session; }

    // A ready flat world with block physics and redstone over hooks that write through the
    // session, and the step trace recorded.
    GameSession& play() {
        GameSession& g = playFlat();
        // The hook captures the session by reference and calls setBlock again, so a write from
        // physics is nested inside the change that caused it. The session has to outlive both
        // objects built here.
        g.blockPhysics = std::make_unique<BlockPhysics>(
            g.worldRenderer.world, g.blockBehaviours, g.itemEntities, ItemIds{},
            BlockPhysics::Hooks{.setBlock = [&g](int x, int y, int z, Block b) { g.setBlock(x, y, z, b); }}, 7);
        g.redstone = std::make_unique<Redstone>(
            g.worldRenderer.world, Redstone::Hooks{.setBlock = [&g](int x, int y, int z, Block b) { g.setBlock(x, y, z, b); }}, 7);
        // The callback only appends, so names pile up over several writes until a test clears the
        // list.
        g.blockTrace = [this](const char* step) { steps.push_back(step); };
        return g;
    }
    // Fills slots from 0 upward with stone and leaves the remaining slots alone. It sets up only
    // the storage, so the test places the matching block itself, and the reference returned
    // belongs to the session's storages.
    BlockStorage& fill(int x, int y, int z, StorageKind kind, const std::vector<int>& counts) {
        BlockStorage* storage = s().blockStorages.getOrCreate(StoragePos{x, y, z}, kind);
        const uint16_t stone = itemRegistry().findItem("stone").value();
        for (size_t i = 0; i < counts.size(); ++i) storage->container.item(int(i)) = ItemStack(stone, counts[i]);
        return *storage;
    }
    // The sum is 32 bits wide, enough for ordinary chests; the test with the huge count adds up in
    // 64 bits instead.
    int32_t itemsLying() const {
        int32_t total = 0;
        for (const ItemEntity& item : session->itemEntities.items()) total += item.stack.count;
        return total;
    }

    // The edit record's state at a block; 0xFFFF when it holds none.
    Block edited(int x, int y, int z) const {
        // Air is state 0, so a removed block has a real entry of 0. The separate value 0xFFFF
        // keeps "recorded as air" apart from "never recorded".
        const auto entries = session->worldEdits->chunkEntries(ChunkPos::ofBlock(x, z));
        const auto it = entries.find(WorldEdits::columnIndex(x, y, z));
        return it == entries.end() ? Block(0xFFFF) : it->second;
    }

    std::vector<std::string> steps;
};

TEST_F(SessionBlocks, AChangeRunsTheFollowUpsInOrderAndNoChangeRunsNone) {
    GameSession& g = play();
    const Block stone = state("stone");
    struct Case {
        const char* what;
        int x, y, z;
        bool changed;
    };
    // Row order matters: the second row is a non-change only because the first has already put
    // stone at that position. The other three must be refused for their height or their missing
    // chunk.
    const Case cases[] = {
        {"a new block", 0, kY, 0, true},
        {"the same state again", 0, kY, 0, false},
        {"y 320", 0, 320, 0, false},
        {"y -65", 0, -65, 0, false},
        {"an unloaded chunk", 100000, kY, 0, false},
    };
    for (const Case& c : cases) {
        steps.clear();
        EXPECT_EQ(g.setBlock(c.x, c.y, c.z, stone), c.changed) << c.what;
        // The whole list is compared, so an extra, missing or swapped step fails, not just an
        // absent one.
        if (c.changed)
            EXPECT_EQ(steps, (std::vector<std::string>{"storage", "water", "lava", "physics", "redstone", "neighbours"}))
                << c.what;
        else
            EXPECT_TRUE(steps.empty()) << c.what;
    }
    // Water is a liquid: its contact with lava is asked for after the fluids.
    steps.clear();
    ASSERT_TRUE(g.setBlock(1, kY, 0, state("water")));
    EXPECT_EQ(steps, (std::vector<std::string>{"storage", "water", "lava", "fluid contact", "physics", "redstone",
                                               "neighbours"}));
    // Fire asks for a portal; obsidian that goes asks to break one; neither while portal code writes.
    steps.clear();
    ASSERT_TRUE(g.setBlock(2, kY, 0, state("fire")));
    // Only the presence of the step is checked here, leaving the rest of the list and its order to
    // the comparisons above.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "light portal"), steps.end());
    place(3, kY, 0, "obsidian");
    // Cleared after the obsidian is laid, so the list holds only what its removal causes.
    steps.clear();
    ASSERT_TRUE(g.setBlock(3, kY, 0, 0));
    EXPECT_NE(std::find(steps.begin(), steps.end(), "break portal"), steps.end());
    // With this flag up, the same fire write that asked for a portal above must no longer ask for
    // one.
    g.placingPortalBlocks = true;
    steps.clear();
    ASSERT_TRUE(g.setBlock(4, kY, 0, state("fire")));
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "light portal"), steps.end());
    g.placingPortalBlocks = false;
}

TEST_F(SessionBlocks, AServerSessionWritesTheBlockAndNothingElse) {
    GameSession& g = play();
    place(0, kY, 0, "chest");
    fill(0, kY, 0, StorageKind::Chest, {64});
    // Switched on only after the chest and its contents exist. Removing the chest then still
    // returns true, yet its storage stays and no item drops, because those follow-ups are skipped.
    g.multiplayerConnected = true;
    steps.clear();
    EXPECT_TRUE(g.setBlock(0, kY, 0, 0));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(g.itemEntities.items().empty());
    EXPECT_NE(g.blockStorages.find(StoragePos{0, kY, 0}), nullptr);
    g.multiplayerConnected = false;
}

TEST_F(SessionBlocks, SixtyFourItemsSpillAsTheDrawsSay) {
    GameSession& g = play();
    place(5, kY, 7, "chest");
    fill(5, kY, 7, StorageKind::Chest, {64});
    g.random.seed(42);
    // Copying the engine after seeding and before the write lets the test replay exactly the
    // numbers the spill will consume. Any other draw from g.random in between would shift every
    // expected value.
    std::mt19937 copy = g.random;
    ASSERT_TRUE(g.setBlock(5, kY, 7, 0));
    EXPECT_EQ(g.blockStorages.find(StoragePos{5, kY, 7}), nullptr);
    int32_t left = 64;
    size_t i = 0;
    for (; left > 0; ++i) {
        // Stops the test before indexing past the end if the spill made too few entities.
        ASSERT_LT(i, g.itemEntities.items().size());
        const ItemEntity& item = g.itemEntities.items()[i];
        // Each entity uses eleven draws in a fixed order: three for position, one for the count,
        // one for spin, then pairs for motion along z, y and x. All eleven are taken even for the
        // last entity, so changing the order or number in the spill breaks this replay.
        float u[11];
        for (float& v : u) v = uniformDraw(copy);
        // Scaling by 21 and flooring gives 0 to 20, so a stack is 10 to 30 items, cut to what is
        // left. A draw of 0.5 gives 10 + floor(10.5) = 20, leaving 44 of the 64.
        const int32_t n = std::min(left, 10 + int32_t(std::floor(21.0f * u[3])));
        left -= n;
        EXPECT_EQ(item.stack.count, n);
        // Only the last entity may fall below 10, since it takes the remainder.
        EXPECT_GE(item.stack.count, left > 0 ? 10 : 1);
        EXPECT_LE(item.stack.count, 30);
        EXPECT_EQ(item.pickupDelay, 10);
        // Across x and z the item lands between 0.125 and 0.875 of the block, keeping clear of its
        // sides; its height runs from the floor to 0.75.
        EXPECT_DOUBLE_EQ(item.position.x, 5 + 0.125 + 0.75 * u[0]);
        EXPECT_DOUBLE_EQ(item.position.y, kY + 0.75 * u[1]);
        EXPECT_DOUBLE_EQ(item.position.z, 7 + 0.125 + 0.75 * u[2]);
        EXPECT_FLOAT_EQ(item.spin, 6.2831855f * u[4]);
        // The difference of two draws centres the speed on zero, within 0.115 either way. Only the
        // vertical motion gets 0.2 added, so every item starts upward.
        EXPECT_DOUBLE_EQ(item.motion.z, 0.115 * (u[5] - u[6]));
        EXPECT_DOUBLE_EQ(item.motion.y, 0.115 * (u[7] - u[8]) + 0.2);
        EXPECT_DOUBLE_EQ(item.motion.x, 0.115 * (u[9] - u[10]));
    }
    EXPECT_EQ(i, g.itemEntities.items().size());
    EXPECT_EQ(itemsLying(), 64);
}

TEST_F(SessionBlocks, AForgedCountSpillsTenEntitiesThatHoldItAll) {
    GameSession& g = play();
    place(0, kY, 0, "chest");
    fill(0, kY, 0, StorageKind::Chest, {std::numeric_limits<int32_t>::max(), 99});
    ASSERT_TRUE(g.setBlock(0, kY, 0, 0));
    // 64-bit sums, because the largest 32-bit count plus 99 would overflow an int32_t.
    int64_t first = 0, second = 0;
    size_t firstEntities = 0;
    for (size_t i = 0; i < g.itemEntities.items().size(); ++i) {
        const int64_t count = g.itemEntities.items()[i].stack.count;
        // Relies on slot 0 spilling completely before slot 1: the first ten entities belong to the
        // huge stack and the rest to the 99.
        if (i < 10) {
            first += count;
            ++firstEntities;
        } else {
            second += count;
        }
    }
    EXPECT_EQ(firstEntities, 10u);
    EXPECT_EQ(first, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(second, 99);  // a real count spills as before: 10 to 30 a time
    // At 30 items at most, three entities carry only 90 of the 99, so the second stack needs at
    // least four: 10 + 4 = 14.
    EXPECT_GE(g.itemEntities.items().size(), 14u);
}

TEST_F(SessionBlocks, OneHalfOfADoubleChestSpillsItsOwnItemsAndLeavesTheOtherSingle) {
    GameSession& g = play();
    // Facing north, the left half's partner lies east (x + 1).
    for (const char* chest : {"chest", "trapped_chest", "copper_chest"}) {
        SCOPED_TRACE(chest);
        // All three kinds run in one session at the same two positions, so items from the previous
        // round must go before the count of 20 can hold.
        g.itemEntities.items().clear();
        const std::string name = chest;
        place(0, kY, 0, (name + "[facing=north,type=left]").c_str());
        place(1, kY, 0, (name + "[facing=north,type=right]").c_str());
        fill(0, kY, 0, StorageKind::Chest, {20});
        fill(1, kY, 0, StorageKind::Chest, {7, 8});
        ASSERT_TRUE(g.setBlock(0, kY, 0, 0));
        EXPECT_EQ(itemsLying(), 20);
        // The surviving half has to turn into a single chest, or it would still point to a partner
        // that is gone.
        EXPECT_EQ(g.worldRenderer.world.getBlock(1, kY, 0), state((name + "[facing=north,type=single]").c_str()));
        ASSERT_NE(g.blockStorages.find(StoragePos{1, kY, 0}), nullptr);
        EXPECT_EQ(g.blockStorages.find(StoragePos{1, kY, 0})->container.item(1).count, 8);
        // Clears away the surviving half's storage and block so the next kind starts from empty
        // positions.
        g.blockStorages.take(StoragePos{1, kY, 0});
        place(1, kY, 0, "air");
    }
}

TEST_F(SessionBlocks, ALitFurnaceGoingOutKeepsItsStorageAndTheOpenMenuClosesWithItsBlock) {
    GameSession& g = play();
    place(0, kY, 0, "furnace[facing=north,lit=true]");
    fill(0, kY, 0, StorageKind::Furnace, {3, 4, 5});
    g.openBlockPos = {0, kY, 0};
    g.openBlockPosValid = true;
    // Only the lit property differs, so the block still owns its storage: nothing spills and the
    // open menu stays.
    ASSERT_TRUE(g.setBlock(0, kY, 0, state("furnace[facing=north,lit=false]")));
    EXPECT_NE(g.blockStorages.find(StoragePos{0, kY, 0}), nullptr);
    EXPECT_FALSE(g.containerClosedByServer);
    EXPECT_TRUE(g.itemEntities.items().empty());

    ASSERT_TRUE(g.setBlock(0, kY, 0, 0));
    EXPECT_TRUE(g.containerClosedByServer);
    // The three stacks, 3 + 4 + 5, lie on the ground once the furnace itself is gone.
    EXPECT_EQ(itemsLying(), 12);
}

TEST_F(SessionBlocks, TheDirtUnderATallFlowerTakesBothHalves) {
    GameSession& g = play();
    place(0, kY, 0, "dirt");
    place(0, kY + 1, 0, "sunflower[half=lower]");
    place(0, kY + 2, 0, "sunflower[half=upper]");
    ASSERT_TRUE(g.setBlock(0, kY, 0, 0));
    EXPECT_EQ(g.worldRenderer.world.getBlock(0, kY + 1, 0), 0u);
    EXPECT_EQ(g.worldRenderer.world.getBlock(0, kY + 2, 0), 0u);
    // Both halves went into the edit record.
    EXPECT_EQ(edited(0, kY + 1, 0), 0u);
    // A half removed without being recorded would read 0xFFFF here, not 0.
    EXPECT_EQ(edited(0, kY + 2, 0), 0u);
}

TEST_F(SessionBlocks, ThreeHundredHighPlantLosesWhatTwoHundredFiftySixPopsReach) {
    GameSession& g = play();
    g.blockPhysics.reset();  // the support rules alone
    const int base = -20;
    place(0, base, 0, "dirt");
    // Stalks fill y -19 to 280, 300 in all, each standing on the one below, so the loss climbs one
    // block at a time.
    for (int y = base + 1; y <= base + 300; ++y) place(0, y, 0, "tall_stalk");
    ASSERT_TRUE(g.setBlock(0, base, 0, 0));
    int gone = 0;
    for (int y = base + 1; y <= base + 300; ++y) gone += g.worldRenderer.world.getBlock(0, y, 0) == 0;
    // The limit counts popped plants, not the dirt removed by hand: the last to go is at y 236 and
    // the one at 237 stays, though nothing holds it.
    EXPECT_EQ(gone, 256);
    EXPECT_EQ(g.worldRenderer.world.getBlock(0, base + 256, 0), 0u);
    EXPECT_NE(g.worldRenderer.world.getBlock(0, base + 257, 0), 0u);
}

TEST_F(SessionBlocks, BreakingAFullChestOnTheRealRenderer) {
    GameSession& g = play();
    place(8, kY, 8, "chest");
    std::vector<int> full(27, 64);
    fill(8, kY, 8, StorageKind::Chest, full);
    // Sections are 16 high and counted from y -64, so (10 + 64) >> 4 = 4; x and z 8 lie in chunk
    // 0, 0.
    const SectionKey key{0, 0, (kY + 64) >> 4};
    ASSERT_EQ(g.worldRenderer.meshes.count(key), 1u);
    // The vertex count is taken while the chest stands, to compare with the mesh right after the
    // write.
    const size_t before = g.worldRenderer.meshes.at(key).vertexCount();
    ASSERT_TRUE(g.setBlock(8, kY, 8, 0));
    // The chest's section meshed again within the call: nothing is left in it.
    EXPECT_TRUE(g.worldRenderer.meshes.count(key) == 0 || g.worldRenderer.meshes.at(key).vertexCount() < before);
    EXPECT_EQ(edited(8, kY, 8), 0u);
    EXPECT_EQ(itemsLying(), 27 * 64);
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// Water meeting lava through setBlock: each case builds its scene at its own x and writes one
// liquid; the blocks after it and the fizzes heard.
TEST_F(SessionBlocks, WaterMeetingLava) {
    GameSession& g = play();
    struct Put {
        // Offsets from the case's own x, from kY and from z 0.
        int dx, dy, dz;
        const char* state;
    };
    struct Case {
        const char* what;
        std::vector<Put> scene;  // written without follow-ups
        Put written;             // through setBlock
        int dimension;
        std::vector<Put> after;
        size_t fizzes;
    };
    // Lava at level 0 hardens to obsidian, at other levels to cobblestone. Written water acts on
    // lava beside and below it but not above; written lava reacts to water beside and above it but
    // not below. Fizzes count hardened blocks, so two lavas give two, while one lava between two
    // waters gives one. In dimension 1 the water itself vanishes with a fizz and the lava stays.
    const Case cases[] = {
        {"water beside a lava source", {{1, 0, 0, "lava[level=0]"}}, {0, 0, 0, "water[level=0]"}, 0,
         {{1, 0, 0, "obsidian"}, {0, 0, 0, "water[level=0]"}}, 1},
        {"water above flowing lava", {{0, -1, 0, "lava[level=3]"}}, {0, 0, 0, "water[level=0]"}, 0,
         {{0, -1, 0, "cobblestone"}}, 1},
        {"water onto two flowing lava beside it", {{1, 0, 0, "lava[level=2]"}, {0, 0, 1, "lava[level=5]"}},
         {0, 0, 0, "water[level=1]"}, 0, {{1, 0, 0, "cobblestone"}, {0, 0, 1, "cobblestone"}}, 2},
        {"water does not reach lava above it", {{0, 1, 0, "lava[level=0]"}}, {0, 0, 0, "water[level=0]"}, 0,
         {{0, 1, 0, "lava[level=0]"}}, 0},
        {"a lava source beside water", {{0, 0, -1, "water[level=0]"}}, {0, 0, 0, "lava[level=0]"}, 0,
         {{0, 0, 0, "obsidian"}, {0, 0, -1, "water[level=0]"}}, 1},
        {"flowing lava under water", {{0, 1, 0, "water[level=0]"}}, {0, 0, 0, "lava[level=4]"}, 0,
         {{0, 0, 0, "cobblestone"}}, 1},
        {"lava with water only below", {{0, -1, 0, "water[level=0]"}}, {0, 0, 0, "lava[level=0]"}, 0,
         {{0, 0, 0, "lava[level=0]"}}, 0},
        {"lava with water on two sides hardens once", {{1, 0, 0, "water[level=0]"}, {-1, 0, 0, "water[level=0]"}},
         {0, 0, 0, "lava[level=0]"}, 0, {{0, 0, 0, "obsidian"}}, 1},
        {"water in the nether", {{1, 0, 0, "lava[level=0]"}}, {0, 0, 0, "water[level=0]"}, 1,
         {{0, 0, 0, "air"}, {1, 0, 0, "lava[level=0]"}}, 1},
    };
    int x = 17;
    for (const Case& c : cases) {
        // Cases sit at x 20, 23 and so on up to 44. Scenes reach one block to either side, so a
        // step of 3 keeps them from sharing a block.
        x += 3;
        for (const Put& p : c.scene) place(x + p.dx, kY + p.dy, p.dz, p.state);
        g.dimension = c.dimension;
        g.player.setPos(x + 0.5, kY, 0.5);  // within hearing
        sounds.clear();
        // The write counts as a change even where the liquid has already hardened or vanished by
        // the time it returns.
        ASSERT_TRUE(g.setBlock(x + c.written.dx, kY + c.written.dy, c.written.dz, state(c.written.state))) << c.what;
        for (const Put& p : c.after)
            EXPECT_EQ(g.worldRenderer.world.getBlock(x + p.dx, kY + p.dy, p.dz), state(p.state)) << c.what << ": " << p.state;
        size_t fizzes = 0;
        for (const RecordedSound& sound : sounds) fizzes += sound.event == "block.lava.extinguish";
        EXPECT_EQ(fizzes, c.fizzes) << c.what;
    }
    // The last case left the session in dimension 1, where water would vanish and spoil the check
    // below.
    g.dimension = 0;
    // A server session leaves the meeting to the server.
    place(10, kY, 5, "lava[level=0]");
    g.multiplayerConnected = true;
    ASSERT_TRUE(g.setBlock(11, kY, 5, state("water[level=0]")));
    EXPECT_EQ(g.worldRenderer.world.getBlock(10, kY, 5), state("lava[level=0]"));
    g.multiplayerConnected = false;
}

}  // namespace
}  // namespace drovik
