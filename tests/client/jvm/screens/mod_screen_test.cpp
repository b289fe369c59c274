// The mod screen with a recording navigator over a mod host of the kit's mods: Escape taken by
// the mod and ignored by it, a drag without a button, a mod closing its screen during a key press,
// input with no open mod screen, and init's log line with the size handed to the mod.
#include "client/jvm/screens/mod_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/jvm/host/mod_host.h"
#include "client/ui/screen_services.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

class RecordingNavigator final : public ScreenNavigator {
public:
    int closes = 0;
    void setScreen(std::unique_ptr<Screen>) override {}
    void closeScreen() override { ++closes; }
    void quit() override {}
    void playClickSound() override {}
    bool isShiftDown() const override { return false; }
    bool isCtrlDown() const override { return false; }
    UiContext& uiContext() override { std::abort(); }
};

// The log lines written since the last call that contain `part`.
class LogLines {
public:
    size_t count(const std::string& part) {
        size_t n = 0;
        for (const std::string& line : log::recentLines(log::RecentLineCount)) n += line.find(part) != std::string::npos;
        return n;
    }
};

class ModScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("drovik-mod-screen-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        fs::copy_file(DROVIK_KIT_MOD_KITMOD_JAR, folder / "kitmod.jar");
        fs::copy_file(DROVIK_KIT_MOD_KITSHARE_JAR, folder / "kitshare.jar");
        services.modHost = std::make_shared<jvm::ModHost>(folder, folder);
        ASSERT_EQ(services.modHost->mods.size(), 2u);
        screen = std::make_unique<ModScreen>(navigator, services);
    }
    void TearDown() override {
        screen.reset();
        services.modHost.reset();
        fs::remove_all(folder);
    }
    jvm::ModHost& host() { return *services.modHost; }

    fs::path folder;
    ScreenServices services;
    RecordingNavigator navigator;
    std::unique_ptr<ModScreen> screen;
    LogLines log;
};

TEST_F(ModScreenTest, EscapeTakenAndIgnored) {
    // The share mod's screen takes every key, Escape too: nothing closes.
    ASSERT_TRUE(host().runCommand("sharescreen"));
    EXPECT_TRUE(screen->keyPressed(256, 0));
    EXPECT_EQ(navigator.closes, 0);
    EXPECT_TRUE(host().hasOpenScreen());
    host().screenClose();
    // The kit mod's panel takes A only: Escape closes every mod screen and pops.
    ASSERT_TRUE(host().runCommand("kitscreen"));
    EXPECT_TRUE(screen->keyPressed(65, 0));
    EXPECT_EQ(navigator.closes, 0);
    EXPECT_TRUE(screen->keyPressed(256, 0));
    EXPECT_EQ(navigator.closes, 1);
    EXPECT_FALSE(host().hasOpenScreen());
    EXPECT_GE(log.count("[mod_screen] keyPressed: key=256 mods=0"), 2u);
    EXPECT_GE(log.count("[mod_screen] onClose"), 1u);
}

TEST_F(ModScreenTest, ADragWithoutAButtonAndAClosingKey) {
    ASSERT_TRUE(host().runCommand("kitscreen"));
    screen->mouseMoved(10, 20);
    screen->mouseMoved(13, 16);
    EXPECT_EQ(log.count("kitmod: drag 0 10 20"), 1u);
    EXPECT_EQ(log.count("kitmod: drag 0 3 -4"), 1u);
    EXPECT_DOUBLE_EQ(screen->lastMouseX, 13);
    EXPECT_EQ(navigator.closes, 0);
    // C: the mod hides its screen while it handles the key; the screen pops in the same call.
    EXPECT_TRUE(screen->keyPressed(67, 0));
    EXPECT_EQ(navigator.closes, 1);
    EXPECT_EQ(log.count("[mod_screen] screenKeyPressed closed screen -> popping"), 1u);
    // No open mod screen: input falls through to the base, Escape still closes.
    EXPECT_FALSE(screen->keyPressed(65, 0));
    EXPECT_FALSE(screen->mouseClicked(5, 6, 0));
    EXPECT_DOUBLE_EQ(screen->lastMouseX, 5);
    EXPECT_TRUE(screen->keyPressed(256, 0));
    EXPECT_EQ(navigator.closes, 2);
}

TEST_F(ModScreenTest, InitTellsTheModItsSize) {
    ASSERT_TRUE(host().runCommand("kitscreen"));
    screen->resize(427, 240);
    EXPECT_EQ(log.count("[mod_screen] init (width=427, height=240)"), 1u);
    EXPECT_EQ(log.count("kitmod: resize 427 240"), 1u);
    screen->resize(320, 200);
    EXPECT_EQ(log.count("kitmod: resize 320 200"), 1u);
    EXPECT_TRUE(screen->keepsPlayerTicking());
    EXPECT_TRUE(screen->closesOnEscape());
    EXPECT_FALSE(screen->takesAllKeys());
}

}  // namespace
}  // namespace drovik
