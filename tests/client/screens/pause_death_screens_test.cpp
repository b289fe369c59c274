// The pause and death screens with a recording navigator: the pause layout (427 x 240, and the
// widths 211 and 208), its buttons and title, return to the menu with and without the request,
// Escape on each, the death overlay's gradient rows, the doubled title at y 60, the score line,
// and the 20-tick guard on clicks before respawning.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/screens/advancements_screen.h"
#include "client/screens/options_screen.h"
#include "client/screens/pause_death_screens.h"
#include "client/screens/statistics_screen.h"
#include "client/screens/world_options_screen.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

TEST(PauseScreenLayout, PositionsTruncateTowardZero) {
    const PauseScreenLayout l = pauseScreenLayout(427, 240);  // x0 107, y0 24
    EXPECT_EQ(l.buttons[0], (Rect{111, 74, 204, 20}));
    EXPECT_EQ(l.buttons[1], (Rect{111, 98, 98, 20}));
    EXPECT_EQ(l.buttons[2], (Rect{217, 98, 98, 20}));
    EXPECT_EQ(l.buttons[3], (Rect{111, 122, 98, 20}));
    EXPECT_EQ(l.buttons[4], (Rect{217, 122, 98, 20}));
    EXPECT_EQ(l.buttons[5], (Rect{111, 146, 204, 20}));
    EXPECT_EQ(l.titleY, 40);
    EXPECT_EQ(pauseScreenLayout(211, 240).buttons[0].x, 4);   // -0.5 truncated to 0
    EXPECT_EQ(pauseScreenLayout(208, 240).buttons[0].x, 2);   // x0 -2
}

TEST(DeathScreenGradient, FirstMiddleAndLastRows) {
    EXPECT_EQ(deathGradientColour(0, 240), 0x60500000u);
    EXPECT_EQ(deathGradientColour(239, 240), 0xA0803030u);
    // t = 120/239: each channel top + (bottom - top) t, truncated.
    const float t = 120.0f / 239.0f;
    const uint32_t middle = uint32_t(int(96 + 64 * t)) << 24 | uint32_t(int(80 + 48 * t)) << 16 |
                            uint32_t(int(48 * t)) << 8 | uint32_t(int(48 * t));
    EXPECT_EQ(deathGradientColour(120, 240), middle);
    EXPECT_EQ(deathGradientColour(0, 1), 0x60500000u);
}

class MenuOverGameTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        harness = std::make_unique<uitest::GuiHarness>(427, 240);
        ui = std::make_unique<uitest::FakeUiContext>(harness->font());
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
    }
    void TearDown() override {
        screen.reset();
        if (navigator) navigator->pending.reset();
        navigator.reset();
        ui.reset();
        harness.reset();
        gltest::GlTest::TearDown();
    }
    void draw(float ticks) {
        harness->beginFrame(427, 240);
        screen->render(harness->g(), 0, 0, FrameTime{0, ticks});
        harness->renderer().endFrame();
    }
    Button& button(size_t i) { return dynamic_cast<Button&>(*screen->widgets.at(i)); }
    bool click(const Widget& w) { return screen->mouseClicked(w.x + 3, w.y + 3, 0); }

    std::unique_ptr<uitest::GuiHarness> harness;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    ScreenServices services;
    std::unique_ptr<Screen> screen;
};

TEST_F(MenuOverGameTest, PauseButtonsAndTitle) {
    screen = std::make_unique<PauseScreen>(*navigator, services);
    screen->resize(427, 240);
    ASSERT_EQ(screen->widgets.size(), 6u);
    const std::vector<std::string> labels = {"menu.returnToGame", "gui.advancements", "gui.stats", "menu.options",
                                             "options.worldOptions.button", "menu.returnToMenu"};
    const PauseScreenLayout l = pauseScreenLayout(427, 240);
    // Every button acts.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(button(i).label, labels[i]);
        EXPECT_EQ(button(i).rect(), l.buttons[i]);
        EXPECT_TRUE(button(i).active) << i;
    }
    EXPECT_TRUE(click(button(1)));
    EXPECT_NE(dynamic_cast<AdvancementsScreen*>(navigator->pending.get()), nullptr);
    EXPECT_TRUE(click(button(2)));
    EXPECT_NE(dynamic_cast<StatisticsScreen*>(navigator->pending.get()), nullptr);
    // Return to the menu without the request does nothing; with it, asks once.
    EXPECT_TRUE(click(button(5)));
    int titles = 0;
    services.returnToTitle = [&titles] { ++titles; };
    EXPECT_TRUE(click(button(5)));
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(navigator->closeRequests, 0);
    EXPECT_TRUE(click(button(3)));
    EXPECT_NE(dynamic_cast<OptionsScreen*>(navigator->pending.get()), nullptr);
    EXPECT_TRUE(click(button(0)));
    EXPECT_EQ(navigator->closeRequests, 1);
    EXPECT_TRUE(screen->closesOnEscape());
    EXPECT_TRUE(click(button(4)));
    EXPECT_NE(dynamic_cast<WorldOptionsScreen*>(navigator->pending.get()), nullptr);
    // The title "menu.game" centred at y 40 over the background.
    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    draw(1);
    EXPECT_EQ(ui->backgrounds, 1);
    const float x = float(427 / 2 - harness->font().width("menu.game") / 2);
    EXPECT_TRUE(std::any_of(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
        return q.texture == harness->fontTexture() && q.x0 == x && q.y0 == 40 && q.argb == 0xFFFFFFFF;
    }));
}

TEST_F(MenuOverGameTest, DeathOverlayTitleScoreAndTheClickGuard) {
    auto death = std::make_unique<DeathScreen>(*navigator, services);
    DeathScreen& d = *death;
    int respawns = 0;
    d.respawn = [&respawns] { ++respawns; };
    screen = std::move(death);
    screen->resize(427, 240);
    EXPECT_FALSE(d.closesOnEscape());
    ASSERT_EQ(screen->widgets.size(), 2u);
    EXPECT_EQ(button(0).rect(), (Rect{113, 132, 200, 20}));
    EXPECT_EQ(button(1).rect(), (Rect{113, 156, 200, 20}));

    gltest::GlSpy spy;
    uitest::QuadRecorder quads(spy);
    draw(10);
    // The gradient: one fill per row, the first, middle and last colours.
    for (int row : {0, 120, 239}) {
        const uint32_t colour = deathGradientColour(row, 240);
        EXPECT_TRUE(std::any_of(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
            return q.argb == colour && q.y0 == float(row) && q.y1 == float(row + 1) && q.x0 == 0 && q.x1 == 427;
        })) << row;
    }
    // The doubled title at y 60 on screen; the score's label then "0" in yellow at y 85.
    const auto glyphAtY = [&](float y, uint32_t argb) {
        return std::any_of(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
            return q.texture == harness->fontTexture() && q.y0 == y && q.argb == argb;
        });
    };
    EXPECT_TRUE(glyphAtY(60, 0xFFFFFFFF));
    EXPECT_TRUE(glyphAtY(85, 0xFFFFFFFF));
    const int u = harness->font().width("deathScreen.score: "), v = harness->font().width("0");
    const float valueX = float(427 / 2 - (u + v) / 2 + u);
    EXPECT_TRUE(std::any_of(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
        return q.texture == harness->fontTexture() && q.y0 == 85 && q.x0 == valueX && q.argb == 0xFFFFFF55;
    }));
    // At 10 ticks a click on respawn is swallowed; at 20 it respawns and closes.
    EXPECT_TRUE(click(button(0)));
    EXPECT_EQ(respawns, 0);
    EXPECT_EQ(navigator->closeRequests, 0);
    draw(10);
    EXPECT_EQ(d.elapsed(), 20);
    EXPECT_TRUE(click(button(0)));
    EXPECT_EQ(respawns, 1);
    EXPECT_EQ(navigator->closeRequests, 1);
    // Back to the title through the request; without a session the default respawn only closes.
    int titles = 0;
    services.returnToTitle = [&titles] { ++titles; };
    EXPECT_TRUE(click(button(1)));
    EXPECT_EQ(titles, 1);
    DeathScreen plain(*navigator, services);
    plain.resize(427, 240);
    ASSERT_TRUE(plain.respawn);
    plain.respawn();  // no session: nothing to respawn
}

}  // namespace
}  // namespace drovik
