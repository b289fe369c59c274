// The title screen: its layout, its buttons (Singleplayer and Quit work until the other screens
// exist), the
// fade with buttons that take clicks while invisible, the untranslated texts and the logo,
// badge and texts it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/ui/screen_services.h"
#include "client/jvm/screens/mods_screen.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/online_options_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/safety_screens.h"
#include "client/screens/select_world_screen.h"
#include "client/screens/accessibility_options_screen.h"
#include "client/screens/title_screen.h"
#include "client/render/gl/matrices.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

TEST(TitleScreenLayout, ButtonsFollowTheHeightDownToTheirFloor) {
    struct Case {
        int width, height, top;
    };
    // The tops fit max(84, min(height / 4 + 48, height - 150)). At 600 the quarter rule gives 198;
    // at 240 it would give 108, so 240 - 150 = 90 wins; at 233 the result would be 83 and the
    // floor of 84 holds.
    for (const Case& c : {Case{427, 240, 90}, Case{854, 600, 198}, Case{427, 234, 84}, Case{427, 233, 84},
                          Case{320, 224, 84}, Case{320, 200, 84}, Case{1000, 1000, 298}}) {
        const TitleScreenLayout layout = titleScreenLayout(c.width, c.height, 40);
        const int cx = c.width / 2;
        // Every gap is 4: rows step by 24 for 20-high buttons, the three icons span cx - 34 to cx
        // + 34, and the two 98-wide buttons fill the same 200 as the wide ones.
        const std::array<Rect, 9> expected = {{
            {cx - 100, c.top, 200, 20},
            {cx - 100, c.top + 24, 200, 20},
            {cx - 100, c.top + 48, 200, 20},
            {cx - 100, c.top + 72, 200, 20},
            {cx - 34, c.top + 96, 20, 20},
            {cx - 10, c.top + 96, 20, 20},
            {cx + 14, c.top + 96, 20, 20},
            {cx - 100, c.top + 120, 98, 20},
            {cx + 2, c.top + 120, 98, 20},
        }};
        EXPECT_EQ(layout.buttons, expected) << c.width << "x" << c.height;
        // The 42 is the disclaimer width of 40 passed in above plus a margin of 2.
        EXPECT_EQ(layout.disclaimerX, c.width - 42);
        EXPECT_EQ(layout.disclaimerY, c.height - 10);
    }
    // 427 x 240: the wide buttons at 90, 114, 138, 162, the icons at 186, the pair at 210.
    const TitleScreenLayout small = titleScreenLayout(427, 240, 0);
    std::vector<int> ys;
    for (const Rect& r : small.buttons) ys.push_back(r.y);
    EXPECT_EQ(ys, (std::vector<int>{90, 114, 138, 162, 186, 186, 186, 210, 210}));
    // Below 224 the bottom pair runs past the bottom edge.
    EXPECT_GT(titleScreenLayout(320, 223, 0).buttons[8].y + 20, 223);
}

// A bare screen that keeps the services reference it was given, so the test can compare addresses
// and tell the caller's object from a copy.
struct OpenedScreen : Screen {
    OpenedScreen(ScreenNavigator& navigator, ScreenServices& services) : Screen(navigator), services(services) {}
    void init() override {}
    ScreenServices& services;
};

TEST(OpenScreen, EachCallHandsANewScreenOverTheSameServicesToTheNavigator) {
    Font font;
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    ScreenServices services;
    const std::function<void()> open = openScreen<OpenedScreen>(navigator, services);
    EXPECT_EQ(navigator.screensSet, 0);  // nothing is made until it is called
    open();
    auto* first = dynamic_cast<OpenedScreen*>(navigator.pending.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->services, &services);
    EXPECT_EQ(&first->navigator, &navigator);
    // The pointer from the first call is not read after this one, since the new screen may replace
    // the old in pending and destroy it.
    open();
    EXPECT_EQ(navigator.screensSet, 2);
    EXPECT_NE(navigator.pending.get(), nullptr);
}

// A title screen over the fixed-advance font of the widget tests and a panorama of six plain faces.
class TitleScreenTest : public gltest::GlTest {
protected:
    // Builds from the bottom up, because each object refers to earlier ones: the UI context uses
    // the harness's font, the navigator the context, the panorama the renderer. A skipped test
    // returns early and leaves all these pointers null.
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        // The last two entries translate texts that the title screen must show untranslated.
        // Without them, a wrong lookup could go unnoticed.
        ui->texts = {{"menu.singleplayer", "Einzelspieler"}, {"menu.multiplayer", "Mehrspieler"},
                     {"menu.online", "Online spielen"},  {"menu.options", "Optionen..."},
                     {"menu.quit", "Spiel beenden"},     {"Mods", "Modifikationen"},
                     {"not affiliated with Didoro", "nicht verbunden"}};
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
        renderer = std::make_unique<PanoramaRenderer>([](unsigned) { return Image{1, 1, {90, 90, 90, 255}}; });
        panorama = std::make_unique<Panorama>(*renderer);
        // Stopped here so that a test can see the title screen itself start the spin.
        panorama->spinning = false;
        services.language = &language;
        services.font = &harness->font();
        services.panorama = panorama.get();
        // Services point at the fixture's own options, so a test can change a setting after the
        // screen is made and see it take effect.
        services.options = &options;
        services.gameDir = kit::freshFolder("title-game");
    }
    // Takes things down in the reverse of their dependencies: the screen and the pending one both
    // refer to the navigator, so they go before it. The guards on the navigator and the folder
    // cover a skipped SetUp, which created neither.
    void TearDown() override {
        screen.reset();
        if (navigator) navigator->pending.reset();
        if (!services.gameDir.empty()) std::filesystem::remove_all(services.gameDir);
        panorama.reset();
        renderer.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        gltest::GlTest::TearDown();
    }
    // Replaces the current screen with a new one laid out at 427 x 240, the size that frame() also
    // uses. No frame has been drawn on return, so a fade has not begun yet.
    TitleScreen& make(bool fadeIn, std::optional<std::string> splash = std::nullopt) {
        TitleScreenOptions o;
        o.fadeIn = fadeIn;
        o.splash = std::move(splash);
        o.versionText = "Zuriredev 26.3";
        screen = std::make_unique<TitleScreen>(*navigator, services, std::move(o));
        screen->resize(427, 240);
        return *screen;
    }
    // Draws one frame with the mouse at (0, 0). The time is a point on the clock in milliseconds,
    // not the length of the frame, so a test can jump to whatever moment it needs.
    void frame(double ms) {
        harness->beginFrame(427, 240);
        screen->render(harness->g(), 0, 0, FrameTime{ms, 1.0f});
        harness->renderer().endFrame();
    }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    std::unique_ptr<PanoramaRenderer> renderer;
    std::unique_ptr<Panorama> panorama;
    Language language;
    GameOptions options;
    ScreenServices services;
    std::unique_ptr<TitleScreen> screen;
};

TEST_F(TitleScreenTest, ButtonsInOrderWithTheBuiltMenusActive) {
    TitleScreen& title = make(false);
    EXPECT_TRUE(panorama->spinning);  // the screen turns the panorama on
    ASSERT_EQ(title.widgets.size(), 9u);
    struct Expected {
        std::string label;  // the label, or the icon of an icon button
        bool active;
    };
    const std::vector<Expected> expected = {
        {"Einzelspieler", true},    {"Mehrspieler", true},   {"Online spielen", false},
        {"Mods", true},             {"friends/friends", true}, {"icon/language", false},
        {"icon/accessibility", true}, {"Optionen...", true}, {"Spiel beenden", true},
    };
    const TitleScreenLayout layout = titleScreenLayout(427, 240, harness->font().width("not affiliated with Didoro"));
    for (size_t i = 0; i < expected.size(); ++i) {
        Widget& w = *title.widgets[i];
        // Icon buttons are compared by icon, the rest by label. The reference casts throw
        // std::bad_cast for a widget of neither kind, which fails the test.
        const std::string label =
            dynamic_cast<IconButton*>(&w) ? dynamic_cast<IconButton&>(w).icon : dynamic_cast<Button&>(w).label;
        EXPECT_EQ(label, expected[i].label) << i;
        EXPECT_EQ(w.active, expected[i].active) << i;
        EXPECT_EQ(w.rect(), layout.buttons[i]) << i;
    }
    EXPECT_NE(dynamic_cast<LockedButton*>(title.widgets[2].get()), nullptr);
    for (size_t i : {4, 5, 6}) EXPECT_EQ(dynamic_cast<IconButton&>(*title.widgets[i]).iconWidth, 15);
    EXPECT_EQ(title.disclaimer(), "not affiliated with Didoro");  // never translated
    EXPECT_FALSE(title.closesOnEscape());

    // The inactive buttons do nothing; Quit asks the navigator to end the client.
    for (size_t i = 0; i < 8; ++i) {
        // Leaves indices 2 and 5, the online and language buttons, which are the two expected to
        // be inactive.
        if (i == 0 || i == 1 || i == 3 || i == 4 || i == 6 || i == 7) continue;
        const Rect r = layout.buttons[i];
        EXPECT_FALSE(title.mouseClicked(r.x + 1, r.y + 1, 0)) << i;
    }
    const Rect quit = layout.buttons[8];
    EXPECT_TRUE(title.mouseClicked(quit.x + 5, quit.y + 5, 0));
    EXPECT_EQ(navigator->quits, 1);
    // Still zero, so neither the two inactive buttons nor Quit handed a screen to the navigator.
    EXPECT_EQ(navigator->screensSet, 0);
    // Singleplayer opens the world list over the title screen.
    const Rect single = layout.buttons[0];
    EXPECT_TRUE(title.mouseClicked(single.x + 5, single.y + 5, 0));
    EXPECT_EQ(navigator->screensSet, 1);
    EXPECT_NE(dynamic_cast<SelectWorldScreen*>(navigator->pending.get()), nullptr);
    navigator->pending.reset();
    // Multiplayer shows the warning until it is ticked off, then the server list.
    const std::filesystem::path game = kit::freshFolder("title-multiplayer");
    services.gameDir = game;
    const Rect multiplayer = layout.buttons[1];
    for (bool skip : {false, true}) {
        // Set after the title screen was built: the choice between warning and server list is made
        // at the click, not at construction.
        options.skipMultiplayerWarning = skip;
        EXPECT_TRUE(title.mouseClicked(multiplayer.x + 5, multiplayer.y + 5, 0));
        if (skip) EXPECT_NE(dynamic_cast<JoinMultiplayerScreen*>(navigator->pending.get()), nullptr);
        else EXPECT_NE(dynamic_cast<SafetyScreen*>(navigator->pending.get()), nullptr);
    }
    // The server list screen goes before its game folder is deleted.
    navigator->pending.reset();
    std::filesystem::remove_all(game);
    // Mods opens the installed-mods screen.
    const Rect mods = layout.buttons[3];
    EXPECT_TRUE(title.mouseClicked(mods.x + 5, mods.y + 5, 0));
    EXPECT_NE(dynamic_cast<ModsScreen*>(navigator->pending.get()), nullptr);
    navigator->pending.reset();
    // Options opens the options menu; the friends icon the online options, the accessibility
    // icon the accessibility options.
    EXPECT_TRUE(title.mouseClicked(layout.buttons[7].x + 5, layout.buttons[7].y + 5, 0));
    EXPECT_NE(dynamic_cast<OptionsScreen*>(navigator->pending.get()), nullptr);
    EXPECT_TRUE(title.mouseClicked(layout.buttons[4].x + 5, layout.buttons[4].y + 5, 0));
    EXPECT_NE(dynamic_cast<OnlineOptionsScreen*>(navigator->pending.get()), nullptr);
    EXPECT_TRUE(title.mouseClicked(layout.buttons[6].x + 5, layout.buttons[6].y + 5, 0));
    EXPECT_NE(dynamic_cast<AccessibilityOptionsScreen*>(navigator->pending.get()), nullptr);
    navigator->pending.reset();
    // A resize builds the same buttons again.
    title.resize(427, 600);
    // Nine again, not eighteen: a resize replaces the old widgets instead of adding to them. The
    // top row is then at 600 / 4 + 48 = 198.
    EXPECT_EQ(title.widgets.size(), 9u);
    EXPECT_EQ(title.widgets[0]->y, 198);
}

// The fade lasts two seconds from the first frame. Buttons stay at alpha 0 for the first and rise
// to 1 over the second, but they take clicks throughout.
TEST_F(TitleScreenTest, FadeKeepsButtonsInvisibleForASecondYetClickable) {
    TitleScreen& title = make(true);
    frame(5000);  // the fade starts with the first frame drawn
    for (auto& w : title.widgets) EXPECT_EQ(w->alpha, 0.0f);
    const Rect quit = titleScreenLayout(427, 240, 0).buttons[8];
    EXPECT_TRUE(title.mouseClicked(quit.x + 5, quit.y + 5, 0));
    EXPECT_EQ(navigator->quits, 1);

    struct Step {
        double ms;
        float alpha;
        bool fading;
    };
    // With the start at 5000, alpha is (ms - 5000) / 1000 - 1 held within 0 and 1: 6500 gives 1.5
    // - 1 = 0.5. At exactly 7000 the fade still counts as running; it ends just after. The last
    // step turns the clock back to 100 to show that a finished fade stays finished, so the steps
    // must run in this order.
    for (const Step& s : {Step{5999, 0, true}, Step{6500, 0.5f, true}, Step{7000, 1, true}, Step{7001, 1, false},
                          Step{100, 1, false}}) {
        frame(s.ms);
        EXPECT_FLOAT_EQ(title.widgets[8]->alpha, s.alpha) << s.ms;
        EXPECT_EQ(title.fading(), s.fading) << s.ms;
    }
    // Once over, a frame leaves the widgets' alpha alone and no init restarts the fade.
    title.widgets[0]->alpha = 0.25f;
    frame(7100);
    EXPECT_EQ(title.widgets[0]->alpha, 0.25f);
    title.resize(427, 240);
    EXPECT_EQ(title.fadeAlpha(0), 1.0f);
}

TEST_F(TitleScreenTest, DrawsLogoBadgeVersionAndDisclaimer) {
    gltest::GlSpy spy;
    // The recorder is set up before the frame is drawn, so that it sees the frame's quads.
    uitest::QuadRecorder quads(spy);
    TitleScreen& title = make(false);
    frame(0);
    // Looks for a white, opaque quad that starts at the texture's top left and uses its full
    // width. Positions are whole numbers and compared exactly; the bottom texture coordinate is a
    // fraction and gets a tolerance.
    const auto has = [&](float x0, float y0, float x1, float y1, float v1) {
        return std::any_of(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
            return q.x0 == x0 && q.y0 == y0 && q.x1 == x1 && q.y1 == y1 && q.u0 == 0 && q.v0 == 0 && q.u1 == 1 &&
                   std::abs(q.v1 - v1) < 1e-6f && q.argb == 0xFFFFFFFF;
        });
    };
    EXPECT_TRUE(has(213 - 128, 30, 213 + 128, 74, 44.0f / 64.0f));  // the logo's top 44 of 64 rows
    // Both images are centred on 427 / 2 = 213, rounded down. The badge starts at 67, so it
    // overlaps the logo's last 7 rows, which end at 74.
    EXPECT_TRUE(has(213 - 64, 67, 213 + 64, 81, 14.0f / 16.0f));    // the badge's top 14 of 16
    // The version text's first glyph at (2, 230) and the disclaimer's ending 2 from the right
    // edge, each after its shadow.
    const auto glyphAt = [&](float x, float y) {
        // Matching on opaque white leaves out the shadow glyphs, so a count of 1 means the text
        // was drawn once.
        return std::count_if(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
            return q.x0 == x && q.y0 == y && q.texture == harness->fontTexture() && q.argb == 0xFFFFFFFF;
        });
    };
    EXPECT_EQ(glyphAt(2, 230), 1);
    const int disclaimerWidth = harness->font().width(title.disclaimer());
    EXPECT_EQ(glyphAt(float(427 - disclaimerWidth - 2), 230), 1);
}

TEST_F(TitleScreenTest, TheSplashIsTiltedYellowAndPulses) {
    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    TitleScreen& title = make(false, "Hi!");
    const int w = harness->font().width("Hi!");
    // At 250 ms the pulse is at its smallest (|0.1 sin| = 0.1), at 0 ms at its largest.
    for (const auto& [ms, factor] : {std::pair{250.0, 1.7f}, std::pair{1000.0, 1.8f}}) {
        // Drops the previous frame's quads, so that the counts and first glyphs below belong to
        // this time alone.
        quads.clear();
        frame(ms);
        Matrix pose;
        // The anchor is (336.5, 69), from an unrounded half width, and the turn is 20 degrees. The
        // scale shrinks as the text grows: a width of 18 at factor 1.7 gives 170 / 50 = 3.4.
        pose.translate(427 * 0.5f + 123, 69).rotate(-0.34906584f).scale(100.0f * factor / float(w + 32));
        const auto [x, y] = pose.apply(float(-(w / 2)), -8);
        // The shadow is one unit right and down in the text's own space, before scaling and
        // turning, so on screen its offset is scaled and tilted as well.
        const auto [sx, sy] = pose.apply(float(-(w / 2)) + 1, -7);
        std::vector<uitest::RecordedQuad> text, shadow;
        for (const uitest::RecordedQuad& q : quads.quadsOf(harness->fontTexture())) {
            // The shadow colour is a quarter of the text's: 0xFF / 4 is 0x3F in red and green,
            // with alpha left full.
            if (q.argb == 0xFFFFFF00) text.push_back(q);
            if (q.argb == 0xFF3F3F00) shadow.push_back(q);
        }
        ASSERT_EQ(text.size(), 3u) << ms;
        ASSERT_EQ(shadow.size(), 3u) << ms;
        EXPECT_NEAR(text[0].x0, x, 1e-3) << ms;
        EXPECT_NEAR(text[0].y0, y, 1e-3) << ms;
        EXPECT_NEAR(shadow[0].x0, sx, 1e-3) << ms;
        EXPECT_NEAR(shadow[0].y0, sy, 1e-3) << ms;
        // Screen y grows downward, so a smaller y for the last glyph means it sits higher.
        EXPECT_LT(text[2].y0, text[0].y0) << "the line rises to the right";
    }
    // Hidden by the option; none without a splash.
    options.hideSplashTexts = true;
    quads.clear();
    frame(250);
    for (const uitest::RecordedQuad& q : quads.quads()) EXPECT_NE(q.argb, 0xFFFFFF00u);
    // The option stops the drawing but leaves the chosen splash in place.
    EXPECT_EQ(title.splash(), std::optional<std::string>("Hi!"));
}

}  // namespace
}  // namespace drovik
