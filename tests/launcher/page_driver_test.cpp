// The launcher's built page in the web engine, driven through the page host (its scheme, headers
// and bridge) by a script in place of the App: it pushes states, answers or withholds replies and
// records every request. Keys and clicks go in as the toolkit's own events; the pictures of each
// view land in build/test/pictures/launcher/.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "launcher/web_host.h"
#include "platform/process.h"
#include "tests/launcher/web_host_support.h"

extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::HostRun;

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

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Picture readPicture(const fs::path& file) {
    Picture picture;
    int channels = 0;
    if (unsigned char* data = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 4)) {
        picture.rgba.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 4);
        stbi_image_free(data);
    }
    return picture;
}

bool near(uint32_t a, uint32_t b, int tolerance = 6) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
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
                              {"shortcut", "Adding a Start menu shortcut"},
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

class PageDriver : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        drovik::platform::webview::setReducedMotion(true);
        run = std::make_unique<HostRun>(builtPage());
        // The script in place of the App: every request answered ok, unless withheld.
        run->reply = [this](const std::string& text) {
            const json request = json::parse(text, nullptr, false);
            if (withhold || !request.is_object() || !request.contains("id")) return std::string();
            return json{{"id", request["id"]}, {"ok", true}, {"result", json::object()}}.dump();
        };
        ASSERT_TRUE(run->host->create());
        ASSERT_TRUE(run->iterate([&] { return run->loads > 0 && !run->messages.empty(); }, 60000)) << run->logText();
        ASSERT_EQ(run->messages[0], R"({"id":1,"method":"uiReady","params":{}})");
        run->messages.clear();
        view()->focusForInput();
    }
    void TearDown() override {
        run.reset();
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
        ASSERT_TRUE(view()->pressKey(name, shift));
        run->eval("0");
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
            "JSON.stringify((() => { const r = document.activeElement.getBoundingClientRect();"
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

    std::unique_ptr<HostRun> run;
    bool withhold = false;
    int pushed = 0;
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
    push(signInState("signedOut", hostile, true, {{"code", "window"}, {"message", hostile}}));
    EXPECT_NE(run->eval("document.body.innerText").find(hostile), std::string::npos);
    push(s);
    EXPECT_NE(run->eval("document.body.innerText").find(hostile), std::string::npos);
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
    ASSERT_TRUE(run->eval("(() => { const b = [...document.querySelectorAll('button')].find(b => b.textContent === 'Copy details');"
                          " b.focus(); return 'ok'; })()") == "ok");
    key("Return");
    ASSERT_TRUE(run->iterate([&] { return run->eval("String(document.body.innerText.includes('Copied'))") == "true"; }));
    // xclip asks this process (the clipboard's owner) for the text: the loop must run meanwhile.
    auto text = std::async(std::launch::async, [] {
        std::string out;
        if (FILE* pipe = ::popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
            char buffer[512];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    });
    ASSERT_TRUE(run->iterate([&] { return text.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(text.get(),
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
        const std::string name = std::string("keys-") + c.name + "-" + std::to_string(i + 1);
        // Another test's window taking the display's focus may have left the page inactive for
        // a moment (an inactive page draws no focus ring): the view is made active again and
        // pictured once more before that counts as a failure.
        bool ring = ringShown(readPicture(picture(name)));
        if (!ring) {
            view()->focusForInput();
            ring = ringShown(readPicture(picture(name)));
        }
        EXPECT_TRUE(ring) << stops[i].first;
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
