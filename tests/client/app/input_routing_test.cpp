// The window's handlers: the client's global keys, Escape, the top screen alone receiving input,
// the cursor scaled to the GUI (with the "--mouse" override) and the drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/input_routing.h"
#include "client/ui/font.h"
#include "tests/client/app/recording_screen.h"
#include "tests/client/ui/screen_test_support.h"

namespace drovik {
namespace {

using testing::RecordingScreen;

constexpr int kRelease = 0, kPress = 1, kRepeat = 2;
constexpr int kEscape = 256;

int defaultKey(const char* binding) { return kDefaultKeyBindings[keyBindingIndex(binding)].defaultKey.code; }

struct Fixture {
    std::vector<std::string> log;
    Font font;
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    ScreenStack stack;
    GameOptions options;
    ClientRequests requests;
    GuiSize gui{2, 427, 240};
    double cursorX = 0, cursorY = 0;
    int windowWidth = 854, windowHeight = 480;
    bool fullscreen = false;
    int saves = 0;
    InputRouter router;

    explicit Fixture(std::optional<PointerPosition> mouse = std::nullopt) : router(inputs(), mouse) {
        stack.push_back(std::make_unique<RecordingScreen>(navigator, log, "bottom"));
        stack.push_back(std::make_unique<RecordingScreen>(navigator, log, "top"));
    }
    InputRouter::Inputs inputs() {
        InputRouter::Inputs in;
        in.stack = &stack;
        in.options = &options;
        in.requests = &requests;
        in.gui = &gui;
        in.saveOptionsIfChanged = [this] { ++saves; };
        in.cursorPosition = [this](double& x, double& y) { x = cursorX, y = cursorY; };
        in.windowSize = [this](int& w, int& h) { w = windowWidth, h = windowHeight; };
        in.isFullscreen = [this] { return fullscreen; };
        return in;
    }
    RecordingScreen& top() { return static_cast<RecordingScreen&>(*stack.back()); }
};

TEST(InputRouting, GlobalKeysActBeforeTheScreenUnlessItTakesAllKeys) {
    const int fullscreenKey = defaultKey("key.fullscreen"), screenshotKey = defaultKey("key.screenshot");
    Fixture f;
    f.fullscreen = true;
    f.router.key(fullscreenKey, kPress, 0);
    EXPECT_FALSE(f.options.fullscreen);  // the opposite of the window's state
    f.fullscreen = false;
    f.router.key(fullscreenKey, kPress, 0);
    EXPECT_TRUE(f.options.fullscreen);
    EXPECT_EQ(f.saves, 2);
    f.router.key(screenshotKey, kPress, 0);
    EXPECT_TRUE(f.requests.screenshot);
    EXPECT_TRUE(f.log.empty());  // the screen saw none of them

    // A screen that takes every key (a key-binds screen waiting for one) gets them, Escape too.
    f.requests.screenshot = false;
    f.top().allKeys = true;
    f.router.key(fullscreenKey, kPress, 0);
    f.router.key(screenshotKey, kPress, 0);
    f.router.key(kEscape, kPress, 0);
    EXPECT_FALSE(f.requests.screenshot);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top key " + std::to_string(fullscreenKey) + " 0",
                                               "top key " + std::to_string(screenshotKey) + " 0", "top onClose"}));
    EXPECT_EQ(f.saves, 2);
}

TEST(InputRouting, HideGuiKeyIsUsedUpUnlessTheScreenTakesText) {
    const int hideKey = defaultKey("key.toggleGui");
    Fixture f;
    f.top().closes = false;  // as the title screen
    f.router.key(hideKey, kPress, 0);
    EXPECT_TRUE(f.log.empty());
    // A chat screen types it; the fullscreen and screenshot keys still act.
    f.top().textInput = true;
    f.router.key(hideKey, kPress, 0);
    f.router.key(defaultKey("key.screenshot"), kPress, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top key " + std::to_string(hideKey) + " 0"}));
    EXPECT_TRUE(f.requests.screenshot);
}

TEST(InputRouting, EscapeClosesOnceAndRepeatsAreIgnored) {
    Fixture f;
    f.router.key(kEscape, kPress, 0);
    for (int i = 0; i < 5; ++i) f.router.key(kEscape, kRepeat, 0);
    f.router.key(kEscape, kRelease, 0);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top onClose", "top keyup 256 0"}));
    EXPECT_EQ(f.navigator.closeRequests, 1);
    // A screen that keeps itself on Escape hears the key instead.
    f.log.clear();
    f.top().closes = false;
    f.router.key(kEscape, kPress, 2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top key 256 2"}));
    EXPECT_EQ(f.navigator.closeRequests, 1);
}

TEST(InputRouting, OtherKeysCharactersAndScrollsReachTheTopScreenOnly) {
    Fixture f;
    f.cursorX = 427;
    f.cursorY = 240;
    f.router.key(65, kPress, 1);
    f.router.key(65, kRepeat, 1);
    f.router.key(65, kRelease, 1);
    f.router.character(0x00E9);
    f.router.scroll(3, -1.5);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top key 65 1", "top key 65 1", "top keyup 65 1", "top char 233",
                                               "top scroll 213.5,120 -1.5"}));
}

TEST(InputRouting, ClicksScaleTheCursorAndTheDragLastsWhileTheLeftButtonIsHeld) {
    Fixture f;
    f.cursorX = 100;
    f.cursorY = 50;
    f.router.drag();  // no button held: nothing
    f.router.mouseButton(0, kPress);
    EXPECT_TRUE(f.router.leftButtonHeld());
    f.cursorX = 200;
    f.router.drag();
    // A screen opened while the button is down still hears the drag.
    f.stack.push_back(std::make_unique<RecordingScreen>(f.navigator, f.log, "new"));
    f.router.drag();
    f.router.mouseButton(1, kPress);
    f.router.mouseButton(0, kRelease);
    f.router.drag();
    f.router.mouseButton(0, 3);  // an unknown action
    EXPECT_FALSE(f.router.leftButtonHeld());
    EXPECT_EQ(f.log, (std::vector<std::string>{"top click 50,25 0", "top move 100,25", "new move 100,25",
                                               "new click 100,25 1", "new release 100,25 0"}));
}

TEST(InputRouting, TheMouseOverrideReplacesTheRealCursorAndAZeroWindowCountsAsOne) {
    Fixture f(PointerPosition{427, 120});
    f.cursorX = 10;
    f.cursorY = 10;
    f.router.mouseButton(0, kPress);
    f.cursorX = 800;  // moving the real mouse changes nothing
    f.router.mouseButton(0, kRelease);
    f.router.setCursorOverride(854, 480);
    f.router.mouseButton(1, kPress);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top click 213.5,60 0", "top release 213.5,60 0", "top click 427,240 1"}));

    f.windowWidth = 0;
    f.windowHeight = -3;
    double x = 0, y = 0;
    f.router.guiCursor(x, y);
    EXPECT_EQ(x, 427.0 * 854);
    EXPECT_EQ(y, 240.0 * 480);
}

TEST(InputRouting, APressOnTheFrameRateLabelEndsTheTestAndGoesNowhereElse) {
    Fixture f;
    GameOptions scratch;
    stopFpsTest(scratch);
    f.options.renderDistance = 20;
    fpsTestSaveSettings(f.options, f.options);
    ASSERT_EQ(f.options.renderDistance, 2);
    // Outside the label (GUI x 192): the screen gets it; a right press on it too.
    f.cursorX = 384, f.cursorY = 20;
    f.router.mouseButton(0, kPress);
    f.cursorX = 100, f.cursorY = 20;
    f.router.mouseButton(1, kPress);
    EXPECT_TRUE(fpsTestRunning());
    EXPECT_EQ(f.log, (std::vector<std::string>{"top click 192,10 0", "top click 50,10 1"}));
    // A left press inside (2..191, 2..33) restores the settings and reaches no screen.
    f.log.clear();
    f.router.mouseButton(0, kPress);
    EXPECT_FALSE(fpsTestRunning());
    EXPECT_EQ(f.options.renderDistance, 20);
    EXPECT_TRUE(f.log.empty());
    f.router.mouseButton(0, kPress);
    EXPECT_EQ(f.log, (std::vector<std::string>{"top click 50,10 0"}));
}

}  // namespace
}  // namespace drovik
