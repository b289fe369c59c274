// The remote container screen over menus built directly: the kind table (panel size, title and
// inventory label), the filler of its texts, the panel pictures and the furnace family's flame
// and arrow (recorded), and the anvil, enchanting table and merchant panels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/data/trade_offers.h"
#include "client/inventory/remote_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/screens/remote_container_screen.h"
#include "client/ui/edit_box.h"
#include "tests/client/screens/container_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using namespace screentest;

// Fixture that holds one menu and one screen drawn over it. The screen is built on *menu and the
// menu's player points at the inventory, so the order is inventory, menu, screen when building and
// the reverse when tearing down. Tests change the menu directly, draw a frame so that the screen
// picks the change up, then check the recorded draw calls.
class RemoteScreens : public ScreenGlTest {
protected:
    // The screen goes before the menu it refers to, and both go before the base fixture takes down
    // what they were built with.
    void TearDown() override {
        screen.reset();
        menu.reset();
        ScreenGlTest::TearDown();
    }
    // Replaces both the menu and the screen. The old screen is reset first because menu.emplace
    // destroys the old menu in place while that screen still refers to it. Callbacks, slots and
    // properties set on the earlier menu are lost, so a test sets them after each call. The size
    // of 427 x 240 puts a panel 176 wide at left 125.
    RemoteContainerScreen& open(int kind, int rows = 0, std::string title = "Box", bool creative = false) {
        screen.reset();
        MenuPlayer player;
        player.inventory = &inventory;
        player.creative = creative;
        player.canDrop = true;
        menu.emplace(player, RemoteMenuKind(kind), rows, 1, nullptr, false);
        screen.emplace(navigator(), services, *menu, std::move(title));
        screen->resize(427, 240);
        return *screen;
    }
    // Draws one frame with the mouse at (x, y) and returns what was drawn. The default (0, 0) is
    // the screen's corner, left of the panel, so no row counts as hovered.
    DrawRecorder frame(double x = 0, double y = 0) { return recordFrame(gui(), *screen, x, y); }
    // Gives the texture's address, which blitsOf compares with the texture of each recorded blit.
    const Texture* texture(const std::string& name) { return &gui().g().textures.get(name); }
    // Switching a clip on and switching it off are each recorded, so one clipped sprite adds two
    // entries.
    std::vector<const DrawCall*> scissors(const DrawRecorder& r) { return r.of(DrawCall::Scissor); }

    // Declared before the menu because the menu's player keeps a pointer to it; members are
    // destroyed in reverse order.
    Inventory inventory;
    std::optional<RemoteMenu> menu;
    std::optional<RemoteContainerScreen> screen;
};

// Checks size, position and labels for each kind. Storage grows by 18 a row: 132 high with one
// row, 222 with six. The inventory label is placed from the bottom, at height - 94, so it moves
// with the rows: y 38 for a height of 132 and y 72 for 166.
TEST_F(RemoteScreens, TheKindTableSizesThePanelAndPlacesItsLabels) {
    struct Case {
        int kind, rows;
        int width, height;
        int titleX;  // relative to the panel
    };
    // "Box" in the test font: 18 pixels wide, centred at (176 - 18) / 2.
    const std::vector<Case> cases = {{0, 1, 176, 132, 8},  {0, 6, 176, 222, 8}, {1, 3, 176, 167, 8},
                                     {2, 0, 176, 166, 79}, {3, 0, 176, 133, 8}, {4, 0, 176, 166, 79},
                                     {5, 0, 176, 166, 79}, {6, 0, 176, 166, 79}, {7, 0, 176, 166, 8},
                                     {8, 0, 176, 166, 60}, {9, 0, 176, 166, 8},  {42, 0, 176, 166, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RemoteContainerScreen& s = open(c.kind, c.rows);
        EXPECT_EQ(s.panelWidth, c.width);
        EXPECT_EQ(s.panelHeight, c.height);
        EXPECT_EQ(s.left, (427 - c.width) / 2);
        const DrawRecorder r = frame();
        const DrawCall* title = r.text("Box");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->x, s.left + c.titleX);
        EXPECT_EQ(title->y, s.top + 6);
        EXPECT_EQ(title->argb, 0xFF404040u);
        const DrawCall* inventoryLabel = r.text("container.inventory");
        ASSERT_NE(inventoryLabel, nullptr);
        EXPECT_EQ(inventoryLabel->x, s.left + 8);
        EXPECT_EQ(inventoryLabel->y, s.top + c.height - 94);
        // Kind 42 still gets a 176 x 166 panel with both labels; what it lacks is the background
        // blit.
        if (c.kind == 42) EXPECT_TRUE(r.of(DrawCall::Blit).empty()) << "an unknown kind has no picture";
    }
    // A title wider than the panel is centred to the left of its edge.
    const std::string wide(40, 'W');
    // At 6 pixels a letter the title is 240 wide, so (176 - 240) / 2 = -32 and the text starts at
    // 125 - 32 = 93. The offset must be allowed to go negative.
    RemoteContainerScreen& furnace = open(4, 0, wide);
    EXPECT_EQ(frame().text(wide)->x, furnace.left + (176 - 240) / 2);
    // The merchant is 276 wide.
    EXPECT_EQ(open(10).panelWidth, 276);
}

// Pins the odd cases of the filler. An argument that does not exist becomes empty text. A numbered
// placeholder does not advance the running count, so "%1$s%s" gives A twice. "%%" is not an
// escape: in "%%s" the first sign stays and "%s" is filled, giving "%A". Unfinished or unknown
// forms stay as written.
TEST(RemoteContainerText, FormatArgsFillsItsOwnPlaceholders) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* result;
    };
    for (const Case& c : std::vector<Case>{{"%s - %s", {"A", "B"}, "A - B"},
                                           {"%2$s %1$s", {"A", "B"}, "B A"},
                                           {"%s %s", {"A"}, "A "},
                                           {"cost %", {"A"}, "cost %"},
                                           {"%%", {"A"}, "%%"},
                                           {"%%s", {"A"}, "%A"},
                                           {"%d levels", {"7"}, "7 levels"},
                                           {"[%3$s]", {"A", "B"}, "[]"},
                                           {"%1$s%s", {"A", "B"}, "AA"},
                                           {"%1$", {"A"}, "%1$"},
                                           {"%x", {"A"}, "%x"}}) {
        EXPECT_EQ(RemoteContainerScreen::formatArgs(c.format, c.args), c.result) << c.format;
    }
}

// Covers the background blits first, then the clipped flame and arrow of the three furnace kinds.
TEST_F(RemoteScreens, PanelPicturesAndTheFurnaceFlameAndArrow) {
    // The storage in two pieces joined at its rows.
    for (const int rows : {1, 6}) {
        // The upper piece is cut to the row count and the lower one is taken from v 126 for either
        // count. With six rows the pieces are 125 and 96 high, 221 together, one less than the
        // panel's 222; with one row they are 35 and 96 against 132.
        RemoteContainerScreen& s = open(0, rows);
        const DrawRecorder r = frame();
        const std::vector<const DrawCall*> pieces = r.blitsOf(texture("gui/container/generic_54.png"));
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0]->h, rows * 18 + 17);
        EXPECT_EQ(pieces[0]->y, s.top);
        EXPECT_EQ(pieces[1]->v, 126);
        EXPECT_EQ(pieces[1]->h, 96);
        EXPECT_EQ(pieces[1]->y, s.top + rows * 18 + 17);
        EXPECT_EQ(pieces[1]->w, 176);
    }
    {
        RemoteContainerScreen& s = open(10);
        const DrawRecorder r = frame();
        const std::vector<const DrawCall*> villager = r.blitsOf(texture("gui/container/villager.png"));
        ASSERT_EQ(villager.size(), 1u);
        EXPECT_EQ(villager[0]->w, 276);
        // The picture is 276 wide, so the blit has to be told the 512 x 256 texture size for its
        // coordinates to come out right.
        EXPECT_EQ(villager[0]->textureWidth, 512);
        EXPECT_EQ(villager[0]->textureHeight, 256);
        EXPECT_EQ(villager[0]->x, s.left);
    }
    struct Case {
        int kind;
        std::array<int, 4> properties;
        int flameRows;   // 0: no flame
        int arrowWidth;  // 0: no arrow
    };
    // Properties are burn time left, burn total, progress and progress total. The flame rows fit
    // ceil(13 * left / total) + 1: 1 of 1600 gives 2 and 50 of 100 gives 7 + 1 = 8. The arrow fits
    // ceil(24 * progress / total), held to 24: 1 of 200 gives 1 and 300 of 200 gives 24. A total
    // of 0 gives the results of a total of 200, so 100 yields 8 rows or 12 columns. Negative
    // values must not produce a negative size.
    const std::vector<Case> cases = {
        {4, {0, 0, 0, 0}, 0, 0},      {4, {1, 1600, 0, 0}, 2, 0},   {4, {1600, 1600, 0, 0}, 14, 0},
        {4, {100, 0, 0, 0}, 8, 0},    {4, {0, 0, 100, 0}, 0, 12},   {4, {0, 0, 300, 200}, 0, 24},
        {4, {-5, 100, -5, 100}, 0, 0}, {5, {50, 100, 1, 200}, 8, 1}, {6, {7, -3, 10, -20}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.properties[0] << "," << c.properties[1]
                                          << "," << c.properties[2] << "," << c.properties[3]);
        RemoteContainerScreen& s = open(c.kind);
        // Set after open, which has just made a new menu.
        for (size_t i = 0; i < 4; ++i) menu->properties[i] = c.properties[i];
        const DrawRecorder r = frame();
        const std::string folder = c.kind == 4 ? "container/furnace/" : c.kind == 5 ? "container/blast_furnace/" : "container/smoker/";
        const std::vector<const DrawCall*> clip = scissors(r);
        // Index of the next unread scissor call. The flame's on and off pair comes before the
        // arrow's, and a part that is not drawn adds no pair, so the arrow's pair starts at 0 or
        // 2.
        size_t next = 0;
        const DrawCall* flame = r.sprite(folder + "lit_progress");
        EXPECT_EQ(flame != nullptr, c.flameRows > 0);
        if (flame) {
            EXPECT_EQ(flame->x, s.left + 56);
            EXPECT_EQ(flame->y, s.top + 36);
            ASSERT_GE(clip.size(), next + 2);
            EXPECT_TRUE(clip[next]->on);
            EXPECT_EQ(clip[next]->sy1 - clip[next]->sy0, c.flameRows);
            // The lower edge is fixed and the upper one moves, so the flame shrinks downward: 8
            // rows run from top + 42 to top + 50.
            EXPECT_EQ(clip[next]->sy1, s.top + 50);
            EXPECT_EQ(clip[next]->sx0, s.left + 56);
            EXPECT_EQ(clip[next]->sx1, s.left + 70);
            EXPECT_FALSE(clip[next + 1]->on);
            next += 2;
        }
        const DrawCall* arrow = r.sprite(folder + "burn_progress");
        EXPECT_EQ(arrow != nullptr, c.arrowWidth > 0);
        if (arrow) {
            ASSERT_GE(clip.size(), next + 2);
            EXPECT_EQ(clip[next]->sx1 - clip[next]->sx0, c.arrowWidth);
            EXPECT_EQ(clip[next]->sy0, s.top + 34);
            EXPECT_EQ(clip[next]->sy1, s.top + 50);
            // The sprite is drawn at its full 24 columns and the clip alone cuts it, so the
            // picture is not squeezed as progress changes.
            EXPECT_EQ(arrow->w, 24);
            next += 2;
        }
        // No scissor calls may be left over; an extra one would mean that something else was
        // clipped.
        EXPECT_EQ(clip.size(), next);
    }
}

// The box is brought in line with slot 0 while a frame is drawn, so each slot change below needs a
// frame() before its checks. nameBoxItem remembers which item the text was filled for: -1 for an
// empty slot, -2 when the box has not been filled since it was made.
TEST_F(RemoteScreens, TheAnvilNameBoxFollowsTheFirstSlot) {
    RemoteContainerScreen& s = open(8);
    std::vector<std::string> renamed;
    menu->rename = [&renamed](const std::string& name) { renamed.push_back(name); };
    frame();
    ASSERT_NE(s.nameBox, nullptr);
    EXPECT_FALSE(s.nameBox->active);
    EXPECT_FALSE(s.nameBox->bordered);
    EXPECT_EQ(s.nameBoxItem, -1);

    // A sword in: its name, focused and active; filling reports nothing.
    const ItemStack sword = kitStack("iron_sword", 1);
    // Filling must not call rename, or merely putting an item in would be reported as a rename.
    menu->slot(0).set(sword);
    frame();
    const std::string name = itemDisplayName(sword, Language());
    EXPECT_EQ(s.nameBox->value(), name);
    EXPECT_TRUE(s.nameBox->focused);
    EXPECT_TRUE(s.nameBox->active);
    EXPECT_TRUE(renamed.empty());
    // Typing reports the whole text; the inventory key is typed, not a close.
    s.charTyped(U'!');
    EXPECT_EQ(renamed, std::vector<std::string>{name + "!"});
    // The focused box has to take this key before the base screen does; otherwise typing the
    // letter in a name would close the screen.
    EXPECT_TRUE(s.keyPressed(69, 0));
    EXPECT_EQ(navigator().closeRequests, 0);
    // Another stack of the same item keeps the typed text.
    ItemStack named = sword;
    // The custom name differs but the item is the same, and the item is what decides a refill.
    // Comparing whole stacks would wipe the player's typing.
    named.customName = "Blade";
    menu->slot(0).set(named);
    frame();
    EXPECT_EQ(s.nameBox->value(), name + "!");
    // At most 50 characters.
    for (int i = 0; i < 60; ++i) s.charTyped(U'a');
    EXPECT_EQ(s.nameBox->value().size(), 50u);
    // Escape is never the box's: the base screen's (nothing bound), still no close.
    EXPECT_FALSE(s.keyPressed(256, 0));
    // Out: empty and greyed.
    menu->slot(0).set(ItemStack());
    frame();
    EXPECT_EQ(s.nameBox->value(), "");
    EXPECT_FALSE(s.nameBox->active);
    // A resize makes the box anew; the next frame fills it from the slot and focuses it.
    menu->slot(0).set(sword);
    frame();
    s.charTyped(U'x');
    s.resize(400, 230);
    // This value differs from the -1 of an empty slot, so the next frame fills the new box even
    // though the slot has not changed. The typed "x" is lost and the item's name returns.
    EXPECT_EQ(s.nameBoxItem, -2);
    EXPECT_EQ(s.nameBox->value(), "");
    frame();
    EXPECT_EQ(s.nameBox->value(), name);
    EXPECT_TRUE(s.nameBox->focused);
    // At a width of 400 the panel's left is 112, which puts the box at 174.
    EXPECT_EQ(s.nameBox->x, s.left + 62);
}

// Slots are 0 for the item, 1 for the material and 2 for the result; property 0 is the cost.
TEST_F(RemoteScreens, TheAnvilCostLineAndMarks) {
    context().texts["container.repair.cost"] = "Cost: %1$s";
    context().texts["container.repair.expensive"] = "Too Expensive!";
    struct Case {
        const char* name;
        int cost;
        bool creative;
        bool result;
        int level;
        const char* text;  // null: no cost line
        uint32_t colour;
    };
    // Three rules meet here. A cost below 1 shows nothing. From 40 on, outside creative, the
    // refusal is shown even without a result. Otherwise the line needs a result, and it is green
    // when the level reaches the cost (39 of 39 is enough) or the player is creative, even at
    // level 0.
    const std::vector<Case> cases = {
        {"39, payable", 39, false, true, 39, "Cost: 39", 0xFF80FF20},
        {"39, not payable", 39, false, true, 10, "Cost: 39", 0xFFFF6060},
        {"40 outside creative, no result", 40, false, false, 99, "Too Expensive!", 0xFFFF6060},
        {"40 in creative", 40, true, true, 0, "Cost: 40", 0xFF80FF20},
        {"40 in creative, no result", 40, true, false, 0, nullptr, 0},
        {"below 1", 0, false, true, 10, nullptr, 0},
        {"no result", 5, false, false, 10, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteContainerScreen& s = open(8, 0, "Repair", c.creative);
        menu->properties[0] = c.cost;
        // Holds the case by reference. The cases outlive the loop, and the next open drops this
        // menu along with the function.
        menu->experienceLevel = [&c] { return c.level; };
        menu->slot(0).set(kitStack("iron_sword", 1));
        if (c.result) menu->slot(2).set(kitStack("iron_sword", 1));
        const DrawRecorder r = frame();
        if (!c.text) {
            EXPECT_EQ(r.indexOf([](const DrawCall& d) {
                return d.kind == DrawCall::Text && (d.text.rfind("Cost", 0) == 0 || d.text == "Too Expensive!");
            }), -1);
            // The dark band has to go together with the text, so both are looked for.
            EXPECT_EQ(r.indexOf([](const DrawCall& d) { return d.kind == DrawCall::Fill && d.argb == 0x4F000000; }), -1);
            continue;
        }
        const DrawCall* text = r.text(c.text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->argb, c.colour);
        EXPECT_TRUE(text->shadow);
        const int w = gui().font().width(c.text);
        // Aligned to the right: the text ends 10 pixels inside the panel's edge, and the band
        // reaches 2 pixels past it on either side.
        EXPECT_EQ(text->x, s.left + 176 - 10 - w);
        EXPECT_EQ(text->y, s.top + 69);
        const long band = r.indexOf([](const DrawCall& d) { return d.kind == DrawCall::Fill && d.argb == 0x4F000000; });
        ASSERT_GE(band, 0);
        EXPECT_EQ(r.calls[size_t(band)].x, s.left + 176 - 10 - w - 2);
        EXPECT_EQ(r.calls[size_t(band)].y, s.top + 67);
        EXPECT_EQ(r.calls[size_t(band)].x1, s.left + 168);
        EXPECT_EQ(r.calls[size_t(band)].y1, s.top + 79);
        // Recorded indices follow drawing order, so a smaller index means drawn earlier.
        EXPECT_LT(band, r.indexOf([](const DrawCall& d) { return d.text == "Repair"; })) << "before the title";
    }
    // The field and the cross: material without an item shows the cross, nothing shows none.
    RemoteContainerScreen& s = open(8);
    DrawRecorder r = frame();
    EXPECT_NE(r.sprite("container/anvil/text_field_disabled"), nullptr);
    EXPECT_EQ(r.sprite("container/anvil/error"), nullptr);
    // The material alone, with no item and no result, is enough for the cross. The text field
    // stays disabled until slot 0 is filled.
    menu->slot(1).set(kitStack("stone", 3));
    r = frame();
    ASSERT_NE(r.sprite("container/anvil/error"), nullptr);
    EXPECT_EQ(r.sprite("container/anvil/error")->x, s.left + 99);
    EXPECT_EQ(r.sprite("container/anvil/error")->y, s.top + 45);
    menu->slot(0).set(kitStack("iron_sword", 1));
    r = frame();
    ASSERT_NE(r.sprite("container/anvil/text_field"), nullptr);
    EXPECT_EQ(r.sprite("container/anvil/text_field")->w, 110);
}

// Properties 0 to 2 are the level costs of the three options, with 0 for no option. The clue's id
// is at 5 for option 1 and at 6 for option 2, and option 1's clue level is at 8. Option i takes i
// + 1 lapis from slot 1 and i + 1 levels, while its cost is the level the player must have
// reached.
TEST_F(RemoteScreens, TheEnchantingOptions) {
    context().texts["container.enchant.clue"] = "%s . . . ?";
    context().texts["container.enchant.lapis.many"] = "%d Lapis";
    context().texts["container.enchant.level.many"] = "%d Levels";
    context().texts["container.enchant.level.requirement"] = "Needs %d";
    RemoteContainerScreen& s = open(9);
    std::vector<int> chosen;
    menu->chooseOption = [&chosen](int option) { chosen.push_back(option); };
    int level = 30;
    // Reads the local variable by reference, so assigning to level below changes what the screen
    // sees without setting the function again.
    menu->experienceLevel = [&level] { return level; };
    menu->slot(1).set(kitStack("lapis_lazuli", 2));
    menu->properties[0] = 0, menu->properties[1] = 5, menu->properties[2] = 0;
    // The screen of the moment (a creative one replaces it at the end).
    const auto rowY = [this](int i) { return screen->top + 14 + 19 * i; };

    // Costs (0, 5, 0): the outer rows disabled without icon or number.
    DrawRecorder r = frame();
    std::vector<std::string> rows;
    // Keeps the table's sprites in drawing order with their y. The prefix is 27 characters long,
    // so what remains is the bare sprite name.
    for (const DrawCall* c : r.of(DrawCall::Sprite))
        if (c->text.rfind("container/enchanting_table/", 0) == 0) rows.push_back(c->text.substr(27) + "@" + std::to_string(int(c->y)));
    EXPECT_EQ(rows, (std::vector<std::string>{"enchantment_slot_disabled@" + std::to_string(rowY(0)),
                                              "enchantment_slot@" + std::to_string(rowY(1)),
                                              "level_2@" + std::to_string(rowY(1) + 1),
                                              "enchantment_slot_disabled@" + std::to_string(rowY(2))}));
    const DrawCall* cost = r.text("5");
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->argb, 0xFF80FF20u);
    EXPECT_EQ(cost->x, s.left + 166 - gui().font().width("5"));
    EXPECT_EQ(cost->y, rowY(1) + 9);
    // Hovered and payable: highlighted.
    r = frame(s.left + 100, rowY(1) + 5);
    EXPECT_NE(r.sprite("container/enchanting_table/enchantment_slot_highlighted"), nullptr);

    // Affordability.
    menu->properties[2] = 20;
    EXPECT_TRUE(s.canAffordEnchant(1));
    EXPECT_FALSE(s.canAffordEnchant(2)) << "option 2 needs 3 lapis";
    EXPECT_FALSE(s.canAffordEnchant(0)) << "no option";
    EXPECT_FALSE(s.canAffordEnchant(-1));
    EXPECT_FALSE(s.canAffordEnchant(12));
    r = frame();
    EXPECT_NE(r.sprite("container/enchanting_table/level_3_disabled"), nullptr);
    EXPECT_EQ(r.text("20")->argb, 0xFF407F10u);
    // An unset level function must count as not payable and must not be called.
    menu->experienceLevel = nullptr;
    EXPECT_FALSE(s.canAffordEnchant(1)) << "no level function";
    menu->experienceLevel = [&level] { return level; };
    level = 4;
    EXPECT_FALSE(s.canAffordEnchant(1)) << "level 4 of 5";
    level = 30;

    // Clicks on an option are taken: a payable one is chosen, an unpayable one does nothing.
    EXPECT_TRUE(s.mouseClicked(s.left + 61, rowY(2) + 1, 0));
    EXPECT_TRUE(s.mouseClicked(s.left + 167, rowY(1) + 18, 0));
    EXPECT_EQ(chosen, std::vector<int>{1});
    // The base screen stamps lastClickTime on clicks it handles, so the unchanged start value
    // shows that the left clicks stopped at the options.
    EXPECT_EQ(s.lastClickTime, -1e9) << "the base never saw them";
    EXPECT_TRUE(s.mouseClicked(s.left + 100, rowY(1), 1));
    EXPECT_EQ(s.lastClickTime, 0) << "the right button reaches the base";

    // Tooltips.
    s.enchantClueName = [](int id, int lvl) { return "clue" + std::to_string(id) + "/" + std::to_string(lvl); };
    menu->properties[5] = 7, menu->properties[8] = 2;  // option 1's clue
    // Hovers over an option and gathers the tooltip lines. Like rowY it goes through the fixture's
    // screen, so it also serves the creative screen at the end.
    const auto tooltip = [&](int option) {
        const DrawRecorder t = frame(screen->left + 100, rowY(option) + 5);
        std::vector<std::string> lines;
        for (const DrawCall* c : t.of(DrawCall::Tooltip))
            for (const TooltipLine& line : c->lines) lines.push_back(line.text);
        return lines;
    };
    level = 3;
    // The line "2 Levels" is what is spent, option + 1, and "Needs 5" is the required level. The
    // latter appears here because 3 is below 5, and goes again at level 30.
    EXPECT_EQ(tooltip(1), (std::vector<std::string>{"clue7/2 . . . ?", "2 Lapis", "2 Levels", "Needs 5"}));
    level = 30;
    EXPECT_EQ(tooltip(1), (std::vector<std::string>{"clue7/2 . . . ?", "2 Lapis", "2 Levels"}));
    menu->properties[5] = -1;
    EXPECT_EQ(tooltip(1), (std::vector<std::string>{"2 Lapis", "2 Levels"}));
    EXPECT_TRUE(tooltip(0).empty()) << "no option";
    menu->properties[5] = 7;
    s.enchantClueName = nullptr;
    EXPECT_EQ(tooltip(1), (std::vector<std::string>{"2 Lapis", "2 Levels"})) << "no clue function";
    menu->properties[0] = 1;
    // Option 0 takes one of each and so uses the singular keys. No text was set for them, so the
    // keys themselves appear.
    EXPECT_EQ(tooltip(0), (std::vector<std::string>{"container.enchant.lapis.one", "container.enchant.level.one"}));

    // Creative: payable without lapis; the clue alone, or no tooltip without one.
    RemoteContainerScreen& creative = open(9, 0, "Enchant", true);
    menu->properties[2] = 30;
    EXPECT_TRUE(creative.canAffordEnchant(2));
    creative.enchantClueName = [](int, int) { return std::string("Sharpness"); };
    menu->properties[6] = 3;
    EXPECT_EQ(tooltip(2), std::vector<std::string>{"Sharpness . . . ?"});
    menu->properties[6] = -1;
    EXPECT_TRUE(tooltip(2).empty());
}

// Builds an offer of count price items for one result item. The second cost, demand, special price
// and stock flag keep their defaults unless the test sets them.
net::TradeOffer offer(const char* price, int count, const char* result = "stone") {
    net::TradeOffer o;
    o.firstCost = kitStack(price, count);
    o.result = kitStack(result, 1);
    return o;
}

// The shown count is the base count, plus the demand extra, plus the special price, held between 1
// and the item's stack size. The extra is count * demand * multiplier and not below 0: 10 * 2 *
// 0.05 = 1, then 10 + 1 - 3 = 8.
TEST_F(RemoteScreens, MerchantPrices) {
    struct Case {
        const char* name;
        const char* item;
        int count, demand, special;
        float multiplier;
        int shown;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The large rows guard the arithmetic. 2^30 * 2^30 does not fit 32 bits, and with 1e10 the
    // extra does not fit 64 bits either, yet both must end at the cap of 64. NaN and infinity
    // count as no extra, leaving 10. With a multiplier of -1 the extra is 0, and 2^30 - 2^31 is
    // negative, so 1 is shown.
    const std::vector<Case> cases = {
        {"10 x 2 x 0.05 - 3", "diamond", 10, 2, -3, 0.05f, 8},
        {"far below 0", "diamond", 10, 2, -20, 0.05f, 1},
        {"60 of a 16-stack", "bucket", 60, 0, 0, 0.0f, 16},
        {"a negative extra counts as 0", "diamond", 10, -5, 0, 0.5f, 10},
        {"a product past 32 bits", "diamond", 1 << 30, 1 << 30, 0, 1.0f, 64},
        {"an extra past 64 bits", "diamond", 1 << 30, 1 << 30, 0, 1e10f, 64},
        {"a special price far below, in 64 bits", "diamond", 1 << 30, 1 << 30, std::numeric_limits<int>::min(), -1.0f, 1},
        {"NaN", "diamond", 10, 2, 0, nan, 10},
        {"infinity", "diamond", 10, 2, 0, inf, 10},
        {"the lowest count and price", "diamond", 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 1.0f, 1},
    };
    for (const Case& c : cases) {
        net::TradeOffer o = offer(c.item, c.count);
        o.demand = c.demand;
        o.specialPrice = c.special;
        o.priceMultiplier = c.multiplier;
        EXPECT_EQ(RemoteContainerScreen::displayedPriceCount(o), c.shown) << c.name;
    }
}

// Rows are 20 high from top + 18, and seven fit: ten offers scroll by at most 3. The steps share
// one screen, so the selection, scroll and offers carry over from one block to the next.
TEST_F(RemoteScreens, TheMerchantTradeList) {
    context().texts["merchant.title"] = "%s - %s";
    context().texts["merchant.level.2"] = "Apprentice";
    context().texts["merchant.trades"] = "Trades";
    RemoteContainerScreen& s = open(10, 0, "Villager");
    std::vector<int> reported;
    menu->selectOffer = [&reported](int index) { reported.push_back(index); };
    for (int i = 0; i < 3; ++i) menu->offers.offers.push_back(offer("diamond", i + 1));
    menu->offers.offers[1].outOfStock = true;
    menu->offers.offers[2].secondCost = kitStack("bucket", 1);
    menu->offers.level = 2;
    menu->offers.experience = 40;
    menu->offers.regularVillager = true;
    const auto rowY = [&](int i) { return s.top + 18 + 20 * i; };

    // The first frame selects and reports the first offer, once.
    DrawRecorder r = frame(s.left + 50, rowY(2) + 5);
    frame();
    EXPECT_EQ(reported, std::vector<int>{0});
    EXPECT_EQ(s.selectedTrade, 0);
    // Row fills: selected, hovered, plain.
    std::vector<uint32_t> fills;
    // Fills are picked by the row's exact edges, left + 5 to left + 93, which leaves out other
    // fills of the frame.
    for (const DrawCall* c : r.of(DrawCall::Fill))
        if (c->x == s.left + 5 && c->x1 == s.left + 93) fills.push_back(c->argb);
    EXPECT_EQ(fills, (std::vector<uint32_t>{0x60FFFFFF, 0x18FFFFFF, 0x40FFFFFF}));
    // The arrows, the out-of-stock one in its row.
    std::vector<std::string> arrows;
    for (const DrawCall* c : r.of(DrawCall::Sprite))
        if (c->text.rfind("container/villager/trade_arrow", 0) == 0) arrows.push_back(c->text.substr(19) + "@" + std::to_string(int(c->y)));
    EXPECT_EQ(arrows, (std::vector<std::string>{"trade_arrow@" + std::to_string(rowY(0) + 6),
                                                "trade_arrow_out_of_stock@" + std::to_string(rowY(1) + 6),
                                                "trade_arrow@" + std::to_string(rowY(2) + 6)}));
    EXPECT_EQ(r.sprite("container/villager/out_of_stock"), nullptr) << "the selected offer is in stock";
    // Three offers: the disabled scroller, the wheel goes to the base.
    ASSERT_NE(r.sprite("container/villager/scroller_disabled"), nullptr);
    EXPECT_EQ(r.sprite("container/villager/scroller_disabled")->y, s.top + 18);
    EXPECT_FALSE(s.mouseScrolled(0, 0, -1));
    EXPECT_EQ(s.tradeScroll, 0);
    // The experience bar of level 2 with 40: 51 columns.
    ASSERT_NE(r.sprite("container/villager/experience_bar_current"), nullptr);
    const std::vector<const DrawCall*> clip = r.of(DrawCall::Scissor);
    // The bar's clip on and clip off are the frame's sole scissor calls, since the list itself is
    // not clipped.
    ASSERT_EQ(clip.size(), 2u);
    EXPECT_EQ(clip[0]->sx1 - clip[0]->sx0, 51);
    EXPECT_EQ(clip[0]->sx0, s.left + 136);
    // Labels: the title with the level, over the right part; the trades over the list.
    const DrawCall* title = r.text("Villager - Apprentice");
    ASSERT_NE(title, nullptr);
    // Centred on left + 187, the middle of the part between 98 and 276.
    EXPECT_EQ(title->x, s.left + 49 + 138 - gui().font().width("Villager - Apprentice") / 2);
    EXPECT_EQ(r.text("Trades")->x, s.left + 53 - gui().font().width("Trades") / 2);
    EXPECT_EQ(r.text("container.inventory")->x, s.left + 107);
    EXPECT_EQ(r.text("container.inventory")->y, s.top + 72);
    EXPECT_EQ(r.text("Villager"), nullptr) << "no plain title";

    // Clicks select and report, again for the same row; the out-of-stock mark follows.
    EXPECT_TRUE(s.mouseClicked(s.left + 5, rowY(0), 0));
    EXPECT_TRUE(s.mouseClicked(s.left + 92, rowY(1) + 19, 0));
    // The leading 0 comes from the first frame; the next is the click on the row that was already
    // selected.
    EXPECT_EQ(reported, (std::vector<int>{0, 0, 1}));
    r = frame();
    ASSERT_NE(r.sprite("container/villager/out_of_stock"), nullptr);
    EXPECT_EQ(r.sprite("container/villager/out_of_stock")->x, s.left + 186);
    EXPECT_EQ(s.tradeOfferAt(s.left + 93, rowY(0)), -1);
    EXPECT_EQ(s.tradeOfferAt(s.left + 10, rowY(3)), -1) << "past the last offer";

    // Tooltip ranges: the price's, the second price's and the result's boxes, rows y+2..y+17.
    struct Tip {
        int dx, dy;
        std::string name;
    };
    const std::string diamond = itemDisplayName(kitStack("diamond", 1), Language());
    const std::string bucket = itemDisplayName(kitStack("bucket", 1), Language());
    const std::string stone = itemDisplayName(kitStack("stone", 1), Language());
    // Each box is 16 wide and 16 high: x 10 to 25, 33 to 48 and 73 to 88. The points just outside
    // must give no tooltip, which leaves the name empty. Row 2 is used because it has a second
    // price.
    for (const Tip& t : std::vector<Tip>{{10, 2, diamond}, {25, 17, diamond}, {26, 8, ""}, {10, 1, ""}, {10, 18, ""},
                                         {33, 8, bucket}, {48, 8, bucket}, {73, 8, stone}, {88, 8, stone}, {89, 8, ""}}) {
        const DrawRecorder tip = frame(s.left + t.dx, rowY(2) + t.dy);
        std::string shown;
        for (const DrawCall* c : tip.of(DrawCall::Tooltip)) shown = c->lines.at(0).text;
        EXPECT_EQ(shown, t.name) << t.dx << "," << t.dy;
    }

    // Ten offers: the scroller's steps of 37 and its end at 113; the wheel clamped.
    for (int i = 3; i < 10; ++i) menu->offers.offers.push_back(offer("diamond", 1));
    // Three steps of 37 would end at 111, so the last position is set to 113 outright to reach the
    // end of the track.
    for (const auto& [scroll, d] : std::vector<std::pair<int, int>>{{0, 0}, {1, 37}, {2, 74}, {3, 113}}) {
        s.tradeScroll = scroll;
        EXPECT_EQ(frame().sprite("container/villager/scroller")->y, s.top + 18 + d) << scroll;
    }
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(s.mouseScrolled(0, 0, -1));
    EXPECT_EQ(s.tradeScroll, 3);
    // The event is taken although the list is already at its end and cannot move.
    EXPECT_TRUE(s.mouseScrolled(0, 0, 0)) << "0 counts as downward";
    EXPECT_EQ(s.tradeScroll, 3);
    // Five large upward turns must stop at 0 and not run to a negative first row.
    for (int i = 0; i < 5; ++i) s.mouseScrolled(0, 0, 2.5);
    EXPECT_EQ(s.tradeScroll, 0);

    // Level 5: no bar; without the level shown, the plain title.
    menu->offers.level = 5;
    r = frame();
    EXPECT_EQ(r.sprite("container/villager/experience_bar_background"), nullptr);
    // This flag decides whether the level is added to the title; the level itself is still 5 here.
    menu->offers.regularVillager = false;
    EXPECT_NE(frame().text("Villager"), nullptr);
}

}  // namespace
}  // namespace drovik
