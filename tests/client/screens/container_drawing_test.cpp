// What the container screens draw, recorded, over the session harness's session: the inventory
// panel centred (again after a resize) over the dimmed game, the drawing order, the drag
// previews and the carried stack, the empty-slot icons and the tooltip; the inventory screen's
// label and its crafting grid handed back; a screen whose session or menu went away; and the
// screens the client opens for a session.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/data/container.h"
#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_icons.h"
#include "client/screens/container_screens.h"
#include "client/screens/creative_screen.h"
#include "client/screens/inventory_screen.h"
#include "client/screens/remote_container_screen.h"
#include "client/ui/gui_renderer.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using namespace screentest;

class ContainerDrawing : public SessionScreenTest {
protected:
    ItemStack stack(const char* name, int count) const { return ItemStack(*session->items->findItem(name), count); }
    const Texture* atlas() const { return &session->itemIcons->atlas(); }
    // The atlas blits at a screen position (an item drawn there).
    static size_t itemsAt(const DrawRecorder& r, const Texture* atlas, int x, int y) {
        size_t n = 0;
        for (const DrawCall* c : r.blitsOf(atlas)) n += c->x == x && c->y == y;
        return n;
    }
    static size_t fillsAt(const DrawRecorder& r, int x, int y, uint32_t argb) {
        size_t n = 0;
        for (const DrawCall* c : r.of(DrawCall::Fill)) n += c->x == x && c->y == y && c->argb == argb;
        return n;
    }

};

TEST_F(ContainerDrawing, TheInventoryPanelIsCentredOverTheDimmedGameInItsOrder) {
    InventoryMenu& menu = *session->inventoryMenu;
    session->inventory.setItem(0, stack("stone", 5));  // the hotbar's first slot, menu slot 36
    InventoryScreen screen(navigator(), services);
    screen.resize(427, 240);
    EXPECT_EQ(screen.left, 125);
    EXPECT_EQ(screen.top, 37);
    const Slot& hotbar = menu.slot(InventoryMenu::kHotbar);
    DrawRecorder r = frame(screen, slotX(screen, hotbar), slotY(screen, hotbar));

    // The dim bands: 60 of 4 rows, 0xC0 at the top toward 0xD0.
    const std::vector<const DrawCall*> fills = r.of(DrawCall::Fill);
    ASSERT_GE(fills.size(), 60u);
    EXPECT_EQ(fills[0]->argb, 0xC0101010u);
    EXPECT_EQ(fills[0]->y1, 4);
    EXPECT_EQ(fills[59]->argb, 0xCF101010u);
    EXPECT_EQ(fills[59]->y, 236);
    EXPECT_EQ(fills[59]->y1, 240);
    EXPECT_EQ(fills[59]->x1, 427);

    // The panel: the region of the 256 x 256 picture at the panel's corner.
    const Texture* picture = &gui().g().textures.get("gui/container/inventory.png");
    const std::vector<const DrawCall*> panel = r.blitsOf(picture);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel[0]->x, 125);
    EXPECT_EQ(panel[0]->y, 37);
    EXPECT_EQ(panel[0]->w, 176);
    EXPECT_EQ(panel[0]->h, 166);
    EXPECT_EQ(panel[0]->u, 0);
    EXPECT_EQ(panel[0]->textureWidth, 256);
    EXPECT_EQ(panel[0]->textureHeight, 256);
    // The player's figure in its rectangle.
    ASSERT_TRUE(session->playerModel);
    const std::vector<const DrawCall*> preview = r.blitsOf(&gui().g().textures.get("drovik:player_preview"));
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0]->x, 125 + 26);
    EXPECT_EQ(preview[0]->y, 37 + 8);
    EXPECT_EQ(preview[0]->w, 49);
    EXPECT_EQ(preview[0]->h, 70);
    // The label, without shadow, the key itself while the language lacks it.
    const DrawCall* label = r.text("container.crafting");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x, 125 + 97);
    EXPECT_EQ(label->y, 37 + 6);
    EXPECT_EQ(label->argb, 0xFF404040u);
    EXPECT_FALSE(label->shadow);

    // The order: background, labels, the highlight's back, the slots, its front, the tooltip.
    const long background = r.indexOf([&](const DrawCall& c) { return c.texture == picture; });
    const long labels = r.indexOf([](const DrawCall& c) { return c.text == "container.crafting"; });
    const long back = r.spriteIndex("container/slot_highlight_back");
    const int x = 125 + hotbar.x, y = 37 + hotbar.y;
    const long item = r.indexOf([&](const DrawCall& c) { return c.texture == atlas() && c.x == x && c.y == y; });
    const long front = r.spriteIndex("container/slot_highlight_front");
    const long tooltip = r.indexOf([](const DrawCall& c) { return c.kind == DrawCall::Tooltip; });
    EXPECT_TRUE(background >= 0 && background < labels && labels < back && back < item && item < front && front < tooltip)
        << background << " " << labels << " " << back << " " << item << " " << front << " " << tooltip;
    EXPECT_EQ(r.sprite("container/slot_highlight_back")->x, x - 4);
    EXPECT_EQ(r.sprite("container/slot_highlight_front")->w, 24);
    ASSERT_FALSE(r.calls[size_t(tooltip)].lines.empty());
    EXPECT_EQ(r.calls[size_t(tooltip)].lines[0].text, itemDisplayName(stack("stone", 1), Language()));
    EXPECT_NE(r.text("5"), nullptr) << "the count";

    // The empty armour and offhand slots show their icons.
    for (const auto& [slot, icon] : std::vector<std::pair<int, const char*>>{{5, "container/slot/helmet"},
                                                                          {8, "container/slot/boots"},
                                                                          {45, "container/slot/shield"}}) {
        const DrawCall* sprite = r.sprite(icon);
        ASSERT_NE(sprite, nullptr) << icon;
        EXPECT_EQ(sprite->x, 125 + menu.slot(slot).x);
        EXPECT_EQ(sprite->y, 37 + menu.slot(slot).y);
        EXPECT_EQ(sprite->w, 16);
    }

    // Carrying: the stack under the mouse after the highlight, no tooltip.
    menu.setCarried(stack("bucket", 2));
    r = frame(screen, 200, 150);
    EXPECT_EQ(itemsAt(r, atlas(), 192, 142), 1u);
    EXPECT_EQ(r.indexOf([](const DrawCall& c) { return c.kind == DrawCall::Tooltip; }), -1);
    r = frame(screen, slotX(screen, hotbar), slotY(screen, hotbar));
    EXPECT_EQ(r.indexOf([](const DrawCall& c) { return c.kind == DrawCall::Tooltip; }), -1);
    menu.setCarried(ItemStack());

    // A resize centres the panel again (the divisions truncate), the last band ends at the edge.
    screen.resize(300, 201);
    r = frame(screen, 0, 0);
    EXPECT_EQ(r.blitsOf(picture).at(0)->x, 62);
    EXPECT_EQ(r.blitsOf(picture).at(0)->y, 17);
    const std::vector<const DrawCall*> bands = r.of(DrawCall::Fill);
    ASSERT_GE(bands.size(), 51u);
    EXPECT_EQ(bands[50]->y, 200);
    EXPECT_EQ(bands[50]->y1, 201);
    EXPECT_EQ(bands[50]->argb, 0xCF101010u);
}

TEST_F(ContainerDrawing, DragPreviewsAndTheCarriedRemainder) {
    InventoryMenu& menu = *session->inventoryMenu;
    InventoryScreen screen(navigator(), services);
    screen.resize(427, 240);
    // A point inside a slot, off its centre: the carried stack is drawn off the slot's corner.
    const auto at = [&](int slot) {
        return std::pair<double, double>{slotX(screen, menu.slot(slot)) + 3, slotY(screen, menu.slot(slot)) + 3};
    };
    const auto corner = [&](int slot) { return std::pair<int, int>{125 + menu.slot(slot).x, 37 + menu.slot(slot).y}; };

    // Three stone over two slots: one item each over the white square, one left on the cursor.
    menu.setCarried(stack("stone", 3));
    screen.mouseClicked(at(9).first, at(9).second, 0);
    frame(screen, at(9).first, at(9).second);
    DrawRecorder r = frame(screen, at(10).first, at(10).second);
    for (int slot : {9, 10}) {
        EXPECT_EQ(fillsAt(r, corner(slot).first, corner(slot).second, 0x80FFFFFF), 1u) << slot;
        EXPECT_EQ(itemsAt(r, atlas(), corner(slot).first, corner(slot).second), 1u) << slot;
    }
    EXPECT_EQ(screen.dragRemainder, 1);
    EXPECT_EQ(itemsAt(r, atlas(), int(at(10).first) - 8, int(at(10).second) - 8), 1u);
    EXPECT_EQ(r.text("0"), nullptr);
    // A third slot takes the last one: the cursor shows "0" in yellow.
    r = frame(screen, at(11).first, at(11).second);
    const DrawCall* zero = r.text("0");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->argb, 0xFFFFFF55u);
    screen.mouseReleased(at(11).first, at(11).second, 0);
    EXPECT_EQ(session->inventory.item(9).count + session->inventory.item(10).count + session->inventory.item(11).count, 3);

    // A preview above the slot's limit shows the limit in yellow.
    session->inventory.setItem(12, stack("stone", 63));
    menu.setCarried(stack("stone", 10));
    screen.mouseClicked(at(12).first, at(12).second, 0);
    frame(screen, at(12).first, at(12).second);
    r = frame(screen, at(13).first, at(13).second);
    const DrawCall* limit = r.text("64");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->argb, 0xFFFFFF55u);
    EXPECT_EQ(limit->y, corner(12).second + 9);
    screen.mouseReleased(at(13).first, at(13).second, 1);  // another button: cancelled
    screen.mouseReleased(at(13).first, at(13).second, 0);
    EXPECT_EQ(session->inventory.item(12).count, 63);

    // A one-slot drag shows its slot empty, neither stack nor square.
    session->inventory.setItem(14, stack("stone", 2));
    screen.mouseClicked(at(14).first, at(14).second, 0);
    r = frame(screen, at(14).first, at(14).second);
    ASSERT_EQ(screen.dragSlots.size(), 1u);
    EXPECT_EQ(itemsAt(r, atlas(), corner(14).first, corner(14).second), 0u);
    EXPECT_EQ(fillsAt(r, corner(14).first, corner(14).second, 0x80FFFFFF), 0u);
    // Released, it still ends through the three drag stages.
    screen.mouseReleased(at(14).first, at(14).second, 0);
    EXPECT_EQ(session->inventory.item(14).count, 12);
    EXPECT_TRUE(menu.carried().isEmpty());
}

TEST_F(ContainerDrawing, AFullScreenDrawsItsSlotsInAFewBatches) {
    // A 6-row chest over the inventory, every slot filled, a 27-slot drag over the chest's emptied
    // first three rows: the slots are drawn in passes of one texture each, so the frame's GL
    // batches do not grow with the slots (drawn slot by slot it was three or more a slot).
    std::vector<ItemStack> stacks;
    for (const char* name : {"stone", "dirt", "bucket", "apple"}) stacks.push_back(stack(name, 1));
    SimpleContainer chest(54);
    for (int i = 27; i < 54; ++i) chest.setItem(i, stacks[size_t(i) % 4].copyWithCount(1 + i % 16));
    for (int i = 0; i < 36; ++i) session->inventory.setItem(i, stacks[size_t(i) % 4].copyWithCount(2 + i % 15));
    RemoteMenu menu(session->inventoryMenu->player(), RemoteMenuKind::Generic, 6, 1, &chest, false);
    RemoteContainerScreen screen(navigator(), services, menu, "Large Chest");
    screen.resize(427, 240);
    menu.setCarried(stack("stone", 64));
    const auto centre = [&](int slot) {
        return std::pair<double, double>{slotX(screen, menu.slot(slot)), slotY(screen, menu.slot(slot))};
    };
    screen.mouseClicked(centre(0).first, centre(0).second, 0);
    for (int slot = 0; slot < 27; ++slot) frame(screen, centre(slot).first, centre(slot).second);
    ASSERT_EQ(screen.dragSlots.size(), 27u);

    DrawRecorder r;
    gui().beginFrame(427, 240);
    {
        Recording recording(gui().g(), r);
        // Off the slot's centre, so the carried stack is not drawn at its corner.
        screen.render(gui().g(), int(centre(26).first) + 3, int(centre(26).second) + 3, FrameTime{0, 1});
    }
    gui().renderer().endFrame();
    const size_t batches = gui().renderer().batchesDrawn();
    EXPECT_LE(batches, 16u) << "GL batches of the frame";
    EXPECT_GE(batches, 5u);
    // What is drawn is the same: every drag slot its square and its two stones, every filled slot
    // its item, each count after every item, the cutoff off again after the slots.
    for (int slot = 0; slot < 27; ++slot) {
        const int x = screen.left + menu.slot(slot).x, y = screen.top + menu.slot(slot).y;
        EXPECT_EQ(fillsAt(r, x, y, 0x80FFFFFF), 1u) << slot;
        EXPECT_EQ(itemsAt(r, atlas(), x, y), 1u) << slot;
        const long square =
            r.indexOf([&](const DrawCall& c) { return c.kind == DrawCall::Fill && c.x == x && c.y == y; });
        const long item = r.indexOf([&](const DrawCall& c) { return c.texture == atlas() && c.x == x && c.y == y; });
        EXPECT_LT(square, item) << slot;
    }
    for (int slot = 27; slot < 90; ++slot)
        EXPECT_EQ(itemsAt(r, atlas(), screen.left + menu.slot(slot).x, screen.top + menu.slot(slot).y), 1u) << slot;
    size_t counts = 0;
    for (const DrawCall* c : r.of(DrawCall::Text)) counts += c->text == "2";
    EXPECT_EQ(counts, 27u + 2u + 3u) << "the previews' counts and the chest's and the inventory's stacks of 2";
    EXPECT_FALSE(gui().renderer().cutoff());
    screen.mouseReleased(centre(26).first, centre(26).second, 0);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(chest.item(i).count, 2) << i;
}

TEST_F(ContainerDrawing, TheInventoryLabelItsLanguageAndTheGridHandedBack) {
    InventoryMenu& menu = *session->inventoryMenu;
    InventoryScreen screen(navigator(), services);
    screen.resize(427, 240);
    context().texts["container.crafting"] = "Crafting";
    EXPECT_NE(frame(screen, 0, 0).text("Crafting"), nullptr);
    context().texts["container.crafting"] = "Herstellung";
    EXPECT_NE(frame(screen, 0, 0).text("Herstellung"), nullptr) << "the language at drawing time";

    menu.slot(InventoryMenu::kGrid).set(stack("stone", 3));
    menu.slot(InventoryMenu::kGrid + 3).set(stack("bucket", 1));
    screen.onClose();
    EXPECT_EQ(navigator().closeRequests, 1);
    EXPECT_EQ(session->inventory.countItem(*session->items->findItem("stone")), 3);
    EXPECT_EQ(session->inventory.countItem(*session->items->findItem("bucket")), 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(menu.craftGrid().item(i).isEmpty());
}

TEST_F(ContainerDrawing, AScreenWhoseSessionOrMenuWentAwayClosesAndCallsNothing) {
    InventoryScreen inventory(navigator(), services);
    inventory.resize(427, 240);
    services.session = nullptr;
    EXPECT_TRUE(frame(inventory, 200, 100).calls.empty());
    EXPECT_TRUE(inventory.mouseClicked(200, 100, 0));
    inventory.mouseReleased(200, 100, 0);
    EXPECT_TRUE(inventory.keyPressed(69, 0));
    inventory.onClose();
    EXPECT_EQ(navigator().closeRequests, 1);
    services.session = session.get();

    // A screen over the session's container menu closes once the session replaces or shuts it.
    session->remoteMenu = std::make_unique<RemoteMenu>(session->inventoryMenu->player(), RemoteMenuKind::Generic, 3, 1,
                                                       nullptr, false);
    session->containerOpen = true;
    for (const bool replace : {true, false}) {
        navigator().closeRequests = 0;
        RemoteContainerScreen remote(navigator(), services, *session->remoteMenu, "Chest");
        remote.resize(427, 240);
        EXPECT_FALSE(frame(remote, 0, 0).calls.empty());
        EXPECT_EQ(navigator().closeRequests, 0);
        if (replace)
            session->remoteMenu = std::make_unique<RemoteMenu>(session->inventoryMenu->player(), RemoteMenuKind::Hopper,
                                                               0, 2, nullptr, false);
        else
            session->containerOpen = false;
        EXPECT_TRUE(frame(remote, 0, 0).calls.empty());
        EXPECT_TRUE(remote.mouseClicked(10, 10, 0));
        remote.onClose();
        EXPECT_EQ(navigator().closeRequests, 1);
        session->containerOpen = true;
    }
}

TEST_F(ContainerDrawing, TheScreensTheClientOpensForTheSession) {
    GameSession& s = *session;
    EXPECT_EQ(makeInventoryScreen(navigator(), services), nullptr) << "before the world is ready";
    s.ready = true;
    const auto made = [&](int mode) -> std::string {
        s.levelInfo.gameType = mode;
        std::unique_ptr<Screen> screen = makeInventoryScreen(navigator(), services);
        if (dynamic_cast<CreativeScreen*>(screen.get())) return "creative";
        if (dynamic_cast<InventoryScreen*>(screen.get())) return "inventory";
        return screen ? "other" : "none";
    };
    EXPECT_EQ(made(0), "inventory");
    EXPECT_EQ(made(2), "inventory");
    EXPECT_EQ(made(1), "creative");
    EXPECT_EQ(made(3), "none");
    s.levelInfo.gameType = 0;

    // The container screen: none without a menu; else over the menu with a copy of its title and
    // a clue function that asks the session of the moment.
    EXPECT_EQ(makeRemoteContainerScreen(navigator(), services), nullptr);
    s.remoteMenu = std::make_unique<RemoteMenu>(s.inventoryMenu->player(), RemoteMenuKind::Enchantment, 0, 1, nullptr, false);
    s.containerTitle = "Enchant";
    s.containerOpen = true;
    std::unique_ptr<RemoteContainerScreen> remote = makeRemoteContainerScreen(navigator(), services);
    ASSERT_NE(remote, nullptr);
    s.containerTitle = "changed";
    EXPECT_EQ(remote->title, "Enchant");
    EXPECT_EQ(&remote->remoteMenu, s.remoteMenu.get());
    ASSERT_TRUE(remote->enchantClueName);
    EXPECT_EQ(remote->enchantClueName(3, 2), "?") << "a local world has no enchantment list";
    services.session = nullptr;
    EXPECT_EQ(remote->enchantClueName(3, 2), "");
    EXPECT_EQ(makeInventoryScreen(navigator(), services), nullptr);
    services.session = session.get();
}

}  // namespace
}  // namespace drovik
