// The block container screens over the session harness's played world: a chest the session opens
// (the screen the client makes for it, stacks clicked into its storage and back, the inventory
// key's close with its sound and the carried stack handed back), the chest broken under its open
// screen, a session ending under its screens, and a furnace's panel showing the values the
// session copies into its menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/screens/container_screens.h"
#include "client/screens/remote_container_screen.h"
#include "client/world/block_storages.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace screentest;

constexpr int kInventoryKey = 69;

class ContainerSession : public SessionScreenTest {
protected:
    // The player standing in the loaded flat world, the screens' services over its session.
    GameSession& play() {
        GameSession& s = playStanding(0, 5);
        services.session = &s;
        return s;
    }
    ItemStack stack(const char* name, int count) const { return ItemStack(*session->items->findItem(name), count); }
    uint16_t item(const char* name) const { return *session->items->findItem(name); }
    // The block at (3, feet, 3) used: the screen the client makes for the session's open menu.
    std::unique_ptr<RemoteContainerScreen> use(const char* block) {
        place(3, feet, 3, block);
        if (!session->openContainerBlock(3, feet, 3) || !session->containerOpened) return nullptr;
        session->containerOpened = false;
        std::unique_ptr<RemoteContainerScreen> screen = makeRemoteContainerScreen(navigator(), services);
        if (screen) screen->resize(427, 240);
        return screen;
    }
    // The player with five stone in the hotbar's first slot, a chest used.
    std::unique_ptr<RemoteContainerScreen> chestWithStone() {
        play();
        session->inventory.setItem(0, stack("stone", 5));
        return use("chest[facing=north,type=single,waterlogged=false]");
    }
    BlockStorage* storage() { return session->blockStorages.find(StoragePos{3, feet, 3}); }
    // A press and release in the middle of a slot.
    static void click(ContainerScreen& screen, const Slot& slot, int button = 0) {
        screen.mouseClicked(slotX(screen, slot), slotY(screen, slot), button);
        screen.mouseReleased(slotX(screen, slot), slotY(screen, slot), button);
    }
};

// A chest's 27 slots come first, then the inventory's 27 and the hotbar's 9.
constexpr int kHotbar = 27 + 27;

TEST_F(ContainerSession, AChestTheSessionOpensTakesStacksAndClosesWithTheInventoryKey) {
    std::unique_ptr<RemoteContainerScreen> screen = chestWithStone();
    ASSERT_NE(screen, nullptr);
    GameSession& s = *session;
    RemoteMenu& menu = *s.remoteMenu;
    EXPECT_EQ(&screen->remoteMenu, &menu);
    EXPECT_EQ(screen->panelHeight, 114 + 3 * 18);
    EXPECT_NE(frame(*screen, 0, 0).text("container.chest"), nullptr) << "the session's title";
    ASSERT_NE(storage(), nullptr);

    // The hotbar's stone into the chest's fifth slot, then back with shift.
    click(*screen, menu.slot(kHotbar));
    EXPECT_EQ(menu.carried().count, 5);
    click(*screen, menu.slot(4));
    EXPECT_TRUE(menu.carried().isEmpty());
    EXPECT_EQ(storage()->container.item(4).id, item("stone"));
    EXPECT_EQ(storage()->container.item(4).count, 5);
    EXPECT_EQ(s.inventory.countItem(item("stone")), 0);
    navigator().shift = true;
    click(*screen, menu.slot(4));
    navigator().shift = false;
    EXPECT_TRUE(storage()->container.item(4).isEmpty());
    EXPECT_EQ(s.inventory.countItem(item("stone")), 5);

    // Half of it carried: the inventory key closes the menu once (its sound), the stack goes back.
    const int back = [&] {
        for (int i = 0; i < 36; ++i)
            if (!s.inventory.item(i).isEmpty()) return i < 9 ? kHotbar + i : 27 + i - 9;
        return -1;
    }();
    ASSERT_GE(back, 0);
    click(*screen, menu.slot(back), 1);
    EXPECT_EQ(menu.carried().count, 3);
    sounds.clear();
    EXPECT_TRUE(screen->keyPressed(kInventoryKey, 0));
    EXPECT_EQ(navigator().closeRequests, 1);
    EXPECT_FALSE(s.containerOpen);
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
    EXPECT_TRUE(menu.carried().isEmpty());
    EXPECT_EQ(s.inventory.countItem(item("stone")), 5);
    // Closed, the screen asks nothing more of the menu.
    EXPECT_TRUE(screen->keyPressed(kInventoryKey, 0));
    screen->onClose();
    EXPECT_TRUE(frame(*screen, 0, 0).calls.empty());
    EXPECT_EQ(navigator().closeRequests, 1);
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
}

// The chest goes while its screen is open with a stack carried: the menu closes first (the stack
// back to the player, the close sound), the chest's own stacks spill, and the screen closes at
// its next event without touching the menu.
TEST_F(ContainerSession, AChestBrokenUnderItsScreen) {
    std::unique_ptr<RemoteContainerScreen> screen = chestWithStone();
    ASSERT_NE(screen, nullptr);
    GameSession& s = *session;
    storage()->container.setItem(0, stack("bucket", 2));
    click(*screen, s.remoteMenu->slot(kHotbar));
    ASSERT_EQ(s.remoteMenu->carried().count, 5);
    sounds.clear();
    s.itemEntities.items().clear();

    ASSERT_TRUE(s.setBlock(3, feet, 3, 0));
    EXPECT_TRUE(s.containerClosedByServer);
    EXPECT_FALSE(s.containerOpen);
    EXPECT_EQ(storage(), nullptr);
    EXPECT_TRUE(s.remoteMenu->carried().isEmpty());
    EXPECT_EQ(s.inventory.countItem(item("stone")), 5) << "the carried stack went back to the player";
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
    int spilled = 0;
    for (const auto& dropped : s.itemEntities.items()) spilled += dropped.stack.id == item("bucket") ? dropped.stack.count : 0;
    EXPECT_EQ(spilled, 2);

    EXPECT_TRUE(frame(*screen, 200, 100).calls.empty());
    EXPECT_TRUE(screen->mouseClicked(200, 100, 0));
    screen->onClose();
    EXPECT_EQ(navigator().closeRequests, 1);
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
}

// The session ends with container screens open (back to the title, the window closed): each
// hands its menu back first, so that the saved world has the carried stack and the crafting
// grid's stacks in the player's inventory; no close is asked of the navigator, and a second end
// or a later close asks nothing more of the menu.
TEST_F(ContainerSession, ASessionEndingUnderItsScreensGetsTheirStacksBack) {
    std::unique_ptr<RemoteContainerScreen> chest = chestWithStone();
    ASSERT_NE(chest, nullptr);
    GameSession& s = *session;
    click(*chest, s.remoteMenu->slot(kHotbar));
    ASSERT_EQ(s.remoteMenu->carried().count, 5);
    ASSERT_EQ(s.inventory.countItem(item("stone")), 0);
    sounds.clear();
    chest->sessionEnding();
    EXPECT_TRUE(s.remoteMenu->carried().isEmpty());
    EXPECT_EQ(s.inventory.countItem(item("stone")), 5);
    EXPECT_FALSE(s.containerOpen);
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
    chest->sessionEnding();
    chest->onClose();
    EXPECT_EQ(soundsNamed("block.chest.close"), 1u);
    EXPECT_EQ(navigator().closeRequests, 0);

    // The inventory screen with a stick in the crafting grid and stone carried.
    std::unique_ptr<Screen> inventory = makeInventoryScreen(navigator(), services);
    ASSERT_NE(inventory, nullptr);
    inventory->resize(427, 240);
    InventoryMenu& menu = *s.inventoryMenu;
    menu.craftGrid().setItem(0, stack("stick", 1));
    menu.setCarried(stack("stone", 2));
    inventory->sessionEnding();
    EXPECT_TRUE(menu.craftGrid().item(0).isEmpty());
    EXPECT_TRUE(menu.carried().isEmpty());
    EXPECT_EQ(s.inventory.countItem(item("stick")), 1);
    EXPECT_EQ(s.inventory.countItem(item("stone")), 7);
    EXPECT_EQ(navigator().closeRequests, 0);
}

// A furnace's panel draws the values the session copies from its storage each tick; a fuel
// shift-clicked from the hotbar lands in the fuel slot by the session's fuel test.
TEST_F(ContainerSession, AFurnaceShowsTheSessionsValues) {
    GameSession& s = play();
    s.inventory.setItem(0, stack("coal", 3));
    std::unique_ptr<RemoteContainerScreen> screen = use("furnace[facing=north,lit=false]");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title, "container.furnace");
    DrawRecorder r = frame(*screen, 0, 0);
    EXPECT_EQ(r.sprite("container/furnace/lit_progress"), nullptr);
    EXPECT_EQ(r.sprite("container/furnace/burn_progress"), nullptr);

    BlockStorage* furnace = storage();
    ASSERT_NE(furnace, nullptr);
    furnace->lit = 100, furnace->litTotal = 200, furnace->cook = 50, furnace->cookTotal = 200;
    s.copyFurnaceValuesToMenu();
    r = frame(*screen, 0, 0);
    ASSERT_NE(r.sprite("container/furnace/lit_progress"), nullptr);
    ASSERT_NE(r.sprite("container/furnace/burn_progress"), nullptr);
    const std::vector<const DrawCall*> clip = r.of(DrawCall::Scissor);
    ASSERT_EQ(clip.size(), 4u);
    EXPECT_EQ(clip[0]->sy1 - clip[0]->sy0, 8) << "ceil(0.5 x 13) + 1 rows of flame";
    EXPECT_EQ(clip[2]->sx1 - clip[2]->sx0, 6) << "ceil(0.25 x 24) columns of arrow";

    navigator().shift = true;
    click(*screen, s.remoteMenu->slot(3 + 27));
    navigator().shift = false;
    EXPECT_EQ(furnace->container.item(1).id, item("coal"));
    EXPECT_EQ(furnace->container.item(1).count, 3);
    EXPECT_TRUE(furnace->container.item(0).isEmpty());
}

}  // namespace
}  // namespace drovik
