// The language list over synthetic languages and a fake steady clock: the current row selected
// and centred, the search (by name and region, ASCII case only, never the code), typing that
// clears the choice, double clicks by the clock, Enter, keypad Enter and Space, Up and Down, the
// current language closing without a reload, a new one stored and requested, the Font button,
// and the layout numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/screens/font_settings_screen.h"
#include "client/screens/language_select_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"

namespace drovik {
namespace {

// The values are GLFW's key codes, passed straight to keyPressed.
constexpr int kEnter = 257, kKeypadEnter = 335, kSpace = 32, kDown = 264, kUp = 265;

// Each test opens the screen through open() and drives it by clicks, typed characters and keys.
// The results are read from options.lang, the reload counter and the navigator's close requests.
// These belong to the fixture, so they carry over when a test opens a second screen.
class LanguageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests address rows by their place here: 0 is de_de, 1 en_gb, 2 en_us, 3 fr_fr. The forty
        // made-up languages follow and make the list long enough to scroll.
        services.languages = {{"de_de", "Deutsch", "Deutschland"}, {"en_gb", "English", "United Kingdom"},
                              {"en_us", "English", "United States"}, {"fr_fr", "Français", "France"}};
        for (int i = 10; i < 50; ++i)
            services.languages.push_back({"zz_" + std::to_string(i), "Lang " + std::to_string(i), "Nowhere"});
        options.lang = "en_us";
        services.options = &options;
        services.applyResourcePacks = [this] { ++reloads; };
    }
    LanguageSelectScreen& open() {
        // Opening again destroys the previous screen, so a reference from an earlier open()
        // dangles. Tests that open twice go on through the screen member.
        screen = std::make_unique<LanguageSelectScreen>(navigator, services);
        // The lambda reads the now member at call time, so a test moves time forward simply by
        // adding to it.
        screen->clock = [this] { return now; };
        screen->resize(427, 240);
        return *screen;
    }
    // A click on the middle of shown row i.
    void clickRow(int i) {
        const Rect r = screen->list()->rowRect(i);
        screen->mouseClicked(r.x + r.width / 2, r.y + r.height / 2, 0);
    }
    void type(const std::string& text) {
        // The cast through uint8_t stops a negative char from turning into a huge code point.
        // Bytes are sent one by one, so this suits ASCII text only.
        for (char c : text) screen->charTyped(char32_t(uint8_t(c)));
    }
    std::vector<std::string> shownCodes() const {
        std::vector<std::string> codes;
        for (const LanguageInfo* info : screen->filtered()) codes.push_back(info->code);
        return codes;
    }

    Font font;
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    GameOptions options;
    ScreenServices services;
    std::unique_ptr<LanguageSelectScreen> screen;
    int reloads = 0;
    // In nanoseconds: the double click test adds 250'000'000 for 250 ms.
    int64_t now = 1'000'000'000;
};

TEST(LanguageScreenLayout, TheNumbers) {
    // The 60 and 100 are the title and warning widths. The buttons span 150 + 8 + 150 = 308, so
    // they start at (427 - 308) / 2 = 59, and the warning is centred over them at (308 - 100) / 2
    // = 104 further in.
    const LanguageScreenLayout l = languageScreenLayout(427, 240, 60, 100);
    EXPECT_EQ(l.titleX, 113 + 70);
    EXPECT_EQ(l.titleY, 4);
    EXPECT_EQ(l.search, (Rect{113, 17, 200, 15}));
    EXPECT_EQ(l.list, (Rect{0, 36, 427, 151}));
    EXPECT_EQ(l.font, (Rect{59, 212, 150, 20}));
    EXPECT_EQ(l.done, (Rect{217, 212, 150, 20}));
    EXPECT_EQ(l.warningX, 59 + 104);
    EXPECT_EQ(l.warningY, 195);
}

TEST(LanguageScreenSearch, NameAndRegionWithAsciiCaseOnly) {
    const LanguageInfo french{"fr_fr", "Français", "France"};
    struct Case {
        const char* search;
        bool matches;
    };
    // "nce" is found inside the region France. "FRANÇAIS" fails because folding leaves the bytes
    // of Ç alone, and they differ from those of ç, while "français" matches byte for byte.
    for (const Case& c : {Case{"", true}, Case{"fran", true}, Case{"FRAN", true}, Case{"nce", true}, Case{"fr_fr", false},
                          Case{"FRANÇAIS", false}, Case{"français", true}, Case{"xyz", false}})
        EXPECT_EQ(languageMatchesSearch(french, c.search), c.matches) << c.search;
    EXPECT_EQ(languageDisplayName(french), "Français (France)");
}

TEST_F(LanguageScreenTest, TheCurrentRowIsSelectedAndCentredWithTheSearchFocused) {
    options.lang = "zz_35";
    LanguageSelectScreen& s = open();
    ScrollList& list = *s.list();
    ASSERT_EQ(list.rows.size(), 44u);
    // Four real languages come first and the made-up ones start at 10, so zz_35 is row 4 + 25 =
    // 29.
    EXPECT_EQ(list.selected, 29);
    // Rows are 18 high, so the row's middle is at 29 * 18 + 9 = 531. Less half the list's height,
    // 151 / 2 = 75 in whole numbers, that gives a scroll of 456, unless the list ends sooner.
    EXPECT_EQ(list.scroll, std::min(29.0 * 18 + 9 - 151 / 2, double(list.maxScroll())));
    EXPECT_GT(list.scroll, 0);
    EXPECT_EQ(s.chosenCode(), "zz_35");
    ASSERT_TRUE(dynamic_cast<EditBox*>(s.widgets[1].get()));
    EXPECT_TRUE(s.widgets[1]->focused);
}

TEST_F(LanguageScreenTest, SearchingFiltersAndClearsTheChoice) {
    LanguageSelectScreen& s = open();
    type("eng");
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"en_gb", "en_us"}));
    // The current en_us is still among the shown rows, yet typing has dropped it as the choice.
    EXPECT_EQ(s.chosenCode(), "");
    EXPECT_EQ(s.list()->selected, -1);
    s.applySelection();  // Done right after typing changes nothing
    EXPECT_EQ(options.lang, "en_us");
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(navigator.closeRequests, 1);
    // A region word; a code alone finds nothing; nothing matching leaves no selection.
    open();
    type("deutschland");
    EXPECT_EQ(shownCodes(), (std::vector<std::string>{"de_de"}));
    open();
    type("de_de");
    EXPECT_TRUE(shownCodes().empty());
    EXPECT_EQ(screen->list()->selected, -1);
}

TEST_F(LanguageScreenTest, ADoubleClickAppliesARowWhateverWasSelected) {
    LanguageSelectScreen& s = open();
    EXPECT_EQ(s.list()->selected, 2);  // en_us
    clickRow(0);
    // One nanosecond short of 250 ms, the longest gap that still counts as a double click.
    now += 249'999'999;
    clickRow(0);
    EXPECT_EQ(options.lang, "de_de");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(navigator.closeRequests, 1);
    // 250 ms apart: the second click only selects.
    options.lang = "en_us";
    open();
    clickRow(3);
    now += 250'000'000;
    clickRow(3);
    EXPECT_EQ(screen->chosenCode(), "fr_fr");
    EXPECT_EQ(screen->list()->selected, 3);
    EXPECT_EQ(options.lang, "en_us");
    EXPECT_EQ(reloads, 1);
    // Still the one request from the first half, since both screens share the navigator.
    EXPECT_EQ(navigator.closeRequests, 1);
}

TEST_F(LanguageScreenTest, KeysMoveAndApplyTheSelection) {
    for (int key : {kEnter, kKeypadEnter, kSpace}) {
        // The previous pass stored fr_fr. Without this reset, choosing it again would be choosing
        // the current language, which closes without a reload.
        options.lang = "en_us";
        reloads = 0;
        LanguageSelectScreen& s = open();
        // The search box holds the focus after opening, so the click must move it before the keys
        // are sent.
        clickRow(1);  // focuses the list and selects en_gb
        EXPECT_TRUE(s.list()->focused);
        s.keyPressed(kUp, 0);
        EXPECT_EQ(s.chosenCode(), "de_de");
        s.keyPressed(kDown, 0);
        s.keyPressed(kDown, 0);
        EXPECT_EQ(s.chosenCode(), "en_us");
        s.keyPressed(kDown, 0);
        EXPECT_EQ(s.chosenCode(), "fr_fr");
        s.keyPressed(key, 0);
        EXPECT_EQ(options.lang, "fr_fr") << key;
        EXPECT_EQ(reloads, 1) << key;
    }
}

TEST_F(LanguageScreenTest, TheCurrentLanguageClosesWithoutAReload) {
    LanguageSelectScreen& s = open();
    s.applySelection();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(navigator.closeRequests, 1);
    EXPECT_EQ(options.lang, "en_us");
    // Without a reload function the new code is stored all the same.
    services.applyResourcePacks = nullptr;
    open();
    clickRow(0);
    screen->applySelection();
    EXPECT_EQ(options.lang, "de_de");
}

TEST_F(LanguageScreenTest, TheFontButtonPutsTheFontSettingsInItsPlace) {
    LanguageSelectScreen& s = open();
    // Choosing another language first makes the later check on options.lang show that leaving
    // through the Font button drops the choice.
    clickRow(0);
    Button* font = nullptr;
    for (auto& w : s.widgets)
        if (auto* b = dynamic_cast<Button*>(w.get()); b && b->label == "options.font") font = b;
    ASSERT_NE(font, nullptr);
    s.mouseClicked(font->x + 2, font->y + 2, 0);
    // The close request and the pending screen together make the replacement: this screen goes and
    // the font settings come up in its place.
    EXPECT_EQ(navigator.closeRequests, 1);
    EXPECT_NE(dynamic_cast<FontSettingsScreen*>(navigator.pending.get()), nullptr);
    EXPECT_EQ(options.lang, "en_us");
    EXPECT_EQ(reloads, 0);
}

}  // namespace
}  // namespace drovik
