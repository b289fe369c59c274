// The window's handlers: the client's global keys, Escape, the top screen alone receiving input,
// the cursor scaled to the GUI (with the "--mouse" override) and the drag; what the top screen
// means for a played world (the captured cursor, the player's ticking, the pause on focus loss).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/capture.h"
#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/input_routing.h"
#include "client/app/main_loop.h"
#include "client/app/screen_services.h"
#include "client/screens/in_game_screen.h"
#include "client/screens/pause_death_screens.h"
#include "client/ui/screen_services.h"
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

TEST(WorldScreenState, TheInGameScreenOnTopCapturesTicksAndPausesOnFocusLoss) {
    std::vector<std::string> log;
    Font font;
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    ScreenServices services;
    InGameScreen inGame(navigator, services);
    RecordingScreen chat(navigator, log, "chat");
    chat.ticking = true;
    RecordingScreen pause(navigator, log, "pause");
    struct Case {
        const char* name;
        const Screen* top;
        bool session, focused, quiet;
        bool inGame, keepsTicking, pauses;
    };
    const Case cases[] = {
        {"in game", &inGame, true, true, false, true, false, false},
        {"in game, focus lost", &inGame, true, false, false, true, false, true},
        {"focus lost in a capture run", &inGame, true, false, true, true, false, false},
        {"no session", &inGame, false, false, false, false, false, false},
        {"a ticking screen on top", &chat, true, false, false, false, true, false},
        {"the pause menu on top", &pause, true, false, false, false, false, false},
        {"no screen", nullptr, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorldScreenState state = worldScreenState(c.top, c.session, c.focused, c.quiet);
        EXPECT_EQ(state.inGame, c.inGame);
        EXPECT_EQ(state.keepsTicking, c.keepsTicking);
        EXPECT_EQ(state.pauseForFocusLoss, c.pauses);
    }
    // The in-game screen told Escape on the focus loss opens the pause menu.
    EXPECT_TRUE(inGame.keyPressed(kEscape, 0));
    EXPECT_EQ(navigator.screensSet, 1);
    EXPECT_NE(dynamic_cast<PauseScreen*>(navigator.pending.get()), nullptr);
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

// A screen whose click near one GUI point opens the screen `opens` makes (a menu's button).
class MenuScreen : public RecordingScreen {
public:
    MenuScreen(ScreenNavigator& navigator, std::vector<std::string>& log, std::string name, double buttonX = -100,
               double buttonY = -100, std::function<std::unique_ptr<Screen>()> opens = nullptr)
        : RecordingScreen(navigator, log, std::move(name)), x_(buttonX), y_(buttonY), opens_(std::move(opens)) {}
    bool mouseClicked(double x, double y, int button) override {
        RecordingScreen::mouseClicked(x, y, button);
        if (opens_ && button == 0 && std::abs(x - x_) < 5 && std::abs(y - y_) < 5) navigator.setScreen(opens_());
        return true;
    }

private:
    double x_, y_;
    std::function<std::unique_ptr<Screen>()> opens_;
};

// The title with its options button, the options with their video button, routed as the main
// loop routes them: the router over the stack, the loop's GUI with its change point, and the
// options' saves counted. `realCursor` gives the router the window's cursor from cursorX and cursorY.
struct MenuStackRig {
    MenuStackRig(bool optionsOpen, bool realCursor) : navigator({}, nullptr, false) {
        navigator.setUiContext(&ui);
        stack.push_back(std::make_unique<MenuScreen>(navigator, log, "title", 100, 50, [this] { return optionsScreen(); }));
        if (optionsOpen) stack.push_back(optionsScreen());
        InputRouter::Inputs inputs;
        inputs.stack = &stack;
        inputs.options = &options;
        inputs.gui = &gui;
        if (realCursor) inputs.cursorPosition = [this](double& x, double& y) { x = cursorX, y = cursorY; };
        inputs.windowSize = [](int& w, int& h) { w = 854, h = 480; };
        router = std::make_unique<InputRouter>(inputs, std::nullopt);
        loopGui.stack = &stack;
        loopGui.navigator = &navigator;
        loopGui.router = router.get();
        loopGui.hooks.saveOptionsIfChanged = [this] { ++saves; };
    }
    ~MenuStackRig() { stack.clear(); }
    std::unique_ptr<Screen> video() { return std::make_unique<MenuScreen>(navigator, log, "video"); }
    std::unique_ptr<Screen> optionsScreen() {
        return std::make_unique<MenuScreen>(navigator, log, "options", 10, 80, [this] { return video(); });
    }

    std::vector<std::string> log;
    Font font;
    uitest::FakeUiContext ui{font};
    ClientNavigator navigator;
    ScreenStack stack;
    GameOptions options;
    GuiSize gui{2, 427, 240};
    double cursorX = 0, cursorY = 0;
    int saves = 0;
    std::unique_ptr<InputRouter> router;
    MainLoopGui loopGui;
};

// The scripted input of one stalled frame through the window's handlers: an event that opens or
// closes a screen is followed, within the frame, by the screen change, so the frame's later
// events (of every kind, in their order) reach the screen on top after it, as a frame later
// would have; the order of kinds stays as it is.
TEST(ScriptedFrame, EventsAfterAScreenChangeReachTheNewTopScreen) {
    struct Case {
        const char* name;
        ClientOptions script;
        bool optionsOpen;  // "options" over "title" at the start, else "title" alone
        std::vector<std::string> log;
        int changes;  // screen changes applied, each saving the options if they changed
    };
    const auto make = [](auto fill) {
        ClientOptions o;
        fill(o);
        return o;
    };
    // The title's button at GUI (100, 50) opens "options", whose button at (10, 80) opens "video".
    const std::vector<Case> cases = {
        {"a click opens a screen; the frame's pointer events, scroll, text and key reach it",
         make([](ClientOptions& o) {
             o.clicks = {{200, 100, 1.0}};
             o.pointerEvents = {{20, 20, 0, true, 1.2}, {20, 20, 0, false, 1.3}};
             o.scrolls = {{20, 20, -1, 1.4}};
             o.typedTexts = {{"h", 1.5}};
             o.keyEvents = {{65, 1.6, true, true}};
         }),
         false,
         {"title click 100,50 0", "options init 427x240", "options click 10,10 0", "options release 10,10 0",
          "options scroll 10,10 -1", "options char 104", "options key 65 0", "options keyup 65 0"},
         1},
        {"two clicks that each open a screen, and a key for the second",
         make([](ClientOptions& o) {
             o.clicks = {{200, 100, 1.0}, {20, 160, 1.8}};
             o.keyEvents = {{66, 1.9, true, true}};
         }),
         false,
         {"title click 100,50 0", "options init 427x240", "options click 10,80 0", "video init 427x240", "video key 66 0",
          "video keyup 66 0"},
         2},
        {"Escape closes the screen (its release still its own); the next key reaches the one uncovered",
         make([](ClientOptions& o) { o.keyEvents = {{kEscape, 1.0, true, true}, {65, 1.1, true, true}}; }), true,
         {"options onClose", "options keyup 256 0", "options destroyed", "title init 427x240", "title key 65 0",
          "title keyup 65 0"},
         1},
        {"a click that opens nothing changes nothing",
         make([](ClientOptions& o) {
             o.clicks = {{300, 300, 1.0}};
             o.keyEvents = {{65, 1.1, true, true}};
         }),
         false, {"title click 150,150 0", "title key 65 0", "title keyup 65 0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStackRig rig(c.optionsOpen, false);
        InputRouter& router = *rig.router;
        ScriptedInput script(c.script);
        ScriptedInputSink sink;
        sink.setCursorOverride = [&router](double x, double y) { router.setCursorOverride(x, y); };
        sink.mouseButton = [&router](int button, int action) { router.mouseButton(button, action); };
        sink.key = [&router](int key, int action, int mods) { router.key(key, action, mods); };
        sink.character = [&router](unsigned codePoint) { router.character(codePoint); };
        sink.scroll = [&router](double dx, double dy) { router.scroll(dx, dy); };
        sink.afterEvent = screenChangeBetweenEvents(rig.loopGui, rig.gui, false);
        EXPECT_TRUE(script.deliverDue(2000, sink));  // one frame, late: every event is due
        EXPECT_EQ(rig.log, c.log);
        // The frame's change point finds nothing left to do.
        EXPECT_FALSE(rig.navigator.hasPending());
        EXPECT_FALSE(rig.navigator.closeRequested());
        EXPECT_EQ(rig.saves, c.changes);
    }
}

// One stalled frame's poll of real input: the window's handlers hear the events in the order they
// arrived, and a screen change one asked for is applied before the next is routed, so the second
// click of the poll (or its key, scroll, text, or a release) reaches the screen the first opened,
// as it would have a frame later. Outside the poll a change still waits for the change point.
TEST(WindowPoll, EventsAfterAScreenChangeReachTheNewTopScreen) {
    struct Event {
        enum Kind { Button, Key, Char, Scroll } kind;
        int code;    // button, key or code point
        int action;  // press or release
        double x = 0, y = 0;  // the cursor in window pixels
    };
    struct Case {
        const char* name;
        bool optionsOpen;  // "options" over "title" at the start, else "title" alone
        std::vector<Event> events;
        std::vector<std::string> log;
        int changes;
        bool waiting = false;  // a change (to "video") waits as the poll begins
    };
    // The title's button at GUI (100, 50) opens "options", whose button at (10, 80) opens "video";
    // the window is twice the GUI size.
    const std::vector<Case> cases = {
        {"a click opens a screen and the next click, on its button, opens another; a key reaches that",
         false,
         {{Event::Button, 0, kPress, 200, 100},
          {Event::Button, 0, kRelease, 200, 100},
          {Event::Button, 0, kPress, 20, 160},
          {Event::Button, 0, kRelease, 20, 160},
          {Event::Key, 66, kPress},
          {Event::Key, 66, kRelease}},
         {"title click 100,50 0", "options init 427x240", "options release 100,50 0", "options click 10,80 0",
          "video init 427x240", "video release 10,80 0", "video key 66 0", "video keyup 66 0"},
         2},
        {"a click opens a screen; the scroll and text after it reach it",
         false,
         {{Event::Button, 0, kPress, 200, 100},
          {Event::Scroll, 0, 0, 20, 20},
          {Event::Char, 'h', 0, 20, 20},
          {Event::Button, 0, kRelease, 20, 20}},
         {"title click 100,50 0", "options init 427x240", "options scroll 10,10 -1", "options char 104",
          "options release 10,10 0"},
         1},
        {"Escape closes the screen; its release and the next key reach the one uncovered",
         true,
         {{Event::Key, kEscape, kPress}, {Event::Key, kEscape, kRelease}, {Event::Key, 65, kPress}},
         {"options onClose", "options destroyed", "title init 427x240", "title keyup 256 0", "title key 65 0"},
         1},
        {"a click that opens nothing changes nothing",
         false,
         {{Event::Button, 0, kPress, 300, 300}, {Event::Key, 65, kPress}},
         {"title click 150,150 0", "title key 65 0"},
         0},
        {"a change that waits as the poll begins is the change point's; the poll's clicks reach the old top",
         false,
         {{Event::Button, 0, kPress, 200, 100}, {Event::Button, 0, kRelease, 200, 100}, {Event::Key, 65, kPress}},
         // (the click's "options" takes the place of the waiting "video")
         {"title click 100,50 0", "video destroyed", "title release 100,50 0", "title key 65 0"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStackRig rig(c.optionsOpen, true);
        InputRouter& router = *rig.router;
        if (c.waiting) rig.navigator.setScreen(rig.video());

        // The poll: GLFW calls the window's handlers, which are the router's, once per event.
        pollBetweenScreenChanges(rig.loopGui, rig.gui, false, [&] {
            for (const Event& e : c.events) {
                rig.cursorX = e.x, rig.cursorY = e.y;
                switch (e.kind) {
                case Event::Button: router.mouseButton(e.code, e.action); break;
                case Event::Key: router.key(e.code, e.action, 0); break;
                case Event::Char: router.character(unsigned(e.code)); break;
                case Event::Scroll: router.scroll(0, -1); break;
                }
            }
        });
        EXPECT_EQ(rig.log, c.log);
        EXPECT_EQ(rig.navigator.hasPending(), c.waiting);
        EXPECT_FALSE(rig.navigator.closeRequested());
        EXPECT_EQ(rig.saves, c.changes);

        // After the poll the router routes as before: the change waits for the frame's change point.
        if (!c.optionsOpen && !c.waiting && c.changes == 0) {
            rig.cursorX = 200, rig.cursorY = 100;
            router.mouseButton(0, kPress);
            EXPECT_TRUE(rig.navigator.hasPending());
            EXPECT_EQ(rig.stack.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace drovik
