/*
 * Checks the host's main window on a real X display: size, position and log lines at the start,
 * timers, closing, captured pictures and focus. Tests that need the page call HostRun's start,
 * which waits for its "ready" message, while the timer test needs only create. Results come back
 * through callbacks on the loop, so a test turns it with iterate, or with the host's own run in
 * the closing test. Pictures and focus are read by outside programs and not through the host.
 */
#include "launcher/web_host.h"

#include <gtest/gtest.h>

#include <regex>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "platform/process.h"

#include "tests/launcher/web_host_support.h"

namespace launcher {
namespace {
using testing::HostRun;
using testing::pageText;
namespace fs = std::filesystem;

#define REQUIRE_DISPLAY() \
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display"

TEST(LauncherWindow, FramelessWindowAndItsStartLines) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    const testing::wv::Rect client = run.host->window()->client();
    const int scale = run.host->window()->scale();
    EXPECT_EQ(client.width * scale, 1100 * scale);
    EXPECT_EQ(client.height * scale, 700 * scale);
    // Centred in the work area.
    const testing::wv::Rect area = testing::wv::workArea(client.x + 1, client.y + 1);
    // A work area starting at x = 0 and 1920 wide gives (1920 - 1100) / 2 = 410.
    EXPECT_EQ(client.x, area.x + (area.width - 1100) / 2);
    EXPECT_EQ(client.y, area.y + (area.height - 700) / 2);
    const std::string log = run.logText();
    // The log gives device pixels while client() gives unscaled units: at scale 2 the line reads
    // 2200x1400.
    const std::string size = std::to_string(1100 * scale) + "x" + std::to_string(700 * scale);
    EXPECT_NE(log.find("window " + size + ", client " + size + " (no system frame or title bar)\n"), std::string::npos)
        << log;
    // The start's lines in order, each with its time.
    const std::regex lines(
        R"([\s\S]*web view environment ready after \d+ ms\n[\s\S]*web view controller ready after \d+ ms\n)"
        R"([\s\S]*navigating after \d+ ms\n[\s\S]*the page was asked for after \d+ ms\n)"
        R"([\s\S]*the page was loaded after \d+ ms\n[\s\S]*)");
    // regex_match has to cover the whole log, and a dot does not match a newline here, so the
    // pattern fills the gaps with [\s\S]*. Other lines may stand between the expected ones, but
    // their order is fixed.
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
    // The profile folder of hidden mode, for this user alone.
    struct stat info {};
    ASSERT_EQ(::stat((run.home / "webview-test").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, here full access for the owner
    // and none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(run.home / "webview"));
}

TEST(LauncherWindow, TimersRunOnceOnLaterTurns) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.host->create());
    std::vector<std::string> order;
    const uint64_t first = run.host->after(0, [&] { order.push_back("zero"); });
    EXPECT_TRUE(order.empty());  // never inside after
    const uint64_t second = run.host->after(30, [&] {
        order.push_back("chained");
        run.host->after(0, [&] { order.push_back("from a timer"); });
    });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // A negative delay (as "--wait -5" gives) runs as soon as 0 would.
    run.host->after(-5, [&] { order.push_back("negative"); });
    // "negative" was added after the 30 ms timer but is due at once, so it runs second. The timer
    // added inside "chained" comes last.
    ASSERT_TRUE(run.iterate([&] { return order.size() == 4; }, 10000));
    EXPECT_EQ(order, (std::vector<std::string>{"zero", "negative", "chained", "from a timer"}));
    // A timer that repeated would add a fifth entry during this time.
    run.settle(100);
    EXPECT_EQ(order.size(), 4u);
}

TEST(LauncherWindow, CloseFromAnotherThreadEndsRunAfterTheSignIn) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    std::vector<std::string> events;
    run.host->requestSignIn("about:blank", "https://login.example.test/oauth20_desktop.srf",
                            [&](const std::string& url, const std::string& error) {
                                events.push_back("done(" + url + ", " + error + ")");
                            });
    ASSERT_TRUE(run.iterate([&] { return run.host->openSignInId() != 0; }));
    // The thread is joined inside the timer's callback, so it has ended before the captured
    // variables can go away.
    run.host->after(100, [&] { std::thread([&] { run.host->postClose(); }).join(); });
    // A fallback for a close that never takes effect: destroying the window ends run, and the
    // extra "timed out" entry fails the comparison instead of hanging the test.
    run.host->after(20000, [&] { events.push_back("timed out"); run.host->window()->destroy(); });
    const int code = run.host->run();
    events.push_back("run " + std::to_string(code));
    // The order matters: the open sign-in must be answered before run returns.
    EXPECT_EQ(events, (std::vector<std::string>{"done(, cancelled)", "run 0"}));
    // Afterwards the posts do nothing, and a sign-in has no window.
    run.host->postToPage("late");
    std::string error;
    run.host->requestSignIn("about:blank", "https://x.test/", [&](const std::string&, const std::string& e) { error = e; });
    EXPECT_EQ(error, "there is no window");
}

// The test tree's own PNG reader: "width height colour-type depth min-alpha max-alpha" and the
// RGBA of each point asked.
std::string pngPixels(const fs::path& file, const std::vector<std::pair<int, int>>& points) {
    testing::TempFolder folder;
    const fs::path out = folder / "pixels";
    // The shell receives the decoder's path as $0 and the picture and points as "$@", so these
    // need no quoting. Only the output path is written into the command text.
    std::vector<std::string> args = {"sh", "-c", "python3 \"$0\" \"$@\" > \"" + out.string() + "\"",
                                     std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py", file.string()};
    for (auto [x, y] : points) args.push_back(std::to_string(x) + "," + std::to_string(y));
    const auto python = drovik::platform::startProcess(args);
    EXPECT_TRUE(python.started());
    EXPECT_EQ(drovik::platform::waitForExit(python.pid), 0);
    return testing::readWhole(out);
}

TEST(LauncherWindow, CaptureWritesThePagesPicture) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    const fs::path file = run.home / "shot.png";
    std::optional<bool> result;
    // Without a view the callback runs before capture returns, so the result can be checked
    // without turning the loop.
    run.host->capture(file, [&](bool ok) { result = ok; });  // no view yet
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(run.start());
    result.reset();
    run.settle(300);  // the first frame after the load
    run.host->capture(file, [&](bool ok) { result = ok; });
    ASSERT_TRUE(run.iterate([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    // Reads as 1100 by 700, colour type 6 (RGBA), 8 bits per channel and fully opaque. The four
    // colours follow in the order of the points, so (1000, 650) is 1f6febff.
    EXPECT_EQ(pngPixels(file, {{10, 10}, {540, 340}, {1000, 650}, {700, 450}}),
              "1100 700 6 8 255 255 d29922ff d29922ff 1f6febff 3fb950ff\n");
    result.reset();
    // The target's folder does not exist, and the failed write must be reported as false through
    // the callback.
    run.host->capture(run.home / "no folder" / "shot.png", [&](bool ok) { result = ok; });
    ASSERT_TRUE(run.iterate([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
}

// Returns the X id of the focused window, or 0 when the tool cannot be run or prints no number.
unsigned long focusedWindow() {
    FILE* pipe = ::popen("xdotool getwindowfocus 2>/dev/null", "r");
    if (!pipe) return 0;
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    return std::strtoul(std::string(buffer, n).c_str(), nullptr, 10);
}

TEST(LauncherWindow, HiddenModeNeverTakesTheFocus) {
    REQUIRE_DISPLAY();
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    // Other programs on the display may move the focus meanwhile; it must never be ours.
    std::vector<unsigned long> ours;
    // The lambda sees ours by reference, so a window added later is covered by the next call.
    const auto notOurs = [&] {
        const unsigned long focus = focusedWindow();
        return std::find(ours.begin(), ours.end(), focus) == ours.end();
    };
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    ours.push_back(run.host->window()->nativeId());
    // An id of 0 would be mistaken for the 0 that focusedWindow returns when it knows no focus.
    ASSERT_NE(ours[0], 0u);
    EXPECT_TRUE(notOurs());
    std::string error = "open";
    run.host->requestSignIn("about:blank", "https://x.test/", [&](const std::string&, const std::string& e) { error = e; });
    ASSERT_TRUE(run.iterate([&] { return run.host->signInWindow() && run.host->signInWindow()->nativeId() != 0; }));
    ours.push_back(run.host->signInWindow()->nativeId());
    run.settle(300);
    EXPECT_TRUE(notOurs());
    // Minimizing, restoring and ending a sign-in are moments at which a shown window could come
    // forward. In hidden mode the focus must stay away from both windows.
    run.host->postMinimized(true);
    run.host->postMinimized(false);
    run.host->postCancelSignIn();
    ASSERT_TRUE(run.iterate([&] { return error == "cancelled"; }));
    run.settle(300);
    EXPECT_TRUE(notOurs());
}

}  // namespace
}  // namespace launcher
