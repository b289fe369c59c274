// The launcher's entry values, settings file, stored account, page bridge, boot and launch, with
// fakes: a temporary home, a scripted HTTP client and a recording client program.
#include <gtest/gtest.h>

#include <signal.h>
#include <future>
#include <sys/stat.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "launcher/entry.h"
#include "launcher/hashes.h"
#include "launcher/launcher_settings.h"
#include "launcher/stored_account.h"
#include "tests/launcher/app_test_support.h"
#include "tests/launcher/web_host_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::readWhole;
using testing::writeWhole;

TEST(LauncherEntry, Arguments) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const Args&)> holds;
        const char* what;
    };
    // The rules behind the cases: --mock takes the next argument as its scenario unless that is a
    // flag, while --wait takes "-5" as a value. An option at the very end without its value keeps
    // its default: 1500 for --wait, empty for --selftest-tables. Text that is not a number gives
    // 0, and a repeated option keeps the last value.
    const std::vector<Case> cases = {
        {{"--mock", "demo"}, [](const Args& a) { return a.mock && a.mockScenario == "demo"; }, "scenario"},
        {{"--mock", "--devtools"}, [](const Args& a) { return a.mock && a.mockScenario.empty() && a.devtools; }, "flag after"},
        {{"--wait"}, [](const Args& a) { return a.waitMs == 1500; }, "wait last"},
        {{"--wait", "soon"}, [](const Args& a) { return a.waitMs == 0; }, "wait text"},
        {{"--wait", "-5"}, [](const Args& a) { return a.waitMs == -5; }, "wait negative"},
        {{"--Mock"}, [](const Args& a) { return !a.mock; }, "other case"},
        {{"--selftest-signin"}, [](const Args& a) { return a.selfTestSignIn && quietRun(a); }, "sign-in test"},
        {{"--screenshot", "a.png", "--screenshot", "b.png"}, [](const Args& a) { return a.screenshotPath == "b.png"; }, "repeated"},
        {{"--page", "logs", "--selftest-tables"}, [](const Args& a) { return a.page == "logs" && a.selfTestTablesDir.empty(); }, "value missing"},
        {{"--verify-signature", "/x", "--selftest-tables", "/t"},
         [](const Args& a) { return a.verifySignaturePath == "/x" && a.selfTestTablesDir == "/t"; }, "both"},
        {{"--selftest-install", "/i\xff", "--selftest-mods", "/m"},
         [](const Args& a) { return a.selfTestInstallDir == "/i\xff" && a.selfTestModsDir == "/m" && !quietRun(a); }, "bytes"},
        {{}, [](const Args& a) { return !a.mock && a.waitMs == 1500 && !quietRun(a); }, "none"},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(parseArgs(c.args))) << c.what;
}

TEST(LauncherEntry, ApplicationIdAndInstallLog) {
    testing::TempHome home;
    // An empty variable counts as not set. Setting it here also keeps a value from the environment
    // the tests run in from deciding the result.
    home.env.set("DROVIK_MS_CLIENT_ID", "");
    EXPECT_EQ(msClientId(), "7c1e9fa3d6b04e21");
    // The order of sources is the variable, then a non-empty string in launcher.json, then the
    // built-in value. A number or an empty string in the file falls through to the built-in one.
    writeWhole(home / "launcher.json", R"({"msClientId":12})");
    EXPECT_EQ(msClientId(), "7c1e9fa3d6b04e21");
    writeWhole(home / "launcher.json", R"({"msClientId":""})");
    EXPECT_EQ(msClientId(), "7c1e9fa3d6b04e21");
    writeWhole(home / "launcher.json", R"({"msClientId":"abc"})");
    EXPECT_EQ(msClientId(), "abc");
    home.env.set("DROVIK_MS_CLIENT_ID", "fromenv");
    EXPECT_EQ(msClientId(), "fromenv");

    // The decade log: nothing for the first report below 10 %, then one line per decade.
    int32_t previous = -1;
    std::vector<std::string> lines;
    // previous carries the progress from call to call. 0, 5 and 9 are in decade 0 and log nothing;
    // 10 logs; 15 is still in decade 1; 20 logs; 99 jumps to decade 9 and logs its true
    // percentage; 100 is decade 10 and logs again.
    for (const uint64_t done : {0u, 5u, 9u, 10u, 15u, 20u, 99u, 100u}) {
        const std::string line = installProgressLine("Unpacking", done, 100, previous);
        if (!line.empty()) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"install: Unpacking 10%", "install: Unpacking 20%",
                                               "install: Unpacking 99%", "install: Unpacking 100%"}));
    // A total of 0 allows no percentage, so there is no line and no division by it.
    EXPECT_EQ(installProgressLine("x", 5, 0, previous), "");
}

TEST(LauncherSettings, AccountCheckAndMistypedKeys) {
    const int64_t now = 1'800'000'000;
    // Builds settings with one account check. A null argument leaves its key out, which is how the
    // cases tell a missing member from one of the wrong type.
    const auto record = [](json at, json profile, json name) {
        json r = {{"uuid", "u1"}, {"avatar", "data:x"}};
        if (!at.is_null()) r["at"] = at;
        if (!profile.is_null()) r["hasProfile"] = profile;
        if (!name.is_null()) r["name"] = name;
        return json{{"accountCheck", r}};
    };
    struct Case {
        json settings;
        bool accepted;
        const char* what;
    };
    // The age limit is 86400 s, the limit itself included, and a time in the future passes.
    // hasProfile must be the boolean true and the name a non-empty string. An "at" that is not a
    // number reads as 0, which makes the check as old as now itself, so it is refused.
    const std::vector<Case> cases = {
        {record(now - 86400, true, "Ann"), true, "a day old"},
        {record(now - 86401, true, "Ann"), false, "a second older"},
        {record(now + 5000, true, "Ann"), true, "from the future"},
        {record(now, nullptr, "Ann"), false, "no hasProfile"},
        {record(now, false, "Ann"), false, "no profile"},
        {record(now, "yes", "Ann"), false, "hasProfile a string"},
        {record(now, true, ""), false, "empty name"},
        {record(now, true, 5), false, "name a number"},
        {record("now", true, "Ann"), false, "at a string (0)"},
        {json{{"accountCheck", "x"}}, false, "not an object"},
        {json::object(), false, "absent"},
    };
    for (const Case& c : cases) {
        // Compared only when the check is accepted. It then holds the four account members without
        // "at", which serves the age test and is not part of the account.
        json out;
        EXPECT_EQ(readAccountCheck(c.settings, out, now), c.accepted) << c.what;
        if (c.accepted)
            EXPECT_EQ(out, (json{{"avatar", "data:x"}, {"hasProfile", true}, {"name", "Ann"}, {"uuid", "u1"}})) << c.what;
    }
    // Only the boolean false turns keepOpen off; a missing member or a 0 leaves it on.
    EXPECT_TRUE(settingsKeepOpen(json::object()));
    EXPECT_TRUE(settingsKeepOpen(json{{"keepOpen", 0}}));
    EXPECT_FALSE(settingsKeepOpen(json{{"keepOpen", false}}));
    // Numbers are cut to whole ones and true counts as 1, while a string gives 0 even when it
    // holds digits.
    EXPECT_EQ(settingsSetupVersion(json{{"setupVersion", 2.7}}), 2);
    EXPECT_EQ(settingsSetupVersion(json{{"setupVersion", true}}), 1);
    EXPECT_EQ(settingsSetupVersion(json{{"setupVersion", "1"}}), 0);

    testing::TempHome home;
    EXPECT_EQ(loadSettings(), json::object());  // no file
    // Text that does not parse, valid JSON that is not an object, and an empty file all read as
    // empty settings, so a damaged file behaves like a missing one.
    for (const char* text : {"[1]", "{not json", "\xff\xfe", "\"text\"", ""}) {
        writeWhole(home / "launcher.json", text);
        EXPECT_EQ(loadSettings(), json::object()) << text;
    }
    // The launcher's JSON form: compact, members in byte order, non-ASCII kept, invalid bytes
    // as U+FFFD.
    saveSettings(json{{"setupVersion", 1}, {"keepOpen", false}, {"accountCheck", {{"name", "J\xc3\xb6rg \xff"}, {"at", 5}}}});
    EXPECT_EQ(readWhole(home / "launcher.json"),
              "{\"accountCheck\":{\"at\":5,\"name\":\"J\xc3\xb6rg \xef\xbf\xbd\"},\"keepOpen\":false,\"setupVersion\":1}");
    // updateSettings() works on what the file holds and writes the result back, so members the
    // change does not touch survive, here accountCheck and setupVersion.
    writeWhole(home / "launcher.json", R"({"setupVersion":1,"accountCheck":{"at":1}})");
    updateSettings([](json& s) { s["keepOpen"] = false; });
    EXPECT_EQ(readWhole(home / "launcher.json"), R"({"accountCheck":{"at":1},"keepOpen":false,"setupVersion":1})");
}

TEST(LauncherStoredAccount, FormsOnDisk) {
    testing::TempHome home;
    const fs::path path = accountPath();
    EXPECT_EQ(path, home / "account.bin");
    EXPECT_TRUE(readAccount(path).refresh.empty());
    ASSERT_TRUE(writeAccountFile(path, {"r1", "a1", 100, 3600}));
    const StoredAccount full = readAccount(path);
    EXPECT_EQ(full.refresh, "r1");
    EXPECT_EQ(full.access, "a1");
    EXPECT_EQ(full.accessAt, 100);
    EXPECT_EQ(full.accessLife, 3600);
    EXPECT_EQ(storedAccountText(full), R"({"access":"a1","accessAt":100,"accessLife":3600,"refresh":"r1"})");
    // Content that is not JSON is taken whole as the refresh token. writeProtectedFile() is called
    // directly because writeAccountFile() takes an account and not raw text.
    ASSERT_TRUE(writeProtectedFile(path, "bare-token"));
    EXPECT_EQ(readAccount(path).refresh, "bare-token");
    // A damaged full form is no account: its text (holding the game token) is never sent.
    ASSERT_TRUE(writeProtectedFile(path, R"({"access":"secret-game-token"})"));
    EXPECT_TRUE(readAccount(path).refresh.empty());
    ASSERT_TRUE(writeProtectedFile(path, R"({"refresh":"r2"})"));
    EXPECT_EQ(readAccount(path).accessAt, 0);
}

TEST(LauncherLaunch, TokenReuseAndCommandLine) {
    const int64_t now = 1'000'000;
    struct Case {
        StoredAccount stored;
        bool accepted, reuse;
        const char* what;
    };
    // The time left is accessAt + accessLife - now, and it must be more than 600 s. With 3000 s
    // gone, a life of 3601 leaves 601 and is reused; 3600 leaves exactly 600 and is not. A new
    // token with a full day left is still refused when the account check was not accepted.
    const std::vector<Case> cases = {
        {{"r", "a", now - 3000, 3601}, true, true, "601 s left"},
        {{"r", "a", now - 3000, 3600}, true, false, "600 s left"},
        {{"r", "a", now, 0}, true, false, "life 0"},
        {{"r", "a", now, -5}, true, false, "negative life"},
        {{"r", "", now, 86400}, true, false, "empty token"},
        {{"r", "a", now, 86400}, false, false, "check refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(canReuseGameToken(c.stored, c.accepted, now), c.reuse) << c.what;

    const fs::path program = "/h/client/0123/Drovik", version = "/h/game/26.3";
    // The name goes in as one argument with its quotes unescaped, since this is a list and not a
    // shell line. --data appears only when the data folder differs from the version folder.
    EXPECT_EQ(clientCommandLine(program, version, "Ann \"A\"", "u-1", version),
              (std::vector<std::string>{"/h/client/0123/Drovik", "--assets", "/h/game/26.3/assets", "--username",
                                        "Ann \"A\"", "--uuid", "u-1", "--size", "1280x720"}));
    EXPECT_EQ(clientCommandLine(program, version, "Ann", "u", fs::path("/t")),
              (std::vector<std::string>{"/h/client/0123/Drovik", "--assets", "/h/game/26.3/assets", "--username",
                                        "Ann", "--uuid", "u", "--data", "/t", "--size", "1280x720"}));
    // No data folder gives nine entries, as the version folder itself does: the program and four
    // options with their values.
    EXPECT_EQ(clientCommandLine(program, version, "Ann", "u", std::nullopt).size(), 9u);
}

struct BridgeCase {
    const char* request;
    const char* reply;
};

// The page's requests with their exact replies, for an App in a fresh home.
const std::vector<BridgeCase>& bridgeCases() {
    // The id comes back unchanged whatever JSON type it has, and as null when the message is not
    // an object. Params of the wrong type get the method's own error and not a general one, and
    // keepOpen takes a boolean only, so 1 is refused. The cases run in order on one App, and the
    // settings file afterwards must hold just the one accepted change.
    static const std::vector<BridgeCase> cases = {
        {R"([1,2])", R"({"error":{"code":"bad_message","message":"not JSON"},"id":null,"ok":false})"},
        {R"({"id":1,)", R"({"error":{"code":"bad_message","message":"not JSON"},"id":null,"ok":false})"},
        {R"({"id":7})", R"({"error":{"code":"unknown_method","message":"Unknown method: "},"id":7,"ok":false})"},
        {R"({"id":"s","method":"nope"})", R"({"error":{"code":"unknown_method","message":"Unknown method: nope"},"id":"s","ok":false})"},
        {R"({"id":{"a":1},"method":"cancelLaunch"})", R"({"id":{"a":1},"ok":true,"result":{}})"},
        {R"({"id":3,"method":"launch"})", R"({"error":{"code":"not_signed_in","message":"Sign in first."},"id":3,"ok":false})"},
        {R"({"id":4,"method":"openUrl","params":{"url":"http://x.example/"}})", R"({"error":{"code":"bad_url","message":"Only https addresses can be opened."},"id":4,"ok":false})"},
        {R"({"id":5,"method":"openUrl","params":"https://x.example/"})", R"({"error":{"code":"bad_url","message":"Only https addresses can be opened."},"id":5,"ok":false})"},
        {R"({"id":6,"method":"setSetting","params":{"key":"keepOpen","value":1}})", R"({"error":{"code":"bad_setting","message":"Unknown setting."},"id":6,"ok":false})"},
        {R"({"id":8,"method":"setSetting","params":{"key":"other","value":true}})", R"({"error":{"code":"bad_setting","message":"Unknown setting."},"id":8,"ok":false})"},
        {R"({"id":9,"method":"setSetting","params":["keepOpen"]})", R"({"error":{"code":"bad_setting","message":"Unknown setting."},"id":9,"ok":false})"},
        {R"({"id":10,"method":"setSetting","params":{"key":"keepOpen","value":false}})", R"({"id":10,"ok":true,"result":{}})"},
        {R"({"id":11,"method":"getLog"})", R"({"id":11,"ok":true,"result":{"text":"The game has not been run yet: its log shows here, and is kept in the logs folder."}})"},
    };
    return cases;
}

// The page's requests answered exactly (no job runs longer than the test needs).
TEST(LauncherBridge, RepliesOfThePartsEdgeCases) {
    testing::AppFixture f;
    App& app = *f.app;
    for (const BridgeCase& c : bridgeCases()) EXPECT_EQ(app.handleMessage(c.request), c.reply) << c.request;
    EXPECT_EQ(readWhole(f.home / "launcher.json"), R"({"keepOpen":false})");
    EXPECT_NE(f.page.last().find(R"("settings":{"keepOpen":false})"), std::string::npos);

    // A job holds the slot: the four job methods answer busy.
    std::promise<void> release;
    // A shared_future can be copied into the lambda; a plain future could only be moved, which
    // would make the lambda move-only too.
    std::shared_future<void> gate = release.get_future().share();
    ASSERT_TRUE(app.startJob("test", [gate] { gate.wait(); }));
    EXPECT_EQ(app.handleMessage(R"({"id":2,"method":"signIn"})"),
              R"({"error":{"code":"busy","message":"Something else is in progress."},"id":2,"ok":false})");
    for (const char* method : {"recheck", "retrySetup"})
        EXPECT_NE(app.handleMessage(std::string(R"({"id":2,"method":")") + method + "\"}").find("\"busy\""), std::string::npos);
    // Opens the gate before stop(): until then the job sits in gate.wait() and cannot end.
    release.set_value();
    app.stop();
}

// The same requests from the page's side of the web engine, through the page host, then an
// address with a non-ASCII letter and "getLog" of a 100000-byte client log: each reply reaches
// the page exactly.
TEST(LauncherBridge, RepliesReachThePageInTheWebEngine) {
    if (!testing::haveDisplay()) GTEST_SKIP() << "needs an X display";
    testing::AppFixture f;
    // The host's home is the launcher's from here on (addresses are only logged there).
    testing::HostRun run(readWhole(fs::path(DROVIK_SOURCE_DIR) / "tests/launcher/pages/driver.html"));
    run.reply = [&](const std::string& text) { return text == "ready" ? std::string() : f.app->handleMessage(text); };
    ASSERT_TRUE(run.start());
    // Runs in the page and gives the received strings as one JSON text. State pushes are left out,
    // because they are not replies and would upset the count and the comparison.
    const std::string replies =
        "JSON.stringify(window.received.filter(m => typeof m === 'string' && !m.includes('\\\"event\\\":\\\"state\\\"')))";
    // Clears the page's list, posts every request in one script and lets the host iterate until as
    // many replies as requests have come. The JSON dump of the requests serves directly as a
    // JavaScript array. Comparing the result with a JSON array also checks the order of the
    // replies.
    const auto ask = [&](const json& requests) {
        EXPECT_EQ(run.eval("(() => { window.received = []; for (const t of " + requests.dump() +
                           ") window.chrome.webview.postMessage(t); return 'sent'; })()"),
                  "sent");
        run.iterate([&] { return json::parse(run.eval(replies), nullptr, false).size() == requests.size(); });
        return json::parse(run.eval(replies), nullptr, false);
    };
    json requests = json::array(), expected = json::array();
    for (const BridgeCase& c : bridgeCases()) {
        requests.push_back(c.request);
        expected.push_back(c.reply);
    }
    EXPECT_EQ(ask(requests), expected);

    std::string big;
    for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + " \xc3\xa9\n";
    big.resize(100000);
    // Written under homeDir() and not f.home, because HostRun has changed the home that getLog
    // reads.
    writeWhole(homeDir() / "logs/latest.log", big);
    // The direct answer is the expected text for the same request through the page, so the
    // comparison below tests the transport and not the content. That the log was cut to at most
    // 65536 bytes is checked here on its own.
    const std::string log = f.app->handleMessage(R"({"id":13,"method":"getLog"})");
    EXPECT_LE(json::parse(log)["result"]["text"].get<std::string>().size(), 65536u);
    EXPECT_EQ(ask(json::array({"{\"id\":12,\"method\":\"openUrl\",\"params\":{\"url\":\"https://x.example/\u00e9\"}}",
                               R"({"id":13,"method":"getLog"})"})),
              json::array({R"({"id":12,"ok":true,"result":{}})", log}));
    EXPECT_NE(run.logText().find("would open https://x.example/\xc3\xa9"), std::string::npos) << run.logText();
    f.app->stop();
}

TEST(LauncherBridge, ClientLogTail) {
    testing::TempFolder logs;
    const std::string none = "The game has not been run yet: its log shows here, and is kept in the logs folder.";
    EXPECT_EQ(clientLogText(logs / "missing"), none);
    writeWhole(logs / "launcher.log", "the launcher's own");
    EXPECT_EQ(clientLogText(logs.path()), none);
    writeWhole(logs / "2026-12-01_10-00-00-1.log", "older");
    writeWhole(logs / "2026-12-02_10-00-00-1.log", "newest");
    writeWhole(logs / "2026-12-02_10-00-00.txt", "not a log");
    EXPECT_EQ(clientLogText(logs.path()), "newest");
    // 100000 bytes: the last 65536, from after the first line break of that tail.
    std::string big;
    for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + "\n";
    big.resize(100000);
    writeWhole(logs / "latest.log", big);
    // The tail starts at byte 100000 - 65536 = 34464. That need not be the start of a line, so
    // everything up to the first break is dropped and no half line shows.
    const std::string tail = big.substr(big.size() - 65536);
    EXPECT_EQ(clientLogText(logs.path()), tail.substr(tail.find('\n') + 1));
    writeWhole(logs / "latest.log", "short");
    EXPECT_EQ(clientLogText(logs.path()), "short");
    // A FIFO is answered at once.
    fs::remove(logs / "latest.log");
    // Opening a FIFO for reading normally blocks until a writer comes, which would hang the
    // caller. The answer is the text for no log, even though the dated logs are still in the
    // folder.
    ASSERT_EQ(::mkfifo((logs / "latest.log").c_str(), 0600), 0);
    EXPECT_EQ(clientLogText(logs.path()), none);
}

// A version folder the readiness tests accept, for the tables source of appOptions().
void finishedVersion(const fs::path& folder) {
    // The id is the folder's own name, 26.3. The table files hold dummy text, so acceptance rests
    // on the files being there and on the record in tables.json, not on a digest of their content.
    writeWhole(folder / "installed.json", R"({"id":"26.3"})");
    writeWhole(folder / "assets/zuriredev/sounds.json", "{}");
    for (const std::string& name : tableFiles()) writeWhole(folder / name, "table");
    fs::create_directories(folder / "data/zuriredev");
    writeWhole(folder / "tables.json", R"({"files":12,"sha256":")" + std::string(64, 'a') + "\"}");
}

// The state's member at a JSON pointer in the last push.
json lastState(const testing::PageRecorder& page) {
    // The last push must be a state event: on a const json, operator[] with a missing key is
    // undefined behaviour and does not give null.
    const json event = json::parse(page.last());
    return event["state"];
}

TEST(LauncherBoot, FreshHomeSetUpThenSilentSignIn) {
    const std::string program = "#!/bin/sh\nexit 0\n";
    testing::AppFixture f(testing::appOptions(), testing::spanOf(program));
    f.app->pause = [](int) {};
    EXPECT_EQ(f.app->handleMessage(R"({"id":1,"method":"uiReady","params":{}})"), R"({"id":1,"ok":true,"result":{}})");
    ASSERT_TRUE(testing::waitFor([&] { return !f.app->jobRunning.load(); }));
    f.app->stop();
    // The five steps went active and done in order (shortcut skipped: the home is set).
    std::vector<std::string> seen;
    // Each push becomes a row with the first letter of each step's status. Equal neighbours are
    // folded, so pushes that change something else do not count. "ddds" followed by "a" means that
    // the shortcut was skipped and the last step is active; "dddsd" is the finished set-up.
    for (const std::string& text : f.page.texts()) {
        const json steps = json::parse(text)["state"]["setup"]["steps"];
        std::string row;
        for (const json& step : steps) row += step["status"].get<std::string>().substr(0, 1);
        if (seen.empty() || seen.back() != row) seen.push_back(row);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), "ddds" "a"), seen.end());
    EXPECT_EQ(seen.back(), "dddsd");
    const json state = lastState(f.page);
    EXPECT_EQ(state["phase"], "signin");
    EXPECT_EQ(state["auth"]["status"], "signedOut");
    EXPECT_EQ(state["setup"]["steps"][1]["detail"], f.home.path().string());
    for (const char* folder : {"client", "game", "logs", "webview"}) EXPECT_TRUE(fs::is_directory(f.home / folder));
    EXPECT_EQ(readWhole(f.home / "launcher.json"), R"({"setupVersion":1})");
    EXPECT_TRUE(clientIsCurrent(f.home.path(), testing::spanOf(program)));
    // With no stored account the silent sign-in has nothing to renew, so it ends in the sign-in
    // view without a request.
    EXPECT_TRUE(f.http.calls().empty());
}

TEST(LauncherBoot, FastRoadAndItsRefusals) {
    const std::string program = "#!/bin/sh\nexit 0\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path& home)> spoil;
        const char* phase;  // after the boot: "home", or the job's
    };
    const int64_t now = 1'800'000'000;
    // What is broken decides how much is done again. An old check or a missing account file costs
    // only the fast sign-in, so the boot shows "signin". A changed client program, or settings
    // that are not an object, makes the set-up run again, so "setup" shows.
    const std::vector<Case> cases = {
        {"fresh check", [](const fs::path&) {}, "home"},
        {"check a second too old",
         [&](const fs::path& h) {
             writeWhole(h / "launcher.json", json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(now - 86401, "Ann", "u", true, "")}}.dump());
         },
         "signin"},
        {"no account file", [](const fs::path& h) { fs::remove(h / "account.bin"); }, "signin"},
        {"replaced client program",
         [](const fs::path& h) {
             for (const auto& e : fs::recursive_directory_iterator(h / "client"))
                 if (e.path().filename() == "Drovik") writeWhole(e.path(), "another");
         },
         "setup"},
        {"settings an array", [](const fs::path& h) { writeWhole(h / "launcher.json", "[]"); }, "setup"},
    };
    for (const Case& c : cases) {
        testing::AppFixture f(testing::appOptions(), testing::spanOf(program));
        f.app->pause = [](int) {};
        f.app->unixNow = [&] { return now; };
        ASSERT_TRUE(installClient(f.home.path(), testing::spanOf(program)).ok);
        // The check is 86400 s old, the oldest age still accepted, so the unspoiled case tests the
        // limit and the next case the second beyond it.
        writeWhole(f.home / "launcher.json",
                   json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(now - 86400, "Ann", "u", true, "")}}.dump());
        ASSERT_TRUE(writeAccountFile(accountPath(), {"r", "a", now, 3600}));
        finishedVersion(f.home / "game/26.3");
        c.spoil(f.home.path());
        f.app->handleMessage(R"({"id":1,"method":"uiReady"})");
        ASSERT_TRUE(testing::waitFor([&] { return !f.app->jobRunning.load(); }));
        f.app->stop();
        // A phase may show only for a while, since a set-up goes on to the sign-in, so all pushes
        // are searched and not just the last.
        std::vector<std::string> phases;
        for (const std::string& text : f.page.texts()) phases.push_back(json::parse(text)["state"]["phase"]);
        EXPECT_NE(std::find(phases.begin(), phases.end(), c.phase), phases.end()) << c.what;
        if (std::string(c.phase) == "home") {
            const json state = lastState(f.page);
            EXPECT_EQ(state["account"], (json{{"avatar", ""}, {"hasProfile", true}, {"name", "Ann"}, {"uuid", "u"}}));
            EXPECT_EQ(state["game"]["status"], "ready");
            EXPECT_TRUE(f.http.calls().empty());
            // A reload refreshes the lists only: one push, no second boot.
            const size_t before = f.page.count();
            f.app->handleMessage(R"({"id":2,"method":"uiReady"})");
            EXPECT_EQ(f.page.count(), before + 1);
        }
    }
}

// A launcher whose services are still the built-in placeholders refuses each use with the card
// that names what is missing, before it asks anything of the network or opens the sign-in
// window; with the sign-in's set, the installation's are still missing.
TEST(LauncherServices, PlaceholdersAreRefusedBeforeAnyRequest) {
    const std::string program = "#!/bin/sh\nexit 0\n";
    const int64_t now = 1'800'000'000;
    // The options hold a pointer to the settings, and static storage makes them outlive each App
    // that reads through it.
    static const ServiceSettings placeholders = builtInServiceSettings();
    // Starts from complete settings and puts the two installation hosts back to their
    // placeholders, so the sign-in passes and the installation does not.
    static const ServiceSettings signInOnly = [] {
        ServiceSettings s = testing::setUpServiceSettings();
        s.versionManifestHost = builtInServiceSettings().versionManifestHost;
        s.assetObjectHost = builtInServiceSettings().assetObjectHost;
        return s;
    }();
    const std::string signInNames = "(halvenorAccountHost, playAuthHost, pstsHost)";
    struct Case {
        const char* what;
        const ServiceSettings* services;
        std::function<void(App&, const fs::path& home)> act;
        const char* where;  // "auth" or "game" of the state, or "reply" for a mods request's answer
        std::string names;
    };
    const auto boot = [](App& app, const fs::path&) { app.handleMessage(R"({"id":1,"method":"uiReady"})"); };
    // Prepares a home that is set up and signed in, with the account check made at the given time.
    // now - 90000 is past the 86400 s limit and forces a renewal; now itself is fresh and lets the
    // launch get as far as the installation. The token has a full day left in both, so the age of
    // the check decides.
    const auto storedAccount = [](const fs::path& h, int64_t checked) {
        ASSERT_TRUE(installClient(h, testing::spanOf("#!/bin/sh\nexit 0\n")).ok);
        writeWhole(h / "launcher.json", json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(checked, "Ann", "u", true, "")}}.dump());
        ASSERT_TRUE(writeAccountFile(accountPath(), {"r", "a", now, 86400}));
    };
    const std::vector<Case> cases = {
        {"a new user's first start", &placeholders, boot, "auth", signInNames},
        {"a stored account's silent sign-in", &placeholders,
         [&](App& app, const fs::path& h) {
             storedAccount(h, now - 90000);
             boot(app, h);
         },
         "auth", signInNames},
        {"the sign-in button", &placeholders, [](App& app, const fs::path&) { app.signInJob(); }, "auth", signInNames},
        {"Play with a stale check", &placeholders,
         [&](App& app, const fs::path& h) {
             storedAccount(h, now - 90000);
             app.launchJob();
         },
         "game", signInNames},
        {"Play with the game to install", &signInOnly,
         [&](App& app, const fs::path& h) {
             storedAccount(h, now);
             app.launchJob();
         },
         "game", "(versionManifestHost, assetObjectHost, dataTablesSha256)"},
        {"a mods search", &placeholders,
         [](App& app, const fs::path&) { app.handleMessage(R"({"id":7,"method":"searchMods","params":{"query":"x"}})"); }, "reply",
         "(modvaneApi, modvaneFileHost)"},
        {"a mod's installation", &placeholders,
         [](App& app, const fs::path&) {
             app.handleMessage(R"({"id":7,"method":"installMod","params":{"projectId":"P1","title":"P One"}})");
         },
         "reply", "(modvaneApi, modvaneFileHost)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App::Options o = testing::appOptions(false, "app-id");
        o.services = c.services;
        // Clears the tables digest, which is why dataTablesSha256 is among the names missing for
        // the installation.
        o.tables.sha256.clear();
        testing::AppFixture f(o, testing::spanOf(program));
        f.app->pause = [](int) {};
        f.app->unixNow = [&] { return now; };
        int opened = 0;
        App::Hooks hooks = f.page.hooks();
        hooks.signInOpener = [&](const std::string&, const std::string&, std::function<void(const std::string&, const std::string&)>) {
            ++opened;
        };
        // The fixture's own App has no counting opener, so a new one takes its place over the same
        // home, client and page. pause and unixNow are members of the App and must be set again.
        f.app = std::make_unique<App>(f.http, o, hooks, testing::spanOf(program));
        f.app->pause = [](int) {};
        f.app->unixNow = [&] { return now; };
        // Before anything ran, the sign-in button is off when its services are missing.
        EXPECT_EQ(json::parse(f.app->stateText())["auth"]["configured"], c.services != &placeholders);
        c.act(*f.app, f.home.path());
        // Some acts run to their end in this thread and others start a job or are answered later,
        // so the test waits until the error code is in some push.
        ASSERT_TRUE(testing::waitFor([&] {
            for (const std::string& text : f.page.texts())
                if (text.find("no_services") != std::string::npos) return true;
            return false;
        }));
        f.app->stop();
        json error;
        // The last match wins: for a mods request the answer with its id, 7, otherwise the error
        // member of the named part in the last state.
        for (const std::string& text : f.page.texts()) {
            const json j = json::parse(text);
            if (std::string(c.where) == "reply" && j.value("id", 0) == 7) error = j["error"];
            if (std::string(c.where) != "reply" && j.contains("state")) error = j["state"][c.where]["error"];
        }
        ASSERT_TRUE(error.is_object()) << f.page.last();
        EXPECT_EQ(error["code"], "no_services");
        const std::string message = error["message"];
        EXPECT_NE(message.find(" needs are not set up in this launcher " + c.names + ". "), std::string::npos) << message;
        EXPECT_NE(message.find("DROVIK_LAUNCHER_SERVICES"), std::string::npos) << message;
        // front() is evaluated only when the expectation fails, that is, when there is a call to
        // show.
        EXPECT_TRUE(f.http.calls().empty()) << f.http.calls().front().url;
        EXPECT_EQ(opened, 0);
    }
}

// A client program that records its arguments, folder and environment, then waits.
std::string recordingProgram(const fs::path& out, int seconds) {
    // The pid file is written last, so once it has content the other three are complete. $$ is the
    // process id of the shell that runs the script. Arguments go one to a line, so that spaces and
    // quotes in them stay visible.
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$@\" > \"" + out.string() + ".args\"\n"
           "pwd > \"" + out.string() + ".folder\"\n"
           "env > \"" + out.string() + ".env\"\n"
           "echo $$ > \"" + out.string() + ".pid\"\n"
           "sleep " + std::to_string(seconds) + "\n";
}

TEST(LauncherLaunch, TheTokenReachesTheClientsEnvironmentOnly) {
    testing::TempFolder out;
    const fs::path record = out / "client";
    const std::string program = recordingProgram(record, 30);
    std::vector<bool> minimized;
    std::mutex minimizedMutex;
    testing::TempHome home;
    testing::FakeHttpClient http;
    testing::PageRecorder page;
    App::Hooks hooks = page.hooks();
    hooks.setMinimized = [&](bool m) {
        std::lock_guard lock(minimizedMutex);
        minimized.push_back(m);
    };
    App app(http, testing::appOptions(), hooks, testing::spanOf(program));
    app.unixNow = [] { return int64_t{1'800'000'000}; };
    writeWhole(home / "launcher.json",
               json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(1'800'000'000, "Ann \"A\"", "u-1", true, "")}}.dump());
    ASSERT_TRUE(writeAccountFile(accountPath(), {"refresh-token-x", "game-token-5f3a", 1'800'000'000, 86400}));
    finishedVersion(home / "game/26.3");
    // The bridge needs an account in the state to accept the launch. The name passed to the client
    // comes from the stored check instead, and the quotes in that one show which was used.
    app.updateState([](json& s) { s["account"] = json{{"name", "Ann"}}; });

    EXPECT_EQ(app.handleMessage(R"({"id":1,"method":"launch"})"), R"({"id":1,"ok":true,"result":{}})");
    ASSERT_TRUE(testing::waitFor([&] { return fs::exists(record.string() + ".pid") && lastState(page)["game"]["status"] == "running"; }));
    // The shell creates the file before echo writes to it, so its existence is not enough:
    // std::stoi would throw on empty text.
    ASSERT_TRUE(testing::waitFor([&] { return !readWhole(record.string() + ".pid").empty(); }));
    const pid_t child = std::stoi(readWhole(record.string() + ".pid"));
    // The token is given to the child alone; the launcher's own environment must stay without it,
    // both while the client runs and after the launcher has stopped.
    EXPECT_EQ(std::getenv("DROVIK_GAME_TOKEN"), nullptr);
    const std::string args = readWhole(record.string() + ".args");
    const fs::path versionFolder = home / "game/26.3";
    EXPECT_EQ(args, "--assets\n" + (versionFolder / "assets").string() + "\n--username\nAnn \"A\"\n--uuid\nu-1\n--size\n1280x720\n");
    // The folder under client is not known in advance, so it is found by the program's name. The
    // client's working folder must be the program's own.
    std::string written;
    for (const auto& e : fs::recursive_directory_iterator(home / "client"))
        if (e.path().filename() == "Drovik") written = e.path().parent_path().string();
    EXPECT_EQ(readWhole(record.string() + ".folder"), written + "\n");
    EXPECT_NE(readWhole(record.string() + ".env").find("\nDROVIK_GAME_TOKEN=game-token-5f3a\n"), std::string::npos);
    // By default other users can read a process's command line through /proc, so the token must
    // not be there.
    EXPECT_EQ(readWhole("/proc/" + std::to_string(child) + "/cmdline").find("game-token"), std::string::npos);

    // Stopping the launcher ends the wait after one more slice; the client lives on.
    const uint32_t slices = app.launchWaitSlices.load();
    app.stop();
    EXPECT_LE(app.launchWaitSlices.load(), slices + 1);
    // Signal 0 sends nothing and only checks that the process exists.
    EXPECT_EQ(::kill(child, 0), 0);
    ::kill(child, SIGKILL);
    EXPECT_EQ(std::getenv("DROVIK_GAME_TOKEN"), nullptr);
    {
        std::lock_guard lock(minimizedMutex);
        EXPECT_EQ(minimized, (std::vector<bool>{true, false}));
    }
    const std::string log = readWhole(home / "logs/launcher.log");
    EXPECT_NE(log.find("the sign-in is still good: starting the game without asking Halvenor again"), std::string::npos);
    EXPECT_NE(log.find("client is unsigned (a development build)"), std::string::npos);
    EXPECT_NE(log.find("starting the client; game data: " + versionFolder.string()), std::string::npos);
    EXPECT_EQ(log.find("game-token"), std::string::npos);
    for (const std::string& text : page.texts()) EXPECT_EQ(text.find("game-token"), std::string::npos);
    EXPECT_TRUE(http.calls().empty());
}

TEST(LauncherLaunch, AProgramChangedAfterTheWriteOutOrNoProgramStartsNothing) {
    testing::TempFolder out;
    const std::string program = recordingProgram(out / "client", 0);
    for (const bool swap : {true, false}) {
        testing::TempHome home;
        testing::FakeHttpClient http;
        // With the swap the carried program is a valid script. Without it the bytes have no #!
        // line, so the system refuses to execute them with ENOEXEC.
        const std::string bytes = swap ? program : std::string("not a program at all\n");
        App::Hooks hooks;
        std::vector<std::string> texts;
        // The push runs inside the job, so the replacement happens at a fixed point: after the
        // write-out and before the launcher starts the program.
        hooks.postToPage = [&](const std::string& text) {
            texts.push_back(text);
            // Right after the write-out, the program at its place is replaced.
            if (swap && text.find("Starting Drovik") != std::string::npos)
                for (const auto& e : fs::recursive_directory_iterator(home / "client"))
                    if (e.path().filename() == "Drovik") {
                        // Removed first, so that writing makes a new file instead of changing the
                        // old one in place. The new script would leave a "swapped" file if it ever
                        // ran.
                        fs::remove(e.path());
                        writeWhole(e.path(), "#!/bin/sh\ntouch \"" + (out / "swapped").string() + "\"\n");
                        ::chmod(e.path().c_str(), 0755);
                    }
        };
        App app(http, testing::appOptions(), hooks, testing::spanOf(bytes));
        app.unixNow = [] { return int64_t{1'800'000'000}; };
        writeWhole(home / "launcher.json",
                   json{{"accountCheck", accountCheckRecord(1'800'000'000, "Ann", "u", true, "")}}.dump());
        ASSERT_TRUE(writeAccountFile(accountPath(), {"r", "tok", 1'800'000'000, 86400}));
        finishedVersion(home / "game/26.3");
        // Called directly and not through startJob(), so the job is finished on return and texts
        // needs no lock.
        app.launchJob();
        const json state = json::parse(texts.back())["state"];
        if (swap) {
            EXPECT_EQ(state["game"]["error"],
                      (json{{"code", "untrusted"},
                            {"message", "The Drovik client could not be verified (it is not the program this launcher "
                                        "carries). Nothing was started."}}));
        } else {
            EXPECT_EQ(state["game"]["error"],
                      (json{{"code", "spawn"}, {"message", "The game could not be started (error " + std::to_string(ENOEXEC) + ")."}}));
        }
        EXPECT_EQ(state["game"]["status"], "ready");
    }
    EXPECT_FALSE(fs::exists(out / "swapped"));
    EXPECT_FALSE(fs::exists(out / "client.args"));
}

TEST(LauncherLaunch, RenewalExpiryAndNoProfile) {
    // A stale check renews: an invalid grant twice signs the player out and deletes the account.
    testing::AppFixture f(testing::appOptions(false, "client-id"), {});
    const std::string program = "#!/bin/sh\nexit 0\n";
    // The fixture supplies the home, the client and the page; this App is the one that carries a
    // program. No account check has been stored, so the token cannot be reused although it has a
    // full day left.
    App app(f.http, testing::appOptions(false, "client-id"), f.page.hooks(), testing::spanOf(program));
    app.unixNow = [] { return int64_t{1'800'000'000}; };
    ASSERT_TRUE(writeAccountFile(accountPath(), {"r", "tok", 1'800'000'000, 86400}));
    // Both token requests get this answer. The first refusal is not final: the launcher asks once
    // more, hence the two calls, and signs the player out only after the second.
    f.http.on("POST", "https://", {{400, R"({"error":"invalid_grant","error_description":"expired"})", ""}});
    app.launchJob();
    json state = lastState(f.page);
    EXPECT_EQ(state["phase"], "signin");
    EXPECT_EQ(state["auth"]["message"], "Your sign-in has expired. Please sign in again.");
    EXPECT_TRUE(state["game"]["error"].is_null());
    EXPECT_FALSE(fs::exists(f.home / "account.bin"));
    EXPECT_EQ(f.http.calls().size(), 2u);

    // No stored account: the sign-in view, nothing asked.
    app.launchJob();
    EXPECT_EQ(f.http.calls().size(), 2u);
    EXPECT_EQ(lastState(f.page)["auth"]["status"], "signedOut");
}

}  // namespace
}  // namespace launcher
