// The game-mode switcher over a real session of a flat world: the first highlight from the
// previous and current modes (and without a session), four presses round, the modifier's release
// asking for the mode (unchanged without commands) and closing, a rebound switch key, the hint
// with and without "%s", the inclusive hover band and a resting pointer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/screens/game_mode_switcher_screen.h"
#include "tests/client/screens/game_screen_test_support.h"

namespace drovik {
namespace {

constexpr int kSwitcherF3 = 292, kSwitcherF4 = 293, kSwitcherF6 = 295;

class SwitcherTest : public screentest::GameScreenTest<GameModeSwitcherScreen> {
protected:
    GameModeSwitcherScreen& open() {
        screen = std::make_unique<GameModeSwitcherScreen>(*navigator, services);
        screen->resize(kWidth, kHeight);
        return *screen;
    }
};

TEST_F(SwitcherTest, TheFirstHighlightFourPressesAndTheRelease) {
    EXPECT_EQ(open().selection, 0);  // no session
    GameSession& s = world(true);
    struct Case {
        int current, previous, slot;
    };
    // Survival after creative opens on survival; no previous mode: survival in creative,
    // creative otherwise; a previous mode beyond 0..3 on slot 0.
    for (const Case& c : {Case{1, 0, 1}, Case{1, -1, 1}, Case{0, -1, 0}, Case{0, 7, 0}, Case{0, 3, 3}}) {
        s.levelInfo.gameType = c.current;
        s.previousGameMode = c.previous;
        EXPECT_EQ(open().selection, c.slot) << c.current << " after " << c.previous;
    }
    s.levelInfo.gameType = 0;
    s.previousGameMode = -1;
    GameModeSwitcherScreen& w = open();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(w.keyPressed(kSwitcherF4, 0));
        EXPECT_EQ(w.selection, i % 4);
    }
    EXPECT_TRUE(w.keepsPlayerTicking());
    // Without commands the release only closes; other releases do nothing.
    w.selection = 2;
    w.keyReleased(kSwitcherF4, 0);
    EXPECT_EQ(navigator->closeRequests, 0);
    w.keyReleased(kSwitcherF3, 0);
    EXPECT_EQ(navigator->closeRequests, 1);
    EXPECT_EQ(s.gameMode(), 0);
    // With commands, adventure.
    s.levelInfo.allowCommands = true;
    sessiontest::LogCapture log;
    w.keyReleased(kSwitcherF3, 0);
    EXPECT_EQ(navigator->closeRequests, 2);
    EXPECT_EQ(s.gameMode(), 2);
    EXPECT_TRUE(log.contains("game mode: survival -> adventure"));
    // A rebound switch key: F6 moves the highlight, F4 no longer does.
    options.keyBindings[keyBindingIndex("key.debug.switchGameMode")] = InputKey::keyboard(kSwitcherF6);
    GameModeSwitcherScreen& r = open();
    const int start = r.selection;
    EXPECT_FALSE(r.keyPressed(kSwitcherF4, 0));
    EXPECT_EQ(r.selection, start);
    EXPECT_TRUE(r.keyPressed(kSwitcherF6, 0));
    EXPECT_EQ(r.selection, (start + 1) % 4);
}

TEST_F(SwitcherTest, TheHintTheHoverBandAndARestingPointer) {
    world(true);
    recordQuads();
    const int cx = 427 / 2, cy = 240 / 2;
    const auto glyphsAt = [&](uint32_t argb) {
        std::vector<float> xs;
        for (const uitest::RecordedQuad& q : recorder->quadsOf(gui->fontTexture()))
            if (q.argb == argb && q.y0 == float(cy + 5)) xs.push_back(q.x0);
        return xs;
    };
    // "Go %s!" with the key's name in aqua between its parts; without "%s" the key's name first.
    ui->texts = {{"debug.gamemodes.select_next", "Go %s!"}, {"key.keyboard.f4", "F4"}};
    GameModeSwitcherScreen& w = open();
    drawScreen(0, 0);
    const int width = 16 + 12 + 6;  // "Go ", "F4", "!"
    std::vector<float> white = glyphsAt(0xFFFFFFFFu), aqua = glyphsAt(0xFF55FFFFu);
    ASSERT_EQ(aqua.size(), 2u);
    EXPECT_EQ(aqua[0], float(cx - width / 2 + 16));
    ASSERT_EQ(white.size(), 3u);
    EXPECT_EQ(white[0], float(cx - width / 2));
    EXPECT_EQ(white[2], float(cx - width / 2 + 28));
    ui->texts["debug.gamemodes.select_next"] = "Next";
    drawScreen(0, 0);
    aqua = glyphsAt(0xFF55FFFFu);
    white = glyphsAt(0xFFFFFFFFu);
    ASSERT_EQ(aqua.size(), 2u);
    EXPECT_EQ(aqua[0], float(cx - 36 / 2));
    ASSERT_EQ(white.size(), 4u);
    EXPECT_EQ(white[0], float(cx - 36 / 2 + 12));

    // The pointer arms on its first frame; moved into the band of slot 3 (x..x + 25,
    // cy - 31..cy - 6, both ends in) it chooses it; just outside it does not.
    const int x3 = cx + 31 * 3 - 59, y = cy - 31;
    w.selection = 0;
    drawScreen(x3 + 26, y);
    drawScreen(x3 + 26, cy - 6);
    EXPECT_EQ(w.selection, 0);
    drawScreen(x3 + 25, cy - 5);
    EXPECT_EQ(w.selection, 0);
    drawScreen(x3 + 25, cy - 6);
    EXPECT_EQ(w.selection, 3);
    drawScreen(x3, y);
    EXPECT_EQ(w.selection, 3);
    // After a press the resting pointer does not take the highlight back until it moves.
    w.keyPressed(kSwitcherF4, 0);
    EXPECT_EQ(w.selection, 0);
    drawScreen(x3, y);
    drawScreen(x3, y);
    EXPECT_EQ(w.selection, 0);
    drawScreen(x3 + 1, y);
    EXPECT_EQ(w.selection, 3);
}

}  // namespace
}  // namespace drovik
