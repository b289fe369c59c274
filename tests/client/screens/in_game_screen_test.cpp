// The in-game screen over a real session of a flat world with a recording navigator: Escape
// while loading and ready, the loading keys reaching the session, the inventory key by game mode
// (creative, survival, adventure, spectator) through the client's screen makers, the chat and
// command keys, false for a key the session handled, the switcher request consumed once, a mod's
// open screen on a key and in a frame, and clicks and the wheel without a session.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/screens/chat_screen.h"
#include "client/screens/game_mode_switcher_screen.h"
#include "client/screens/in_game_screen.h"
#include "client/screens/pause_death_screens.h"
#include "tests/client/screens/game_screen_test_support.h"

namespace drovik {
namespace {

constexpr int kInGameEscape = 256, kInGameF3 = 292, kInGameF4 = 293;

int inGameDefaultKey(const char* binding) { return kDefaultKeyBindings[keyBindingIndex(binding)].defaultKey.code; }

// What a screen maker made: its name.
class MadeScreen : public Screen {
public:
    MadeScreen(ScreenNavigator& navigator, std::string what) : Screen(navigator), name(std::move(what)) {}
    void init() override {}
    std::string name;
};

class InGameScreenTest : public screentest::GameScreenTest<InGameScreen> {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        if (IsSkipped()) return;
        for (const char* what : {"inventory", "creative", "mod"}) {
            ScreenMaker maker = [this, what](ScreenNavigator& n, ScreenServices&) -> std::unique_ptr<Screen> {
                made.push_back(what);
                return std::make_unique<MadeScreen>(n, what);
            };
            if (std::string(what) == "inventory") services.screenMakers.inventory = maker;
            else if (std::string(what) == "creative") services.screenMakers.creative = maker;
            else services.screenMakers.modScreen = maker;
        }
        screen = std::make_unique<InGameScreen>(*navigator, services);
        screen->modScreenOpen = [this] { return modOpen; };
        screen->resize(kWidth, kHeight);
    }
    // The screen the key opened (and forgets it), or null.
    template <class X>
    X* opened() {
        X* screen = dynamic_cast<X*>(navigator->pending.get());
        return screen;
    }
    std::string madeName() {
        auto* m = dynamic_cast<MadeScreen*>(navigator->pending.get());
        return m ? m->name : std::string();
    }
    void forget() {
        navigator->pending.reset();
        made.clear();
    }

    std::vector<std::string> made;
    bool modOpen = false;
};

TEST_F(InGameScreenTest, EscapeWhileLoadingAndReadyAndTheLoadingKeysReachTheSession) {
    GameSession& s = world(false);
    ASSERT_FALSE(s.ready);
    EXPECT_TRUE(screen->keyPressed(kInGameEscape, 0));
    EXPECT_NE(opened<PauseScreen>(), nullptr);
    forget();
    // While loading, the inventory, chat and command keys open nothing and go to the session
    // like the hotbar key, which selects its slot.
    for (const char* binding : {"key.inventory", "key.chat", "key.command"}) {
        EXPECT_FALSE(screen->keyPressed(inGameDefaultKey(binding), 0)) << binding;
        EXPECT_EQ(navigator->screensSet, 1) << binding;
    }
    EXPECT_FALSE(screen->keyPressed(inGameDefaultKey("key.hotbar.3"), 0));
    EXPECT_EQ(s.inventory.selected, 2);
    EXPECT_TRUE(made.empty());

    ASSERT_TRUE(loadSpawnArea());
    EXPECT_TRUE(screen->keyPressed(kInGameEscape, 2));
    EXPECT_NE(opened<PauseScreen>(), nullptr);
}

TEST_F(InGameScreenTest, TheInventoryKeyByGameModeAndTheChatKeys) {
    const int inventoryKey = inGameDefaultKey("key.inventory");
    struct Case {
        int gameMode;
        const char* opens;  // empty: nothing
    };
    GameSession& s = world(true, 0);
    ASSERT_TRUE(s.ready);
    for (const Case& c : {Case{0, "inventory"}, Case{1, "creative"}, Case{2, "inventory"}, Case{3, ""}}) {
        SCOPED_TRACE(c.gameMode);
        s.levelInfo.gameType = c.gameMode;
        forget();
        EXPECT_EQ(screen->keyPressed(inventoryKey, 0), *c.opens != 0);
        EXPECT_EQ(madeName(), c.opens);
        // The chat and command keys open the chat, in spectator too; the command key with "/".
        forget();
        EXPECT_TRUE(screen->keyPressed(inGameDefaultKey("key.chat"), 0));
        ASSERT_NE(opened<ChatScreen>(), nullptr);
        EXPECT_TRUE(opened<ChatScreen>()->input.empty());
        EXPECT_TRUE(screen->keyPressed(inGameDefaultKey("key.command"), 0));
        ASSERT_NE(opened<ChatScreen>(), nullptr);
        EXPECT_EQ(opened<ChatScreen>()->input, U"/");
        EXPECT_EQ(opened<ChatScreen>()->cursor, 1u);
    }
    // A client without the inventory screen lets the key go on to the session.
    services.screenMakers.inventory = nullptr;
    s.levelInfo.gameType = 0;
    forget();
    EXPECT_FALSE(screen->keyPressed(inventoryKey, 0));
    EXPECT_EQ(navigator->pending, nullptr);
    // A key the session handles is not taken.
    EXPECT_FALSE(screen->keyPressed(inGameDefaultKey("key.hotbar.5"), 0));
    EXPECT_EQ(session->inventory.selected, 4);
    EXPECT_EQ(navigator->pending, nullptr);
}

TEST_F(InGameScreenTest, TheSwitcherRequestIsConsumedOnceAndModScreensOpen) {
    GameSession& s = world(true, 0);
    s.levelInfo.allowCommands = true;
    EXPECT_FALSE(screen->keyPressed(kInGameF3, 0));
    EXPECT_FALSE(screen->keyPressed(kInGameF4, 0));
    EXPECT_NE(opened<GameModeSwitcherScreen>(), nullptr);
    EXPECT_FALSE(s.gameModeSwitcherRequested);
    forget();
    EXPECT_FALSE(screen->keyPressed(inGameDefaultKey("key.hotbar.2"), 0));
    EXPECT_EQ(navigator->pending, nullptr);
    s.keyReleased(kInGameF3);

    // A mod that opened its screen while handling a key: the mod screen, and the key taken.
    modOpen = true;
    EXPECT_TRUE(screen->keyPressed(inGameDefaultKey("key.hotbar.2"), 0));
    EXPECT_EQ(madeName(), "mod");
    forget();
    // Noticed in a frame without a key: the mod screen opens and nothing is drawn.
    recordQuads();
    drawScreen();
    EXPECT_EQ(madeName(), "mod");
    EXPECT_TRUE(recorder->quads().empty());
    // Without it the HUD is drawn.
    forget();
    modOpen = false;
    drawScreen();
    EXPECT_EQ(navigator->pending, nullptr);
    EXPECT_FALSE(recorder->quads().empty());
}

TEST_F(InGameScreenTest, WithoutASessionClicksAndTheWheelAreTakenAndEscapePauses) {
    services.session = nullptr;
    EXPECT_TRUE(screen->mouseClicked(10, 10, 0));
    EXPECT_TRUE(screen->mouseScrolled(10, 10, -1));
    EXPECT_FALSE(screen->keyPressed(inGameDefaultKey("key.chat"), 0));
    EXPECT_EQ(navigator->pending, nullptr);
    EXPECT_TRUE(screen->keyPressed(kInGameEscape, 0));
    EXPECT_NE(opened<PauseScreen>(), nullptr);
    EXPECT_FALSE(screen->closesOnEscape());
    // With a session the wheel moves the hotbar.
    GameSession& s = world(true, 0);
    EXPECT_TRUE(screen->mouseScrolled(0, 0, -1));
    EXPECT_EQ(s.inventory.selected, 1);
}

}  // namespace
}  // namespace drovik
