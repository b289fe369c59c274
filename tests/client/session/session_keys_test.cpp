// The session's keyboard, mouse and wheel over a played flat world (no language: texts are their
// keys): the debug key's machine and its combinations, the Q help, the hotbar keys and wheel
// (spectator too), drop, perspective and swap locally, on a server and while loading, the game
// mode combinations, the binding matcher, and the copied location read back by xclip.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE  // the GL declarations come from the project's own headers
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/data/item_registry.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kKeyF3 = 292, kKeyF4 = 293, kKeyF5 = 294, kKeyB = 66, kKeyQ = 81, kKeyN = 78, kKeyF = 70, kKeyH = 72,
              kKeyC = 67, kKeyD = 68, kKeyA = 65;
constexpr int kKeyControl = 0x2;

std::string debugLine(const std::string& text) { return "\u00a7e\u00a7ldebug.prefix\u00a7r " + text; }

class SessionKeys : public SessionTest {
protected:
    void tap(int key, int mods = 0) {
        session->keyPressed(key, mods);
        session->keyReleased(key);
    }
    uint16_t stone() { return session->items->findItem("stone").value(); }
};

TEST_F(SessionKeys, TheDebugKeyAloneTogglesAndACombinationDoesNot) {
    GameSession& s = playFlat();
    // Alone: the overlay flips on the release, not the press.
    s.keyPressed(kKeyF3, 0);
    EXPECT_FALSE(s.debugScreen);
    s.keyReleased(kKeyF3);
    EXPECT_TRUE(s.debugScreen);
    tap(kKeyF3);
    EXPECT_FALSE(s.debugScreen);
    // F3 + B: only the hitboxes flip, with their message; a second F3 press while held changes
    // nothing.
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyB, 0);
    s.keyPressed(kKeyF3, 0);
    s.keyReleased(kKeyF3);
    EXPECT_FALSE(s.debugScreen);
    EXPECT_TRUE(s.showHitboxes);
    EXPECT_EQ(chat, std::vector<std::string>{debugLine("debug.show_hitboxes.on")});
    // Advanced tooltips, chunk borders and clear chat.
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyH, 0);
    s.keyPressed(71, 0);
    s.keyPressed(kKeyB, 0);
    s.keyReleased(kKeyF3);
    EXPECT_FALSE(s.debugScreen);
    EXPECT_TRUE(s.advancedTooltips);
    EXPECT_TRUE(s.showChunkBorders);
    EXPECT_FALSE(s.showHitboxes);
    EXPECT_EQ(chat, (std::vector<std::string>{debugLine("debug.advanced_tooltips.on"),
                                              debugLine("debug.chunk_boundaries.on"), debugLine("debug.show_hitboxes.off")}));
    s.chatLog.lines.resize(3);
    s.chatLog.scrollOffset = 2;
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyD, 0);
    s.keyReleased(kKeyF3);
    EXPECT_TRUE(s.chatLog.lines.empty());
    EXPECT_EQ(s.chatLog.scrollOffset, 0);
    EXPECT_FALSE(s.debugScreen);
    // Reload chunks: every section the renderer knows is meshed again, with its message.
    for (int i = 0; i < 200 && !s.worldRenderer.pendingMeshes.empty(); ++i) {
        runJobs();
        frame(0.05, false);
    }
    ASSERT_TRUE(s.worldRenderer.pendingMeshes.empty());
    ASSERT_FALSE(s.worldRenderer.knownSections.empty());
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyA, 0);
    s.keyReleased(kKeyF3);
    EXPECT_FALSE(s.debugScreen);
    EXPECT_EQ(s.worldRenderer.pendingMeshes, s.worldRenderer.knownSections);
    EXPECT_EQ(chat, std::vector<std::string>{debugLine("debug.reload_chunks.message")});
    // A key that is no combination leaves the release toggling.
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(90, 0);
    s.keyReleased(kKeyF3);
    EXPECT_TRUE(s.debugScreen);
}

TEST_F(SessionKeys, DebugQShowsTheHelpAndDoesNotDrop) {
    GameSession& s = playFlat();
    s.inventory.items[0] = ItemStack(stone(), 5);
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyQ, 0);
    s.keyReleased(kKeyF3);
    const std::vector<std::string> want{debugLine("debug.help.message"), "debug.reload_chunks.help",
                                        "debug.show_hitboxes.help", "debug.chunk_boundaries.help",
                                        "debug.clear_chat.help", "debug.copy_location.help",
                                        "debug.advanced_tooltips.help", "debug.creative_spectator.help",
                                        "debug.gamemodes.help", "debug.help.help"};
    EXPECT_EQ(chat, want);
    EXPECT_EQ(s.inventory.items[0].count, 5) << "the drop bound to Q did not run";
    EXPECT_FALSE(s.debugScreen);
    // Q alone drops one.
    tap(kKeyQ);
    EXPECT_EQ(s.inventory.items[0].count, 4);
}

TEST_F(SessionKeys, HotbarKeysAndTheWheel) {
    GameSession& s = playFlat();
    tap(50);  // "2"
    EXPECT_EQ(s.inventory.selected, 1);
    // A later binding on the same key wins.
    options.keyBindings.set(keyBindingIndex("key.hotbar.7"), InputKey{InputKey::kKeyboard, 50});
    tap(50);
    EXPECT_EQ(s.inventory.selected, 6);
    options.keyBindings.resetToDefault(keyBindingIndex("key.hotbar.7"));

    struct Step {
        double delta;
        int selected;
        double kept;
    };
    struct Case {
        const char* what;
        double sensitivity;
        bool discrete;
        double start;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"0.4 three times +1", 0.4, false, 0, {{1, 4, 0.4}, {1, 4, 0.8}, {1, 3, 0.2}}},
        {"one +3 moves one slot", 1.0, false, 0, {{3, 3, 0}}},
        {"-1 moves forward", 1.0, false, 0, {{-1, 5, 0}}},
        {"an opposite turn drops the rest", 1.0, false, 0.5, {{-0.7, 4, -0.7}}},
        {"same sign adds", 1.0, false, 0.5, {{0.7, 3, 0.2}}},
        {"discrete gives one", 0.4, true, 0, {{25, 4, 0.4}, {-0.01, 4, -0.4}}},
        {"zero is ignored", 1.0, false, 0.5, {{0, 4, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.mouseWheelSensitivity = c.sensitivity;
        options.discreteMouseScroll = c.discrete;
        s.inventory.selected = 4;
        s.scrollAccumulator = c.start;
        for (const Step& step : c.steps) {
            s.scrollHotbar(step.delta);
            EXPECT_EQ(s.inventory.selected, step.selected) << step.delta;
            EXPECT_NEAR(s.scrollAccumulator, step.kept, 1e-9) << step.delta;
        }
    }
    options.mouseWheelSensitivity = 1;
    options.discreteMouseScroll = false;
    s.scrollAccumulator = 0;
    // Wrapping at both ends.
    s.inventory.selected = 0;
    s.scrollHotbar(1);
    EXPECT_EQ(s.inventory.selected, 8);
    s.scrollHotbar(-1);
    EXPECT_EQ(s.inventory.selected, 0);
    // Spectator: neither the number keys nor the wheel.
    s.setGameMode(3);
    tap(53);
    s.scrollHotbar(1);
    EXPECT_EQ(s.inventory.selected, 0);
}

TEST_F(SessionKeys, DropPerspectiveAndSwapLocallyOnAServerAndWhileLoading) {
    GameSession& s = startFlat();
    ASSERT_FALSE(s.ready);
    s.inventory.items[0] = ItemStack(stone(), 10);
    tap(kKeyQ);
    tap(kKeyF5);
    tap(kKeyF);
    EXPECT_EQ(s.inventory.items[0].count, 10) << "nothing that needs the world acts while it loads";
    EXPECT_EQ(s.perspective, 0);
    EXPECT_TRUE(s.inventory.items[40].isEmpty());
    ASSERT_TRUE(loadSpawnArea());

    int swings = 0;
    s.handSwing = [&swings] { ++swings; };
    const size_t before = s.itemEntities.items().size();
    tap(kKeyQ);
    EXPECT_EQ(s.inventory.items[0].count, 9);
    tap(kKeyQ, kKeyControl);
    EXPECT_TRUE(s.inventory.items[0].isEmpty());
    ASSERT_EQ(s.itemEntities.items().size(), before + 2);
    EXPECT_EQ(s.itemEntities.items().back().stack.count, 9);
    EXPECT_EQ(swings, 2);
    tap(kKeyQ);
    EXPECT_EQ(s.itemEntities.items().size(), before + 2) << "nothing to drop";

    for (const int want : {1, 2, 0}) {
        tap(kKeyF5);
        EXPECT_EQ(s.perspective, want);
    }
    s.inventory.items[0] = ItemStack(stone(), 3);
    tap(kKeyF);
    EXPECT_TRUE(s.inventory.items[0].isEmpty());
    EXPECT_EQ(s.inventory.items[40].count, 3);
    // Spectators neither drop nor swap.
    s.setGameMode(3);
    tap(kKeyF);
    EXPECT_EQ(s.inventory.items[40].count, 3);
    s.setGameMode(0);

    // On a server: actions 4 and 3 with a swing, 6 for the swap; nothing changes here.
    playOnServer();
    s.inventory.items[0] = ItemStack(stone(), 5);
    tap(kKeyQ);
    tap(kKeyQ, kKeyControl);
    tap(kKeyF);
    EXPECT_EQ(server.requests, (std::vector<std::string>{"action 4", "swing", "action 3", "swing", "action 6"}));
    EXPECT_EQ(s.inventory.items[0].count, 5);
    EXPECT_EQ(s.inventory.items[40].count, 3);
}

// Pick with its mouse binding (the middle button): the targeted block's item in creative;
// nothing without a target, for another button, or while the world loads.
TEST_F(SessionKeys, PickWithTheMouseBinding) {
    GameSession& s = startFlat(1);
    s.target = BlockHit{3, 0, 3, 1, 2.0, true};
    s.mousePressed(2);
    EXPECT_TRUE(s.inventory.items[0].isEmpty()) << "while loading";
    ASSERT_TRUE(loadSpawnArea());
    place(3, 0, 3, "stone");
    s.target = BlockHit{3, 0, 3, 1, 2.0, true};
    s.mousePressed(0);
    s.mousePressed(1);
    EXPECT_TRUE(s.inventory.item(s.inventory.selected).isEmpty());
    s.mousePressed(2);
    EXPECT_EQ(s.inventory.item(s.inventory.selected).id, stone());
    s.inventory.items[size_t(s.inventory.selected)] = ItemStack();
    s.target.hit = false;
    s.mousePressed(2);
    EXPECT_TRUE(s.inventory.item(s.inventory.selected).isEmpty());
}

TEST_F(SessionKeys, TheGameModeCombinations) {
    GameSession& s = playFlat();
    s.levelInfo.allowCommands = false;
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyN, 0);
    s.keyPressed(kKeyF4, 0);
    s.keyReleased(kKeyF3);
    EXPECT_EQ(chat, (std::vector<std::string>{debugLine("debug.creative_spectator.error"),
                                              debugLine("debug.gamemodes.error")}));
    EXPECT_EQ(s.gameMode(), 0);
    EXPECT_FALSE(s.gameModeSwitcherRequested);
    EXPECT_FALSE(s.debugScreen);

    s.levelInfo.allowCommands = true;
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyF4, 0);
    EXPECT_TRUE(s.gameModeSwitcherRequested);
    // Into spectator and out: previous mode -1 gives creative, 0 survival.
    s.keyPressed(kKeyN, 0);
    EXPECT_EQ(s.gameMode(), 3);
    s.previousGameMode = -1;
    s.keyPressed(kKeyN, 0);
    EXPECT_EQ(s.gameMode(), 1);
    s.setGameMode(3);
    s.previousGameMode = 0;
    s.keyPressed(kKeyN, 0);
    EXPECT_EQ(s.gameMode(), 0);
    s.keyReleased(kKeyF3);
    EXPECT_FALSE(s.debugScreen);
}

TEST_F(SessionKeys, TheBindingMatcher) {
    GameSession& s = playFlat();
    EXPECT_TRUE(s.isKeyBound("key.drop", kKeyQ));
    EXPECT_FALSE(s.isKeyBound("key.drop", kKeyB));
    EXPECT_FALSE(s.isKeyBound("key.pickItem", 2)) << "a mouse binding never matches a key";
    EXPECT_FALSE(s.isKeyBound("key.nothing", kKeyQ));
    EXPECT_FALSE(s.isKeyBound("", -1));
    options.keyBindings.set(keyBindingIndex("key.drop"), InputKey{InputKey::kKeyboard, -1});
    EXPECT_FALSE(s.isKeyBound("key.drop", -1)) << "an unbound binding, not even GLFW's unknown key";
    options.keyBindings.resetToDefault(keyBindingIndex("key.drop"));
}

// The copied location in the Nether, as another program reads the clipboard: xclip, while this
// process serves the selection.
TEST_F(SessionKeys, TheCopiedLocationReadsBackThroughXclip) {
    GameSession& s = playFlat();
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip is not installed (tools/setup)";
    s.dimension = 1;
    s.player.position = {12.346, 70, -3.5};
    s.player.yaw = 90.25f;
    s.player.pitch = -10.5f;
    chat.clear();
    s.keyPressed(kKeyF3, 0);
    s.keyPressed(kKeyC, 0);
    s.keyReleased(kKeyF3);
    EXPECT_EQ(chat, std::vector<std::string>{debugLine("debug.copy_location.message")});
    EXPECT_FALSE(s.debugScreen);
    std::string read;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        if (FILE* pipe = popen("timeout 10 xclip -o -selection clipboard", "r")) {
            char buffer[256];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) read.append(buffer, n);
            pclose(pipe);
        }
        done = true;
    });
    while (!done) {
        glfwPollEvents();  // answers xclip's selection request
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    EXPECT_EQ(read, "/execute in zuriredev:the_nether run tp @s 12.35 70.00 -3.50 90.25 -10.50");
}

}  // namespace
}  // namespace drovik
