// The creative screen over the session harness's session and the kit's creative screen table:
// the tab it opens on, the tab geometry and drawing, tab presses and releases, the scroller, the
// search tab's keys and characters, the panel pictures, the tooltips, the prefetch window and the
// delete slot taking no drag.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/app/core/text.h"
#include "client/inventory/inventory_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/item_icons.h"
#include "client/screens/creative_screen.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using namespace screentest;

class CreativeScreenTest : public SessionScreenTest {
protected:
    CreativeScreenTest() : SessionScreenTest(1) {}
    void SetUp() override {
        SessionScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        previousTabs = sharedCreativeTabs();
        setCreativeTabs(screenTabs());
        previousLast = lastCreativeTab();
        lastCreativeTab() = "zuriredev:building_blocks";
    }
    void TearDown() override {
        screen.reset();
        setCreativeTabs(previousTabs);
        lastCreativeTab() = previousLast;
        SessionScreenTest::TearDown();
    }
    CreativeScreen& open() {
        screen.reset();
        screen.emplace(navigator(), services);
        screen->resize(427, 240);
        return *screen;
    }
    DrawRecorder frame(double x = 0, double y = 0, double t = 0) { return SessionScreenTest::frame(*screen, x, y, t); }
    const CreativeTab& tab(const char* id) { return *screenTabs()->find(id); }
    void select(const char* id) { screen->model->selectTab(tab(id)); }
    // A point of a tab's hit box (its middle), on the screen.
    std::pair<double, double> onTab(const CreativeTab& t) {
        return {screen->left + screen->tabX(t) + 13, screen->top + screen->tabHitY(t) + 16};
    }
    std::pair<double, double> onSlot(const Slot& slot) {
        return {screen->left + slot.x + 8, screen->top + slot.y + 8};
    }
    std::vector<std::string> tooltipAt(double x, double y) {
        std::vector<std::string> lines;
        const DrawRecorder r = frame(x, y);
        for (const DrawCall* c : r.of(DrawCall::Tooltip))
            for (const TooltipLine& l : c->lines) lines.push_back(l.text + "#" + std::to_string(l.color));
        return lines;
    }

    std::shared_ptr<const CreativeTabs> previousTabs;
    std::string previousLast;
    std::optional<CreativeScreen> screen;
};

TEST_F(CreativeScreenTest, ItReopensOnTheTabSelectedLast) {
    struct Case {
        const char* last;
        const char* opened;
    };
    for (const Case& c : std::vector<Case>{{"zuriredev:search", "zuriredev:search"},
                                           {"zuriredev:inventory", "zuriredev:inventory"},
                                           {"zuriredev:hidden", "zuriredev:building_blocks"},
                                           {"zuriredev:gone", "zuriredev:building_blocks"}}) {
        lastCreativeTab() = c.last;
        EXPECT_EQ(open().model->tab->id, c.opened) << c.last;
        EXPECT_EQ(lastCreativeTab(), c.last) << "restoring it changes nothing";
    }
    // A table without tabs, or none: the built-in tabs.
    for (const auto& published : {std::make_shared<const CreativeTabs>(), std::shared_ptr<const CreativeTabs>()}) {
        setCreativeTabs(published);
        lastCreativeTab() = "zuriredev:search";
        CreativeScreen& s = open();
        EXPECT_EQ(s.tabs->tabs.size(), 3u);
        EXPECT_EQ(s.model->tab->id, "zuriredev:search");
        EXPECT_FALSE(frame().calls.empty());
    }
}

TEST_F(CreativeScreenTest, TabsTheirPlacesPressesAndReleases) {
    CreativeScreen& s = open();
    EXPECT_EQ(s.panelWidth, 195);
    EXPECT_EQ(s.panelHeight, 136);
    CreativeTab column{};
    struct Case {
        int column;
        bool top;
        int x, hitY, drawnY;
    };
    for (const Case& c : std::vector<Case>{{0, true, 0, -32, -28}, {6, true, 169, -32, -28}, {7, false, 189, 136, 132},
                                           {-1, false, -27, 136, 132}, {6, false, 169, 136, 132}}) {
        column.column = c.column;
        column.top = c.top;
        EXPECT_EQ(s.tabX(column), c.x) << c.column;
        EXPECT_EQ(s.tabHitY(column), c.hitY);
        EXPECT_EQ(s.tabDrawnY(column), c.drawnY);
    }
    // The hit box with both ends; the hidden tab is never hit.
    const CreativeTab& far = tab("zuriredev:far");
    EXPECT_EQ(s.tabAt(s.left + 189 + 26, s.top + 136 + 32), &far);
    EXPECT_EQ(s.tabAt(s.left + 189 + 26.5, s.top + 140), nullptr);
    EXPECT_EQ(s.tabAt(s.left + 27 + 5, s.top - 20), nullptr) << "the hidden tab of column 1";
    EXPECT_FALSE(s.isOutsidePanel(s.left + 200, s.top + 150)) << "a tab counts as the panel";
    EXPECT_TRUE(s.isOutsidePanel(s.left + 220, s.top + 150));

    // Drawing: the other visible tabs first, the panel, the current tab over it, each with its
    // sprite and its icon.
    const DrawRecorder r = frame();
    const std::vector<std::string> sprites = r.spriteNames();
    std::vector<std::string> tabSprites;
    for (const std::string& name : sprites)
        if (name.rfind("container/creative_inventory/tab_", 0) == 0) tabSprites.push_back(name.substr(33));
    EXPECT_EQ(tabSprites, (std::vector<std::string>{"top_unselected_6", "top_unselected_7", "bottom_unselected_7",
                                                    "bottom_unselected_7", "top_selected_1"}));
    const DrawCall* current = r.sprite("container/creative_inventory/tab_top_selected_1");
    EXPECT_EQ(current->x, s.left);
    EXPECT_EQ(current->y, s.top - 28);
    const long panel = r.indexOf([&](const DrawCall& c) {
        return c.texture == &gui().g().textures.get("gui/container/creative_inventory/tab_items.png");
    });
    EXPECT_LT(r.spriteIndex("container/creative_inventory/tab_bottom_unselected_7"), panel);
    EXPECT_GT(r.spriteIndex("container/creative_inventory/tab_top_selected_1"), panel);
    const Texture* atlas = &session->itemIcons->atlas();
    const auto iconAt = [&](int x, int y) {
        for (const DrawCall* c : r.blitsOf(atlas))
            if (c->x == x && c->y == y) return true;
        return false;
    };
    EXPECT_TRUE(iconAt(s.left + 5, s.top - 28 + 9)) << "a top tab's icon";
    EXPECT_TRUE(iconAt(s.left + 189 + 5, s.top + 132 + 7)) << "a bottom tab's icon";

    // A press on a tab is taken; the tab is selected at the release, only over a tab.
    const CreativeTab& search = tab("zuriredev:search");
    const auto [tx, ty] = onTab(search);
    EXPECT_TRUE(s.mouseClicked(tx, ty, 0));
    s.mouseReleased(tx + 60, ty + 60, 0);
    EXPECT_EQ(s.model->tab->id, "zuriredev:building_blocks");
    s.mouseClicked(s.left + 100, s.top + 60, 0);
    s.mouseReleased(tx, ty, 0);
    EXPECT_EQ(s.model->tab, &search);
    EXPECT_EQ(lastCreativeTab(), "zuriredev:search");
    // A drag begun over the palette and released on a tab ends there.
    s.model->picker.setCarried(kitStack("stone", 4));
    s.mouseClicked(s.left + 20, s.top + 25, 0);
    EXPECT_TRUE(s.dragging);
    const auto [hx, hy] = onTab(tab("zuriredev:hotbar"));
    s.mouseReleased(hx, hy, 0);
    EXPECT_EQ(s.model->tab->id, "zuriredev:hotbar");
    EXPECT_FALSE(s.dragging);
    EXPECT_EQ(s.model->picker.carried().count, 4);
}

TEST_F(CreativeScreenTest, TheScrollerAndTheWheel) {
    CreativeScreen& s = open();
    // Eight items: the disabled scroller, a press there only stops scrolling, the wheel does nothing.
    DrawRecorder r = frame();
    ASSERT_NE(r.sprite("container/creative_inventory/scroller_disabled"), nullptr);
    EXPECT_EQ(r.sprite("container/creative_inventory/scroller_disabled")->y, s.top + 18);
    EXPECT_TRUE(s.mouseClicked(s.left + 180, s.top + 60, 0));
    EXPECT_FALSE(s.scrolling);
    EXPECT_FALSE(s.mouseScrolled(0, 0, -1));

    // The search tab's long list: the knob follows the mouse over 97 pixels, drawn over 77.
    select("zuriredev:search");
    const size_t count = s.model->picker.items.size();
    ASSERT_GT(count, 45u);
    EXPECT_TRUE(s.mouseClicked(s.left + 175, s.top + 18 + 7.5 + 97 * 0.5, 0));
    EXPECT_TRUE(s.scrolling);
    EXPECT_FLOAT_EQ(s.model->scrollPosition, 0.5f);
    s.mouseMoved(s.left + 300, s.top + 18 + 7.5 + 97 * 0.25);
    EXPECT_FLOAT_EQ(s.model->scrollPosition, 0.25f);
    r = frame();
    ASSERT_NE(r.sprite("container/creative_inventory/scroller"), nullptr);
    EXPECT_EQ(r.sprite("container/creative_inventory/scroller")->y, s.top + 18 + int(77 * 0.25f));
    s.mouseReleased(s.left + 300, s.top + 300, 0);
    EXPECT_FALSE(s.scrolling);
    s.mouseMoved(s.left + 300, s.top + 18);
    EXPECT_FLOAT_EQ(s.model->scrollPosition, 0.25f) << "not scrolling any more";
    EXPECT_TRUE(s.mouseScrolled(0, 0, 1));
    EXPECT_FALSE(s.isOnScroller(s.left + 189, s.top + 60));
    EXPECT_FALSE(s.isOnScroller(s.left + 180, s.top + 130));

    // The prefetch window: two rows above and five below the first row shown.
    s.model->setScroll(0);
    EXPECT_EQ(s.prefetchWindow(), (std::pair<int, int>{0, int(std::min<size_t>(90, count))}));
    s.model->setScroll(1);
    const int f = s.model->picker.firstRow;
    ASSERT_GE(f, 2);
    EXPECT_EQ(s.prefetchWindow(), (std::pair<int, int>{(f - 2) * 9, int(std::min<size_t>(size_t(f) * 9 + 90, count))}));
    select("zuriredev:inventory");
    EXPECT_EQ(s.prefetchWindow(), (std::pair<int, int>{0, 0}));
}

TEST_F(CreativeScreenTest, TheSearchTabsKeysAndCharacters) {
    CreativeScreen& s = open();
    select("zuriredev:search");
    const auto type = [&](const std::string& text) {
        for (char32_t c : decodeUtf8(text)) s.charTyped(c);
    };
    // The inventory key is typed, not a close; Escape alone is not taken.
    EXPECT_TRUE(s.keyPressed(69, 0));
    type("e");
    EXPECT_EQ(s.model->searchText, "e");
    EXPECT_EQ(navigator().closeRequests, 0);
    EXPECT_FALSE(s.keyPressed(256, 0));
    EXPECT_TRUE(s.keyPressed(290, 0)) << "any other key is taken";
    s.charTyped(U'\x7f');
    s.charTyped(U'\x1f');
    s.charTyped(char32_t(0xD800));
    s.charTyped(char32_t(0x110000));
    EXPECT_EQ(s.model->searchText, "e");
    // Backspace takes one character off, a multi-byte one whole.
    type("\xE2\x82\xAC");
    EXPECT_TRUE(s.keyPressed(259, 0));
    EXPECT_EQ(s.model->searchText, "e");
    s.keyPressed(259, 0);
    s.keyPressed(259, 0);
    EXPECT_EQ(s.model->searchText, "");
    // Characters while the text is under 50 bytes: it can end at 53.
    type(std::string(49, 'a'));
    type("\xF0\x9F\x98\x80");
    type("b");
    EXPECT_EQ(s.model->searchText.size(), 53u);
    s.keyPressed(259, 0);
    EXPECT_EQ(s.model->searchText, std::string(49, 'a'));
    // A stray byte of a text set from elsewhere goes alone.
    s.model->setSearchText("e\xC3\xA9\x80\x80");
    s.keyPressed(259, 0);
    EXPECT_EQ(s.model->searchText, "e\xC3\xA9\x80");
    s.keyPressed(259, 0);
    s.keyPressed(259, 0);
    EXPECT_EQ(s.model->searchText, "e");
    while (!s.model->searchText.empty()) s.keyPressed(259, 0);

    // A digit over a palette item with nothing carried is a hotbar key, not typed.
    const Slot& first = s.model->picker.slot(0);
    ASSERT_FALSE(first.stack().isEmpty());
    auto [x, y] = onSlot(first);
    frame(x, y);
    EXPECT_TRUE(s.keyPressed(51, 0));
    type("3");
    EXPECT_EQ(s.model->searchText, "");
    EXPECT_EQ(session->inventory.item(2).id, first.stack().id);
    EXPECT_EQ(session->inventory.item(2).count, first.stack().maxStackSize());
    // Typed: over an empty palette slot, over nothing, with a stack carried.
    s.model->setSearchText("stone item");
    const Slot& empty = s.model->picker.slot(44);
    ASSERT_TRUE(empty.stack().isEmpty());
    std::tie(x, y) = onSlot(empty);
    s.lastMouseX = int(x), s.lastMouseY = int(y);
    EXPECT_TRUE(s.keyPressed(52, 0));
    type("4");
    EXPECT_EQ(s.model->searchText, "stone item4") << "typing rebuilds the list";
    s.lastMouseX = 0, s.lastMouseY = 0;
    EXPECT_TRUE(s.keyPressed(53, 0));
    type("5");
    s.model->setSearchText("");
    std::tie(x, y) = onSlot(first);
    s.lastMouseX = int(x), s.lastMouseY = int(y);
    s.model->picker.setCarried(kitStack("bucket", 1));
    EXPECT_TRUE(s.keyPressed(54, 0));
    type("6");
    EXPECT_EQ(s.model->searchText, "6");
    EXPECT_TRUE(session->inventory.item(5).isEmpty());

    // The cursor blinks by 500 ms at (left + 82, top + 6), white with a shadow.
    const DrawRecorder on = frame(0, 0, 1000);
    ASSERT_NE(on.text("6_"), nullptr);
    EXPECT_EQ(on.text("6_")->x, s.left + 82);
    EXPECT_TRUE(on.text("6_")->shadow);
    EXPECT_NE(frame(0, 0, 1500).text("6"), nullptr);
    // Other tabs type nothing.
    select("zuriredev:building_blocks");
    type("x");
    EXPECT_EQ(s.model->searchText, "");
}

TEST_F(CreativeScreenTest, PanelsLabelsAndTooltips) {
    CreativeScreen& s = open();
    for (const auto& [id, picture] : std::vector<std::pair<const char*, const char*>>{
             {"zuriredev:building_blocks", "tab_items.png"},
             {"zuriredev:search", "tab_item_search.png"},
             {"zuriredev:hotbar", "tab_items.png"},
             {"zuriredev:inventory", "tab_inventory.png"}}) {
        select(id);
        const DrawRecorder r = frame();
        const auto blits = r.blitsOf(&gui().g().textures.get(std::string("gui/container/creative_inventory/") + picture));
        ASSERT_EQ(blits.size(), 1u) << id;
        EXPECT_EQ(blits[0]->w, 195);
        EXPECT_EQ(blits[0]->h, 136);
        EXPECT_EQ(blits[0]->textureWidth, 256);
        // The tab's title as the label, except on the inventory tab (its figure instead).
        const bool inventory = std::string(id) == "zuriredev:inventory";
        const std::string title = s.tabTitle(*s.model->tab);
        EXPECT_EQ(r.text(title) != nullptr, !inventory) << id;
        EXPECT_EQ(r.blitsOf(&gui().g().textures.get("drovik:player_preview")).size(), inventory ? 1u : 0u) << id;
    }
    EXPECT_EQ(s.tabTitle(tab("zuriredev:far")), "Far Tab") << "no translation key: the title";
    EXPECT_EQ(s.tabTitle(tab("zuriredev:search")), "itemGroup.search");

    const std::string white = "#" + std::to_string(0xFFFFFFFFu), purple = "#" + std::to_string(0xFFAA00AAu),
                      blue = "#" + std::to_string(0xFF5555FFu);
    // A category palette item: its name alone.
    select("zuriredev:building_blocks");
    const Slot& stone = s.model->picker.slot(0);
    const ItemStack stoneStack = stone.stack();
    const std::string stoneName = itemDisplayName(stoneStack, Language());
    auto [x, y] = onSlot(stone);
    EXPECT_EQ(tooltipAt(x, y), std::vector<std::string>{stoneName + white});
    // The search tab with a tag search: the matching tags, then the tabs holding the item.
    select("zuriredev:search");
    s.model->setSearchText("#group_1");
    const Slot& found = s.model->picker.slot(0);
    ASSERT_EQ(found.stack().id, stoneStack.id) << "kit item 1 is in group 1";
    EXPECT_EQ(tooltipAt(x, y), (std::vector<std::string>{stoneName + white, "#zuriredev:group_1" + purple,
                                                         "itemGroup.buildingBlocks" + blue}));
    s.model->setSearchText("#zzz");
    s.model->setSearchText("stone");
    EXPECT_EQ(tooltipAt(x, y), (std::vector<std::string>{stoneName + white, "itemGroup.buildingBlocks" + blue}));
    // A hotbar slot on an item tab lists its tabs too.
    select("zuriredev:hotbar");
    session->inventory.setItem(0, stoneStack.copyWithCount(3));
    std::tie(x, y) = onSlot(s.model->picker.slot(45));
    EXPECT_EQ(tooltipAt(x, y), (std::vector<std::string>{stoneName + white, "itemGroup.buildingBlocks" + blue}));
    // Carrying: no slot tooltip, the tab's still.
    s.model->picker.setCarried(kitStack("bucket", 1));
    EXPECT_TRUE(tooltipAt(x, y).empty());
    const auto [tx, ty] = onTab(tab("zuriredev:search"));
    EXPECT_EQ(tooltipAt(tx, ty), std::vector<std::string>{"itemGroup.search" + white});
    // The inventory tab's bin.
    select("zuriredev:inventory");
    std::tie(x, y) = onSlot(*s.model->deleteSlot);
    EXPECT_EQ(tooltipAt(x, y), std::vector<std::string>{"inventory.binSlot" + white});
}

// The delete slot takes no drag: press, a rendered frame and release delete the carried stack.
TEST_F(CreativeScreenTest, AClickOnTheBinDeletesTheCarriedStack) {
    CreativeScreen& s = open();
    select("zuriredev:inventory");
    InventoryMenu& menu = *session->inventoryMenu;
    menu.setCarried(kitStack("stone", 12));
    const auto [x, y] = onSlot(*s.model->deleteSlot);
    EXPECT_TRUE(s.mouseClicked(x, y, 0));
    EXPECT_TRUE(s.dragging);
    frame(x, y);
    EXPECT_TRUE(s.dragSlots.empty());
    s.mouseReleased(x, y, 0);
    EXPECT_TRUE(menu.carried().isEmpty());
    EXPECT_EQ(session->inventory.countItem(kitItem("stone")), 0);
    // Closing on the inventory tab: the player menu's removed, then the close.
    s.onClose();
    EXPECT_EQ(navigator().closeRequests, 1);
}

}  // namespace
}  // namespace drovik
