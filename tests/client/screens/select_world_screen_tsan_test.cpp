// The world list's scan thread: closing the screen while a scan runs waits for it, and a scan
// replaced by a new one has ended when the rescan returns; nothing of the screen is touched by
// the scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "client/screens/select_world_screen.h"
#include "client/ui/screen_services.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

TEST(SelectWorldScan, TheDestructorWaitsForARunningScan) {
    const fs::path game = kit::freshFolder("scan-wait");
    Font font;
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    ScreenServices services;
    services.gameDir = game;
    std::atomic<int> finished{0};
    std::promise<void> started;
    std::future<void> startedFuture = started.get_future();
    SelectWorldScreen::ScanStarter saved = SelectWorldScreen::scanStarter();
    SelectWorldScreen::scanStarter() = [&](fs::path folder) {
        return std::async(std::launch::async, [&, folder] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto result = runWorldScan(folder);
            finished.fetch_add(1);
            return result;
        });
    };
    {
        auto screen = std::make_unique<SelectWorldScreen>(navigator, services);
        startedFuture.wait();
        EXPECT_TRUE(screen->scanPending());
        screen.reset();  // blocks until the scan has ended
        EXPECT_EQ(finished.load(), 1);
    }
    SelectWorldScreen::scanStarter() = std::move(saved);
    fs::remove_all(game);
}

TEST(SelectWorldScan, ARescanWaitsForTheScanItReplaces) {
    const fs::path game = kit::freshFolder("scan-replace");
    Font font;
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    ScreenServices services;
    services.gameDir = game;
    std::atomic<int> finished{0};
    SelectWorldScreen::ScanStarter saved = SelectWorldScreen::scanStarter();
    SelectWorldScreen::scanStarter() = [&](fs::path folder) {
        return std::async(std::launch::async, [&, folder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            auto result = runWorldScan(folder);
            finished.fetch_add(1);
            return result;
        });
    };
    {
        SelectWorldScreen screen(navigator, services);
        for (int i = 1; i <= 3; ++i) {
            screen.startScan();
            EXPECT_GE(finished.load(), i);  // the replaced scan was waited for
        }
    }
    EXPECT_EQ(finished.load(), 4);
    SelectWorldScreen::scanStarter() = std::move(saved);
    fs::remove_all(game);
}

}  // namespace
}  // namespace drovik
