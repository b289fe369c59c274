// The launcher's built page in the web engine, driven through the page host (its scheme, headers
// and bridge) by a script in place of the App: it pushes states, answers or withholds replies and
// records every request. Keys and clicks go in as the toolkit's own events; the pictures of each
// view land in build/test/pictures/launcher/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "launcher/http.h"
#include "launcher/launcher_settings.h"
#include "launcher/stored_account.h"
#include "launcher/web_host.h"
#include "platform/process.h"
#include "tests/launcher/app_test_support.h"
#include "tests/launcher/pictures.h"
#include "tests/launcher/web_host_support.h"
#include "tests/platform/https_standin.h"

extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::HostRun;
using testing::Picture;
using testing::readPicture;
using testing::near;
using testing::count;
using testing::rowsOf;
using testing::savePicture;

#define REQUIRE_DISPLAY() \
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display"

// The built page with a recorder of content-rule violations ahead of its own script.
std::string builtPage() {
    std::string page = testing::readWhole(DROVIK_LAUNCHER_PAGE);
    const std::string head = "<head>";
    const size_t at = page.find(head);
    if (at == std::string::npos) return page;
    page.insert(at + head.size(),
                "<script>window.__violations=[];document.addEventListener('securitypolicyviolation',"
                "e=>window.__violations.push(e.violatedDirective));window.__states=0;"
                "window.chrome.webview.addEventListener('message',e=>{if(String(e.data).includes('\\\"event\\\":\\\"state\\\"'))"
                "window.__states++})</script>");
    return page;
}

fs::path picturesDir() {
    const fs::path dir = fs::path(DROVIK_BINARY_DIR) / "pictures/launcher";
    fs::create_directories(dir);
    return dir;
}

constexpr uint32_t kWindow = 0x16181c, kCard = 0x26292f, kBrand = 0x3ddbb4, kBar = 0x1b1d21;

// The states the launcher pushes, as the script builds them.
json baseState() {
    return json::parse(R"({"phase":"boot","app":{"version":"1.4.0","gameVersion":"26.3","gameDir":"/home/you/.local/share/Drovik/game/26.3","platform":"linux","mock":false},
        "setup":{"steps":[],"error":null},"auth":{"configured":true,"status":"signedOut","message":"","error":null},
        "account":null,"game":{"status":"unknown"},"settings":{"keepOpen":true},"mods":{}})");
}

json setupState(const char* current, bool failed) {
    json s = baseState();
    s["phase"] = "setup";
    const char* steps[][2] = {{"runtime", "Checking the web runtime"},
                              {"folders", "Creating the launcher's folders"},
                              {"client", "Installing the Drovik client"},
                              {"shortcut", "Adding the launcher to the applications menu"},
                              {"finish", "Finishing up"}};
    bool before = true;
    for (auto& [id, label] : steps) {
        std::string status = before ? "done" : "pending";
        if (std::string(id) == current) {
            status = failed ? "error" : "active";
            before = false;
        }
        s["setup"]["steps"].push_back({{"id", id}, {"label", label}, {"detail", ""}, {"status", status}});
    }
    s["setup"]["steps"][1]["detail"] = "/home/you/.local/share/Drovik";
    if (failed) {
        s["setup"]["steps"][2]["detail"] = "Cannot write /home/you/.local/share/Drovik/client/Drovik";
        s["setup"]["error"] = {{"code", "disk"}, {"message", "Cannot write /home/you/.local/share/Drovik/client/Drovik (is it running? is the disk full?)."}};
    }
    return s;
}

json signInState(const std::string& status, const std::string& message = "", bool configured = true, json error = nullptr) {
    json s = baseState();
    s["phase"] = "signin";
    s["auth"] = {{"configured", configured}, {"status", status}, {"message", message}, {"error", error}};
    return s;
}

// The page host that the cases of this file's drivers share within a process: each case gets the
// page loaded afresh in it, so that the web engine's processes start once per process instead of
// once per case (about a processor-second each). Between cases it lies idle in its hidden window;
// after a failed case it is dropped, so that the next case starts with a new one.
std::unique_ptr<HostRun>& sharedRun() {
    static std::unique_ptr<HostRun> run;
    return run;
}

// The host's environment (its home folder, addresses only logged, no log copy on standard error)
// holds only while a case drives it.
constexpr const char* kHostVariables[] = {"DROVIK_LAUNCHER_HOME", "DROVIK_LAUNCHER_NO_BROWSER", "DROVIK_LAUNCHER_LOG_STDERR"};

// Ends the shared host after the last test and runs the loop until the web engine's processes
// have ended and been reaped.
class SharedRunEnd : public ::testing::Environment {
public:
    void TearDown() override { end(); }
    static void end() {
        if (!sharedRun()) return;
        sharedRun().reset();
        siginfo_t info{};
        drovik::platform::webview::iterateUntil(
            [&] { return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD; }, 5000);
    }
};
[[maybe_unused]] ::testing::Environment* const kSharedRunEnd = ::testing::AddGlobalTestEnvironment(new SharedRunEnd);

class PageDriver : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        drovik::platform::webview::setReducedMotion(true);
        environment.emplace();
        std::unique_ptr<HostRun>& shared = sharedRun();
        const bool fresh = !shared;
        if (fresh) {
            // The host's home sets the environment for its lifetime: what was there before comes
            // back at this case's end all the same.
            for (const char* name : kHostVariables) {
                const char* value = std::getenv(name);
                const std::string before = value ? value : "";
                environment->set(name, value ? before.c_str() : nullptr);
            }
            shared = std::make_unique<HostRun>(builtPage());
        } else {
            environment->set("DROVIK_LAUNCHER_HOME", shared->home.path().c_str());
            environment->set("DROVIK_LAUNCHER_NO_BROWSER", "");
            if (!std::getenv("DROVIK_TEST_LOG")) environment->set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
        }
        run = shared.get();
        // The script in place of the App: every request answered ok, unless withheld.
        run->reply = [this](const std::string& text) {
            const json request = json::parse(text, nullptr, false);
            if (withhold || !request.is_object() || !request.contains("id")) return std::string();
            const auto answer = answers.find(request.value("method", ""));
            if (answer != answers.end()) {
                json result = answer->second(request.value("params", json::object()));
                if (result.is_object() && result.contains("failure"))
                    return json{{"id", request["id"]}, {"ok", false}, {"error", result["failure"]}}.dump();
                return json{{"id", request["id"]}, {"ok", true}, {"result", result}}.dump();
            }
            return json{{"id", request["id"]}, {"ok", true}, {"result", json::object()}}.dump();
        };
        if (fresh) {
            ASSERT_TRUE(run->host->create());
            ASSERT_TRUE(run->iterate([&] { return run->loads > 0 && !run->messages.empty(); }, 60000)) << run->logText();
        } else {
            // The last case's page: its timers stopped (the Logs tab's reading of the log, a
            // search waiting for the typing to end) and whatever it posted before taken in, so
            // that nothing of it comes after the reload; then the page loads again.
            run->eval("(() => { const last = setTimeout(() => {}, 0);"
                      " for (let id = 0; id <= last; ++id) { clearTimeout(id); clearInterval(id); } return 0; })()");
            run->messages.clear();
            view()->reload();
            ASSERT_TRUE(run->iterate([&] { return !run->messages.empty() && run->eval("document.readyState") == "complete"; }, 60000))
                << run->logText();
        }
        ASSERT_EQ(run->messages[0], R"({"id":1,"method":"uiReady","params":{}})");
        run->messages.clear();
        // The bridge asks "uiReady" as its script starts, while the App's first render is still
        // only scheduled: a case that read the page at once could find it empty on a loaded
        // machine.
        ASSERT_TRUE(run->iterate([&] { return run->eval("String(document.querySelector('.app .body') !== null)") == "true"; }))
            << run->logText();
        // Keys reach the page after the toolkit's input method has passed them on, which may be
        // later than a script run asked for after them: key() waits for the page's keyup.
        run->eval("window.__keyups = 0, document.addEventListener('keyup', () => { window.__keyups += 1; }, true), 0");
        view()->focusForInput();
    }
    void TearDown() override {
        if (run) {
            run->reply = nullptr;
            run = nullptr;
            if (HasFailure()) SharedRunEnd::end();
        }
        environment.reset();
        drovik::platform::webview::setReducedMotion(false);
    }

    drovik::platform::webview::WebView* view() { return run->host->pageView(); }

    // Pushes a state and waits until the page rendered it (the script's answer comes after the
    // state's event was handled).
    void push(const json& state) {
        run->host->postToPage(json{{"event", "state"}, {"state", state}}.dump());
        const std::string seen = std::to_string(++pushed);
        ASSERT_TRUE(run->iterate([&] { return run->eval("String(window.__states)") == seen; }));
    }
    // The methods requested since the last call: once `count` came (then a short while for any
    // more), or after a short while when none is expected.
    std::vector<std::string> requests(size_t count = 0) {
        if (count) run->iterate([&] { return run->messages.size() >= count; }, 10000);
        run->settle(count ? 20 : 150);
        std::vector<std::string> methods;
        for (const std::string& text : run->messages) methods.push_back(json::parse(text).value("method", "?"));
        run->messages.clear();
        return methods;
    }
    // "tag:name" of the focused element: its label or its text.
    std::string focused() {
        return run->eval(
            "(() => { const e = document.activeElement; if (!e || e === document.body) return 'none';"
            " return e.tagName.toLowerCase() + ':' + (e.getAttribute('aria-label') || e.textContent.trim()); })()");
    }
    void key(const std::string& name, bool shift = false) {
        const std::string before = run->eval("String(window.__keyups)");
        ASSERT_TRUE(view()->pressKey(name, shift));
        // A key taken by a toolkit popup (a choice list's) never reaches the page: a short wait.
        run->iterate([&] { return run->eval("String(window.__keyups)") != before; }, 2000);
    }
    fs::path picture(const std::string& name) {
        const fs::path file = picturesDir() / (name + ".png");
        fs::remove(file);
        // Two frames first, so that the last change (a focus ring too) has been painted.
        run->eval("window.__painted = false; requestAnimationFrame(() => requestAnimationFrame(() => window.__painted = true)), 0");
        EXPECT_TRUE(run->iterate([&] { return run->eval("String(window.__painted)") == "true"; }, 10000)) << name;
        bool done = false, ok = false;
        run->host->capture(file, [&](bool captured) {
            ok = captured;
            done = true;
        });
        EXPECT_TRUE(run->iterate([&] { return done; }));
        EXPECT_TRUE(ok) << name;
        return file;
    }
    // The focused element's box in the view.
    std::array<int, 4> focusedBox() {
        const json box = json::parse(run->eval(
            "JSON.stringify((() => { const e = document.activeElement, r = (e.closest('.search-field') || e).getBoundingClientRect();"
            " return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]; })())"),
                                     nullptr, false);
        if (!box.is_array() || box.size() != 4) return {0, 0, 0, 0};
        return {box[0], box[1], box[2], box[3]};
    }
    // The brand-coloured ring just outside the focused box (or, for the window buttons, whose
    // ring lies inside, just inside it) on the box's middle row.
    bool ringShown(const Picture& p) {
        const auto [left, top, right, bottom] = focusedBox();
        const bool inside = run->eval("String(document.activeElement.classList.contains('winbtn'))") == "true";
        const int y = (top + bottom) / 2;
        bool leftSide = false, rightSide = false;
        for (int d = 1; d <= 5; ++d) {
            const int l = inside ? left + d - 1 : left - d, r = inside ? right - d : right - 1 + d;
            leftSide = leftSide || near(p.at(l, y), kBrand, 30);
            rightSide = rightSide || near(p.at(r, y), kBrand, 30);
        }
        return leftSide && rightSide;
    }

    // A picture of the focused control with its ring. Another test's window taking the display's
    // focus may have left the page inactive for a moment (an inactive page draws no focus ring):
    // the view is made active again and pictured once more before that counts as a failure.
    bool ringPictured(const std::string& name) {
        if (ringShown(readPicture(picture(name)))) return true;
        view()->focusForInput();
        return ringShown(readPicture(picture(name)));
    }
    // The requests since the last call, whole.
    std::vector<json> requestTexts(size_t count) {
        run->iterate([&] { return run->messages.size() >= count; }, 10000);
        run->settle(20);
        std::vector<json> out;
        for (const std::string& text : run->messages) out.push_back(json::parse(text));
        run->messages.clear();
        return out;
    }
    // Clicks or focuses (by script) the element the selector and text name, once the page has
    // rendered it.
    void act(const std::string& selector, const std::string& text, const char* what) {
        const std::string script = "(() => { const e = [...document.querySelectorAll('" + selector +
                                   "')].find(e => e.textContent.trim() === '" + text + "' || e.getAttribute('aria-label') === '" +
                                   text + "'); if (!e) return 'none'; e." + what + "(); return 'ok'; })()";
        EXPECT_TRUE(run->iterate([&] { return run->eval(script) == "ok"; }, 10000)) << selector << " " << text;
        run->settle(30);
    }
    void press(const std::string& selector, const std::string& text) { act(selector, text, "click"); }
    void focusOn(const std::string& selector, const std::string& text) { act(selector, text, "focus"); }
    // What the X clipboard holds; the loop runs meanwhile, since this process owns it.
    std::string clipboard() {
        auto text = std::async(std::launch::async, [] {
            std::string out;
            if (FILE* pipe = ::popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
                char buffer[512];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
                ::pclose(pipe);
            }
            return out;
        });
        run->iterate([&] { return text.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return text.get();
    }

    HostRun* run = nullptr;  // the shared one
    std::optional<drovik::kit::ScopedEnv> environment;
    bool withhold = false;
    int pushed = 0;
    // Results of requests by method ({"failure": {code, message}} for a refusal); others get {}.
    std::map<std::string, std::function<json(const json& params)>> answers;
};

TEST_F(PageDriver, LoadsUnderTheContentRulesAndShowsTheBootView) {
    EXPECT_EQ(run->eval("JSON.stringify(window.__violations)"), "[]");
    EXPECT_EQ(run->eval("String(performance.getEntriesByType('resource').length)"), "0");
    EXPECT_EQ(run->eval("document.title"), "Drovik Launcher");
    EXPECT_EQ(run->eval("document.documentElement.lang"), "en");
    EXPECT_EQ(run->eval("String(document.querySelectorAll('script').length)"), "2");  // ours and the recorder
    EXPECT_EQ(run->eval("String(document.querySelector('.boot') !== null)"), "true");
    // With reduced motion nothing moves, not even the boot bar.
    EXPECT_EQ(run->eval("String(document.getAnimations().length)"), "0");
    push(signInState("working", "Checking your Zuriredev account\xE2\x80\xA6"));
    EXPECT_EQ(run->eval("String(document.querySelectorAll('.spin').length)"), "1");
    EXPECT_EQ(run->eval("String(document.getAnimations().length)"), "0");
    EXPECT_EQ(run->eval("JSON.stringify(window.__violations)"), "[]");
}

TEST_F(PageDriver, HostileTextsStayText) {
    const std::string hostile = "<img src=x onerror=\"window.__pwned=1;chrome.webview.postMessage('pwned')\">";
    json s = setupState("client", true);
    s["setup"]["steps"][2]["detail"] = hostile;
    s["setup"]["error"]["message"] = hostile;
    push(s);
    // A push is counted when its message arrives; the page draws it in a task of its own after.
    const auto shown = [&] { return run->eval("document.body.innerText").find(hostile) != std::string::npos; };
    push(signInState("signedOut", hostile, true, {{"code", "window"}, {"message", hostile}}));
    EXPECT_TRUE(run->iterate(shown));
    push(s);
    EXPECT_TRUE(run->iterate(shown));
    EXPECT_EQ(run->eval("String(document.querySelectorAll('.body img').length)"), "1");  // the logo
    run->settle(300);
    EXPECT_EQ(run->eval("String(window.__pwned)"), "undefined");
    EXPECT_TRUE(requests().empty());
}

TEST_F(PageDriver, TheTitleBarDragsMinimizesAndCloses) {
    push(signInState("signedOut"));
    const std::pair<int, const char*> clicks[] = {{400, "startDrag"}, {1100 - 46 - 23, "minimize"}, {1100 - 23, "close"}};
    for (const auto& [x, method] : clicks) {
        view()->clickAt(x, 20);
        EXPECT_EQ(requests(1), std::vector<std::string>{method}) << x;
    }
    view()->clickAt(400, 300);  // the view's own background sends nothing
    EXPECT_TRUE(requests().empty());
    // Withheld replies change nothing either: the page only follows the state.
    withhold = true;
    view()->clickAt(1100 - 23, 20);
    EXPECT_EQ(requests(1), std::vector<std::string>{"close"});
    EXPECT_EQ(run->eval("document.querySelector('.page-title').textContent"), "Sign in to Drovik");
}

TEST_F(PageDriver, CopyDetailsFillsTheClipboard) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xclip";
    push(setupState("client", true));
    // The page has the state once push returns; its error card may come a render later.
    const std::string focus =
        "(() => { const b = [...document.querySelectorAll('button')].find(b => b.textContent === 'Copy details');"
        " if (!b) return 'none'; b.focus(); return 'ok'; })()";
    ASSERT_TRUE(run->iterate([&] { return run->eval(focus) == "ok"; }));
    key("Return");
    ASSERT_TRUE(run->iterate([&] { return run->eval("String(document.body.innerText.includes('Copied'))") == "true"; }));
    EXPECT_EQ(clipboard(),
              "Drovik Launcher error [disk]: Cannot write /home/you/.local/share/Drovik/client/Drovik (is it running? is "
              "the disk full?).");
    EXPECT_TRUE(requests().empty());
}

// The pictures of the views, checked at chosen pixels so that a blank one fails.
TEST_F(PageDriver, PicturesOfTheViews) {
    struct Case {
        const char* name;
        json state;
        std::vector<std::tuple<int, int, uint32_t>> pixels;
    };
    const json noAccount = {{"code", "play_no_account"}, {"message", "The account has no profile."}};
    const std::vector<Case> cases = {
        {"boot", baseState(), {{20, 300, kWindow}, {500, 20, kBar}}},
        {"setup", setupState("client", false), {{20, 300, kWindow}}},
        {"setup-failed", setupState("client", true), {{20, 300, kWindow}}},
        {"signin", signInState("signedOut"), {{20, 300, kWindow}}},
        {"working", signInState("working", "Checking your Zuriredev account\xE2\x80\xA6"), {{20, 300, kWindow}}},
        {"waiting", signInState("waiting", "Finish signing in in the Halvenor window."), {{20, 300, kWindow}}},
        {"expired", signInState("signedOut", "Your sign-in has expired. Please sign in again."), {{20, 300, kWindow}}},
        {"not-configured", signInState("signedOut", "", false, {{"code", "not_configured"}, {"message", ""}}), {{20, 300, kWindow}}},
        {"play-no-account", signInState("signedOut", "", true, noAccount), {{20, 300, kWindow}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push(c.state);
        if (std::string(c.name) == "signin")  // the sentence for this system's stored sign-in
            EXPECT_NE(run->eval("document.body.innerText").find("Your sign-in is kept in a file that only your user can read."),
                      std::string::npos);
        const Picture p = readPicture(picture(c.name));
        ASSERT_EQ(p.width, 1100);
        ASSERT_EQ(p.height, 700);
        std::vector<std::tuple<int, int, uint32_t>> pixels = c.pixels;
        // Each card's padding, where the page lays it out.
        const json cards = json::parse(run->eval("JSON.stringify([...document.querySelectorAll('.card')].map(c => {"
                                                 " const r = c.getBoundingClientRect(); return [Math.round(r.left) + 10,"
                                                 " Math.round((r.top + r.bottom) / 2)]; }))"));
        EXPECT_EQ(cards.size(), std::string(c.name) == "boot" ? 0u : c.state["setup"]["error"].is_null() &&
                                                                     c.state["auth"]["error"].is_null() ? 1u : 2u);
        for (const json& at : cards) pixels.emplace_back(at[0].get<int>(), at[1].get<int>(), kCard);
        for (const auto& [x, y, colour] : pixels) EXPECT_TRUE(near(p.at(x, y), colour)) << x << "," << y << ": " << std::hex << p.at(x, y);
        // The logo's brand colour and a card somewhere in every view.
        int brand = 0, card = 0;
        for (int y = 0; y < p.height; y += 4)
            for (int x = 0; x < p.width; x += 4) {
                brand += near(p.at(x, y), kBrand, 4);
                card += near(p.at(x, y), kCard, 2);
            }
        EXPECT_GT(brand, 20);
        if (std::string(c.name) != "boot") EXPECT_GT(card, 1000);
    }
    std::printf("the view pictures are in %s\n", picturesDir().c_str());
}

// Tab and Shift+Tab go through the title bar's buttons, then the view's controls in reading
// order; Enter does each one's work; Escape sends nothing.
struct WalkCase {
    const char* name;
    json state;
    std::vector<std::pair<std::string, std::string>> stops;  // focused element, its request on Enter ("copy": none)
};

std::vector<WalkCase> walkCases() {
    const json noAccount = {{"code", "play_no_account"}, {"message", "x"}};
    return {
        {"boot", baseState(), {}},
        {"setup_failed", setupState("client", true), {{"button:Retry setup", "retrySetup"}, {"button:Copy details", "copy"}}},
        {"signin", signInState("signedOut"), {{"button:Sign in with Halvenor", "signIn"}}},
        {"play_no_account",
         signInState("signedOut", "", true, noAccount),
         {{"button:Sign in with Halvenor", "signIn"},
          {"button:Try again", "signIn"},
          {"button:Open play.halvenor.example", "openUrl"},
          {"button:Copy details", "copy"}}},
        {"waiting", signInState("waiting"), {{"button:Cancel", "cancelSignIn"}}},
        {"not_configured", signInState("signedOut", "", false, {{"code", "not_configured"}, {"message", ""}}),
         {{"button:Copy details", "copy"}}},
        {"working", signInState("working"), {}},
    };
}

class KeyboardWalk : public PageDriver, public ::testing::WithParamInterface<size_t> {};

TEST_P(KeyboardWalk, TabEnterAndEscape) {
    const WalkCase c = walkCases()[GetParam()];
    push(c.state);
    std::vector<std::pair<std::string, std::string>> stops = {{"button:Minimize", "minimize"}, {"button:Close", "close"}};
    stops.insert(stops.end(), c.stops.begin(), c.stops.end());
    // Forwards, a picture at each stop, then Escape and Enter there.
    for (size_t i = 0; i < stops.size(); ++i) {
        key("Tab");
        ASSERT_EQ(focused(), stops[i].first) << "stop " << i;
        EXPECT_TRUE(ringPictured(std::string("keys-") + c.name + "-" + std::to_string(i + 1))) << stops[i].first;
        key("Escape");
        key("Return");
        const bool copy = stops[i].second == "copy";
        const std::vector<std::string> sent = requests(copy ? 0 : 1);
        if (copy) {
            EXPECT_TRUE(sent.empty()) << "Escape or Enter on " << stops[i].first;
            EXPECT_EQ(run->eval("String(document.activeElement.textContent)"), "Copied");
        } else {
            // Only Enter's request: Escape sent nothing.
            EXPECT_EQ(sent, std::vector<std::string>{stops[i].second}) << stops[i].first;
        }
    }
    // Backwards to the first stop (a copied button is named "Copied" for a while).
    for (size_t i = stops.size(); i-- > 1;) {
        key("Tab", true);
        if (stops[i - 1].second != "copy") EXPECT_EQ(focused(), stops[i - 1].first) << "back to stop " << i - 1;
    }
    EXPECT_TRUE(requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Views, KeyboardWalk, ::testing::Range<size_t>(0, 7),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(walkCases()[info.param].name); });

// The home area's states, as the App pushes them.
const char* const kAccountId = "0123456789abcdef0123456789abcdef";

json homeState(const std::string& status = "ready") {
    json s = baseState();
    s["phase"] = "home";
    s["auth"] = {{"configured", true}, {"status", "signedIn"}, {"message", ""}, {"error", nullptr}};
    s["account"] = {{"name", "Ann"}, {"uuid", kAccountId}, {"hasProfile", true}, {"avatar", demoAvatar()}};
    s["game"] = {{"status", status}, {"phase", ""}, {"label", ""}, {"done", 0}, {"total", 0}, {"error", nullptr},
                 {"version", "26.3"}, {"data", true}};
    s["mods"] = {{"dir", "/home/you/.local/share/Drovik/mods"}, {"gameVersion", "26.3"}, {"installed", json::object()},
                 {"busy", json::object()}, {"blocked", json::array()}};
    return s;
}

json blockedJars(int n) {
    json list = json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"file", "turbo-" + std::to_string(i) + ".jar"}, {"name", "Turbo " + std::to_string(i)}, {"reason", "x"}});
    return list;
}

// The sidebar's colour where it lies, a card's, the brand's and the window's somewhere.
void expectHomePicture(const Picture& p, const char* name) {
    ASSERT_EQ(p.width, 1100) << name;
    EXPECT_TRUE(near(p.at(30, 300), kBar)) << name << ": " << std::hex << p.at(30, 300);
    int card = 0, brand = 0, window = 0;
    for (int y = 40; y < p.height; y += 4)
        for (int x = 80; x < p.width; x += 4) {
            card += near(p.at(x, y), kCard, 2);
            brand += near(p.at(x, y), kBrand, 4);
            window += near(p.at(x, y), kWindow, 2);
        }
    EXPECT_GT(card, 1000) << name;
    EXPECT_GT(brand, 20) << name;
    EXPECT_GT(window, 500) << name;
}

class HomeDriver : public PageDriver {
protected:
    void SetUp() override {
        PageDriver::SetUp();
        if (IsSkipped()) return;
        answers["searchMods"] = [this](const json& p) {
            searches.push_back(p);
            if (searchFails) return json{{"failure", {{"code", "network"}, {"message", "Could not reach Modvane."}}}};
            return demoSearch(p.value("query", ""), p.value("loader", ""), p.value("offset", 0));
        };
        answers["getLog"] = [this](const json&) { return json{{"text", logText}}; };
    }
    void openTab(const char* tab) {
        press("[role=tab]", tab);
        run->iterate([&] { return run->eval("String(document.querySelector('[role=tab][aria-selected=true]').textContent)") == tab; });
    }
    // Waits until the Mods tab shows `n` hits, or its search ended without any.
    void waitForHits(int n) {
        EXPECT_TRUE(run->iterate([&] { return run->eval("String(document.querySelectorAll('.hit').length)") == std::to_string(n) &&
                                              run->eval("String(document.body.innerText.includes('Looking on Modvane'))") == "false"; }))
            << n;
    }
    std::vector<json> searches;
    bool searchFails = false;
    std::string logText = "line one\n";
};

TEST_F(HomeDriver, PicturesOfTheHomeArea) {
    struct Case {
        const char* name;
        std::function<json()> state;
        const char* tab;      // null: the overview
        std::function<void()> then;  // after the push, before the picture
    };
    const auto game = [](const char* status, std::function<void(json&)> edit) {
        return [status, edit] {
            json s = homeState(status);
            if (edit) edit(s["game"]);
            return s;
        };
    };
    const std::vector<Case> cases = {
        {"home-ready", game("ready", nullptr), nullptr, nullptr},
        {"home-missing", game("missing", nullptr), nullptr, nullptr},
        {"home-nodata", game("ready", [](json& g) { g["data"] = false; }), nullptr, nullptr},
        {"home-installing-assets",
         game("working", [](json& g) { g.update({{"phase", "assets"}, {"label", "Downloading sounds and languages"}, {"done", 151000000}, {"total", 402000000}}); }),
         nullptr, nullptr},
        {"home-installing-extract",
         game("working", [](json& g) { g.update({{"phase", "extract"}, {"label", "Unpacking the game"}, {"done", 1200}, {"total", 3400}}); }),
         nullptr, nullptr},
        {"home-running", game("running", nullptr), nullptr, nullptr},
        {"home-game-error",
         game("ready", [](json& g) { g["error"] = {{"code", "network"}, {"message", "Could not reach Didoro: connection refused."}}; }),
         nullptr, nullptr},
        {"home-account-menu", game("ready", nullptr), nullptr, [this] { press(".avatar-btn", "Ann"); }},
        {"mods-hits",
         [] {
             json s = homeState();
             s["mods"]["busy"] = {{"mock0002", "Downloading\u2026"}};
             s["mods"]["installed"] = {{"mock0003", {{"title", "Sample Zoom"}, {"version", "1.0.0"}, {"file", "sample-zoom.jar"}, {"loader", "fabric"}}}};
             return s;
         },
         "Mods",
         [this] {
             waitForHits(7);
             answers["installMod"] = [](const json&) { return json{{"failure", {{"code", "http"}, {"message", "Modvane answered 503."}}}}; };
             press(".hit button", "Install");
             run->iterate([&] { return run->eval("String(document.body.innerText.includes('Modvane answered 503.'))") == "true"; });
             // The busy, installed and failed rows in the picture.
             run->eval("[...document.querySelectorAll('.hit')].find(h => h.innerText.includes('Modvane answered 503.'))"
                       ".scrollIntoView({block: 'end'}), 0");
         }},
        {"mods-blocked-1", [] { json s = homeState(); s["mods"]["blocked"] = blockedJars(1); return s; }, "Mods", [this] { waitForHits(7); }},
        {"mods-blocked-3", [] { json s = homeState(); s["mods"]["blocked"] = blockedJars(3); return s; }, "Mods", [this] { waitForHits(7); }},
        {"mods-no-results", game("ready", nullptr), "Mods",
         [this] {
             waitForHits(7);
             focusOn("input", "Search mods");
             for (const char* k : {"q", "q", "x"}) key(k);
             EXPECT_TRUE(run->iterate([&] { return run->eval("String(document.body.innerText.includes('No mods found for'))") == "true"; }));
         }},
        {"mods-search-error", game("ready", nullptr), "Mods",
         [this] {
             searchFails = true;
             focusOn("input", "Search mods");
             key("z");
             EXPECT_TRUE(run->iterate([&] { return run->eval("String(document.body.innerText.includes('Could not reach Modvane.'))") == "true"; }));
             searchFails = false;
         }},
        {"logs", game("ready", nullptr), "Logs",
         [this] { run->iterate([&] { return run->eval("document.querySelector('pre.log').textContent") == logText; }); }},
        {"logs-empty", game("ready", nullptr), "Logs",
         [this] { run->iterate([&] { return run->eval("document.querySelector('pre.log').textContent") == "The log is empty."; }); }},
        {"settings", game("ready", nullptr), nullptr, [this] { press(".side-btn", "Settings"); }},
        {"home-noprofile", [] { json s = homeState(); s["account"]["hasProfile"] = false; return s; }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logText = std::string(c.name) == "logs" ? demoLogText() : std::string(c.name) == "logs-empty" ? "" : logText;
        const json state = c.state();
        push(state);
        press(".side-btn", "Home");
        if (state["account"]["hasProfile"] == true) openTab(c.tab ? c.tab : "Overview");
        if (c.then) c.then();
        expectHomePicture(readPicture(picture(c.name)), c.name);
        if (std::string(c.name) == "home-account-menu") key("Escape");
    }
}

// At the window's size nothing of these views scrolls and no action's label wraps: the sign-in
// view with each kind of error card (with both of its buttons, with a long sentence) and the
// Mods tab's refused row, whose "Not compatible" stays one line.
TEST_F(HomeDriver, AtTheWindowsSizeNothingScrollsOrWraps) {
    const auto bodyFits = [this] {
        return run->eval("(() => { const b = document.querySelector('.body'); return String(b.scrollHeight <= b.clientHeight); })()");
    };
    const json cards[] = {
        {{"code", "play_no_account"}, {"message", "This Halvenor account has no Halvenor Play profile yet."}},
        {{"code", "no_services"},
         {"message", "The online services the sign-in needs are not set up in this launcher (halvenorAccountHost, playAuthHost, "
                     "pstsHost). Write them in a services file, a JSON object of those names, and start the launcher with "
                     "DROVIK_LAUNCHER_SERVICES set to that file's path."}},
        {{"code", "network"}, {"message", "Halvenor could not be reached (no internet connection (could not find login.example))."}},
    };
    for (const json& error : cards) {
        push(signInState("signedOut", "", error["code"] != "no_services", error));
        EXPECT_EQ(bodyFits(), "true") << error["code"];
    }
    picture("signin-error-fits");
    push(homeState());
    openTab("Mods");
    waitForHits(7);
    // The text of each action button on one line: one box for its icon and one for its words.
    const std::string lines = run->eval(
        "JSON.stringify([...document.querySelectorAll('.hit-action .btn')].map(b => { const r = document.createRange();"
        " r.selectNodeContents(b); return b.textContent.trim() + ':' + r.getClientRects().length; }))");
    EXPECT_NE(lines.find("\"Not compatible:2\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find(":3"), std::string::npos) << lines;
}

TEST_F(HomeDriver, SwitchMenuClipboardAndHostileTexts) {
    push(homeState());
    // The settings switch: Space sends the new value.
    press(".side-btn", "Settings");
    focusOn("[role=switch]", "Keep the launcher open while Drovik runs");
    key("space");
    const std::vector<json> sent = requestTexts(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "setSetting");
    EXPECT_EQ(sent[0]["params"], (json{{"key", "keepOpen"}, {"value", false}}));

    // The account menu: Enter opens it with the focus inside, Escape closes it and gives the
    // focus back; a press outside closes it too.
    focusOn(".avatar-btn", "Ann");
    key("Return");
    EXPECT_EQ(focused(), "button:Copy account ID");
    key("Escape");
    EXPECT_EQ(run->eval("String(document.querySelector('.popover') === null)"), "true");
    EXPECT_EQ(focused(), "button:Ann");
    key("Return");
    ASSERT_EQ(run->eval("String(document.querySelector('.popover') !== null)"), "true");
    view()->clickAt(700, 400);
    EXPECT_TRUE(run->iterate([&] { return run->eval("String(document.querySelector('.popover') === null)") == "true"; }));
    if (std::system("command -v xclip >/dev/null 2>&1") == 0) {
        focusOn(".avatar-btn", "Ann");
        key("Return");
        key("Return");  // on "Copy account ID"
        EXPECT_EQ(clipboard(), "01234567-89ab-cdef-0123-456789abcdef");
    }
    EXPECT_TRUE(requests().empty());
    key("Escape");

    // A hostile hit title and log stay text; the log view ends scrolled to its end.
    const std::string hostile = "<img src=x onerror=\"window.__pwned=1\">";
    answers["searchMods"] = [&](const json&) {
        return json{{"hits", {{{"projectId", "p1"}, {"title", hostile}, {"description", hostile}, {"icon", "javascript:alert(1)"}}}},
                    {"total", 1}};
    };
    for (int i = 0; i < 300; ++i) logText += "client line " + std::to_string(i) + " " + hostile + "\n";
    press(".side-btn", "Home");
    openTab("Mods");
    waitForHits(1);
    EXPECT_NE(run->eval("document.querySelector('.hit').innerText").find(hostile), std::string::npos);
    EXPECT_EQ(run->eval("String(document.querySelectorAll('.hit img').length)"), "0");  // the placeholder
    openTab("Logs");
    ASSERT_TRUE(run->iterate([&] { return run->eval("document.querySelector('pre.log').textContent") == logText; }));
    // The view scrolls to the log's end once it has laid the text out, which a loaded machine
    // can take a while to do.
    EXPECT_TRUE(run->iterate([&] {
        return run->eval("(() => { const v = document.querySelector('pre.log');"
                         " return String(v.scrollHeight > v.clientHeight && v.scrollTop + v.clientHeight >= v.scrollHeight - 1); })()") ==
               "true";
    }));
    EXPECT_EQ(run->eval("String(window.__pwned)"), "undefined");
    EXPECT_EQ(run->eval("String(document.querySelectorAll('.content img').length)"), "1");  // the header's logo
}

// Tab through each home view on a fresh page: the focus order over the sidebar, the header, the
// tabs and the tab's controls; Enter on the marked stops sends their request; a picture where
// focus moved.
struct HomeStop {
    std::string name, request;  // request: sent on Enter there ("": Enter not pressed)
};
struct HomeWalk {
    const char* name;
    json state;
    const char* tab;  // null: the overview; "settings": that page
    std::vector<HomeStop> stops;
};

std::vector<HomeWalk> homeWalks() {
    json noProfile = homeState();
    noProfile["account"]["hasProfile"] = false;
    json modsState = homeState();
    modsState["mods"]["busy"] = {{"mock0002", "Downloading\u2026"}};
    modsState["mods"]["installed"] = {{"mock0003", {{"title", "Sample Zoom"}, {"version", "1.0.0"}, {"file", "z.jar"}, {"loader", "fabric"}}}};
    return {
        {"overview", homeState(), nullptr, {{"button:Open folder", ""}, {"button:Copy path", ""}, {"button:Copy ID", ""}}},
        // A first page of five hits: mock0001 is blocked, 0002 busy and 0003 installed (their
        // buttons off and skipped), 0004 and 0005 have Install; "Show more" follows.
        {"mods", modsState, "Mods",
         {{"input:Search mods", ""},
          {"select:Loader", ""},
          {"button:Open mods folder", ""},
          {"button:Install", "installMod"},
          {"button:Install", ""},
          {"button:Show more", "searchMods"}}},
        {"logs", homeState(), "Logs", {{"button:Refresh", "getLog"}, {"button:Copy", ""}, {"button:Open folder", ""}, {"pre:Client log", ""}}},
        {"settings", homeState(), "settings",
         {{"button:Ann", ""},
          {"button:Keep the launcher open while Drovik runs", "setSetting"},
          {"button:Open", ""},
          {"button:Open", ""},
          {"button:Sign out", "signOut"}}},
        {"noprofile", noProfile, nullptr, {{"button:Choose a name", ""}, {"button:Check again", "recheck"}}},
    };
}

class HomeKeyboardWalk : public HomeDriver, public ::testing::WithParamInterface<size_t> {};

TEST_P(HomeKeyboardWalk, TabEnterAndEscape) {
    const HomeWalk w = homeWalks()[GetParam()];
    const bool settingsPage = w.tab && std::string(w.tab) == "settings";
    if (std::string(w.name) == "mods") {
        answers["searchMods"] = [this](const json& p) {
            searches.push_back(p);
            json page = demoSearch("", "", p.value("offset", 0));
            if (p.value("offset", 0) == 0) page["hits"].erase(page["hits"].begin() + 5, page["hits"].end());
            return page;
        };
    }
    // The state and the page or tab, set up without moving the focus.
    push(w.state);
    if (settingsPage) press(".side-btn", "Settings");
    else if (w.tab) openTab(w.tab);
    if (std::string(w.name) == "mods") waitForHits(5);
    requests();
    std::vector<HomeStop> stops = {{"button:Minimize", ""}, {"button:Close", ""}, {"button:Home", ""}, {"button:Settings", ""}};
    if (!settingsPage && w.state["account"]["hasProfile"] == true)
        for (const char* stop : {"button:Ann", "button:Play", "button:Open the game files folder", "button:Overview", "button:Mods", "button:Logs"})
            stops.push_back({stop, std::string(stop) == "button:Play" ? "launch" : ""});
    stops.insert(stops.end(), w.stops.begin(), w.stops.end());
    for (size_t i = 0; i < stops.size(); ++i) {
        key("Tab");
        ASSERT_EQ(focused(), stops[i].name) << "stop " << i;
        EXPECT_TRUE(ringPictured(std::string("keys-home-") + w.name + "-" + std::to_string(i + 1))) << stops[i].name;
        key("Escape");  // sends nothing here
        if (!stops[i].request.empty()) key("Return");
        std::vector<std::string> sent = requests(stops[i].request.empty() ? 0 : 1);
        // The Logs tab reads the log every 4 s by itself: those requests are not the keys'.
        if (std::string(w.name) == "logs") {
            bool asked = std::erase(sent, std::string("getLog")) > 0;
            // The timer's request may have come first: the key's is waited for once more.
            if (!stops[i].request.empty() && stops[i].request != "getLog" && sent.empty()) {
                sent = requests(1);
                asked = std::erase(sent, std::string("getLog")) > 0 || asked;
            }
            if (stops[i].request == "getLog" && asked) sent.insert(sent.begin(), "getLog");
        }
        if (!stops[i].request.empty()) EXPECT_EQ(sent, std::vector<std::string>{stops[i].request}) << stops[i].name;
        else EXPECT_TRUE(sent.empty()) << stops[i].name;
    }
    if (std::string(w.name) == "mods") {
        ASSERT_FALSE(searches.empty());
        EXPECT_EQ(searches.back()["offset"], 5);  // "Show more" from the hits shown
    }
}

INSTANTIATE_TEST_SUITE_P(HomeViews, HomeKeyboardWalk, ::testing::Range<size_t>(0, 5),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(homeWalks()[info.param].name); });

// The account menu by keys: Enter on the avatar opens it on its first item, Tab reaches "Sign
// out", Enter there signs out.
TEST_F(HomeDriver, TheAccountMenuByKeys) {
    push(homeState());
    focusOn(".avatar-btn", "Ann");
    key("Return");
    EXPECT_EQ(focused(), "button:Copy account ID");
    picture("keys-home-menu-1");
    key("Tab");
    EXPECT_EQ(focused(), "button:Sign out");
    picture("keys-home-menu-2");
    key("Return");
    EXPECT_EQ(requests(1), std::vector<std::string>{"signOut"});
}

// The peak resident memory of the web engine's page processes below this one, in bytes.
uint64_t webProcessPeakBytes() {
    const auto parentOf = [](pid_t pid) {
        const std::string stat = testing::readWhole(fs::path("/proc") / std::to_string(pid) / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return pid_t{0};
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    uint64_t peak = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (testing::readWhole(entry.path() / "comm").rfind("WebKitWebProces", 0) != 0) continue;
        bool below = false;
        for (pid_t up = parentOf(pid); up > 1 && !below; up = parentOf(up)) below = up == ::getpid();
        if (!below) continue;
        std::istringstream status(testing::readWhole(entry.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peak = std::max<uint64_t>(peak, std::stoull(line.substr(6)) * 1024);
    }
    return peak;
}

// A catalogue answer of 40,000 hits, end to end: the App over the launcher's HTTP client and the
// stand-in (the Modvane API and its file host) behind the built page in the web engine, opened on
// the Mods tab. One page of hits is drawn, at most a page of icons is asked for, and the page's
// process stays under 300 MB.
TEST(LauncherModsPage, AnAnswerOfFortyThousandHitsDrawsOnePage) {
    REQUIRE_DISPLAY();
    const auto& authority = drovik::testing::testAuthority();
    ASSERT_TRUE(authority.ready) << authority.error;
    drovik::kit::ScopedEnv env;
    env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
    drovik::testing::HttpsStandIn files, standIn;
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'p');
    files.on("GET /icons/*", {drovik::testing::answer(200, png, {{"Content-Type", "image/png"}})});
    ASSERT_TRUE(files.start(600)) << files.error();
    const std::string host = "127.0.0.1:" + std::to_string(files.port());
    std::string hits;
    for (int i = 0; i < 40000; ++i)
        hits += (i ? "," : "") + json{{"project_id", "p" + std::to_string(i)}, {"slug", "mod-" + std::to_string(i)},
                                      {"title", "Made-up mod " + std::to_string(i)}, {"description", "A mod of this test, number " + std::to_string(i) + "."},
                                      {"author", "someone"}, {"downloads", 40000 - i}, {"display_categories", {"utility"}},
                                      {"icon_url", "https://" + host + "/icons/" + std::to_string(i) + ".png"}}
                                     .dump();
    standIn.on("GET /v2/search*", {drovik::testing::answer(200, R"({"hits":[)" + hits + R"(],"offset":0,"limit":20,"total_hits":40000})")});
    ASSERT_TRUE(standIn.start(600)) << standIn.error();

    ServiceSettings services = testing::setUpServiceSettings();
    services.modvaneApi = standIn.address();
    services.modvaneFileHost = host;
    App::Options options = testing::appOptions(false, "app-id");
    options.services = &services;
    WebHost::Options hostOptions = HostRun::hiddenOptions();
    hostOptions.page = "mods";
    HostRun run(builtPage(), hostOptions);
    const auto http = makeHttpClient("DrovikLauncher/1.4.0");
    App::Hooks hooks;
    hooks.postToPage = [&run](const std::string& text) { run.host->postToPage(text); };
    App app(*http, options, hooks, {});
    // The home view at once, in place of the boot; every other request goes to the App.
    run.reply = [&app](const std::string& text) {
        if (text.find("\"method\":\"uiReady\"") != std::string::npos) {
            app.updateState([](json& s) {
                s["phase"] = "home";
                s["auth"]["status"] = "signedIn";
                s["account"] = {{"name", "Ann"}, {"uuid", kAccountId}, {"hasProfile", true}, {"avatar", ""}};
                s["game"]["status"] = "ready";
            });
            return json{{"id", 1}, {"ok", true}, {"result", json::object()}}.dump();
        }
        return app.handleMessage(text);
    };
    ASSERT_TRUE(run.host->create());
    const auto drawn = [&] { return run.eval("String(document.querySelectorAll('.hit').length)"); };
    const bool settled = run.iterate(
        [&] {
            return drawn() != "0" && run.eval("String(document.body.innerText.includes('Looking on Modvane'))") == "false";
        },
        120000);
    app.stop();
    ASSERT_TRUE(settled) << drawn() << " hits drawn; " << run.eval("document.body.innerText").substr(0, 2000) << run.logText();
    EXPECT_EQ(drawn(), "20");
    EXPECT_EQ(run.eval("String(document.querySelectorAll('.hit img').length)"), "20");
    EXPECT_EQ(run.eval("String(document.body.innerText.includes('Show more'))"), "true");
    size_t icons = 0, searches = 0;
    for (const auto& request : files.requests()) icons += request.path.rfind("/icons/", 0) == 0;
    for (const auto& request : standIn.requests()) searches += request.path.rfind("/v2/search", 0) == 0;
    EXPECT_EQ(searches, 1u);
    EXPECT_LE(icons, 20u);
    const uint64_t peak = webProcessPeakBytes();
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, uint64_t{300} << 20) << peak / (1 << 20) << " MiB";
    std::printf("40,000 hits: %s drawn, %zu icons asked for, the page's process at most %llu MiB\n", drawn().c_str(), icons,
                static_cast<unsigned long long>(peak >> 20));
}

// The real launcher in demo mode shows the same page: pictures of the views that demo scenarios
// reach, each checked for the window, the title bar, cards and the brand colour.
struct DemoRun {
    std::vector<std::string> arguments;  // after --mock
    const char* picture;
    int cards;       // at least this many cards' worth of card colour
    bool sidebar;    // the home area's sidebar at its place
};

void pictureDemoRuns(const std::vector<DemoRun>& runs) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    const fs::path program = fs::path(DROVIK_BINARY_DIR) / "bin/DrovikLauncher";
    if (!fs::exists(program)) GTEST_SKIP() << "no DrovikLauncher in this tree";
    testing::TempHome home;
    home.env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
    home.env.set("ASAN_OPTIONS", "detect_leaks=0");
    home.env.set("UBSAN_OPTIONS", "print_stacktrace=1:suppressions=" DROVIK_SOURCE_DIR "/tests/launcher/ubsan.supp");
    home.env.set("DROVIK_LAUNCHER_MOCK_SPEED", "0.001");  // the demo answers at once
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const DemoRun& run : runs) {
        SCOPED_TRACE(run.picture);
        const fs::path file = picturesDir() / (std::string("demo-") + run.picture + ".png");
        fs::remove(file);
        std::vector<std::string> line = {program.string(), "--mock"};
        line.insert(line.end(), run.arguments.begin(), run.arguments.end());
        for (const std::string& more : {std::string("--screenshot"), file.string(), std::string("--wait"), std::string("1500")})
            line.push_back(more);
        const drovik::platform::StartedProcess started = drovik::platform::startProcess(line, environment, home.path().string());
        ASSERT_TRUE(started.started()) << started.error;
        // One at a time: the launcher keeps a single instance per home.
        EXPECT_EQ(drovik::platform::waitForExit(started.pid), 0);
        const Picture p = readPicture(file);
        ASSERT_EQ(p.width, 1100);
        EXPECT_TRUE(near(p.at(500, 20), kBar)) << std::hex << p.at(500, 20);
        if (run.sidebar) EXPECT_TRUE(near(p.at(30, 300), kBar)) << std::hex << p.at(30, 300);
        else EXPECT_TRUE(near(p.at(20, 300), kWindow)) << std::hex << p.at(20, 300);
        int card = 0, brand = 0;
        for (int y = 40; y < p.height; y += 4)
            for (int x = 0; x < p.width; x += 4) {
                card += near(p.at(x, y), kCard, 2);
                brand += near(p.at(x, y), kBrand, 4);
            }
        EXPECT_GT(card, 2000 * run.cards);
        EXPECT_GT(brand, 20);
    }
}

TEST(LauncherPagePictures, DemoScenariosBeforeHome) {
    pictureDemoRuns({{{"setup"}, "setup", 1, false},
                     {{"signin"}, "signin", 1, false},
                     {{"waiting"}, "waiting", 1, false},
                     {{"error"}, "error", 2, false}});
}

TEST(LauncherPagePictures, DemoScenariosOfTheHomeArea) {
    pictureDemoRuns({{{"home"}, "home", 3, true},
                     {{"missing"}, "missing", 3, true},
                     {{"installing"}, "installing", 3, true},
                     {{"running"}, "running", 3, true},
                     {{"noprofile"}, "noprofile", 1, true},
                     {{"home", "--page", "settings"}, "settings", 3, true},
                     {{"home", "--page", "logs"}, "logs", 2, true},
                     {{"home", "--page", "mods"}, "mods", 3, true}});
}

}  // namespace
}  // namespace launcher

#include <X11/Xlib.h>

namespace launcher {
namespace {

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

constexpr uint32_t kBrandRing = 0x3ddbb4;

// The real launcher with its window shown, driven by xdotool's keys and watched through X's
// pictures of its window.
class VisibleLauncher {
public:
    VisibleLauncher(const std::vector<std::string>& arguments, const fs::path& home, bool isolate) {
        std::vector<std::string> line = {program().string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        isolated = isolate && std::system("/usr/bin/unshare -n true >/dev/null 2>&1") == 0;
        if (isolated) line.insert(line.begin(), {"/usr/bin/unshare", "-n"});
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        process = drovik::platform::startProcess(line, environment, home.string());
        display = XOpenDisplay(nullptr);
        if (!process.started() || !display) return;
        pictures = std::make_unique<testing::WindowPictures>(display);
        // A window found by the search may be gone by the time it is asked about (the toolkit's
        // passing windows, another test's launcher): such errors are no reason to end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (int i = 0; i < 600 && !window; ++i) {
            // Its own window: other tests may show launchers of theirs meanwhile. (unshare
            // runs the program in its own process, without a fork.)
            // The toolkit's own windows of that name are never shown: the shown one is taken.
            std::istringstream found(
                shell("xdotool search --pid " + std::to_string(process.pid) + " --name '^Drovik Launcher$' 2>/dev/null"));
            for (unsigned long id; !window && found >> id;) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, id, &a) && a.map_state == IsViewable && a.width == 1100) window = id;
            }
            if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~VisibleLauncher() {
        pictures.reset();
        if (display) XCloseDisplay(display);
        if (process.started() && ::kill(process.pid, 0) == 0) {
            ::kill(process.pid, SIGTERM);
            drovik::platform::waitForExit(process.pid);
        }
    }
    static fs::path program() { return fs::path(DROVIK_BINARY_DIR) / "bin/DrovikLauncher"; }
    bool ready() const { return window != 0; }
    // The window takes the keyboard's focus, then the keys go in through XTEST.
    void keys(const std::string& names) {
        shell("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1; xdotool key --delay 60 " + names +
              " 2>/dev/null");
    }
    // Tab until the page's first control, the title bar's Minimize, shows its focus ring (the
    // first Tab may only bring the toolkit's focus into the web view).
    bool focusFirstControl() {
        for (int i = 0; i < 4; ++i) {
            keys("Tab");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const Picture& p = grab();
            if (count(p, kBrandRing, 1000, 0, 1060, 40, 30) > 10) return true;
        }
        return false;
    }
    // Pictures every 150 ms (a minute at most) until `shows` holds for one; the last one is
    // kept as demo-keys-<step>-<name>.png.
    bool waitFor(const std::string& name, const std::function<bool(const Picture&)>& shows) {
        const fs::path file = picturesDir() / (prefix + std::to_string(++step) + "-" + name + ".png");
        const Picture& p = shot;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            grab();
            if (p.width == 1100 && shows(p)) {
                savePicture(p, file);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        savePicture(p, file);
        ADD_FAILURE() << "the launcher never showed " << name;
        return false;
    }

    // X's picture of the window now (an empty one while it is not shown), in the memory of the
    // last one.
    const Picture& grab() {
        if (!pictures || !pictures->grab(window, shot)) shot.width = shot.height = 0;
        return shot;
    }

    drovik::platform::StartedProcess process;
    Display* display = nullptr;
    std::unique_ptr<testing::WindowPictures> pictures;
    Picture shot;
    Window window = 0;
    bool isolated = false;
    std::string prefix = "demo-keys-";
    int step = 0;
};

constexpr uint32_t kWhite = 0xffffff, kOrange = 0xffa347, kZoom = 0x9b59e0;
bool sidebarShown(const Picture& p) { return near(p.at(30, 300), kBar, 2); }  // the window is only 5 darker
// The sign-in view: no sidebar, the white Halvenor button (a shade darker while it is hovered or
// has the focus, as after the sign-out).
bool signInShown(const Picture& p) { return !sidebarShown(p) && count(p, kWhite, 0, 40, 1100, 700, 16) > 2000; }
// The home view: the sidebar and the brand's large button in the header.
bool homeShown(const Picture& p) { return sidebarShown(p) && count(p, kBrand, 80, 40, 1100, 250) > 1000; }

void setLauncherEnvironment(testing::TempHome& home) {
    home.env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
    home.env.set("ASAN_OPTIONS", "detect_leaks=0");
    home.env.set("UBSAN_OPTIONS", "print_stacktrace=1:suppressions=" DROVIK_SOURCE_DIR "/tests/launcher/ubsan.supp");
}

#define REQUIRE_VISIBLE_LAUNCHER()                                                                      \
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";                                    \
    if (!fs::exists(VisibleLauncher::program())) GTEST_SKIP() << "no DrovikLauncher in this tree";     \
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool"

// The demo with the keyboard only: the real launcher in a network namespace of its own where the
// machine allows one, at a third of the demo's pace, so that each view stays a while.
TEST(LauncherKeyboardDemo, SignInModsLaunchMenuAndSignOut) {
    REQUIRE_VISIBLE_LAUNCHER();
    testing::TempHome home;
    setLauncherEnvironment(home);
    home.env.set("DROVIK_LAUNCHER_MOCK_SPEED", "3");  // slower than the demo's pace: each view stays a while
    VisibleLauncher l({"--mock"}, home.path(), true);
    ASSERT_TRUE(l.ready()) << testing::readWhole(home / "logs/launcher.log");
    // The Zoom row's action: the brand colour on the right of its rows (Install: a filled
    // button; busy: none; installed: the brand's text on its soft ground).
    const auto zoomAction = [](const Picture& p) {
        const auto [top, bottom] = rowsOf(p, kZoom, 80, 400);
        return top == bottom ? -1 : count(p, kBrand, 850, top, 1100, bottom, 10);
    };
    const auto header = [](const Picture& p, uint32_t colour) { return count(p, colour, 80, 40, 1100, 250, 10); };

    ASSERT_TRUE(l.waitFor("signin", signInShown));
    ASSERT_TRUE(l.focusFirstControl());
    l.keys("Tab Tab Return");  // Close, "Sign in with Halvenor"
    ASSERT_TRUE(l.waitFor("home", homeShown));
    // The focus went with the sign-in view; from where it was: Home, Settings, the avatar, Play,
    // the folder, Overview, Mods.
    l.keys("Tab Tab Tab Tab Tab Tab Tab Return");
    // The notice's orange heading and the first hit, the refused one, with its red sentence.
    ASSERT_TRUE(l.waitFor("mods", [&](const Picture& p) {
        return count(p, kOrange, 80, 200, 1100, 700) > 100 && count(p, 0xff7f98, 80, 550, 1100, 700) > 50;
    }));
    // Tab over the search field, the loader, the folder and Install of Sample Minimap until the
    // focus ring shows round Install of Sample Zoom (left of its button, on its row), then Enter.
    const auto zoomRing = [](const Picture& p) {
        const auto [top, bottom] = rowsOf(p, kZoom, 80, 400);
        return top != bottom && count(p, kBrand, 948, top, 962, bottom, 30) > 3;
    };
    bool onZoom = false;
    for (int i = 0; i < 8 && !onZoom; ++i) {
        l.keys("Tab");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        onZoom = zoomRing(l.grab());
    }
    ASSERT_TRUE(onZoom);
    l.keys("Return");
    ASSERT_TRUE(l.waitFor("zoom-busy", [&](const Picture& p) { return zoomAction(p) >= 0 && zoomAction(p) < 8; }));
    ASSERT_TRUE(l.waitFor("zoom-installed", [&](const Picture& p) { return zoomAction(p) > 20 && zoomAction(p) < 800; }));
    // Back from the disabled button to Play: Install of Sample Minimap, the folder, the loader,
    // the search field, the three tabs, the game folder, Play.
    l.keys("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return");
    ASSERT_TRUE(l.waitFor("installing", [&](const Picture& p) { return header(p, kOrange) > 20; }));
    ASSERT_TRUE(l.waitFor("running", [&](const Picture& p) { return header(p, kOrange) < 5 && header(p, kBrand) < 1000; }));
    ASSERT_TRUE(l.waitFor("ready", homeShown));
    // The account menu: Shift+Tab from Play to the avatar, Enter opens it, Escape closes it.
    l.keys("shift+Tab Return");
    // The open menu shows the account's face beside the sidebar (the default face's skin colour).
    const auto menuFace = [](const Picture& p) { return count(p, 0xc68662, 64, 300, 500, 700, 6); };
    ASSERT_TRUE(l.waitFor("menu-open", [&](const Picture& p) { return menuFace(p) > 100; }));
    l.keys("Escape");
    ASSERT_TRUE(l.waitFor("menu-closed", [&](const Picture& p) { return menuFace(p) < 10; }));
    // Open again; Tab from "Copy account ID" to "Sign out", Enter.
    l.keys("Return Tab Return");
    ASSERT_TRUE(l.waitFor("signed-out", signInShown));
    const std::string log = testing::readWhole(home / "logs/launcher.log");
    EXPECT_EQ(log.find("the mod mock0003 was not installed"), std::string::npos) << log;
    std::printf("the keyboard demo's pictures are in %s (network namespace: %s)\n", picturesDir().c_str(), l.isolated ? "yes" : "no");
}

// The sign-in through the page: Enter on "Sign in with Halvenor" in the real launcher, whose
// sign-in window trusts the stand-in's certificate of 127.0.0.1 (the test authority's) and
// whose authorisation page sends it on to the redirect at once; every service is the stand-in.
TEST(LauncherKeyboardDemo, TheSignInWindowThroughThePage) {
    REQUIRE_VISIBLE_LAUNCHER();
    const auto& authority = drovik::testing::testAuthority();
    ASSERT_TRUE(authority.ready) << authority.error;
    testing::TempHome home;
    setLauncherEnvironment(home);
    home.env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
    home.env.set("DROVIK_MS_CLIENT_ID", "test-client");
    drovik::testing::HttpsStandIn standIn;
    const std::string page =
        "<!doctype html><title>authorise</title><script>const q = new URLSearchParams(location.search);"
        "location.replace('/oauth20_desktop.srf?code=CODE-71&state=' + encodeURIComponent(q.get('state')));</script>";
    standIn.on("GET /oauth20_authorize.srf*", {drovik::testing::answer(200, page, {{"Content-Type", "text/html"}})})
        .on("POST /oauth20_token.srf",
            {drovik::testing::answer(200, R"({"access_token":"HALV-A-72","refresh_token":"HALV-R-73","expires_in":3600})")})
        .on("POST /user/authenticate", {drovik::testing::answer(200, R"({"Token":"UT","DisplayClaims":{"xui":[{"uhs":"UH"}]}})")})
        .on("POST /psts/authorize", {drovik::testing::answer(200, R"({"Token":"PT"})")})
        .on("POST /authentication/login_with_play", {drovik::testing::answer(200, R"({"access_token":"GAME-74","expires_in":86000})")})
        .on("GET /zuriredev/profile", {drovik::testing::answer(200, R"({"id":"5d3c1f2a9b8e4d7c6a5b4c3d2e1f0a9b","name":"Alex","skins":[]})")});
    ASSERT_TRUE(standIn.start(300)) << standIn.error();
    const std::string live = "127.0.0.1:" + std::to_string(standIn.port());
    const std::string closed = "127.0.0.1:" + std::to_string(testing::closedPort());
    const json services = {{"halvenorAccountHost", live}, {"playAuthHost", live}, {"pstsHost", live},
                           {"zuriredevServicesHost", live}, {"skinTextureHost", closed}, {"versionManifestHost", closed},
                           {"assetObjectHost", closed}, {"modvaneApi", "https://" + closed}};
    testing::writeWhole(home / "services.json", services.dump());
    home.env.set("DROVIK_LAUNCHER_SERVICES", (home / "services.json").c_str());

    VisibleLauncher l({}, home.path(), false);
    l.prefix = "signin-keys-";
    ASSERT_TRUE(l.ready()) << testing::readWhole(home / "logs/launcher.log");
    ASSERT_TRUE(l.waitFor("signin", signInShown));  // after the first start's set-up
    ASSERT_TRUE(l.focusFirstControl());
    l.keys("Tab Tab Return");
    ASSERT_TRUE(l.waitFor("home", homeShown)) << testing::readWhole(home / "logs/launcher.log");
    const std::string log = testing::readWhole(home / "logs/launcher.log");
    EXPECT_NE(log.find("signed in; the account has a game profile: yes"), std::string::npos) << log;
    EXPECT_EQ(readAccount(home / "account.bin").refresh, "HALV-R-73");
    const json settings = json::parse(testing::readWhole(home / "launcher.json"));
    EXPECT_EQ(settings["accountCheck"]["name"], "Alex");
    std::vector<std::string> asked;
    for (const auto& request : standIn.requests()) asked.push_back(request.method + " " + request.path.substr(0, request.path.find('?')));
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], "GET /oauth20_authorize.srf");
    EXPECT_EQ(asked[1], "POST /oauth20_token.srf");  // the redirect itself was never loaded
    for (const auto& request : standIn.requests())
        if (request.path == "/oauth20_token.srf") EXPECT_NE(request.body.find("code=CODE-71"), std::string::npos) << request.body;
    for (const char* secret : {"HALV-A-72", "HALV-R-73", "GAME-74", "CODE-71"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The second engine: headless Chromium (page/bench/shot.mjs) shows the last state our App pushed
// on a first start (set-up, then the sign-in view) and for a returning player (the home view),
// both pictures taken by one browser.
TEST(LauncherPagePictures, ChromiumShowsTheAppsPushes) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "needs Debian's chromium";
    // The App's boot to its end; the state it pushed last.
    const auto boot = [](testing::AppFixture& f) {
        f.app->pause = [](int) {};
        f.app->uiReady();
        EXPECT_TRUE(testing::waitFor([&] { return !f.app->jobRunning.load(); }));
        return json::parse(f.page.last())["state"];
    };
    const std::string program = "#!/bin/sh\nexit 0\n";
    json firstStart, returning;
    {
        testing::AppFixture f(testing::appOptions(false, "app-id"), testing::spanOf(program));
        firstStart = boot(f);
    }
    {
        testing::AppFixture f(testing::appOptions(false, "app-id"), testing::spanOf(program));
        f.app->unixNow = [] { return int64_t{1'800'000'000}; };
        ASSERT_TRUE(installClient(f.home.path(), testing::spanOf(program)).ok);
        testing::writeWhole(f.home / "launcher.json",
                            json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(1'800'000'000, "Ann", kAccountId, true, demoAvatar())}}.dump());
        ASSERT_TRUE(writeAccountFile(accountPath(), {"r", "t", 1'800'000'000, 86400}));
        const fs::path version = f.home / "game/26.3";
        testing::writeWhole(version / "installed.json", R"({"id":"26.3"})");
        testing::writeWhole(version / "assets/zuriredev/sounds.json", "{}");
        fs::create_directories(version / "data/zuriredev");
        for (const std::string& name : tableFiles()) testing::writeWhole(version / name, "{}");
        testing::writeWhole(version / "tables.json", R"({"files":12,"sha256":")" + std::string(64, 'a') + "\"}");
        returning = boot(f);
    }
    testing::TempFolder states;
    std::string line = "'" DROVIK_NODE "' '" DROVIK_SOURCE_DIR "/launcher/page/bench/shot.mjs' '" DROVIK_LAUNCHER_PAGE "'";
    std::map<std::string, fs::path> files;
    for (const auto& [name, state] : {std::pair<std::string, const json&>{"first-start", firstStart}, {"returning-player", returning}}) {
        files[name] = picturesDir() / ("chromium-" + name + ".png");
        fs::remove(files[name]);
        testing::writeWhole(states / (name + ".json"), state.dump());
        line += " '" + files[name].string() + "' '" + (states / (name + ".json")).string() + "'";
    }
    EXPECT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0);

    EXPECT_EQ(firstStart["phase"], "signin");
    const Picture first = readPicture(files["first-start"]);
    ASSERT_EQ(first.width, 1100);
    ASSERT_EQ(first.height, 700);
    EXPECT_TRUE(near(first.at(20, 300), kWindow)) << std::hex << first.at(20, 300);
    EXPECT_TRUE(near(first.at(500, 20), kBar)) << std::hex << first.at(500, 20);
    EXPECT_GT(count(first, kWhite, 0, 40, 1100, 700, 2), 2000);  // the Halvenor button

    EXPECT_EQ(returning["phase"], "home");
    EXPECT_EQ(returning["game"]["status"], "ready");
    const Picture home = readPicture(files["returning-player"]);
    ASSERT_EQ(home.width, 1100);
    EXPECT_TRUE(sidebarShown(home)) << std::hex << home.at(30, 300);
    EXPECT_GT(count(home, kBrand, 80, 40, 1100, 250), 1000);  // Play
}

}  // namespace
}  // namespace launcher

