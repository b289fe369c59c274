/*
 * Runs the launcher's window with a test page and checks where navigation ends up: in the page, in
 * the user's browser, or nowhere. Most tests read the outcome from the log, where an address is
 * written instead of a browser being started; one clears that setting and records the real calls.
 * The page's own address and its load count show whether the view stayed where it was. The last
 * test kills the rendering processes and expects the page to come back by itself.
 */
#include "launcher/web_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>

#include "tests/launcher/web_host_support.h"

namespace launcher {
namespace {
using testing::HostRun;
using testing::pageText;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define REQUIRE_DISPLAY() \
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display"

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PageNavigation, LeavingTheOriginOpensTheBrowserInstead) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    const std::string page = run.host->pageView()->uri();
    EXPECT_EQ(page, "drovik-launcher://app/index.html");

    // Three ways out of the page are tried in turn: a link, a change of location by script, and a
    // new window. Each is awaited before the next, so one navigation cannot replace another that
    // is still pending.
    run.eval("document.getElementById('out').click()");
    ASSERT_TRUE(run.iterate([&] { return contains(run.logText(), "would open https://example.test/out\n"); }));
    run.eval("window.location.href = 'https://example.test/scripted'");
    ASSERT_TRUE(run.iterate([&] { return contains(run.logText(), "would open https://example.test/scripted\n"); }));
    run.eval("window.open('https://example.test/opened')");
    ASSERT_TRUE(run.iterate([&] { return contains(run.logText(), "would open https://example.test/opened\n"); }));
    // A fragment of the page itself proceeds.
    run.eval("document.getElementById('logs').click()");
    ASSERT_TRUE(run.iterate([&] { return run.host->pageView()->uri() == page + "#logs"; }));
    run.settle(200);
    // A fragment must not load the page anew. The document is still complete, and the load count
    // below stays at the one from the start.
    EXPECT_EQ(run.eval("window.received.length + ' ' + document.readyState"), "0 complete");
    EXPECT_FALSE(contains(run.logText(), "would open drovik-launcher"));
    EXPECT_EQ(run.loads, 1);
}

TEST(PageNavigation, OnlySafeAddressesReachTheBrowser) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    testing::RecordingOpener opener;
    // With the variable unset, addresses really go to the opener, so its record shows what would
    // reach a browser.
    run.home.env.set("DROVIK_LAUNCHER_NO_BROWSER", nullptr);
    ASSERT_TRUE(run.start());
    run.eval("document.getElementById('mail').click()");
    run.eval("document.getElementById('plain').click()");
    // The accepted link is clicked last: once its call is recorded, the two before it have had
    // their turn, and the pause below catches a late one.
    run.eval("document.getElementById('out').click()");
    ASSERT_TRUE(run.iterate([&] { return !opener.calls().empty(); }));
    run.settle(300);
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://example.test/out"}}));
    EXPECT_EQ(run.host->pageView()->uri(), "drovik-launcher://app/index.html");
}

TEST(PageNavigation, NewWindowLinkClickedWithThePointer) {
    REQUIRE_DISPLAY();
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    WebHost::Options shown;  // a window the pointer can click
    HostRun run(pageText("driver.html"), shown);
    ASSERT_TRUE(run.start());
    const testing::wv::Rect client = run.host->window()->client();
    // The link's middle, in the page's pixels from the window's corner.
    const int x = client.x + 700, y = client.y + 450;
    // Raised first: the windows of tests running beside this one lie at the same place.
    const std::string click = "xdotool windowraise " + std::to_string(run.host->window()->nativeId()) +
                              " mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " sleep 0.1 click 1 >/dev/null 2>&1";
    bool opened = false;
    // A click before the page takes pointer events is lost: click again until one arrives.
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        // Extra clicks do no harm, since the check asks only whether the line is in the log, not
        // how often.
        opened = run.iterate([&] { return contains(run.logText(), "would open https://example.test/new-window\n"); },
                             1000);
    }
    EXPECT_TRUE(opened) << run.logText();
    EXPECT_EQ(run.host->pageView()->uri(), "drovik-launcher://app/index.html");
}

TEST(PageNavigation, PageOptionOpensThatView) {
    REQUIRE_DISPLAY();
    WebHost::Options options = HostRun::hiddenOptions();
    // The option names a view, not an address: it becomes the fragment of the page's fixed
    // address, here "#logs".
    options.page = "logs";
    HostRun run(pageText("driver.html"), options);
    ASSERT_TRUE(run.start());
    EXPECT_EQ(run.host->pageView()->uri(), "drovik-launcher://app/index.html#logs");
    EXPECT_EQ(run.eval("window.location.hash"), "#logs");
}

// The web processes that are children of this process (WebKit's renderers).
std::vector<pid_t> webProcesses() {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = ::readdir(proc)) {
        // Entries that are not processes, such as "self", convert to 0 and are skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string stat = testing::readWhole("/proc/" + std::to_string(pid) + "/stat");
        // The name stands in parentheses and may itself contain one, so the last ')' marks its
        // end.
        const size_t close = stat.rfind(')');
        // Linux cuts a process name to 15 characters, hence the missing last letter of
        // "WebKitWebProcess".
        if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
        // After ") " come the state and the parent's id.
        const pid_t parent = std::atoi(stat.c_str() + close + 4);
        // A killed process stays listed in state Z until its parent collects it, and must not
        // count as a running renderer.
        if (parent == ::getpid() && stat[close + 2] != 'Z') found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

TEST(PageNavigation, KilledWebProcessReloadsThePage) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.host->pageLoaded());
    const std::vector<pid_t> renderers = webProcesses();
    // With nothing to kill, the wait for a second load below could only time out.
    ASSERT_FALSE(renderers.empty());
    // The first load has already sent "ready"; clearing it makes the later check prove that the
    // reloaded page sent its own.
    run.messages.clear();
    for (pid_t pid : renderers) ::kill(pid, SIGKILL);
    // The count includes the first load, so 2 means exactly one reload.
    ASSERT_TRUE(run.iterate([&] { return run.loads == 2; }, 30000));
    EXPECT_TRUE(run.host->pageLoaded());
    EXPECT_TRUE(contains(run.logText(), "a web view process failed, kind 1\n")) << run.logText();
    EXPECT_TRUE(run.iterate([&] { return run.received("ready"); }));  // the page ran again
    EXPECT_EQ(run.eval("window.received.length"), "0");
}

}  // namespace
}  // namespace launcher
