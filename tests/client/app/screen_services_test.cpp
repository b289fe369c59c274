// The client's navigator, the change point of the screen stack, the request functions and the
// largest GUI scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/screen_services.h"
#include "client/inventory/remote_menu.h"
#include "client/screens/remote_container_screen.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/safety_screens.h"
#include "client/ui/screen_services.h"
#include "client/ui/font.h"
#include "tests/client/app/recording_screen.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using testing::RecordingScreen;

// A navigator over a fake window, a screen stack and counters, wired so that tests can watch
// requests turn into stack changes. setScreen and closeScreen on the navigator only leave a
// request; the stack moves when change() applies it, and the hooks then count in saves and
// speedUpdates. Member order matters: the screens write to log when they are destroyed and hold
// the navigator, so log and navigator are declared before stack and outlive it.
struct Fixture {
    std::vector<std::string> log;
    std::vector<int> keysDown;
    int closes = 0;
    int clicks = 0;
    int saves = 0;
    int speedUpdates = 0;
    Font font;
    uitest::FakeUiContext ui{font};
    // access() runs while later members are still unconstructed. That works because its lambdas
    // only capture this and read the fixture when they are called.
    ClientNavigator navigator{access(), [this] { ++clicks; }, false};
    ScreenStack stack;
    ScreenChangeHooks hooks{[this] { ++saves; }, [this] { ++speedUpdates; }};

    ClientNavigator::WindowAccess access() {
        ClientNavigator::WindowAccess a;
        a.requestClose = [this] { ++closes; };
        a.isKeyDown = [this](int key) { return std::count(keysDown.begin(), keysDown.end(), key) > 0; };
        // Shift counts as held exactly when 340 is in keysDown, so a test presses keys by
        // assigning that vector.
        a.isShiftDown = [this] { return std::count(keysDown.begin(), keysDown.end(), 340) > 0; };
        return a;
    }
    // The title is pushed straight onto the stack, not through change(), so it is never sized
    // here: log starts empty and both hook counters start at 0.
    Fixture() {
        navigator.setUiContext(&ui);
        stack.push_back(std::make_unique<RecordingScreen>(navigator, log, "title"));
    }
    // One frame's change point, at GUI scale 2 and 427 x 240. The last argument is left out, which
    // behaves as no world beneath: a close on the only screen is refused. Returns whether the
    // stack changed.
    bool change() { return applyScreenChange(stack, navigator, GuiSize{2, 427, 240}, hooks); }
};

// The logger is shared by the whole process, so the count may include lines of earlier tests. Only
// the difference between two calls means anything.
size_t screenLines() {
    size_t n = 0;
    for (const std::string& line : log::recentLines(log::RecentLineCount))
        if (line.find("[ui] screen: ") != std::string::npos) ++n;
    return n;
}

TEST(ScreenChange, CloseThenSetReplacesTheTopInOneFrameWithOneDebugLine) {
    Fixture f;
    f.navigator.setScreen(std::make_unique<RecordingScreen>(f.navigator, f.log, "a"));
    ASSERT_TRUE(f.change());
    EXPECT_EQ(f.log.back(), "a init 427x240");
    // Drops the lines of the first change, so that the comparison below sees the second one alone.
    f.log.clear();

    const size_t before = screenLines();
    f.navigator.closeScreen();
    f.navigator.setScreen(std::make_unique<RecordingScreen>(f.navigator, f.log, "b"));
    ASSERT_TRUE(f.change());
    EXPECT_EQ(f.stack.size(), 2u);
    // The old top is destroyed before the new screen is sized.
    EXPECT_EQ(f.log, (std::vector<std::string>{"a destroyed", "b init 427x240"}));
    EXPECT_EQ(screenLines(), before + 1);
    const std::vector<std::string> recent = log::recentLines(1);
    EXPECT_NE(recent.back().find("DEBUG [ui] screen: drovik::testing::RecordingScreen (2 open)"), std::string::npos)
        << recent.back();
    // Two changes, so two calls of each hook: the close and the set applied together count once.
    EXPECT_EQ(f.saves, 2);
    EXPECT_EQ(f.speedUpdates, 2);
    EXPECT_FALSE(f.navigator.closeRequested());
    EXPECT_FALSE(f.navigator.hasPending());
}

TEST(ScreenChange, SetTwiceOpensOnlyTheSecondAndACloseOnOneScreenIsDropped) {
    Fixture f;
    f.navigator.setScreen(std::make_unique<RecordingScreen>(f.navigator, f.log, "first"));
    // The navigator holds one pending screen. The second set destroys the first at once, before
    // any change is applied.
    f.navigator.setScreen(std::make_unique<RecordingScreen>(f.navigator, f.log, "second"));
    EXPECT_EQ(f.log, (std::vector<std::string>{"first destroyed"}));  // never shown
    ASSERT_TRUE(f.change());
    EXPECT_EQ(f.log.back(), "second init 427x240");

    // Back to the title alone; a further close leaves it, changes nothing and logs nothing.
    f.navigator.closeScreen();
    ASSERT_TRUE(f.change());
    f.log.clear();
    const size_t before = screenLines();
    f.navigator.closeScreen();
    EXPECT_FALSE(f.change());
    EXPECT_EQ(f.stack.size(), 1u);
    EXPECT_FALSE(f.navigator.closeRequested());  // dropped, not kept for a later frame
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(screenLines(), before);
    // Opening "second" and closing it ran the hook; the dropped close did not.
    EXPECT_EQ(f.saves, 2);
}

// Over a played world the last screen may close onto the world; a close and a new screen still
// replace it.
TEST(ScreenChange, WithTheWorldBeneathTheLastScreenCloses) {
    Fixture f;
    f.navigator.closeScreen();
    ASSERT_TRUE(applyScreenChange(f.stack, f.navigator, GuiSize{2, 427, 240}, f.hooks, true));
    EXPECT_TRUE(f.stack.empty());
    EXPECT_NE(log::recentLines(1).back().find("DEBUG [ui] screen: the world (0 open)"), std::string::npos);
    // The close was used up by the call before, so the same call now finds no request.
    EXPECT_FALSE(applyScreenChange(f.stack, f.navigator, GuiSize{2, 427, 240}, f.hooks, true)) << "nothing asked";
    f.stack.push_back(std::make_unique<RecordingScreen>(f.navigator, f.log, "over"));
    f.navigator.closeScreen();
    f.navigator.setScreen(std::make_unique<RecordingScreen>(f.navigator, f.log, "next"));
    ASSERT_TRUE(applyScreenChange(f.stack, f.navigator, GuiSize{2, 427, 240}, f.hooks, true));
    // One screen, not two: the close took "over" away before "next" was pushed.
    ASSERT_EQ(f.stack.size(), 1u);
    EXPECT_EQ(f.log.back(), "next init 427x240");
}

// The session's container flags: an opened container's screen on top (in place of a remote
// container screen on top), a closed one's screen removed, never the last screen unless the world
// lies beneath.
TEST(ContainerFlags, OpenedPushesAndClosedRemovesOnlyARemoteScreenOnTop) {
    Fixture f;
    ScreenServices services;
    MenuPlayer player;
    RemoteMenu chest(player, RemoteMenuKind::Generic, 3, 1, nullptr, false);
    RemoteMenu hopper(player, RemoteMenuKind::Hopper, 0, 2, nullptr, false);
    int made = 0;
    const auto make = [&](RemoteMenu& menu) {
        // The menu is captured by its address, so the returned factory does not lean on make's own
        // parameter after make has returned.
        return [&, m = &menu]() -> std::unique_ptr<Screen> {
            ++made;
            return std::make_unique<RemoteContainerScreen>(f.navigator, services, *m, "Title");
        };
    };
    const GuiSize gui{2, 427, 240};
    // The call takes these as variables and resets them once handled, so each step below raises
    // its flag again first.
    bool opened = false, closed = false;
    EXPECT_FALSE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, false));
    EXPECT_EQ(made, 0) << "no flag, no screen";
    // Opened: on top of the title, sized.
    opened = true;
    ASSERT_TRUE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, false));
    EXPECT_FALSE(opened);
    ASSERT_EQ(f.stack.size(), 2u);
    auto* top = dynamic_cast<RemoteContainerScreen*>(f.stack.back().get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->width, 427);
    EXPECT_EQ(&top->remoteMenu, &chest);
    // A second container takes the first one's place.
    opened = true;
    ASSERT_TRUE(applyContainerFlags(f.stack, opened, closed, make(hopper), gui, false));
    ASSERT_EQ(f.stack.size(), 2u);
    EXPECT_EQ(&dynamic_cast<RemoteContainerScreen&>(*f.stack.back()).remoteMenu, &hopper);
    // Closed: the remote screen goes; then the title stays (no remote screen on top).
    closed = true;
    // The factory is passed but not needed here, since only the closed flag is up.
    ASSERT_TRUE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, false));
    EXPECT_FALSE(closed);
    ASSERT_EQ(f.stack.size(), 1u);
    closed = true;
    EXPECT_FALSE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, false));
    EXPECT_EQ(f.stack.size(), 1u);
    // A remote screen that is the only screen stays, unless the world lies beneath it.
    f.stack.clear();
    opened = true;
    // With the world beneath, a container may open onto an empty stack.
    applyContainerFlags(f.stack, opened, closed, make(chest), gui, true);
    ASSERT_EQ(f.stack.size(), 1u);
    closed = true;
    EXPECT_FALSE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, false));
    EXPECT_EQ(f.stack.size(), 1u);
    closed = true;
    EXPECT_TRUE(applyContainerFlags(f.stack, opened, closed, make(chest), gui, true));
    EXPECT_TRUE(f.stack.empty());
    // A factory that makes nothing (no menu) changes nothing.
    opened = true;
    EXPECT_FALSE(applyContainerFlags(f.stack, opened, closed, [] { return std::unique_ptr<Screen>(); }, gui, true));
    // The flag is cleared although no screen was made, so the opening is not tried again next
    // frame.
    EXPECT_FALSE(opened);
}

TEST(ScreenChange, APendingScreenNeverOpenedDiesWithTheNavigator) {
    std::vector<std::string> log;
    {
        // Empty window functions are enough, since nothing here asks about keys or closes the
        // window. The inner block ends the navigator while log is still alive to receive the line.
        ClientNavigator navigator({}, {}, false);
        navigator.setScreen(std::make_unique<RecordingScreen>(navigator, log, "late"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"late destroyed"}));
}

TEST(ClientNavigatorKeys, ShiftForcedOrHeldAndControlEitherSide) {
    Fixture f;
    EXPECT_FALSE(f.navigator.isShiftDown());
    EXPECT_FALSE(f.navigator.isCtrlDown());
    f.keysDown = {340};
    EXPECT_TRUE(f.navigator.isShiftDown());
    for (int control : {341, 345}) {
        f.keysDown = {control};
        EXPECT_TRUE(f.navigator.isCtrlDown()) << control;
    }
    // "--shift": true whatever the keyboard holds.
    ClientNavigator forced(f.access(), {}, true);
    f.keysDown.clear();
    EXPECT_TRUE(forced.isShiftDown());
    EXPECT_FALSE(forced.isCtrlDown());

    f.navigator.quit();
    f.navigator.playClickSound();
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(&f.navigator.uiContext(), &f.ui);
}

TEST(ScreenServicesRequests, TheLaterRequestWins) {
    ScreenServices services;
    ClientRequests requests;
    // Fills in the functions of services, so it must come before the calls below. They only record
    // into requests, each kind in its own field: joining a server leaves worldToOpen at "two".
    connectRequests(services, requests);
    services.openWorld("one");
    services.openWorld("two");
    services.joinServer("example.net");
    services.joinServer("example.org:25566");
    services.returnToTitle();
    EXPECT_EQ(requests.worldToOpen, "two");
    EXPECT_EQ(requests.serverToJoin, "example.org:25566");
    EXPECT_TRUE(requests.returnToTitle);
    EXPECT_EQ(services.playerName, "Player");
    EXPECT_EQ(services.session, nullptr);
}

TEST(DisconnectNotice, PushesTheServerListAndTheReasonAboveTheTitle) {
    Fixture f;
    const std::filesystem::path game = kit::freshFolder("disconnect-notice");
    ScreenServices services;
    services.gameDir = game;
    // Pushes directly, without a change point, and sizes both new screens itself, as the widths
    // below show.
    pushDisconnectNotice(f.stack, f.navigator, services, DisconnectNotice{"disconnect.lost", "kicked for testing"}, 427, 240);
    ASSERT_EQ(f.stack.size(), 3u);
    auto* list = dynamic_cast<JoinMultiplayerScreen*>(f.stack[1].get());
    auto* lost = dynamic_cast<DisconnectedScreen*>(f.stack[2].get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(lost, nullptr);
    for (size_t i : {1u, 2u}) EXPECT_EQ(f.stack[i]->width, 427) << i;
    EXPECT_EQ(lost->titleKey(), "disconnect.lost");
    // The reason's first letter is raised to a capital, while the title stays a key.
    EXPECT_EQ(lost->reason(), "Kicked for testing");
    EXPECT_FALSE(list->widgets.empty());
    std::filesystem::remove_all(game);
}

TEST(MaxGuiScale, LargestScaleThatKeeps320By240) {
    struct Case {
        int width, height, scale;
    };
    // The smaller of width / 320 and height / 240, rounded down, but at least 1. 1920 x 1080 gives
    // 6 and 4.5, so 4; 639 x 480 gives 1.99 and 2, so 1; 300 x 200 and 0 x 0 would give 0 and are
    // raised to 1.
    for (const Case& c : {Case{854, 480, 2}, Case{1280, 720, 3}, Case{3840, 2160, 9}, Case{640, 480, 2},
                          Case{1920, 1080, 4}, Case{639, 480, 1}, Case{300, 200, 1}, Case{0, 0, 1}})
        EXPECT_EQ(maxGuiScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace drovik
