// The controls screens: the key binds list (headings, layout, capturing a key or a mouse
// button, conflicts, the reset buttons), the controls and mouse lists, and the accessibility
// list with its high contrast pack, squared sliders and footer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/screens/accessibility_options_screen.h"
#include "client/screens/controls_screen.h"
#include "client/screens/key_binds_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/sound_options_screen.h"
#include "client/screens/video_settings_screen.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/screens/server_test_support.h"
#include "tests/client/screens/options_test_support.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using optionstest::labelOf;


// One control of an options row as the tests compare it. A list of expected rows can then be
// written as label, whether there is a tooltip, and whether it can be pressed.
struct Control {
    std::string label;
    bool tooltip = false;
    bool active = true;
    // The defaulted comparison covers all three fields, and the nested vectors from rowsOf rely on
    // it when a whole screen is compared in one EXPECT_EQ.
    bool operator==(const Control&) const = default;
};

// Shared setup for the screen tests: one language, one set of UI texts and one options object,
// reached through the services. Tests change options first and construct the screen afterwards.
class ControlsScreens : public optionstest::ScreenFixture {
protected:
    // The second text source beside ui.texts, handed to screens through the services. The
    // duplicate key line is the pattern behind the conflict tooltips: with Sneak filled in it
    // reads "Also used by Sneak".
    Language language = servertest::languageOf({{"key.jump", "Jump"},
                                                {"key.sneak", "Sneak"},
                                                {"controls.keybinds.duplicateKeybinds", "Also used by %s"},
                                                {"key.keyboard.g", "G"}});

    void SetUp() override {
        // The mod bindings are set through a free function, outside this fixture, so they are
        // emptied first. Only then does resize fit the table in options to the registered
        // bindings; the other way round it could keep the size of an earlier list.
        setModKeyBindings({});
        options.keyBindings.resize();
        // Texts not listed here show up as their own key, which is why expected labels mix both
        // forms, as in "Sneak: options.key.hold". The percent pattern needs the doubled sign to
        // print one: 100 becomes "options.sensitivity: 100%".
        ui.texts = {{"options.generic_value", "%s: %s"}, {"options.percent_value", "%s: %s%%"},
                    {"options.on", "ON"},                {"options.off", "OFF"},
                    {"options.multiplier", "%sx"},       {"key.jump", "Jump"},
                    {"key.sneak", "Sneak"}};
        services.language = &language;
        services.font = &font;
        services.options = &options;
    }
    // Mod bindings registered by a test would otherwise still be there for whatever runs next and
    // add rows and headings to its list.
    void TearDown() override { setModKeyBindings({}); }

    // Flattens a list into comparable values, row by row and left to right. The cast is to a
    // reference, so a row that is not a ListRow throws std::bad_cast; the key binds list with its
    // headings cannot be read this way.
    static std::vector<std::vector<Control>> rowsOf(const ListScreen& screen) {
        std::vector<std::vector<Control>> rows;
        for (const auto& entry : screen.list->rows) {
            std::vector<Control> row;
            for (const auto& w : dynamic_cast<const ListRow&>(*entry).widgets)
                row.push_back({labelOf(*w), !w->tooltip.empty(), w->active});
            rows.push_back(row);
        }
        return rows;
    }

    // The row of a binding in the key binds list, and its rectangle.
    static int rowOf(KeyBindsScreen& screen, size_t binding) {
        // Headings sit between the bindings, so a row number differs from a binding index and has
        // to be searched for. Headings fail the cast and are passed over.
        for (size_t i = 0; i < screen.list->rows.size(); ++i)
            if (auto* e = dynamic_cast<KeyEntry*>(screen.list->rows[i].get()); e && e->bindingIndex == binding) return int(i);
        // No row shows this binding. In entry the -1 turns into a huge size_t, so at() throws
        // instead of handing back a wrong row.
        return -1;
    }
    // The reference points into the list's own row, so it is good only as long as the list keeps
    // its rows.
    static KeyEntry& entry(KeyBindsScreen& screen, size_t binding) {
        return dynamic_cast<KeyEntry&>(*screen.list->rows.at(size_t(rowOf(screen, binding))));
    }
    // A left click on the binding's key button (x0 + 208) or reset button (x0 + 288).
    static bool clickRow(KeyBindsScreen& screen, size_t binding, int dx) {
        // The click goes through the screen and not straight to the button, so capturing gets its
        // chance first. The 5 pixels move it inside the button; false means that nothing took the
        // click.
        const Rect r = screen.list->rowRect(rowOf(screen, binding));
        return screen.mouseClicked(r.x + dx + 5, r.y + 5, 0);
    }
};

TEST_F(ControlsScreens, KeyBindsLayoutHeadingsAndCapture) {
    setModKeyBindings({{"key.mod.a", "Mod Two", InputKey::keyboard(80)}, {"key.mod.b", "Mod One", InputKey::keyboard(81)}});
    // SetUp sized the table without mods, so it has to be fitted again before a screen is built
    // over the two new bindings.
    options.keyBindings.resize();
    KeyBindsScreen screen(navigator, services);
    screen.resize(427, 240);
    ASSERT_NE(screen.list, nullptr);
    // 33 pixels stay free above and below: 240 - 33 - 33 = 174.
    EXPECT_EQ(screen.list->rect(), (Rect{0, 33, 427, 174}));
    EXPECT_EQ(screen.list->rowWidth(), 340);
    // The headings: eight built-in categories, then one per mod category, each text its own.
    std::vector<std::string> headings;
    // Collects headings in list order. The mods were registered as Mod Two, then Mod One, yet Mod
    // One is expected first, so the list does not simply follow registration.
    for (const auto& row : screen.list->rows)
        if (auto* c = dynamic_cast<CategoryEntry*>(row.get())) headings.push_back(c->text);
    EXPECT_EQ(headings.size(), 10u);
    EXPECT_EQ(headings.front(), "key.category.zuriredev.movement");
    EXPECT_EQ(std::vector<std::string>(headings.end() - 2, headings.end()), (std::vector<std::string>{"Mod One", "Mod Two"}));
    // 74 rows in all: ten headings and 64 others.
    EXPECT_EQ(screen.list->rows.size(), 64u + 10u);
    // The reset-all and done buttons.
    ASSERT_NE(screen.resetAllButton, nullptr);
    // Two buttons of 150 with a gap of 8 are 308 wide; (427 - 308) / 2 gives 59, and 59 + 150 + 8
    // gives 217 for the second.
    EXPECT_EQ(screen.resetAllButton->rect(), (Rect{59, 213, 150, 20}));
    EXPECT_EQ(screen.widgets.back()->rect(), (Rect{217, 213, 150, 20}));
    // Nothing has been rebound yet, so there is nothing to reset.
    EXPECT_FALSE(screen.resetAllButton->active);

    // The key button sits at x0 + 208 with the row's label; a click starts capturing.
    const size_t jump = keyBindingIndex("key.jump");
    // Held through the rest of the test, so capturing, binding and resetting must not rebuild the
    // list, or this reference would dangle.
    KeyEntry& row = entry(screen, jump);
    EXPECT_EQ(row.label, "Jump");
    const Rect r = screen.list->rowRect(rowOf(screen, jump));
    // The 340 wide row is centred with integer division: 213 - 170 = 43. The key button therefore
    // starts at 251 and the reset button at 331.
    EXPECT_EQ(r.x, 427 / 2 - 170);
    EXPECT_TRUE(clickRow(screen, jump, 208));
    // While capturing, waitingIndex holds the binding's index, not its row; -1 means that no
    // capture is running.
    EXPECT_EQ(screen.waitingIndex, int(jump));
    // During a capture Escape is a key to be handled like the others, so the screen must give up
    // closing on it and claim all keys.
    EXPECT_FALSE(screen.closesOnEscape());
    EXPECT_TRUE(screen.takesAllKeys());
    // Labels and states of a row are worked out in refresh. No frame is drawn here, so the test
    // calls it by hand before looking at the button.
    row.refresh(r);
    ASSERT_EQ(row.keyButton.runs.size(), 3u);  // "> ", the key, " <"
    EXPECT_TRUE(row.keyButton.runs[1].underline);
    // A nameless code keeps capturing; G binds it (modifiers are not stored).
    EXPECT_TRUE(screen.keyPressed(-5, 0));
    // The key press was taken but bound nothing, so the capture must still be open for the next
    // key.
    EXPECT_EQ(screen.waitingIndex, int(jump));
    // Pressed with modifier bits set, yet the stored key must equal plain 71.
    EXPECT_TRUE(screen.keyPressed(71, 2));
    EXPECT_EQ(screen.waitingIndex, -1);
    EXPECT_EQ(options.keyBindings[jump], InputKey::keyboard(71));
    // Like the rows, the reset-all button only learns of the change when it is refreshed. One
    // binding away from its default is enough to enable it.
    screen.refreshResetAll();
    EXPECT_TRUE(screen.resetAllButton->active);
    // Escape while capturing unbinds and keeps the screen; Escape browsing closes it.
    clickRow(screen, jump, 208);
    EXPECT_TRUE(screen.keyPressed(256, 0));
    EXPECT_TRUE(options.keyBindings[jump].isUnbound());
    // Unbinding ended the capture, so Escape has its usual meaning again.
    EXPECT_TRUE(screen.closesOnEscape());
    // A left click anywhere while capturing (here on Done) binds mouse button 0 and is taken.
    clickRow(screen, jump, 208);
    // Done is the last widget. It is a good target because a click that got through to it would
    // ask the navigator to close.
    const Widget& done = *screen.widgets.back();
    EXPECT_TRUE(screen.mouseClicked(done.x + 5, done.y + 5, 0));
    EXPECT_EQ(options.keyBindings[jump], InputKey::mouse(0));
    // Still zero: the capture took the click before Done could see it.
    EXPECT_EQ(navigator.closeRequests, 0);
    // The reset button puts the default back; at the default it is greyed and ignores clicks.
    EXPECT_TRUE(clickRow(screen, jump, 288));
    EXPECT_TRUE(options.keyBindings.isDefault(jump));
    row.refresh(r);
    EXPECT_FALSE(row.resetButton.active);
    // At the default the same click falls through the greyed button and is reported as not taken.
    EXPECT_FALSE(clickRow(screen, jump, 288));
}

// Two bindings are put through shared, different and unbound keys, and each row's own refresh has
// to report the clash from its side.
TEST_F(ControlsScreens, KeyBindsConflicts) {
    KeyBindsScreen screen(navigator, services);
    screen.resize(427, 240);
    const size_t jump = keyBindingIndex("key.jump"), sneak = keyBindingIndex("key.sneak");
    struct Case {
        const char* what;
        InputKey jumpKey, sneakKey;
        bool conflict;
    };
    // Copied before the loop starts overwriting the binding, since the last case needs the
    // original key.
    const InputKey jumpDefault = options.keyBindings[jump];
    // In the last case jump stays on its default and only sneak moves, so a clash must be found
    // even when one side was never changed. Two unbound bindings are equal as values but must not
    // count as sharing a key.
    for (const Case& c : {Case{"a shared key marks both", InputKey::keyboard(321), InputKey::keyboard(321), true},
                          Case{"different keys", InputKey::keyboard(321), InputKey::keyboard(322), false},
                          Case{"unbound never conflicts", InputKey::unbound(), InputKey::unbound(), false},
                          Case{"one moved onto the other's default", jumpDefault, jumpDefault, true}}) {
        // Both keys are set in every case, so nothing carries over from the case before.
        options.keyBindings.set(jump, c.jumpKey);
        options.keyBindings.set(sneak, c.sneakKey);
        KeyEntry& a = entry(screen, jump);
        KeyEntry& b = entry(screen, sneak);
        // refresh returns whether the key is shared and updates the button's tooltip and text runs
        // on the way, so both rows are refreshed before those are read.
        EXPECT_EQ(a.refresh(screen.list->rowRect(rowOf(screen, jump))), c.conflict) << c.what;
        EXPECT_EQ(b.refresh(screen.list->rowRect(rowOf(screen, sneak))), c.conflict) << c.what;
        if (c.conflict) {
            // Each row names the other binding, never itself.
            EXPECT_EQ(a.keyButton.tooltip, "Also used by Sneak") << c.what;
            EXPECT_EQ(b.keyButton.tooltip, "Also used by Jump") << c.what;
            EXPECT_EQ(a.keyButton.runs.front().text, "[") << c.what;
        } else {
            // The second case runs on the same row right after a clash, so this also proves that
            // the old tooltip is cleared.
            EXPECT_EQ(a.keyButton.tooltip, "") << c.what;
        }
    }
}

TEST_F(ControlsScreens, ControlsAndMouseLists) {
    // Set before the screen is built, so its first labels already show toggle for sprint and OFF
    // for a window of 0.
    options.toggleSprint = true;
    options.sprintWindow = 0;
    ControlsScreen controls(navigator, services);
    controls.resize(427, 240);
    EXPECT_EQ(controls.title, "controls.title");
    // Each entry is label, has a tooltip, is active. The inner lists are the rows from top to
    // bottom.
    const std::vector<std::vector<Control>> expected = {
        {{"options.mouse_settings", false, true}, {"controls.keybinds", false, true}},
        {{"Sneak: options.key.hold", false, true}, {"key.sprint: options.key.toggle", false, true}},
        {{"key.attack: options.key.hold", false, true}, {"key.use: options.key.hold", false, true}},
        {{"options.autoJump: OFF", false, true}, {"options.sprintWindow: OFF", true, true}},
        {{"options.quitShortcuts: ON", true, true}, {"options.operatorItemsTab: OFF", false, true}},
    };
    EXPECT_EQ(rowsOf(controls), expected);
    // Row and column count from zero, so 1, 1 is the sprint control. It started as toggle, and one
    // press turns it back to hold.
    press(control(controls, 1, 1));
    EXPECT_FALSE(options.toggleSprint);
    auto& window = dynamic_cast<SliderWidget&>(control(controls, 3, 1));
    // The right end of the slider stands for 10, written as a bare number; only 0 is replaced by
    // OFF.
    window.setValue(1.0);
    EXPECT_EQ(options.sprintWindow, 10);
    EXPECT_EQ(window.label, "options.sprintWindow: 10");
    press(control(controls, 0, 0));
    auto* mouse = dynamic_cast<MouseSettingsScreen*>(navigator.pending.get());
    // The pointer belongs to navigator.pending and is used up before the next press replaces that
    // screen.
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->title, "options.mouse_settings.title");
    press(control(controls, 0, 1));
    EXPECT_NE(dynamic_cast<KeyBindsScreen*>(navigator.pending.get()), nullptr);

    // The wheel: position floor(100 log10(max(0.01, w))), the factor 10^(v / 100).
    struct Wheel {
        double stored;
        int position;
    };
    // For 0.5, 100 log10(0.5) is about -30.1 and floor takes it down to -31. 0.001 is first raised
    // to 0.01, so both give -200.
    for (const Wheel& w : {Wheel{1.0, 0}, Wheel{0.5, -31}, Wheel{0.01, -200}, Wheel{0.001, -200}, Wheel{10.0, 100}})
        EXPECT_EQ(MouseSettingsScreen::wheelPosition(w.stored), w.position) << w.stored;
    // 0.5 lies between two slider positions: it goes to -31, and 10^(-0.31) is about 0.49, which
    // is what the label shows. The option itself must stay at 0.5.
    options.mouseWheelSensitivity = 0.5;
    options.mouseSensitivity = 0.0;
    MouseSettingsScreen screen(navigator, services);
    screen.resize(427, 240);
    const std::vector<std::vector<Control>> mouseRows = {
        {{"options.sensitivity: options.sensitivity.min", false, true}, {"options.mouseWheelSensitivity: 0.49", false, true}},
        {{"options.discrete_mouse_scroll: OFF", false, true}, {"options.invertMouseX: OFF", false, true}},
        {{"options.invertMouseY: OFF", false, true}, {"options.allowCursorChanges: ON", true, true}},
    };
    EXPECT_EQ(rowsOf(screen), mouseRows);
    EXPECT_EQ(options.mouseWheelSensitivity, 0.5);  // kept until the slider moves
    auto& wheel = dynamic_cast<SliderWidget&>(control(screen, 0, 1));
    for (const auto& [position, stored] : {std::pair{-200, 0.01}, std::pair{100, 10.0}, std::pair{0, 1.0}}) {
        // sliderPosition turns a wheel position in the range -200 to 100 into the slider's own
        // value. Moving the slider stores the factor: 10^(-200 / 100) = 0.01 and 10^(100 / 100) =
        // 10.
        wheel.setValue(ListScreen::sliderPosition(-200, 100, position));
        EXPECT_DOUBLE_EQ(options.mouseWheelSensitivity, stored) << position;
    }
    // The loop ended on position 0, a factor of 1, shown with two decimals.
    EXPECT_EQ(wheel.label, "options.mouseWheelSensitivity: 1.00");
    auto& sensitivity = dynamic_cast<SliderWidget&>(control(screen, 0, 0));
    // The label shows twice the slider's value, so the middle reads 100%. Both ends have a text in
    // place of a number.
    sensitivity.setValue(0.5);
    EXPECT_EQ(sensitivity.label, "options.sensitivity: 100%");
    sensitivity.setValue(1.0);
    EXPECT_EQ(sensitivity.label, "options.sensitivity: options.sensitivity.max");
}

TEST_F(ControlsScreens, AccessibilityListHighContrastAndFooter) {
    // Counts the reloads asked for through the services; the lambda holds a reference to this
    // local.
    int reloads = 0;
    services.applyResourcePacks = [&] { ++reloads; };
    // Values picked for their slider places: 0.25 is the square of 0.5, so its slider stands in
    // the middle, and 0.5 is the lowest display time.
    options.fovEffectScale = 0.25;
    options.notificationDisplayTime = 0.5;
    options.backgroundForChatOnly = true;
    options.resourcePacks = {"high_contrast"};
    // Without the pack: greyed with the error tooltip, yet shown on.
    AccessibilityOptionsScreen screen(navigator, services);
    screen.resize(427, 240);
    EXPECT_EQ(screen.list->rows.size(), 13u);
    EXPECT_EQ(labelOf(control(screen, 1, 1)), "options.accessibility.high_contrast: ON");
    EXPECT_FALSE(control(screen, 1, 1).active);
    EXPECT_EQ(control(screen, 1, 1).tooltip, "options.accessibility.high_contrast.error.tooltip");
    // Rows: the squared slider at the middle reads 25 percent; notification time at its left end.
    auto& fov = dynamic_cast<SliderWidget&>(control(screen, 6, 1));
    // A squared slider stores value * value, so the option's 0.25 is shown at its root, 0.5.
    EXPECT_DOUBLE_EQ(fov.value, 0.5);
    EXPECT_EQ(fov.label, "options.fovEffectScale: 25%");
    // Zero squared is still zero, and the label then reads OFF instead of 0%.
    fov.setValue(0.0);
    EXPECT_EQ(options.fovEffectScale, 0.0);
    EXPECT_EQ(fov.label, "options.fovEffectScale: OFF");
    auto& notification = dynamic_cast<SliderWidget&>(control(screen, 5, 0));
    EXPECT_EQ(notification.value, 0.0);
    EXPECT_EQ(notification.label, "options.notifications.display_time: 0.5x");
    // The two ends of this slider are 0.5 and 10.
    notification.setValue(1.0);
    EXPECT_EQ(options.notificationDisplayTime, 10.0);
    EXPECT_EQ(labelOf(control(screen, 3, 0)), "options.accessibility.text_background: options.accessibility.text_background.chat");
    press(control(screen, 3, 0));
    EXPECT_FALSE(options.backgroundForChatOnly);
    // The minecart toggle is shown but never changes; row 13 holds one control.
    EXPECT_FALSE(control(screen, 11, 1).active);
    EXPECT_FALSE(control(screen, 11, 1).mouseClicked(control(screen, 11, 1).x + 5, control(screen, 11, 1).y + 5, 0));
    EXPECT_EQ(dynamic_cast<ListRow&>(*screen.list->rows[12]).widgets.size(), 1u);
    // The footer: the guide logs once a press and opens nothing; Done closes.
    const size_t widgets = screen.widgets.size();
    // Done is the last widget and the guide the one before it, so both are counted from the end.
    Widget& guide = *screen.widgets[widgets - 2];
    EXPECT_EQ(guide.rect(), (Rect{59, 213, 150, 20}));
    EXPECT_EQ(screen.widgets[widgets - 1]->rect(), (Rect{217, 213, 150, 20}));
    // Counted before the presses, so that equal lines already in the log do not matter; two
    // presses must add exactly two.
    const size_t before = uitest::logLinesWith("'accessibility guide' pressed (not implemented yet)");
    EXPECT_TRUE(screen.mouseClicked(guide.x + 5, guide.y + 5, 0));
    EXPECT_TRUE(screen.mouseClicked(guide.x + 5, guide.y + 5, 0));
    EXPECT_EQ(uitest::logLinesWith("'accessibility guide' pressed (not implemented yet)"), before + 2);
    EXPECT_EQ(navigator.screensSet, 0);

    // With the pack: appended after the others, removed only at its first entry, one reload each.
    options.resourcePacks = {"vanilla", "file/A.zip"};
    // A static call that needs only the services, so no screen takes part from here on.
    AccessibilityOptionsScreen::setHighContrast(services, true);
    EXPECT_EQ(options.resourcePacks, (std::vector<std::string>{"vanilla", "file/A.zip", "high_contrast"}));
    EXPECT_TRUE(options.highContrast);
    EXPECT_EQ(reloads, 1);
    // A second entry is added by hand to tell removing the first one from removing all: one must
    // be left over.
    options.resourcePacks.push_back("high_contrast");
    AccessibilityOptionsScreen::setHighContrast(services, false);
    EXPECT_EQ(options.resourcePacks, (std::vector<std::string>{"vanilla", "file/A.zip", "high_contrast"}));
    // The option follows the value passed in, even though an entry of the pack is still in the
    // list.
    EXPECT_FALSE(options.highContrast);
    EXPECT_EQ(reloads, 2);
}

// Clicks through the options menu by widget position and checks the type of screen each button
// opens, so a change in the order of its widgets means new indices here.
TEST_F(ControlsScreens, TheOptionsMenuOpensEverySubScreen) {
    OptionsScreen screen(navigator, services);
    screen.resize(427, 240);
    // Returns a plain pointer to the screen waiting in the navigator. The next press replaces that
    // screen, so each result is checked at once and not kept.
    const auto pressAt = [&](size_t i) {
        const Widget& w = *screen.widgets[i];
        EXPECT_TRUE(w.active) << i;
        EXPECT_TRUE(screen.mouseClicked(w.x + 5, w.y + 5, 0)) << i;
        return navigator.pending.get();
    };
    EXPECT_NE(dynamic_cast<SoundOptionsScreen*>(pressAt(4)), nullptr);
    EXPECT_NE(dynamic_cast<VideoSettingsScreen*>(pressAt(5)), nullptr);
    EXPECT_NE(dynamic_cast<ControlsScreen*>(pressAt(6)), nullptr);
    EXPECT_NE(dynamic_cast<AccessibilityOptionsScreen*>(pressAt(10)), nullptr);
    // Language and resource packs wait for their screens.
    EXPECT_FALSE(screen.widgets[7]->active);
    EXPECT_FALSE(screen.widgets[9]->active);
    // Drops the last opened screen here, before the menu and the fixture's language that it was
    // built with go away.
    navigator.pending.reset();
}

}  // namespace
}  // namespace drovik
