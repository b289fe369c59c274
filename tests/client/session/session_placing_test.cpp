// Placing blocks on kit scenes: into a replaceable block or beside the face, the player's box,
// the height and the room of two-half blocks (the upper half written first), the torch's
// fallback, slab doubling, chests joining, and the item's cost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kPlaceY = -50;  // in the open air above the flat world's ground

class Placing : public SessionTest {
protected:
    GameSession& play(int mode = 0, bool remote = false) {
        GameSession& g = playFlat(mode);
        // Far from the scenes, facing south.
        stand(8.5, kPlaceY, -6.5);
        g.player.yaw = 0, g.player.pitch = 0;
        if (remote) playOnServer();
        return g;
    }
    std::string nameAt(int x, int y, int z) const { return session->blockRegistry->blockOf(at(x, y, z)).name; }
    std::string value(int x, int y, int z, const char* property) const {
        return std::string(session->blockRegistry->propertyValue(at(x, y, z), property));
    }
    ItemStack& held() { return session->inventory.items[size_t(session->inventory.selected)]; }
    void hold(const char* item, int count = 10) { held() = ItemStack(*session->items->findItem(item), count); }
    // Clicks the face of the block, hitting it at its face's centre.
    void click(int x, int y, int z, int face) {
        GameSession& g = *session;
        g.target = BlockHit{x, y, z, face, 1.0, true};
        static constexpr double kCentre[6][3] = {{1, .5, .5}, {0, .5, .5}, {.5, 1, .5}, {.5, 0, .5}, {.5, .5, 1}, {.5, .5, 0}};
        g.lookOrigin = {x + kCentre[face][0], y + kCentre[face][1], z + kCentre[face][2]};
        g.lookDirection = {0, 0, 0};
        if (!g.doubleSlab()) g.placeBlock();
    }

};

TEST_F(Placing, WhereTheBlockGoes) {
    play();
    hold("stone");
    // Into a replaceable plant; beside a stone's face.
    place(0, kPlaceY, 2, "short_grass");
    click(0, kPlaceY, 2, 2);
    EXPECT_EQ(nameAt(0, kPlaceY, 2), "stone");
    place(2, kPlaceY, 2, "glass");
    click(2, kPlaceY, 2, 5);
    EXPECT_EQ(nameAt(2, kPlaceY, 1), "stone");
    click(2, kPlaceY, 2, 0);
    EXPECT_EQ(nameAt(3, kPlaceY, 2), "stone");
    EXPECT_EQ(held().count, 7);
    // Not into another block, and never past the build height.
    place(5, 318, 5, "glass");
    place(5, 319, 6, "glass");
    click(5, 318, 5, 2);
    EXPECT_EQ(nameAt(5, 319, 5), "stone");
    click(5, 319, 6, 2);  // 320
    EXPECT_EQ(held().count, 6);
    // The last item leaves an empty slot.
    held().count = 1;
    place(7, kPlaceY, 2, "glass");
    click(7, kPlaceY, 2, 2);
    EXPECT_TRUE(held().isEmpty());
}

TEST_F(Placing, ACubeTouchingThePlayerIsPlacedOneOverlappingItIsNot) {
    play();
    hold("stone");
    place(0, kPlaceY - 1, 0, "glass");
    // Standing on the cell's top face.
    stand(0.5, kPlaceY + 1, 0.5);
    click(0, kPlaceY - 1, 0, 2);
    EXPECT_EQ(nameAt(0, kPlaceY, 0), "stone");
    // Sunk into it by 1e-9.
    place(3, kPlaceY - 1, 0, "glass");
    stand(3.5, kPlaceY + 1 - 1e-9, 0.5);
    click(3, kPlaceY - 1, 0, 2);
    EXPECT_EQ(at(3, kPlaceY, 0), 0);
    // Beside the box (touching its side) is fine.
    stand(4.8, kPlaceY, 0.5);
    click(3, kPlaceY - 1, 0, 2);
    EXPECT_EQ(nameAt(3, kPlaceY, 0), "stone");
}

TEST_F(Placing, DoorsNeedRoomAndTheirUpperHalfComesFirst) {
    GameSession& g = play();
    hold("oak_door");
    // The lower half's setBlock sees the upper half already there (written without follow-ups).
    std::vector<std::string> upperAtLowerWrite;
    int setBlockCalls = 0;
    g.blockTrace = [&](const char* step) {
        if (std::string(step) != "storage") return;
        ++setBlockCalls;
        upperAtLowerWrite.push_back(nameAt(0, kPlaceY + 1, 2) + ":" + value(0, kPlaceY + 1, 2, "half"));
    };
    place(0, kPlaceY - 1, 2, "stone");
    click(0, kPlaceY - 1, 2, 2);
    EXPECT_EQ(nameAt(0, kPlaceY, 2), "oak_door");
    EXPECT_EQ(value(0, kPlaceY, 2, "half"), "lower");
    EXPECT_EQ(value(0, kPlaceY + 1, 2, "half"), "upper");
    ASSERT_FALSE(upperAtLowerWrite.empty());
    EXPECT_EQ(upperAtLowerWrite.front(), "oak_door:upper");
    g.blockTrace = nullptr;
    // Under stone, and at y 319: nothing.
    place(3, kPlaceY - 1, 2, "stone");
    place(3, kPlaceY + 1, 2, "stone");
    click(3, kPlaceY - 1, 2, 2);
    EXPECT_EQ(at(3, kPlaceY, 2), 0);
    place(5, 318, 2, "stone");
    click(5, 318, 2, 2);
    EXPECT_EQ(at(5, 319, 2), 0);
    EXPECT_EQ(held().count, 9);
}

TEST_F(Placing, ATorchAimedAtAWallThatCannotHoldItFallsBackToStanding) {
    GameSession& g = play();
    hold("torch");
    // On a stone's side: a wall torch facing away from it.
    place(0, kPlaceY, 2, "stone");
    click(0, kPlaceY, 2, 5);
    EXPECT_EQ(nameAt(0, kPlaceY, 1), "wall_torch");
    EXPECT_EQ(value(0, kPlaceY, 1, "facing"), "north");
    // On the side of a slab (nothing to hang on): a standing torch when the floor holds it,
    // nothing in the air.
    place(3, kPlaceY - 1, 1, "stone");
    place(3, kPlaceY, 2, "oak_slab[type=bottom]");
    click(3, kPlaceY, 2, 5);
    EXPECT_EQ(nameAt(3, kPlaceY, 1), "torch");
    place(6, kPlaceY, 2, "oak_slab[type=bottom]");
    click(6, kPlaceY, 2, 5);
    EXPECT_EQ(at(6, kPlaceY, 1), 0);
    (void)g;
}

TEST_F(Placing, SlabsDoubleOnlyFromTheirOpenSide) {
    GameSession& g = play();
    hold("oak_slab");
    struct Case {
        const char* what;
        const char* slab;
        int face;
        bool doubled;
    };
    const Case cases[] = {
        {"a bottom slab from above", "oak_slab[type=bottom]", 2, true},
        {"a top slab from below", "oak_slab[type=top]", 3, true},
        {"a bottom slab from below", "oak_slab[type=bottom]", 3, false},
        {"a top slab from above", "oak_slab[type=top]", 2, false},
        {"a bottom slab's side", "oak_slab[type=bottom]", 4, false},
    };
    int x = 0;
    for (const Case& c : cases) {
        x += 2;
        place(x, kPlaceY, 2, c.slab);
        const int before = held().count;
        click(x, kPlaceY, 2, c.face);
        EXPECT_EQ(value(x, kPlaceY, 2, "type") == "double", c.doubled) << c.what;
        EXPECT_EQ(held().count, before - 1) << c.what;  // doubled, or a new slab beside
    }
    // Another slab in hand does not double it.
    hold("stone");
    place(20, kPlaceY, 2, "oak_slab[type=bottom]");
    click(20, kPlaceY, 2, 2);
    EXPECT_EQ(value(20, kPlaceY, 2, "type"), "bottom");
    EXPECT_EQ(nameAt(20, kPlaceY + 1, 2), "stone");
    (void)g;
}

TEST_F(Placing, ChestsJoinSideBySide) {
    GameSession& g = play();
    hold("chest");
    for (int x = -2; x <= 30; ++x) place(x, kPlaceY - 1, 2, "stone");
    // Facing south, the player places chests facing north; two beside each other join.
    click(0, kPlaceY - 1, 2, 2);
    const std::string facing = value(0, kPlaceY, 2, "facing");
    EXPECT_EQ(value(0, kPlaceY, 2, "type"), "single");
    click(1, kPlaceY - 1, 2, 2);
    EXPECT_NE(value(0, kPlaceY, 2, "type"), "single");
    EXPECT_NE(value(1, kPlaceY, 2, "type"), "single");
    EXPECT_NE(value(0, kPlaceY, 2, "type"), value(1, kPlaceY, 2, "type"));
    EXPECT_EQ(value(1, kPlaceY, 2, "facing"), facing);

    // A crouch-click on a single chest's side joins it while the player faces another way,
    // taking the clicked chest's facing.
    place(10, kPlaceY, 2, "chest[facing=north,type=single]");
    g.player.yaw = 90;  // west
    g.player.crouching = true;
    click(10, kPlaceY, 2, 0);
    EXPECT_EQ(value(11, kPlaceY, 2, "facing"), "north");
    EXPECT_EQ(value(11, kPlaceY, 2, "type"), "right");
    EXPECT_EQ(value(10, kPlaceY, 2, "type"), "left");
    // Never on top.
    place(14, kPlaceY, 2, "chest[facing=north,type=single]");
    click(14, kPlaceY, 2, 2);
    EXPECT_EQ(value(14, kPlaceY + 1, 2, "type"), "single");
    EXPECT_EQ(value(14, kPlaceY, 2, "type"), "single");
    g.player.crouching = false;
    g.player.yaw = 0;
    // Never with a trapped chest.
    place(20, kPlaceY, 2, "trapped_chest[facing=north,type=single]");
    click(21, kPlaceY - 1, 2, 2);
    EXPECT_EQ(value(21, kPlaceY, 2, "type"), "single");
    EXPECT_EQ(value(20, kPlaceY, 2, "type"), "single");
}

TEST_F(Placing, CreativeAndServerSessionsKeepTheCount) {
    for (const auto& [mode, remote] : {std::pair{1, false}, std::pair{0, true}}) {
        play(mode, remote);
        hold("stone", 5);
        place(0, kPlaceY, 2, "glass");
        click(0, kPlaceY, 2, 2);
        EXPECT_EQ(nameAt(0, kPlaceY + 1, 2), "stone");
        hold("oak_slab", 5);
        place(2, kPlaceY, 2, "oak_slab[type=bottom]");
        click(2, kPlaceY, 2, 2);
        EXPECT_EQ(value(2, kPlaceY, 2, "type"), "double");
        EXPECT_EQ(held().count, 5);
        stop();
    }
}

}  // namespace
}  // namespace drovik
