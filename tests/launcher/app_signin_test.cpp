// The sign-in jobs against a scripted HTTP client and a scripted sign-in window: the renewal
// first, the window and its outcomes, the stored account's forms, a sign-out while the job
// runs, and no secret in the log, the pushes, the settings file or the account file's bytes.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/hashes.h"
#include "launcher/launcher_settings.h"
#include "launcher/stored_account.h"
#include "tests/launcher/app_test_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::FakeAnswer;
using testing::readWhole;

const char* const kToken = "https://login.test/oauth20_token.srf";
const char* const kRedirect = "https://login.test/oauth20_desktop.srf";

const ServiceSettings& settings() {
    static const ServiceSettings s = [] {
        ServiceSettings s = builtInServiceSettings();
        s.halvenorAccountHost = "login.test";
        s.playAuthHost = "user.test";
        s.pstsHost = "psts.test";
        s.zuriredevServicesHost = "services.test";
        s.skinTextureHost = "tex.test";
        return s;
    }();
    return s;
}

const std::string kTokens = R"({"access_token":"HALV-ACCESS-91","refresh_token":"HALV-REFRESH-92","expires_in":3600})";

// A sign-in test: the App with a scripted window (`opener` decides what the window reports).
struct SignIn {
    explicit SignIn(std::string clientId = "app-id") {
        App::Options o = testing::appOptions(false, std::move(clientId));
        o.services = &settings();
        App::Hooks hooks = page.hooks();
        hooks.signInOpener = [this](const std::string& address, const std::string& redirect,
                                    std::function<void(const std::string&, const std::string&)> done) {
            opened.push_back(address);
            EXPECT_EQ(redirect, kRedirect);
            if (opener) opener(address, std::move(done));
        };
        hooks.signInCanceller = [this] { cancelled += 1; };
        app = std::make_unique<App>(http, o, hooks, ByteSpan{});
        app->unixNow = [] { return int64_t{1'800'000'000}; };
    }
    // The rest of the chain answers; the profile has a skin on the stand-in's host.
    void chain() {
        http.on("POST", "https://user.test/", {{200, R"({"Token":"UT","DisplayClaims":{"xui":[{"uhs":"UH"}]}})", ""}});
        http.on("POST", "https://psts.test/", {{200, R"({"Token":"PT"})", ""}});
        http.on("POST", "https://services.test/authentication/", {{200, R"({"access_token":"GAME-TOKEN-93","expires_in":7200})", ""}});
        http.on("GET", "https://services.test/zuriredev/profile",
                {{200, R"({"id":"u-1","name":"Ann","skins":[{"url":"https://tex.test/s","state":"ACTIVE"}]})", ""}});
        http.on("GET", "https://tex.test/", {{404, "", ""}});
    }
    json state() const { return json::parse(page.last())["state"]; }
    // The state value the job sent in the window's address.
    static std::string stateOf(const std::string& address) {
        const size_t at = address.find("state=");
        return address.substr(at + 6, 32);
    }
    void run(void (App::*job)()) {
        ASSERT_TRUE(app->startJob("signin", [this, job] { (app.get()->*job)(); }));
        ASSERT_TRUE(testing::waitFor([&] { return !app->jobRunning.load(); }));
    }

    testing::TempHome home;
    testing::FakeHttpClient http;
    testing::PageRecorder page;
    std::function<void(const std::string&, std::function<void(const std::string&, const std::string&)>)> opener;
    std::vector<std::string> opened;
    std::atomic<int> cancelled{0};
    std::unique_ptr<App> app;
};

TEST(AppSignIn, TheWindowRoadToSignedInWithBothForms) {
    SignIn s;
    s.chain();
    s.http.on("POST", kToken, {{200, kTokens, ""}});
    // The window reports later, from a thread of its own, as the page host does.
    std::thread window;
    s.opener = [&](const std::string& address, auto done) {
        window = std::thread([address, done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            done(std::string(kRedirect) + "?code=CODE-94&state=" + SignIn::stateOf(address), "");
        });
    };
    testing::writeWhole(s.home / "launcher.json", R"({"keepOpen":false,"msClientId":"x","setupVersion":1})");
    std::vector<std::string> replies = {s.app->handleMessage(R"({"id":1,"method":"signIn"})")};
    ASSERT_TRUE(testing::waitFor([&] { return !s.app->jobRunning.load(); }));
    window.join();
    replies.push_back(s.app->handleMessage(R"({"id":2,"method":"getState"})"));
    ASSERT_EQ(s.opened.size(), 1u);
    EXPECT_GE(s.app->signInPolls.load(), 1u);
    const json state = s.state();
    EXPECT_EQ(state["phase"], "home");
    EXPECT_EQ(state["auth"], (json{{"error", nullptr}, {"message", ""}, {"status", "signedIn"}, {"configured", true}}));
    EXPECT_EQ(state["account"], (json{{"avatar", ""}, {"hasProfile", true}, {"name", "Ann"}, {"uuid", "u-1"}}));
    EXPECT_EQ(readProtectedFile(accountPath()).value_or(""),
              R"({"access":"GAME-TOKEN-93","accessAt":1800000000,"accessLife":7200,"refresh":"HALV-REFRESH-92"})");
    EXPECT_EQ(readWhole(s.home / "launcher.json"),
              R"({"accountCheck":{"at":1800000000,"avatar":"","hasProfile":true,"name":"Ann","uuid":"u-1"},)"
              R"("keepOpen":false,"msClientId":"x","setupVersion":1})");
    // The statuses in order, with the messages word for word.
    std::vector<std::string> messages;
    for (const std::string& text : s.page.texts()) {
        const std::string m = json::parse(text)["state"]["auth"]["message"];
        if (!m.empty() && (messages.empty() || messages.back() != m)) messages.push_back(m);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Finish signing in in the Halvenor window.", "Signing you in\u2026",
                                                  "Checking your Zuriredev account\u2026"}));
    // No secret anywhere the player or a log reader sees.
    const std::string log = readWhole(s.home / "logs/launcher.log");
    const std::string file = readWhole(s.home / "account.bin");
    for (const char* secret : {"HALV-ACCESS-91", "HALV-REFRESH-92", "GAME-TOKEN-93", "CODE-94"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
        EXPECT_EQ(readWhole(s.home / "launcher.json").find(secret), std::string::npos) << secret;
        for (const std::string& text : s.page.texts()) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        for (const std::string& text : replies) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(AppSignIn, TheShortFormIsOnDiskBeforeTheGameAccount) {
    // The game account's chain fails: what the job wrote before it is what stays.
    SignIn s;
    s.http.on("POST", kToken, {{200, kTokens, ""}});
    s.http.on("POST", "https://user.test/", {{503, "", ""}});
    s.opener = [&](const std::string& address, auto done) {
        done(std::string(kRedirect) + "?code=C&state=" + SignIn::stateOf(address), "");
    };
    s.run(&App::signInJob);
    EXPECT_EQ(readProtectedFile(accountPath()).value_or("(none)"), "HALV-REFRESH-92");
    EXPECT_EQ(s.state()["auth"]["status"], "signedOut");
    EXPECT_FALSE(s.state()["auth"]["error"].is_null());
    EXPECT_FALSE(fs::exists(s.home / "launcher.json"));
}

TEST(AppSignIn, NoRefreshTokenNoProfileAndAnEmptyStoredToken) {
    const std::string noRefresh = R"({"access_token":"A","expires_in":3600})";
    {
        // Nothing is written before the game account: the chain fails, no file.
        SignIn s;
        s.http.on("POST", kToken, {{200, noRefresh, ""}});
        s.opener = [&](const std::string& address, auto done) {
            done(std::string(kRedirect) + "?code=C&state=" + SignIn::stateOf(address), "");
        };
        s.run(&App::signInJob);
        EXPECT_FALSE(fs::exists(accountPath()));
        EXPECT_NE(readWhole(s.home / "logs/launcher.log")
                      .find("Halvenor sent no refresh token: the player will have to sign in again next time"),
                  std::string::npos);
    }
    // Signed in without a refresh token and without a game profile (the profile answers 404).
    SignIn s;
    s.http.on("GET", "https://services.test/zuriredev/profile", {{404, "", ""}});  // ahead of the chain's
    s.chain();
    s.http.on("POST", kToken, {{200, noRefresh, ""}});
    s.opener = [&](const std::string& address, auto done) {
        done(std::string(kRedirect) + "?code=C&state=" + SignIn::stateOf(address), "");
    };
    s.run(&App::signInJob);
    EXPECT_EQ(s.state()["auth"]["status"], "signedIn");
    EXPECT_EQ(s.state()["account"], (json{{"avatar", ""}, {"hasProfile", false}, {"name", ""}, {"uuid", ""}}));
    EXPECT_NE(readWhole(s.home / "logs/launcher.log").find("signed in; the account has a game profile: no"), std::string::npos);
    for (const auto& call : s.http.calls()) EXPECT_NE(call.url.rfind("https://tex.test/", 0), 0u) << "no skin asked";
    EXPECT_EQ(readProtectedFile(accountPath()).value_or(""),
              R"({"access":"GAME-TOKEN-93","accessAt":1800000000,"accessLife":7200,"refresh":""})");
    // The next silent sign-in takes the empty "refresh" for no account and asks nothing.
    const size_t asked = s.http.calls().size();
    s.run(&App::silentSignInJob);
    EXPECT_EQ(s.http.calls().size(), asked);
    EXPECT_EQ(s.state()["phase"], "signin");
    EXPECT_EQ(s.state()["auth"]["status"], "signedOut");
    EXPECT_EQ(s.state()["auth"]["message"], "");
}

TEST(AppSignIn, RedirectOutcomes) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& state)> redirect;  // "" : the window's error below
        std::string windowError;
        json error;  // null: signed out without an error
    };
    const std::string longText(300, 'd');
    const std::vector<Case> cases = {
        {"closed", nullptr, "cancelled", nullptr},
        {"no window", nullptr, "there is no window",
         {{"code", "window"}, {"message", "The sign-in window could not be shown: there is no window"}}},
        {"declined", [](const std::string& st) { return std::string(kRedirect) + "?error=access_denied&state=" + st; }, "",
         {{"code", "declined"}, {"message", "The sign-in was declined."}}},
        {"service with a long description",
         [&](const std::string& st) { return std::string(kRedirect) + "?error=server_error&error_description=" + longText + "&state=" + st; },
         "", {{"code", "service"}, {"message", "Halvenor stopped the sign-in (server_error): " + longText.substr(0, 200)}}},
        {"another state", [](const std::string&) { return std::string(kRedirect) + "?code=C&state=other"; }, "",
         {{"code", "bad_response"}, {"message", "Halvenor's answer to the sign-in was not understood. Please try again."}}},
        {"no code", [](const std::string& st) { return std::string(kRedirect) + "?state=" + st; }, "",
         {{"code", "bad_response"}, {"message", "Halvenor's answer to the sign-in was not understood. Please try again."}}},
    };
    for (const Case& c : cases) {
        SignIn s;
        s.opener = [&](const std::string& address, auto done) {
            if (c.redirect) done(c.redirect(SignIn::stateOf(address)), "");
            else done("", c.windowError);
        };
        s.run(&App::signInJob);
        const json state = s.state();
        EXPECT_EQ(state["auth"]["status"], "signedOut") << c.what;
        EXPECT_EQ(state["auth"]["message"], "") << c.what;
        EXPECT_EQ(state["auth"]["error"], c.error) << c.what;
        EXPECT_TRUE(s.http.calls().empty()) << c.what;  // nothing redeemed
    }
}

TEST(AppSignIn, RenewalFirstAndExpiredTokens) {
    {
        // A stored token Halvenor still takes: no window.
        SignIn s;
        s.chain();
        s.http.on("POST", kToken, {{200, kTokens, ""}});
        ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
        s.run(&App::signInJob);
        EXPECT_TRUE(s.opened.empty());
        EXPECT_EQ(s.state()["auth"]["status"], "signedIn");
    }
    {
        // Refused: the file goes and the window opens in the same job.
        SignIn s;
        s.http.on("POST", kToken, {{400, R"({"error":"invalid_grant"})", ""}});
        ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
        s.opener = [](const std::string&, auto done) { done("", "cancelled"); };
        s.run(&App::signInJob);
        EXPECT_EQ(s.opened.size(), 1u);
        EXPECT_FALSE(fs::exists(accountPath()));
    }
    {
        // The silent renewal: refused shows the expiry sentence; without a file nothing is asked.
        SignIn s("");
        s.run(&App::silentSignInJob);
        EXPECT_EQ(s.state()["phase"], "signin");
        EXPECT_TRUE(s.http.calls().empty());
        ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
        s.run(&App::silentSignInJob);
        EXPECT_EQ(s.state()["auth"]["error"]["message"], "This launcher has no Halvenor application id, so it cannot check your account.");
    }
    {
        SignIn s;
        s.http.on("POST", kToken, {{400, R"({"error":"invalid_grant"})", ""}});
        ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
        s.run(&App::silentSignInJob);
        EXPECT_EQ(s.state()["auth"]["message"], "Your sign-in has expired. Please sign in again.");
        EXPECT_EQ(s.state()["auth"]["status"], "signedOut");
        EXPECT_FALSE(fs::exists(accountPath()));
    }
    {
        // A damaged full form makes no request.
        SignIn s;
        ASSERT_TRUE(writeProtectedFile(accountPath(), R"({"access":"GAME-SECRET"})"));
        s.run(&App::silentSignInJob);
        EXPECT_TRUE(s.http.calls().empty());
    }
}

TEST(AppSignIn, CancelWhileTheWindowIsOpenAndAReportAlreadyIn) {
    // A cancel, and a shutdown, while a window that never reports is open: the job looks at the
    // flags once more (at most one poll of 100 ms) and ends signed out, the window withdrawn.
    for (const bool shutdown : {false, true}) {
        SignIn s;
        std::promise<void> opened;
        s.opener = [&](const std::string&, auto) { opened.set_value(); };  // never reports
        ASSERT_TRUE(s.app->startJob("signin", [&] { s.app->signInJob(); }));
        opened.get_future().wait();
        ASSERT_TRUE(testing::waitFor([&] { return s.app->signInPolls.load() >= 3; }));
        const uint32_t polls = s.app->signInPolls.load();
        if (shutdown) s.app->stop();
        else EXPECT_EQ(s.app->handleMessage(R"({"id":1,"method":"cancelSignIn"})"), R"({"id":1,"ok":true,"result":{}})");
        ASSERT_TRUE(testing::waitFor([&] { return !s.app->jobRunning.load(); }));
        EXPECT_LE(s.app->signInPolls.load(), polls + 1) << shutdown;
        EXPECT_EQ(s.cancelled.load(), 1) << shutdown;
        EXPECT_EQ(s.state()["auth"]["status"], "signedOut") << shutdown;
        EXPECT_EQ(s.state()["auth"]["message"], "") << shutdown;
        EXPECT_TRUE(s.state()["auth"]["error"].is_null()) << shutdown;
    }
    {
        // The report came before the flag was seen: it is processed.
        SignIn s;
        s.opener = [&](const std::string& address, auto done) {
            done(std::string(kRedirect) + "?error=access_denied&state=" + SignIn::stateOf(address), "");
            s.app->cancel = true;
        };
        s.run(&App::signInJob);
        EXPECT_EQ(s.state()["auth"]["error"]["code"], "declined");
    }
}

// The scripted client with a look at each request before it is answered.
class WatchedHttp final : public HttpClient {
public:
    explicit WatchedHttp(HttpClient& inner) : inner(inner) {}
    HttpResponse request(const std::string& method, const std::string& url, const HttpHeaders& headers,
                         const std::string& body, size_t maxAnswerBytes = kMaxAnswerBytes) override {
        if (before) before(url);
        return inner.request(method, url, headers, body, maxAnswerBytes);
    }
    HttpResponse download(const std::string& url, const fs::path& file, const DownloadProgress& progress,
                          const std::atomic<bool>* cancel, const DownloadCheck& check) override {
        return inner.download(url, file, progress, cancel, check);
    }
    HttpClient& inner;
    std::function<void(const std::string& url)> before;
};

// A sign-out leaves nothing of the account in "launcher.json" (its other keys stay), also when it
// comes while a sign-in job fetches the account's face, after the account file was written.
TEST(AppSignIn, ASignOutClearsWhatTheLauncherKeepsOfTheAccount) {
    const std::string others = R"("keepOpen":false,"setupVersion":1)";
    for (const bool duringTheFace : {false, true}) {
        SCOPED_TRACE(duringTheFace ? "during the face's fetch" : "after the sign-in");
        SignIn s;
        s.chain();
        s.http.on("POST", kToken, {{200, kTokens, ""}});
        WatchedHttp http(s.http);
        App::Options o = testing::appOptions(false, "app-id");
        o.services = &settings();
        App app(http, o, s.page.hooks(), ByteSpan{});
        app.unixNow = [] { return int64_t{1'800'000'000}; };
        testing::writeWhole(s.home / "launcher.json", "{" + others + "}");
        ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
        if (duringTheFace)
            http.before = [&](const std::string& url) {
                if (url.rfind("https://tex.test/", 0) == 0) app.signOut();
            };
        ASSERT_TRUE(app.startJob("signin", [&] { app.silentSignInJob(); }));
        ASSERT_TRUE(testing::waitFor([&] { return !app.jobRunning.load(); }));
        if (!duringTheFace) {
            ASSERT_NE(readWhole(s.home / "launcher.json").find("\"accountCheck\""), std::string::npos);
            app.handleMessage(R"({"id":1,"method":"signOut"})");
        }
        app.stop();
        EXPECT_EQ(readWhole(s.home / "launcher.json"), "{" + others + "}");
        EXPECT_FALSE(fs::exists(accountPath()));
        const json state = json::parse(s.page.last())["state"];
        EXPECT_TRUE(state["account"].is_null());
        EXPECT_EQ(state["auth"]["status"], "signedOut");
    }
}

TEST(AppSignIn, ASignOutDuringTheAccountCheckWinsOverTheJob) {
    SignIn s;
    s.chain();
    s.http.on("POST", kToken, {{200, kTokens, ""}});
    ASSERT_TRUE(writeProtectedFile(accountPath(), "OLD-REFRESH"));
    // The account check is held inside the client until the sign-out is done.
    s.http.closeGate();
    ASSERT_TRUE(s.app->startJob("signin", [&] { s.app->silentSignInJob(); }));
    ASSERT_TRUE(s.http.waitInFlight(1));
    s.app->handleMessage(R"({"id":1,"method":"signOut"})");
    s.http.openGate();
    ASSERT_TRUE(testing::waitFor([&] { return !s.app->jobRunning.load(); }));
    EXPECT_FALSE(fs::exists(accountPath()));
    EXPECT_EQ(s.state()["auth"]["status"], "signedOut");
    EXPECT_TRUE(s.state()["account"].is_null());
}

}  // namespace
}  // namespace launcher
