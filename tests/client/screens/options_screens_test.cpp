// The options menu and the plain option lists: the caption helpers, the rows bound to the live
// options, the options screen's layout, field of view and buttons, and each list's rows (order,
// widths, tooltips, what they show and store).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/resources/language.h"
#include "client/screens/chat_options_screen.h"
#include "client/screens/font_settings_screen.h"
#include "client/screens/online_options_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/skin_customization_screen.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/screens/server_test_support.h"
#include "tests/client/screens/options_test_support.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using optionstest::labelOf;

// A list with no rows of its own, for the helpers.
class Probe : public GameOptionsScreen {
public:
    // The empty addOptions leaves the list bare, so the caption helpers and row builders can be
    // called directly without a real screen's rows in the way.
    Probe(ScreenNavigator& navigator, ScreenServices& services) : GameOptionsScreen(navigator, "probe.title", services) {}
    void addOptions() override {}
};

// One control of a list as the test reads it.
struct Control {
    std::string label;
    int width = 0;
    // Records whether there is a tooltip, not its text. Tests that care about the words read the
    // widget itself.
    bool tooltip = false;
    bool active = true;
    // Memberwise equality lets a test compare a whole list, nested vectors and all, in a single
    // EXPECT_EQ.
    bool operator==(const Control&) const = default;
};


// The services hold pointers to this fixture's language, font and options, so a change a test
// makes to options is seen by the screens, and a widget's change is seen by the test.
class OptionsScreens : public optionstest::ScreenFixture {
protected:
    // The field of view texts are here and not in ui.texts, so the expected "FOV: Normal" shows
    // that its caption is built from services.language.
    Language language = servertest::languageOf({{"options.generic_value", "%s: %s"},
                                                {"options.fov", "FOV"},
                                                {"options.fov.min", "Normal"},
                                                {"options.fov.max", "Quake Pro"}});

    void SetUp() override {
        // A key missing from this table comes back as itself, which is why many expected labels
        // below are raw keys. The doubled %% prints as one percent sign.
        ui.texts = {{"options.generic_value", "%s: %s"}, {"options.percent_value", "%s: %s%%"},
                    {"options.pixel_value", "%s: %spx"}, {"options.on", "ON"},
                    {"options.off", "OFF"},              {"cap", "Cap"},
                    {"options.chat.delay", "%s s"},      {"options.chat.delay_none", "None"},
                    {"tip", "A tip"}};
        services.language = &language;
        services.font = &font;
        services.options = &options;
    }
    // Every list row's controls, a heading as "# text".
    static std::vector<std::vector<Control>> rowsOf(const ListScreen& screen) {
        std::vector<std::vector<Control>> rows;
        for (const auto& entry : screen.list->rows) {
            if (auto* header = dynamic_cast<const HeaderRow*>(entry.get())) {
                // A heading has no widget to read, so its width, tooltip and active values are
                // fixed ones that the expected tables repeat.
                rows.push_back({Control{"# " + header->text, 0, false, true}});
                continue;
            }
            // The cast is to a reference, so a row that is neither a heading nor a ListRow throws
            // std::bad_cast and fails the test instead of being skipped.
            std::vector<Control> row;
            for (const auto& w : dynamic_cast<const ListRow&>(*entry).widgets)
                row.push_back({labelOf(*w), w->width, !w->tooltip.empty(), w->active});
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(OptionsScreens, CaptionsTruncateThePercentAndShowOffForZero) {
    Probe probe(navigator, services);
    probe.resize(427, 240);
    struct Case {
        double fraction;
        const char* shown;
    };
    // In doubles 0.29 * 100 is 28.999999999999996 and 0.57 * 100 is 56.99999999999999, so cutting
    // off the fraction gives 28 and 56 where rounding would give 29 and 57.
    for (const Case& c : {Case{0.29, "Cap: 28%"}, Case{0.57, "Cap: 56%"}, Case{0.28, "Cap: 28%"}, Case{0.7, "Cap: 70%"},
                          Case{0.999, "Cap: 99%"}, Case{1.0, "Cap: 100%"}, Case{0.0, "Cap: 0%"}})
        EXPECT_EQ(probe.percentCaption("cap", c.fraction), c.shown) << c.fraction;
    EXPECT_EQ(probe.percentOrOffCaption("cap", 0.0), "Cap: OFF");
    EXPECT_EQ(probe.percentOrOffCaption("cap", 0.5), "Cap: 50%");
    EXPECT_EQ(probe.intOrOffCaption("cap", 0), "Cap: OFF");
    // Zero alone reads OFF; a negative number is shown as it is.
    EXPECT_EQ(probe.intOrOffCaption("cap", -3), "Cap: -3");
    EXPECT_EQ(probe.intOrOffCaption("cap", 12), "Cap: 12");
    EXPECT_EQ(probe.pixelCaption("cap", 180), "Cap: 180px");
    EXPECT_EQ(probe.captionLabel("cap", "x"), "Cap: x");

    // The default layout at 427 x 240.
    const ListScreenLayout l = probe.layout(60);
    // The argument 60 is the title's width: (427 - 60) / 2 = 183. The list runs from 33 to 207,
    // leaving equal bands of 33 above and below it, and the footer sits 6 below the list's end.
    EXPECT_EQ(l.title, (Rect{183, 12, 60, 9}));
    EXPECT_EQ(l.list, (Rect{0, 33, 427, 174}));
    EXPECT_EQ(l.footer, (Rect{113, 213, 200, 20}));
}

TEST_F(OptionsScreens, BoundRowsWriteTheFieldAtOnceWithTheirTooltips) {
    Probe probe(navigator, services);
    probe.resize(427, 240);
    options.chatColors = true;
    // The row is bound by a pointer to member, so pressing it changes that field of the live
    // options. The empty string asks for no tooltip.
    auto toggle = probe.optionToggle("cap", &GameOptions::chatColors, "", 150);
    EXPECT_EQ(labelOf(*toggle), "Cap: ON");
    EXPECT_TRUE(toggle->tooltip.empty());
    press(*toggle);
    EXPECT_FALSE(options.chatColors);
    EXPECT_EQ(labelOf(*toggle), "Cap: OFF");
    EXPECT_EQ(probe.optionToggle("cap", &GameOptions::chatColors, "tip", 150)->tooltip, "A tip");
    // A tooltip key without a text is shown as the key, so a missing translation stays visible.
    EXPECT_EQ(probe.optionToggle("cap", &GameOptions::chatColors, "no.such.tip", 150)->tooltip, "no.such.tip");

    options.chatScale = 0.0;
    // The true asks for OFF at zero. The line spacing slider below passes false and reads 0% for
    // the same value.
    auto scale = probe.percentSlider("cap", &GameOptions::chatScale, "", true, 150);
    EXPECT_EQ(labelOf(*scale), "Cap: OFF");
    auto& slider = dynamic_cast<SliderWidget&>(*scale);
    slider.setValue(0.57);
    // The field keeps the exact 0.57; the truncation to 56% touches the caption alone.
    EXPECT_DOUBLE_EQ(options.chatScale, 0.57);
    EXPECT_EQ(slider.label, "Cap: 56%");
    options.chatLineSpacing = 0.0;
    EXPECT_EQ(labelOf(*probe.percentSlider("cap", &GameOptions::chatLineSpacing, "", false, 150)), "Cap: 0%");

    auto narrator = probe.narratorButton();
    EXPECT_FALSE(narrator->active);
    EXPECT_EQ(labelOf(*narrator), "options.narrator: options.narrator.notavailable");
    EXPECT_EQ(narrator->width, 150);
}

TEST_F(OptionsScreens, FieldOfViewPositionsAndCaptions) {
    OptionsScreen screen(navigator, services);
    EXPECT_EQ(screen.fovCaption(70), "FOV: Normal");
    EXPECT_EQ(screen.fovCaption(110), "FOV: Quake Pro");
    EXPECT_EQ(screen.fovCaption(90), "FOV: 90");
    // Degrees below 30 or above 110 are clamped, so an odd stored value still gives a position
    // within 0 to 1.
    for (int fov : {30, 20, -5}) EXPECT_EQ(fovPosition(fov), 0.0) << fov;
    for (int fov : {110, 120}) EXPECT_EQ(fovPosition(fov), 1.0) << fov;
    // Going to a position and back must return the same degree, although the position is a
    // fraction that may not be exact.
    for (int fov : {31, 70, 90, 109}) EXPECT_EQ(fovDegrees(fovPosition(fov)), fov) << fov;
    EXPECT_EQ(fovDegrees(0.0), 30);
    EXPECT_EQ(fovDegrees(1.0), 110);
    // The range is 80 degrees, so 0.9999 stands for 30 + 79.992 = 109.992. It must read 110, where
    // plain truncation would give 109.
    EXPECT_EQ(fovDegrees(0.9999), 110);
    EXPECT_EQ(fovDegrees(0.5), 70);

    // The slider shows and writes the field.
    options.fov = 110;
    screen.resize(427, 240);
    // Widget 0 is the title and widget 1 the slider. The field was set before resize, and the
    // slider starts from that value.
    auto& slider = dynamic_cast<SliderWidget&>(*screen.widgets.at(1));
    EXPECT_EQ(slider.value, 1.0);
    EXPECT_EQ(slider.label, "FOV: Quake Pro");
    slider.setValue(0.5);
    EXPECT_EQ(options.fov, 70);
    EXPECT_EQ(slider.label, "FOV: Normal");
}

TEST_F(OptionsScreens, OptionsScreenLayoutAndButtons) {
    // The grid starts at 87 on a screen 240 high and at 91 from 244 on.
    EXPECT_EQ(layoutOptionsScreen(427, 240, 40).grid[0].y, 87);
    // The four pixels missing at a height of 240 are taken from the grid's start. At 400 the extra
    // height no longer moves it.
    EXPECT_EQ(layoutOptionsScreen(427, 244, 40).grid[0].y, 91);
    // Button 9 is in the right column of the fifth row: 158 to the right, which is 150 plus a gap
    // of 8, and 4 * 24 = 96 down.
    EXPECT_EQ(layoutOptionsScreen(427, 400, 40).grid[9], (Rect{59 + 158, 91 + 96, 150, 20}));
    const OptionsScreenLayout narrow = layoutOptionsScreen(427, 240, 40);
    // The slider and online button together are 150 + 8 + 150 = 308 wide, and the title is centred
    // over them: (308 - 40) / 2 = 134.
    EXPECT_EQ(narrow.title, (Rect{59 + 134, 12, 40, 9}));
    EXPECT_EQ(narrow.fov, (Rect{59, 29, 150, 20}));
    EXPECT_EQ(narrow.online, (Rect{217, 29, 150, 20}));
    EXPECT_EQ(narrow.grid[0], (Rect{59, 87, 150, 20}));
    EXPECT_EQ(narrow.done, (Rect{113, 214, 200, 20}));
    // A title wider than 308 moves the slider to its left edge; the grid stays centred.
    const OptionsScreenLayout wide = layoutOptionsScreen(427, 240, 400);
    // With a title of 400 the block starts at (427 - 400) / 2 = 13, and the online button follows
    // at 13 + 158 = 171.
    EXPECT_EQ(wide.title.x, 13);
    EXPECT_EQ(wide.fov.x, 13);
    EXPECT_EQ(wide.online.x, 171);
    EXPECT_EQ(wide.grid[1].x, 59 + 158);

    OptionsScreen screen(navigator, services);
    screen.resize(427, 240);
    // This must be an ASSERT, because the checks below index widgets by number: grid button i is
    // widget 3 + i, and Done is 13.
    ASSERT_EQ(screen.widgets.size(), 14u);  // title, slider, online, ten grid buttons, done
    const std::vector<std::pair<std::string, bool>> grid = {
        {"options.skinCustomisation", true}, {"options.sounds", true},        {"options.video", true},
        {"options.controls", true},          {"options.language", false},     {"options.chat", true},
        {"options.resourcepack", false},     {"options.accessibility", true}, {"options.telemetry", false},
        {"options.credits_and_attribution", false}};
    for (size_t i = 0; i < 10; ++i) {
        const Widget& w = *screen.widgets[3 + i];
        EXPECT_EQ(labelOf(w), grid[i].first) << i;
        EXPECT_EQ(w.active, grid[i].second) << i;
        // The grid does not depend on the title's width, so the rectangles computed for a title of
        // 40 hold for the screen's real title too.
        EXPECT_EQ(w.rect(), narrow.grid[i]) << i;
    }
    EXPECT_NE(dynamic_cast<LockedButton*>(screen.widgets[11].get()), nullptr);
    EXPECT_NE(dynamic_cast<LockedButton*>(screen.widgets[12].get()), nullptr);
    // Telemetry, credits and the buttons of screens not built yet never react.
    for (size_t i : {7u, 9u, 11u, 12u}) {
        // Widgets 7 and 9 are the language and resource pack buttons, 11 and 12 telemetry and
        // credits: the four marked inactive in the table above.
        const Widget& w = *screen.widgets[i];
        EXPECT_FALSE(screen.mouseClicked(w.x + 5, w.y + 5, 0)) << i;
    }
    EXPECT_EQ(navigator.screensSet, 0);
    // Every press builds a new screen of its class.
    const auto pressAt = [&](size_t i) {
        const Widget& w = *screen.widgets[i];
        EXPECT_TRUE(screen.mouseClicked(w.x + 5, w.y + 5, 0)) << i;
        // The navigator owns the pending screen, so the raw pointer is checked at once, before
        // another press can replace it.
        return navigator.pending.get();
    };
    EXPECT_NE(dynamic_cast<SkinCustomizationScreen*>(pressAt(3)), nullptr);
    // The same button is pressed twice on purpose. The count of four below includes both presses.
    EXPECT_NE(dynamic_cast<SkinCustomizationScreen*>(pressAt(3)), nullptr);
    EXPECT_NE(dynamic_cast<ChatOptionsScreen*>(pressAt(8)), nullptr);
    EXPECT_NE(dynamic_cast<OnlineOptionsScreen*>(pressAt(2)), nullptr);
    EXPECT_EQ(navigator.screensSet, 4);
    navigator.pending.reset();
    // Done closes the menu.
    const Widget& done = *screen.widgets[13];
    EXPECT_TRUE(screen.mouseClicked(done.x + 5, done.y + 5, 0));
    EXPECT_EQ(navigator.closeRequests, 1);
}

TEST_F(OptionsScreens, FontAndSkinLists) {
    options.forceUnicodeFont = true;
    FontSettingsScreen fonts(navigator, services);
    fonts.resize(427, 240);
    EXPECT_EQ(fonts.title, "options.font.title");
    // One option is on and the other off, so the row shows that each label follows its own field.
    EXPECT_EQ(rowsOf(fonts), (std::vector<std::vector<Control>>{{{"options.forceUnicodeFont: ON", 150, false, true},
                                                                  {"options.japaneseGlyphVariants: OFF", 150, true, true}}}));
    press(control(fonts, 0, 1));
    EXPECT_TRUE(options.japaneseGlyphVariants);

    SkinCustomizationScreen skin(navigator, services);
    skin.resize(427, 240);
    EXPECT_EQ(skin.title, "options.skinCustomisation.title");
    const auto rows = rowsOf(skin);
    ASSERT_EQ(rows.size(), 4u);
    const char* const parts[] = {"cape", "jacket", "left_sleeve", "right_sleeve", "left_pants_leg", "right_pants_leg", "hat"};
    // The parts fill the rows two at a time: part 3 is row 1, column 1, and the hat, part 6, is
    // row 3, column 0. That leaves column 1 of the last row for the main hand.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(rows[i / 2].at(i % 2), (Control{std::string("options.modelPart.") + parts[i] + ": ON", 150, false, true})) << i;
    EXPECT_EQ(rows[3].at(1), (Control{"options.mainHand: options.mainHand.right", 150, false, true}));
    // The jacket changes one flag; the main hand's left stores false.
    press(control(skin, 0, 1));
    // The flags are stored in the same order as the parts above, so the jacket is index 1.
    EXPECT_EQ(options.modelParts, (std::array<bool, 7>{true, false, true, true, true, true, true}));
    press(control(skin, 3, 1));
    EXPECT_FALSE(options.mainHandRight);
    EXPECT_EQ(labelOf(control(skin, 3, 1)), "options.mainHand: options.mainHand.left");
}

TEST_F(OptionsScreens, ChatListRowsAndCaptions) {
    options.chatDelay = 0.25;
    options.chatOpacity = 0.0;
    options.chatWidth = 0.5;
    options.chatHeightFocused = 1.0;
    options.chatHeightUnfocused = 0.0;
    options.chatScale = 0.0;
    options.chatLineSpacing = 0.0;
    options.textBackgroundOpacity = 0.5;
    ChatOptionsScreen chat(navigator, services);
    chat.resize(427, 240);
    EXPECT_EQ(chat.title, "options.chat.title");
    // The ends show each slider's scale: opacity 0 reads 10%, a full focused height 180px and an
    // empty unfocused one 20px. The delay counts in tenths of a second, so 0.25 is shown as 0.3.
    const std::vector<std::vector<Control>> expected = {
        {{"options.chat.visibility: options.chat.visibility.full", 150, false, true}, {"options.chat.color: ON", 150, false, true}},
        {{"options.chat.links: ON", 150, false, true}, {"options.chat.links.prompt: ON", 150, false, true}},
        {{"options.chat.opacity: 10%", 150, false, true},
         {"options.accessibility.text_background_opacity: 50%", 150, false, true}},
        {{"options.chat.scale: OFF", 150, false, true}, {"options.chat.line_spacing: 0%", 150, false, true}},
        {{"0.3 s", 150, false, true}, {"options.chat.width: 180px", 150, false, true}},
        {{"options.chat.height.focused: 180px", 150, false, true}, {"options.chat.height.unfocused: 20px", 150, false, true}},
        {{"options.narrator: options.narrator.notavailable", 150, false, false},
         {"options.autoSuggestCommands: ON", 150, false, true}},
        {{"options.hideMatchedNames: ON", 150, true, true}, {"options.reducedDebugInfo: OFF", 150, false, true}},
        {{"options.onlyShowSecureChat: OFF", 150, true, true}, {"options.chat.drafts: OFF", 150, true, true}},
    };
    EXPECT_EQ(rowsOf(chat), expected);
    // The loaded 0.25 stays until the slider moves; positions 0 and 15.
    EXPECT_EQ(options.chatDelay, 0.25);
    auto& delay = dynamic_cast<SliderWidget&>(control(chat, 4, 0));
    // The arguments are the lowest step, the highest and the wanted one. A step is a tenth of a
    // second, so 60 steps reach 6 seconds and step 15 is 1.5.
    delay.setValue(ListScreen::sliderPosition(0, 60, 0));
    EXPECT_EQ(delay.label, "None");
    EXPECT_EQ(options.chatDelay, 0.0);
    delay.setValue(ListScreen::sliderPosition(0, 60, 15));
    EXPECT_EQ(delay.label, "1.5 s");
    EXPECT_DOUBLE_EQ(options.chatDelay, 1.5);
    // Opacity's right end reads 100; the width stores its fraction unchanged.
    auto& opacity = dynamic_cast<SliderWidget&>(control(chat, 2, 0));
    opacity.setValue(1.0);
    EXPECT_EQ(opacity.label, "options.chat.opacity: 100%");
    EXPECT_EQ(options.chatOpacity, 1.0);
    auto& width = dynamic_cast<SliderWidget&>(control(chat, 4, 1));
    width.setValue(0.25);
    EXPECT_EQ(options.chatWidth, 0.25);
    // Half the width reads 180px above and a quarter reads 110px here, which fits 40 + 280 *
    // fraction: 40 + 70 = 110.
    EXPECT_EQ(width.label, "options.chat.width: 110px");
    // The visibility cycles through its three choices.
    press(control(chat, 0, 0));
    // One press moves from full, stored as 0, to the next choice, stored as 1.
    EXPECT_EQ(options.chatVisibility, 1);
    // The narrator never changes.
    EXPECT_FALSE(control(chat, 6, 0).mouseClicked(control(chat, 6, 0).x + 5, control(chat, 6, 0).y + 5, 0));
}

TEST_F(OptionsScreens, OnlineListRowsAndTheUnbuiltLink) {
    options.friendsList = true;
    options.allowFriendRequests = true;
    options.inGameNotification = true;
    options.sharePresence = 1;
    // Just this heading gets a text, so the expected rows show one translated heading and two raw
    // keys.
    ui.texts["options.online.friends.header"] = "Friends";
    OnlineOptionsScreen online(navigator, services);
    online.resize(427, 240);
    EXPECT_EQ(online.title, "options.online.title");
    // The stored friendsList and allowFriendRequests are true, yet their greyed buttons read OFF,
    // while the other two show their stored values. A control alone in its row is 310 wide, two
    // columns of 150 and the gap of 10.
    const std::vector<std::vector<Control>> expected = {
        {{"# Friends", 0, false, true}},
        {{"options.friendsList: OFF", 150, false, false}, {"options.allowFriendRequests: OFF", 150, true, false}},
        {{"options.inGameNotification: ON", 150, true, false},
         {"options.sharePresence: options.sharePresence.limited", 150, true, false}},
        {{"options.online.playSettings", 310, false, true}},
        {{"# options.online.servers.header", 0, false, true}},
        {{"options.allowServerListing: ON", 310, true, true}},
        {{"# options.online.zudari.header", 0, false, true}},
        {{"options.zudariNotifications.button: ON", 310, true, true}},
    };
    EXPECT_EQ(rowsOf(online), expected);
    // The tooltip follows the value: a stored 1 is "limited", and its own tooltip key is used.
    EXPECT_EQ(control(online, 2, 1).tooltip, "options.sharePresence.limited.tooltip");
    // Heading heights: 18 first, 36 later.
    EXPECT_EQ(online.list->rows[0]->height, 18);
    EXPECT_EQ(online.list->rows[4]->height, 36);
    // The greyed controls cannot change; the stored values stay.
    Widget& friends = control(online, 1, 0);
    // The press helper asserts that the click is taken, so a refused click has to be sent by hand.
    EXPECT_FALSE(friends.mouseClicked(friends.x + 5, friends.y + 5, 0));
    EXPECT_TRUE(options.friendsList);
    EXPECT_EQ(options.sharePresence, 1);
    // The link logs its warning once per press and opens nothing.
    const size_t before = uitest::logLinesWith("'play settings' pressed (not implemented yet)");
    // The count was taken just before, so lines logged earlier do not matter; the two presses must
    // add exactly two.
    press(control(online, 3, 0));
    press(control(online, 3, 0));
    EXPECT_EQ(uitest::logLinesWith("'play settings' pressed (not implemented yet)"), before + 2);
    EXPECT_EQ(navigator.screensSet, 0);
    // The two live toggles write their fields.
    press(control(online, 5, 0));
    // The toggle read ON in the table above, so one press must leave the field false.
    EXPECT_FALSE(options.allowServerListing);
    press(control(online, 7, 0));
    EXPECT_FALSE(options.zudariNotifications);
}

// The font list is reached through the language screen, which is not built yet: drawn here.
class FontScreenDrawing : public gltest::GlTest {};

TEST_F(FontScreenDrawing, TheFontListDrawsItsTitleAndBothToggles) {
    uitest::GuiHarness harness(427, 240);
    uitest::FakeUiContext ui(harness.font());
    // The title gets a real text because its width decides where it is drawn. The toggles' places
    // do not depend on their labels.
    ui.texts = {{"options.font.title", "Fonts"}, {"options.generic_value", "%s: %s"}};
    uitest::RecordingNavigator navigator(ui);
    GameOptions options;
    ScreenServices services;
    services.options = &options;
    services.font = &harness.font();
    FontSettingsScreen screen(navigator, services);
    screen.resize(427, 240);
    // The spy and the recorder must exist before the frame begins, or they would miss its draw
    // calls.
    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    harness.beginFrame(427, 240);
    screen.render(harness.g(), 0, 0, FrameTime{0, 1});
    // The quads are looked at after the frame has ended, when everything it draws has been handed
    // over.
    harness.renderer().endFrame();
    const auto quadAt = [&](float x, float y, GLuint texture) {
        // Comparing floats exactly works here because the expected corners are whole pixels.
        return std::any_of(quads.quads().begin(), quads.quads().end(),
                           [&](const uitest::RecordedQuad& q) { return q.x0 == x && q.y0 == y && q.texture == texture; });
    };
    const GLuint button = harness.spriteTexture("widget/button");
    // The row is 150 + 10 + 150 = 310 wide and starts at (427 - 310) / 2 = 58, so the second
    // toggle is at 58 + 160 = 218. The y of 37 is 4 below the list's top at 33.
    EXPECT_TRUE(quadAt(58, 37, button));
    EXPECT_TRUE(quadAt(218, 37, button));
    // This finds the quad of the title's first letter, which starts at the left edge of the
    // centred text.
    EXPECT_TRUE(quadAt(float((427 - harness.font().width("Fonts")) / 2), 12, harness.fontTexture()));
    EXPECT_EQ(ui.backgrounds, 1);
}

}  // namespace
}  // namespace drovik
