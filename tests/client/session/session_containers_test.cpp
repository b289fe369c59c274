// The container menus of a local world's blocks (single and double chests, the crafting table,
// furnaces with their values, the windows the game cannot show) and the container test of
// DROVIK_TEST_CONTAINER.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/inventory/remote_menu.h"
#include "client/net/multiplayer_client.h"
#include "client/session/game_session.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionContainers : public SessionTest {
protected:
    // A chest at (x, y, z) with its type and facing.
    void chest(int x, int y, int z, const char* type, const char* facing) {
        place(x, y, z, ("chest[facing=" + std::string(facing) + ",type=" + type + ",waterlogged=false]").c_str());
    }
    // Marks a stack in the chest's storage at the position.
    void mark(GameSession& s, int x, int y, int z, const char* item) {
        BlockStorage* storage = s.blockStorages.getOrCreate(StoragePos{x, y, z}, StorageKind::Chest);
        storage->container.item(0) = ItemStack(s.items->findItem(item).value(), 1);
    }
};

TEST_F(SessionContainers, DoubleChestsShowTheRightHalfFirst) {
    GameSession& s = playStanding(0, 5);
    const int y = feet;
    // Facing north, the "left" half's partner is to the east: (0) left, (1) right.
    chest(0, y, 3, "left", "north");
    chest(1, y, 3, "right", "north");
    mark(s, 0, y, 3, "apple");
    mark(s, 1, y, 3, "stick");
    const uint16_t apple = s.items->findItem("apple").value(), stick = s.items->findItem("stick").value();

    sounds.clear();
    ASSERT_TRUE(s.openContainerBlock(1, y, 3));
    ASSERT_TRUE(s.remoteMenu);
    EXPECT_EQ(s.remoteMenu->rows(), 6);
    EXPECT_EQ(s.remoteMenu->containerSlotCount(), 54);
    EXPECT_EQ(s.remoteMenu->slot(0).stack().id, stick);   // the right half first
    EXPECT_EQ(s.remoteMenu->slot(27).stack().id, apple);
    EXPECT_TRUE(s.containerOpen);
    EXPECT_TRUE(s.containerOpened);
    EXPECT_TRUE(s.openBlockPosValid);
    EXPECT_EQ(s.openBlockPos, (std::array<int32_t, 3>{1, y, 3}));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "block.chest.open");
    EXPECT_EQ(sounds[0].category, 4);

    ASSERT_TRUE(s.openContainerBlock(0, y, 3));
    EXPECT_EQ(s.remoteMenu->slot(0).stack().id, stick);   // the left half: its partner first
    EXPECT_EQ(s.remoteMenu->slot(27).stack().id, apple);

    // Closing: the close sound, the menu shut.
    sounds.clear();
    s.remoteMenu->removed();
    EXPECT_FALSE(s.containerOpen);
    EXPECT_FALSE(s.openBlockPosValid);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "block.chest.close");

    // A solid block over the partner keeps both halves shut, and the use is taken.
    place(1, y + 1, 3, "stone");
    s.containerOpened = false;
    EXPECT_TRUE(s.openContainerBlock(0, y, 3));
    EXPECT_TRUE(s.openContainerBlock(1, y, 3));
    EXPECT_FALSE(s.containerOpened);
    // A single chest under air opens 3 rows.
    chest(-3, y, 3, "single", "north");
    ASSERT_TRUE(s.openContainerBlock(-3, y, 3));
    EXPECT_EQ(s.remoteMenu->rows(), 3);
}

TEST_F(SessionContainers, CraftingFurnacesAndWindowsTheGameCannotShow) {
    GameSession& s = playStanding(0, 5);
    const int y = feet;
    place(2, y, 2, "crafting_table");
    sounds.clear();
    ASSERT_TRUE(s.openContainerBlock(2, y, 2));
    EXPECT_EQ(s.remoteMenu->kind(), RemoteMenuKind::Crafting);
    EXPECT_TRUE(s.remoteMenu->localCrafting());
    EXPECT_FALSE(s.openBlockPosValid);
    EXPECT_TRUE(sounds.empty());

    // A furnace: no sound, its values in the menu each tick of the storages.
    place(3, y, 2, "furnace");
    ASSERT_TRUE(s.openContainerBlock(3, y, 2));
    EXPECT_EQ(s.remoteMenu->kind(), RemoteMenuKind::Furnace);
    EXPECT_TRUE(sounds.empty());
    BlockStorage* furnace = s.blockStorages.find(StoragePos{3, y, 2});
    ASSERT_NE(furnace, nullptr);
    furnace->lit = 11;
    furnace->litTotal = 22;
    furnace->cook = 33;
    furnace->cookTotal = 44;
    s.copyFurnaceValuesToMenu();
    EXPECT_EQ(s.remoteMenu->properties[0], 11);
    EXPECT_EQ(s.remoteMenu->properties[3], 44);
    ASSERT_TRUE(s.remoteMenu->isFuel);
    EXPECT_TRUE(s.remoteMenu->isFuel(ItemStack(s.items->findItem("coal").value(), 1)));
    EXPECT_FALSE(s.remoteMenu->isFuel(ItemStack(s.items->findItem("apple").value(), 1)));

    // An anvil: the notice once per press of the use key, the use taken.
    place(4, y, 2, "anvil");
    chat.clear();
    EXPECT_TRUE(s.openContainerBlock(4, y, 2));
    EXPECT_TRUE(s.openContainerBlock(4, y, 2));
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], "\xC2\xA7" "7Drovik cannot show this window yet.");
    // Stone has no menu.
    EXPECT_FALSE(s.openContainerBlock(0, y - 1, 0));
    // On a server the server decides.
    s.multiplayer = std::make_unique<net::MultiplayerClient>(s.blockRegistry.get());
    EXPECT_FALSE(s.openContainerBlock(3, y, 2));
    s.multiplayer.reset();
}

TEST_F(SessionContainers, TestContainerChild) {
    const char* kind = std::getenv("DROVIK_TEST_CONTAINER");
    if (!kind) GTEST_SKIP() << "run by TheTestContainerIsFilled";
    GameSession& s = playFlat();
    s.update(0.05, true, 854, 480, false);
    ASSERT_TRUE(s.remoteMenu);
    EXPECT_TRUE(s.containerOpened);
    EXPECT_EQ(s.containerTitle, kind);
    EXPECT_EQ(s.remoteMenu->properties[0], 120);
    EXPECT_EQ(s.remoteMenu->properties[3], 200);
    if (std::string(kind) == "generic_9x3") {
        const char* names[9] = {"stone", "oak_planks", "diamond", "iron_ingot", "coal", "apple", "cobblestone", "stick", "torch"};
        for (int i = 0; i < 9; ++i) {
            const std::optional<uint16_t> id = s.items->findItem(names[i]);
            const ItemStack& stack = s.remoteMenu->slot(i).stack();
            if (!id) {
                EXPECT_TRUE(stack.isEmpty()) << names[i];
                continue;
            }
            EXPECT_EQ(stack.id, *id) << names[i];
            EXPECT_EQ(stack.count, 8 + 7 * i) << names[i];
        }
        EXPECT_TRUE(s.remoteMenu->slot(9).stack().isEmpty());
    } else {
        // The merchant's offers: those whose three items the kit has, the fifth out of stock.
        EXPECT_EQ(s.remoteMenu->offers.level, 2);
        EXPECT_EQ(s.remoteMenu->offers.experience, 40);
        EXPECT_TRUE(s.remoteMenu->offers.regularVillager);
        bool fifthOutOfStock = false;
        const uint16_t stone = s.items->findItem("stone").value();
        for (const net::TradeOffer& offer : s.remoteMenu->offers.offers) {
            EXPECT_FLOAT_EQ(offer.priceMultiplier, 0.05f);
            if (offer.firstCost.count == 7) fifthOutOfStock = offer.outOfStock;  // i = 4
            if (offer.firstCost.id == stone) EXPECT_EQ(offer.firstCost.count, 3);
        }
        EXPECT_FALSE(s.remoteMenu->offers.offers.empty());
        EXPECT_TRUE(fifthOutOfStock);
    }
    // Once per process.
    s.remoteMenu.reset();
    s.update(0.05, true, 854, 480, false);
    EXPECT_FALSE(s.remoteMenu);
}

TEST_F(SessionContainers, TheTestContainerIsFilled) {
    for (const char* kind : {"generic_9x3", "merchant"}) {
        const std::string out = runSelf(std::string("DROVIK_TEST_CONTAINER=") + kind, "SessionContainers.TestContainerChild");
        if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
            GTEST_SKIP() << "no display";
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << kind << "\n" << out;
        EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace drovik
