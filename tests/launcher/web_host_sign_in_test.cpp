/*
 * Drives the host's sign-in window on a real X display and checks what each request is answered. A
 * test builds a HostRun, passes requestSignIn a start address, a redirect address and a callback,
 * then turns the loop with iterate until a visible state changes: an id, a view's address or a
 * recorded answer. Things that must not happen are checked after settle, which lets the loop run
 * for a fixed time first. The later part makes its own certificate authority and HTTPS servers to
 * test which certificates the sign-in view accepts.
 */
#include "launcher/web_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <thread>

#include "platform/process.h"

#include <X11/Xlib.h>

#include "tests/launcher/web_host_support.h"

namespace launcher {
namespace {
using testing::CountingPort;
using testing::HostRun;
using testing::pageText;
namespace fs = std::filesystem;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper. haveDisplay also initializes the toolkit, so the check comes before
// a HostRun is built. Inside namespace launcher the name testing means launcher::testing, and
// gtest's own namespace is written ::testing.
#define REQUIRE_DISPLAY() \
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display"

// What the sign-in requests of a test were answered, in order.
struct Answers {
    // Each pair is (url, error): a reached redirect gives {url, ""}, a cancelled sign-in gives
    // {"", "cancelled"}. Answers are appended and not overwritten, so a request answered twice
    // shows up as a second entry.
    std::vector<std::pair<std::string, std::string>> calls;
    // The returned function holds a pointer to this object, so the object has to stay in place
    // while an answer can still come.
    WebHost::SignInDone recorder() {
        return [this](const std::string& url, const std::string& error) { calls.emplace_back(url, error); };
    }
};

std::string redirectOf(int port) { return "https://127.0.0.1:" + std::to_string(port) + "/oauth20_desktop.srf"; }

// The close request the title bar's close button sends: WM_DELETE_WINDOW from another client.
void sendCloseRequest(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    // A fatal assertion in a helper leaves only the helper. The calling test goes on and fails
    // later, when no answer arrives.
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the payload the longs in data.l: the protocol atom first, then the
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the toolkit's own connection.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The redirect points at a port that counts connections, so a start address that was loaded and
// not just recognised would leave a trace there.
TEST(SignInWindow, StartAddressThatIsTheRedirectReturnsExactlyWithoutARequest) {
    REQUIRE_DISPLAY();
    CountingPort service;
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    Answers answers;
    const std::string start = redirectOf(service.port()) + "?code=selftest&state=s1";
    run.host->requestSignIn(start, redirectOf(service.port()), answers.recorder());
    ASSERT_TRUE(run.iterate([&] { return !answers.calls.empty(); }));
    EXPECT_EQ(answers.calls, (std::vector<std::pair<std::string, std::string>>{{start, ""}}));
    EXPECT_EQ(run.host->openSignInId(), 0);
    EXPECT_EQ(run.host->signInWindow(), nullptr);
    // A load started by mistake would connect a little later than the answer, so the loop gets 300
    // ms before the connections are counted.
    run.settle(300);
    EXPECT_EQ(service.connections(), 0);
}

TEST(SignInWindow, CancelAndASecondRequest) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    Answers first, second;
    run.host->requestSignIn("about:blank", "https://login.example.test/oauth20_desktop.srf", first.recorder());
    // Ids count up from 1 within a host, and 0 means that no sign-in is open.
    ASSERT_TRUE(run.iterate([&] { return run.host->openSignInId() == 1; }));
    testing::wv::Window* window = run.host->signInWindow();
    ASSERT_NE(window, nullptr);
    // Centred over the main window.
    const testing::wv::Rect main = run.host->window()->frame();
    const testing::wv::Rect own = window->client();
    EXPECT_EQ(own.width, 480);
    EXPECT_EQ(own.height, 700);
    // With the main window at x = 100 and 1100 wide, this expects 100 + (1100 - 480) / 2 = 410.
    EXPECT_EQ(own.x, main.x + (main.width - 480) / 2);
    // A second request ends the first with "cancelled" and opens the next id.
    run.host->requestSignIn("about:blank", "https://login.example.test/oauth20_desktop.srf", second.recorder());
    ASSERT_TRUE(run.iterate([&] { return run.host->openSignInId() == 2; }));
    EXPECT_EQ(first.calls, (std::vector<std::pair<std::string, std::string>>{{"", "cancelled"}}));
    EXPECT_TRUE(second.calls.empty());
    // A result for the ended sign-in is ignored; the cancel from another thread ends the open one.
    run.host->postSignInResult(1, "https://login.example.test/oauth20_desktop.srf?code=late", "");
    // Nothing signals that a result was ignored, so the test can only wait a while and then see
    // that id 2 is still open and unanswered.
    run.settle(200);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(run.host->openSignInId(), 2);
    // Joining first means the post has been made before the loop is turned. The answer itself
    // arrives during the iterate below.
    std::thread([&] { run.host->postCancelSignIn(); }).join();
    ASSERT_TRUE(run.iterate([&] { return !second.calls.empty(); }));
    EXPECT_EQ(second.calls, (std::vector<std::pair<std::string, std::string>>{{"", "cancelled"}}));
    EXPECT_EQ(run.host->openSignInId(), 0);
    // Neither the late result for id 1 nor the second cancel may answer the first request again.
    EXPECT_EQ(first.calls.size(), 1u);
}

TEST(SignInWindow, RequestsWithoutWindowOrEnvironment) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    // No window: answered at once on the calling thread.
    std::thread::id answeredOn;
    std::string error;
    std::thread caller([&] {
        run.host->requestSignIn("about:blank", "https://x.test/", [&](const std::string& url, const std::string& e) {
            answeredOn = std::this_thread::get_id();
            error = url + "|" + e;
        });
    });
    // The id is read before join, because a joined std::thread reports the empty id.
    const std::thread::id callerId = caller.get_id();
    // After the join both variables can be read without a lock. No loop has run up to here, so the
    // answer can only have come from inside requestSignIn.
    caller.join();
    EXPECT_EQ(error, "|there is no window");
    EXPECT_EQ(answeredOn, callerId);
    // A window, but the page's web context is made on the loop's next turn.
    ASSERT_TRUE(run.host->create());
    error.clear();
    // openSignIn is called directly and the loop is not turned after create, so the request meets
    // a window whose web view is still missing. The refusal comes back before the call returns.
    run.host->openSignIn(std::make_unique<WebHost::SignInRequest>(WebHost::SignInRequest{
        "about:blank", "https://x.test/", [&](const std::string& url, const std::string& e) { error = url + "|" + e; }}));
    EXPECT_EQ(error, "|the web view is not ready yet");
    EXPECT_EQ(run.host->signInWindow(), nullptr);
}

TEST(SignInWindow, RedirectWatchOnScriptedNavigations) {
    REQUIRE_DISPLAY();
    const int closed = testing::closedPort();
    HostRun run(pageText("driver.html"));
    testing::RecordingOpener opener;
    // HostRun's constructor sets this variable, which makes browser addresses only get logged.
    // Removing it lets an address wrongly handed to the browser reach the recording opener, whose
    // list must be empty at the end.
    run.home.env.set("DROVIK_LAUNCHER_NO_BROWSER", nullptr);
    ASSERT_TRUE(run.start());
    Answers answers;
    const std::string redirect = "https://login.example.test/oauth20_desktop.srf";
    run.host->requestSignIn("about:blank", redirect, answers.recorder());
    ASSERT_TRUE(run.iterate([&] { return run.host->signInView() && run.host->signInView()->uri() == "about:blank"; }));
    testing::wv::WebView* view = run.host->signInView();
    // The view can report about:blank before its document is complete, and the scripts below need
    // a finished document to run in.
    ASSERT_TRUE(run.iterate([&] { return testing::evalIn(view, "document.readyState") == "complete"; }));
    // Neither https nor about:blank: cancelled, nothing opened.
    for (const char* address : {"http://login.example.test/oauth20_desktop.srf?code=1", "data:text/html,<p>x</p>",
                                "mailto:player@example.test"}) {
        testing::evalIn(view, std::string("window.location.href = '") + address + "'");
        run.settle(300);
        // The refused navigation leaves the view where it was, so the next address starts from the
        // same blank page.
        EXPECT_EQ(view->uri(), "about:blank") << address;
    }
    // https proceeds, even to a port where nothing answers.
    const std::string unreachable = "https://127.0.0.1:" + std::to_string(closed) + "/";
    testing::evalIn(view, "window.location.href = '" + unreachable + "'");
    // The load itself fails, but the view's address still changes to the target, which shows that
    // the navigation was let through.
    ASSERT_TRUE(run.iterate([&] { return view->uri() == unreachable; }, 10000)) << view->uri();
    EXPECT_TRUE(answers.calls.empty());
    // Back to a blank page (the failed load's page runs no script).
    view->loadUri("about:blank");
    ASSERT_TRUE(run.iterate([&] { return view->uri() == "about:blank"; }));
    ASSERT_TRUE(run.iterate([&] { return testing::evalIn(view, "document.readyState") == "complete"; }));
    // The redirect in another case: handed back whole, with its case and query.
    const std::string reached = "https://login.example.test/OAuth20_Desktop.SRF?code=AbC&state=xY";
    // The path differs from the redirect only in case, and still counts as reached. The answer
    // must carry the address as the page gave it, since a code such as AbC would be useless in
    // lower case.
    testing::evalIn(view, "window.location.href = '" + reached + "'");
    ASSERT_TRUE(run.iterate([&] { return !answers.calls.empty(); }));
    EXPECT_EQ(answers.calls, (std::vector<std::pair<std::string, std::string>>{{reached, ""}}));
    EXPECT_EQ(run.host->signInWindow(), nullptr);
    run.settle(200);
    EXPECT_TRUE(opener.calls().empty());
}

TEST(SignInWindow, NewWindowsGoToTheBrowser) {
    REQUIRE_DISPLAY();
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    Answers answers;
    run.host->requestSignIn("about:blank", "https://login.example.test/oauth20_desktop.srf", answers.recorder());
    ASSERT_TRUE(run.iterate([&] { return run.host->signInView() && run.host->signInView()->uri() == "about:blank"; }));
    testing::evalIn(run.host->signInView(), "window.open('https://help.example.test/')");
    // HostRun leaves DROVIK_LAUNCHER_NO_BROWSER set, so the address ends up in the log and no
    // browser starts. The newline in the search text makes sure the logged address ends there.
    ASSERT_TRUE(run.iterate([&] { return run.logText().find("would open https://help.example.test/\n") != std::string::npos; }));
    // The sign-in view must not follow the new window's address, and the sign-in must stay open
    // without an answer.
    EXPECT_EQ(run.host->signInView()->uri(), "about:blank");
    EXPECT_TRUE(answers.calls.empty());
}

// The focus check needs a display where no other test's window can take the focus: the case
// runs again in a child on an X server of its own (xvfb-run), where its body runs; without
// xvfb-run it runs here on the shared display.
TEST(SignInWindow, CloseButtonCancelsAndBringsTheMainWindowForward) {
    REQUIRE_DISPLAY();
    // The variable is set only for the child, so the child skips this block and runs the body
    // instead of starting yet another child.
    if (!std::getenv("DROVIK_OWN_DISPLAY_CHILD")) {
        const std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id in the name keeps test processes running side by side from sharing a
        // report.
        const fs::path report = fs::temp_directory_path() / ("drovik-focus-" + std::to_string(::getpid()) + ".json");
        // Inherited shard or filter variables could leave the child with no test to run, so env
        // removes them. The link /proc/self/exe is resolved here, because in the child it would
        // name a different program. The -a option lets xvfb-run pick a free display number.
        const drovik::platform::StartedProcess child = drovik::platform::startProcess(
            {"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_FILTER", "DROVIK_OWN_DISPLAY_CHILD=1",
             "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", fs::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=" + name, "--gtest_output=json:" + report.string()});
        ASSERT_TRUE(child.started()) << child.error;
        const int status = drovik::platform::waitForExit(child.pid);
        const std::string json = testing::readWhole(report);
        fs::remove(report);
        // env exits with 127 when it cannot find the command. The empty report confirms that no
        // test ran, and only then does the case fall through to the body below.
        if (status == 127 && json.empty()) {
            std::fprintf(stderr, "no xvfb-run: the focus case runs on the shared display\n");
        } else {
            EXPECT_EQ(status, 0);
            // The child ran the case to its end, once, and it passed (a skip is no pass).
            EXPECT_NE(json.find("\"tests\": 1,"), std::string::npos) << json;
            EXPECT_NE(json.find("\"failures\": 0,"), std::string::npos) << json;
            EXPECT_NE(json.find("\"result\": \"COMPLETED\""), std::string::npos) << json;
            EXPECT_EQ(json.find("\"result\": \"SKIPPED\""), std::string::npos) << json;
            return;
        }
    }
    WebHost::Options shown;
    // Passing options explicitly replaces HostRun's default, which sets hidden.
    HostRun run(pageText("driver.html"), shown);
    ASSERT_TRUE(run.start());
    Answers answers;
    run.host->requestSignIn("about:blank", "https://login.example.test/oauth20_desktop.srf", answers.recorder());
    // The close request is addressed by X window id, so the test waits until the sign-in window
    // has one.
    ASSERT_TRUE(run.iterate([&] { return run.host->signInWindow() && run.host->signInWindow()->nativeId() != 0; }));
    run.settle(200);
    sendCloseRequest(run.host->signInWindow()->nativeId());
    ASSERT_TRUE(run.iterate([&] { return !answers.calls.empty(); }));
    EXPECT_EQ(answers.calls, (std::vector<std::pair<std::string, std::string>>{{"", "cancelled"}}));
    EXPECT_EQ(run.host->signInWindow(), nullptr);
    // The main window has the focus again.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned long main = run.host->window()->nativeId();
    // Focus changes reach the X server asynchronously, so it is polled for up to five seconds over
    // a separate connection. The result is kept in a variable so that the connection is closed
    // before the check.
    const bool focused = run.iterate([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == main;
    }, 5000);
    XCloseDisplay(display);
    EXPECT_TRUE(focused);
}


// A certificate authority and certificates made by openssl for the tests, in `folder`.
struct TestCertificates {
    explicit TestCertificates(const fs::path& folder) : folder(folder) {
        const std::string f = folder.string();
        // set -e ends the script at the first failing command, so the exit status tells the
        // constructor whether the certificates were made.
        const std::string script =
            "set -e; cd \"" + f + "\"\n"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Drovik Test CA' "
            "  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign\n"
            "for name in ip localhost; do\n"
            "  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout $name.key -out $name.csr -subj \"/CN=$name\"\n"
            "done\n"
            "printf 'subjectAltName=IP:127.0.0.1\\n' > ip.ext\n"
            "printf 'subjectAltName=DNS:localhost\\n' > localhost.ext\n"
            "for name in ip localhost; do\n"
            "  openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $name.pem -days 2 "
            "    -extfile $name.ext\n"
            "done\n"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout self.key -out self.pem -days 2 -subj '/CN=127.0.0.1' "
            "  -addext subjectAltName=IP:127.0.0.1\n";
        const auto shell = drovik::platform::startProcess({"sh", "-c", script + " >/dev/null 2>&1"});
        ready = shell.started() && drovik::platform::waitForExit(shell.pid) == 0;
    }
    fs::path folder;
    bool ready = false;
};

// The HTTPS page server with a certificate of `name`; ends by itself after a minute.
class TlsPage {
public:
    // The server is given port file and lifetime as arguments and reports its port through the
    // file. The constructor waits for that file, and port stays 0 when no number can be read from
    // it.
    TlsPage(const TestCertificates& certificates, const std::string& name) {
        portFile_ = certificates.folder / (name + ".port");
        process_ = drovik::platform::startProcess({"python3", std::string(DROVIK_SOURCE_DIR) + "/tests/launcher/tls_page_server.py",
                                                   (certificates.folder / (name + ".pem")).string(),
                                                   (certificates.folder / (name + ".key")).string(), portFile_.string(), "60"});
        testing::waitFor([&] { return fs::exists(portFile_); });
        port = std::atoi(testing::readWhole(portFile_).c_str());
    }
    ~TlsPage() {
        if (process_.started()) {
            ::kill(process_.pid, SIGTERM);
            // Waiting after the signal collects the child, so no zombie is left behind and the
            // server has ended before the test's folder goes away.
            drovik::platform::waitForExit(process_.pid);
        }
    }
    int port = 0;

private:
    fs::path portFile_;
    drovik::platform::StartedProcess process_;
};

TEST(SignInWindow, OnlyTheTestAuthoritysCertificateOf127001IsAccepted) {
    REQUIRE_DISPLAY();
    testing::TempFolder folder;
    TestCertificates certificates(folder.path());
    ASSERT_TRUE(certificates.ready);
    HostRun run(pageText("driver.html"));
    ASSERT_TRUE(run.start());
    // Whether the sign-in view shows the stand-in's page at `address`: it does within half a
    // minute, or the load of `address` ends without it.
    const auto showsStandIn = [&](const std::string& address) {
        // The recorder points into this local object, so the lambda cancels the sign-in and waits
        // for its answer before it returns.
        Answers answers;
        run.host->requestSignIn(address, "https://login.example.test/oauth20_desktop.srf", answers.recorder());
        run.iterate([&] { return run.host->signInView() != nullptr; });
        testing::wv::WebView* view = run.host->signInView();
        const auto shown = [&] { return testing::evalIn(view, "document.title") == "stand-in"; };
        // Two waits are needed: right after opening, loading() may still be false because the load
        // has not begun, and the second wait alone would take that for a finished load. Either
        // wait also ends once the page's title shows.
        run.iterate([&] { return view->loading() || shown(); }, 10000);
        run.iterate([&] { return !view->loading() || shown(); }, 30000);
        const bool result = shown();
        run.host->postCancelSignIn();
        run.iterate([&] { return !answers.calls.empty(); });
        return result;
    };
    TlsPage ip(certificates, "ip"), localhost(certificates, "localhost"), self(certificates, "self");
    ASSERT_GT(ip.port, 0);
    const std::string ipPage = "https://127.0.0.1:" + std::to_string(ip.port) + "/";
    // Without the setting the system's authorities alone decide: refused.
    run.home.env.set("DROVIK_EXTRA_CA_FILE", nullptr);
    EXPECT_FALSE(showsStandIn(ipPage));
    // The same host is still running, so the setting must take effect for a later sign-in without
    // a restart.
    run.home.env.set("DROVIK_EXTRA_CA_FILE", (folder / "ca.pem").c_str());
    EXPECT_TRUE(showsStandIn(ipPage));
    // Another name, or another issuer, stays refused.
    EXPECT_FALSE(showsStandIn("https://localhost:" + std::to_string(localhost.port) + "/"));
    EXPECT_FALSE(showsStandIn("https://127.0.0.1:" + std::to_string(self.port) + "/"));
}

}  // namespace
}  // namespace launcher
