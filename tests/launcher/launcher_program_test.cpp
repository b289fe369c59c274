// The launcher program end to end under the test display: DrovikLauncher and its twin (the same
// sources with a test page) in temporary per-user folders, every service a closed port on
// 127.0.0.1 or the HTTPS stand-in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <X11/Xlib.h>
#include <nlohmann/json.hpp>

#include "launcher/avatar.h"
#include "launcher/client_program.h"
#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/launcher_settings.h"
#include "launcher/stored_account.h"
#include "platform/process.h"
#include "tests/launcher/http_support.h"
#include "tests/launcher/made_once.h"

extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::readWhole;
using testing::writeWhole;
using testing::answer;

fs::path binDir() {
    if (const char* dir = std::getenv("DROVIK_BIN_DIR")) return dir;
    return fs::path(DROVIK_BINARY_DIR) / "bin";
}

// The width and height of a PNG file (0, 0 when it is none).
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
    const std::string bytes = readWhole(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    const auto word = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

class LauncherProgram : public testing::HttpTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
        for (const char* name : {"local", "roaming", "data"}) fs::create_directories(folder / name);
        env.set("LOCALAPPDATA", (folder / "local").c_str());
        env.set("APPDATA", (folder / "roaming").c_str());
        env.set("XDG_DATA_HOME", (folder / "data").c_str());
        env.set("DROVIK_LAUNCHER_HOME", nullptr);  // the client and the launcher share the home
        env.set("DROVIK_LAUNCHER_NO_BROWSER", "");
        env.set("ASAN_OPTIONS", "detect_leaks=0");
        // The web engine's false type-check reports (see the file).
        env.set("UBSAN_OPTIONS", "print_stacktrace=1:suppressions=" DROVIK_SOURCE_DIR "/tests/launcher/ubsan.supp");
        env.set("DROVIK_MS_CLIENT_ID", "test-client");
        home = folder / "local/Drovik";
        writeServices({});
    }

    // Every service a closed port, with the members given on top.
    void writeServices(const json& extra) {
        const std::string closed = "127.0.0.1:" + std::to_string(testing::closedPort());
        json s = {{"halvenorAccountHost", closed},  {"playAuthHost", closed},     {"pstsHost", closed},
                  {"zuriredevServicesHost", closed}, {"skinTextureHost", closed},  {"versionManifestHost", closed},
                  {"assetObjectHost", closed},       {"modvaneApi", "https://" + closed + "/v2"},
                  {"modvaneFileHost", closed},       {"dataTablesUrl", "https://" + closed + "/tables.zip"},
                  {"dataTablesSha256", kTablesSha},  {"dataTablesSize", "100"}};
        for (const auto& [k, v] : extra.items()) s[k] = v;
        writeWhole(folder / "services.json", s.dump());
        env.set("DROVIK_LAUNCHER_SERVICES", (folder / "services.json").c_str());
    }

    // Runs a launcher to its end (at most two minutes); its exit status.
    int run(const std::vector<std::string>& arguments, const std::string& program = "DrovikLauncher") {
        const pid_t pid = spawn(arguments, program);
        if (pid <= 0) return -1;
        for (int i = 0; i < 1200; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -2;
    }
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& program = "DrovikLauncher") {
        std::vector<std::string> line = {(binDir() / program).string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        return drovik::platform::startProcess(line, environment, folder.path().string()).pid;
    }
    std::string logText() const { return readWhole(home / "logs/launcher.log"); }

    // Keeps a capture beside the test's results for review.
    static void keep(const fs::path& file, const std::string& name) {
        std::error_code ignored;
        fs::copy_file(file, fs::path(DROVIK_BINARY_DIR) / ("launcher-" + name + ".png"), fs::copy_options::overwrite_existing,
                      ignored);
    }

    static inline const std::string kTablesSha = std::string(63, '1') + "2";
    fs::path home;
};

TEST_F(LauncherProgram, FirstStartThenAReturningPlayer) {
    const fs::path shot = folder / "first.png";
    ASSERT_EQ(run({"--screenshot", shot.string(), "--wait", "300"}), 0) << logText();
    EXPECT_TRUE(std::regex_match(readWhole(shot.string() + ".txt"),
                                 std::regex(R"(\{"captured": true, "startedMs": [0-9]+, "browserPid": [0-9]+\}\n)")));
    EXPECT_EQ(pngSize(shot), (std::pair<uint32_t, uint32_t>{1100, 700}));
    keep(shot, "first-start");
    EXPECT_EQ(readWhole(home / "launcher.json"), R"({"setupVersion":1})");
    EXPECT_TRUE(fs::is_regular_file(folder / "data/applications/drovik-launcher.desktop"));
    const std::string first = logText();
    EXPECT_NE(first.find("the UI is ready after"), std::string::npos);

    // A returning player: a protected account, a fresh account check and a ready game folder.
    const auto now = static_cast<int64_t>(std::time(nullptr));
    writeWhole(home / "launcher.json",
               json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(now, "Ann", "u-1", true, "")}}.dump());
    ASSERT_TRUE(writeAccountFile(home / "account.bin", {"refresh-r", "game-g", now, 86400}));
    const fs::path version = home / "game/26.3";
    writeWhole(version / "installed.json", R"({"id":"26.3"})");
    writeWhole(version / "assets/zuriredev/sounds.json", "{}");
    for (const std::string& name : tableFiles()) writeWhole(version / name, "{}");
    fs::create_directories(version / "data/zuriredev");
    writeWhole(version / "tables.json", R"({"files":12,"sha256":")" + kTablesSha + "\"}");
    const fs::path logs = folder / "logs.png";
    ASSERT_EQ(run({"--screenshot", logs.string(), "--wait", "500", "--page", "logs"}), 0) << logText();
    EXPECT_EQ(pngSize(logs), (std::pair<uint32_t, uint32_t>{1100, 700}));
    keep(logs, "home-logs");
    EXPECT_NE(logText().find("the account was checked less than a day ago: going straight to the home screen"),
              std::string::npos);
}

// The program as a new user starts it, without a services file: its built-in hosts are
// placeholders, so the first start ends on the sign-in view with the card that says so.
TEST_F(LauncherProgram, WithoutAServicesFileTheSignInViewSaysSo) {
    env.set("DROVIK_LAUNCHER_SERVICES", nullptr);
    const fs::path shot = folder / "no-services.png";
    ASSERT_EQ(run({"--screenshot", shot.string(), "--wait", "1500"}), 0) << logText();
    keep(shot, "no-services");
    const std::string log = logText();
    EXPECT_NE(log.find("sign-in problem: no_services: The online services the sign-in needs are not set up in this launcher "
                       "(halvenorAccountHost, playAuthHost, pstsHost)."),
              std::string::npos)
        << log;
}

TEST_F(LauncherProgram, AStoredAccountIsRenewedSilentlyThenExpires) {
    // The first start sets up the home folder; no account is stored yet.
    ASSERT_EQ(run({"--screenshot", (folder / "setup.png").string(), "--wait", "300"}), 0) << logText();
    const fs::path skins = testing::madeSkins();
    ASSERT_FALSE(skins.empty()) << "make_skins.py failed";
    const std::string skin = readWhole(skins / "skin64x64.png");
    ASSERT_FALSE(skin.empty());
    // The skin host is a stand-in of its own, so that the profile can name its port.
    testing::HttpsStandIn skinHost;
    skinHost.on("GET /skins/alex.png", {answer(200, skin)});
    // Three launcher runs under a loaded machine outlast the stand-ins' usual minute.
    ASSERT_TRUE(skinHost.start(300)) << skinHost.error();
    const std::string authority = "127.0.0.1:" + std::to_string(skinHost.port());
    standIn.on("POST /oauth20_token.srf",
               {answer(200, R"({"access_token":"HALV-A-61","refresh_token":"HALV-R-62","expires_in":3600})"),
                answer(400, R"({"error":"invalid_grant","error_description":"The grant has expired."})")})
        .on("POST /user/authenticate", {answer(200, R"({"Token":"UT-63","DisplayClaims":{"xui":[{"uhs":"UH1"}]}})")})
        .on("POST /psts/authorize", {answer(200, R"({"Token":"PSTS-64"})")})
        .on("POST /authentication/login_with_play", {answer(200, R"({"access_token":"GAME-65","expires_in":86000})")})
        .on("GET /zuriredev/profile",
            {answer(200, R"({"id":"5d3c1f2a9b8e4d7c6a5b4c3d2e1f0a9b","name":"Alex","skins":[{"url":"https://)" + authority +
                              R"(/skins/alex.png","state":"ACTIVE"}]})")});
    ASSERT_TRUE(standIn.start(300)) << standIn.error();
    const std::string live = "127.0.0.1:" + std::to_string(standIn.port());
    writeServices({{"halvenorAccountHost", live}, {"playAuthHost", live}, {"pstsHost", live}, {"zuriredevServicesHost", live},
                   {"skinTextureHost", authority}});
    ASSERT_TRUE(writeAccountFile(home / "account.bin", {"HALV-R-60", "", 0, 0}));

    ASSERT_EQ(run({"--screenshot", (folder / "renewed.png").string(), "--wait", "8000"}), 0) << logText();
    const std::string log = logText();
    EXPECT_NE(log.find("signed in; the account has a game profile: yes"), std::string::npos) << log;
    const StoredAccount stored = readAccount(home / "account.bin");
    EXPECT_EQ(stored.refresh, "HALV-R-62");
    EXPECT_EQ(stored.access, "GAME-65");
    EXPECT_EQ(stored.accessLife, 86000);
    const json settings = json::parse(readWhole(home / "launcher.json"));
    EXPECT_EQ(settings["accountCheck"]["name"], "Alex");
    EXPECT_EQ(settings["accountCheck"]["avatar"], renderAvatar(skin, 12));
    for (const char* secret : {"HALV-A-61", "HALV-R-62", "HALV-R-60", "UT-63", "PSTS-64", "GAME-65"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(readWhole(home / "launcher.json").find(secret), std::string::npos) << secret;
    }

    // The next start finds the check fresh; with it made a day old the renewal is refused.
    json aged = settings;
    aged["accountCheck"]["at"] = settings["accountCheck"]["at"].get<int64_t>() - 90000;
    writeWhole(home / "launcher.json", aged.dump());
    // The refused renewal comes from the stand-in and only then does the page show the expiry: in
    // a two-core run of the test command 6 s after the page's load were not enough for it.
    ASSERT_EQ(run({"--screenshot", (folder / "expired.png").string(), "--wait", "15000"}), 0) << logText();
    keep(folder / "expired.png", "sign-in-expired");
    EXPECT_FALSE(fs::exists(home / "account.bin"));
    // The state says the sign-in expired: the sign-in view shows that sentence in orange (its
    // only orange), read back by the independent PNG reader over a grid of the card's area.
    std::vector<std::string> args = {drovik::testing::python3(), std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py",
                                     (folder / "expired.png").string()};
    for (int y = 100; y < 650; y += 3)
        for (int x = 300; x < 800; x += 3) args.push_back(std::to_string(x) + "," + std::to_string(y));
    std::istringstream pixels(drovik::testing::captureOutput(args));
    int orange = 0, fields = 0;
    for (std::string word; pixels >> word; ++fields) {
        if (fields < 6 || word.size() != 8) continue;
        const int r = std::stoi(word.substr(0, 2), nullptr, 16), g = std::stoi(word.substr(2, 2), nullptr, 16),
                  b = std::stoi(word.substr(4, 2), nullptr, 16);
        orange += std::abs(r - 0xff) < 12 && std::abs(g - 0xa3) < 12 && std::abs(b - 0x47) < 12;
    }
    EXPECT_GT(fields, 1000);
    EXPECT_GT(orange, 20) << "the expiry sentence";
    // Both starts renewed with the token they had stored (the form bodies hold it).
    std::vector<std::string> renewals;
    for (const auto& request : standIn.requests())
        if (request.path == "/oauth20_token.srf") renewals.push_back(request.body);
    ASSERT_EQ(renewals.size(), 2u);
    EXPECT_NE(renewals[0].find("refresh_token=HALV-R-60"), std::string::npos);
    EXPECT_NE(renewals[1].find("refresh_token=HALV-R-62"), std::string::npos);
}

TEST_F(LauncherProgram, OneShotModes) {
    // The signature report: a missing file, then a program (unsigned here).
    EXPECT_EQ(run({"--verify-signature", (folder / "none").string()}), 1);
    EXPECT_EQ(run({"--verify-signature", (binDir() / "DrovikLauncher").string(), "--selftest-tables", "x"}), 2);
    EXPECT_NE(logText().find(": unsigned (accepted only while this launcher expects no publisher)"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "x"));

    // The tables self-test on the stand-in, then on a closed port.
    const fs::path source = testing::madeUpGameVersion();
    ASSERT_FALSE(source.empty()) << "make_game_version.py failed";
    const json summary = json::parse(readWhole(source / "summary.json"));
    // The made-up version: its content (the client archive, the asset index and objects, the
    // tables), its description and the manifest naming it, each on a stand-in of its own.
    testing::HttpsStandIn content, describer;
    content.on("GET /tables.zip", {answer(200, readWhole(source / "tables.zip"))})
        .on("GET /client.jar", {answer(200, readWhole(source / "client.jar"))})
        .on("GET /index.json", {answer(200, readWhole(source / "index.json"))});
    for (const auto& [name, hash] : summary["objects"].items()) {
        const std::string h = hash.get<std::string>();
        content.on("GET /" + h.substr(0, 2) + "/" + h, {answer(200, readWhole(source / ("objects/" + h)))});
    }
    start(content);
    const json description = {
        {"downloads",
         {{"client", {{"url", content.address() + "/client.jar"}, {"sha1", summary["clientSha1"]}, {"size", summary["clientSize"]}}}}},
        {"assetIndex", {{"url", content.address() + "/index.json"}, {"sha1", summary["indexSha1"]}}}};
    describer.on("GET /v/26.3.json", {answer(200, description.dump())});
    start(describer);
    standIn.on("GET /game/version_manifest_v2.json",
               {answer(200, json{{"versions", {{{"id", "26.3"}, {"url", describer.address() + "/v/26.3.json"}}}}}.dump())});
    start();
    writeServices({{"dataTablesUrl", content.address() + "/tables.zip"},
                   {"dataTablesSha256", summary["tablesSha256"]},
                   {"dataTablesSize", std::to_string(summary["tablesSize"].get<uint64_t>())},
                   {"versionManifestHost", "127.0.0.1:" + std::to_string(standIn.port())},
                   {"assetObjectHost", "127.0.0.1:" + std::to_string(content.port())}});
    const fs::path tables = folder / "tables";
    EXPECT_EQ(run({"--selftest-tables", tables.string()}), 0) << logText();
    EXPECT_EQ(readWhole(tables / "selftest-tables.txt"), "ok: Drovik's data tables are ready");
    for (const std::string& name : tableFiles()) EXPECT_TRUE(fs::is_regular_file(tables / "26.3" / name)) << name;
    const fs::path installed = folder / "installed";
    EXPECT_EQ(run({"--selftest-install", installed.string()}), 0) << logText();
    EXPECT_EQ(readWhole(installed / "selftest-install.txt").rfind("ok: ", 0), 0u) << readWhole(installed / "selftest-install.txt");
    EXPECT_TRUE(std::regex_search(logText(), std::regex("install: [^\n]+ 100%\n"))) << logText();  // the decade log

    writeServices({});
    const fs::path offline = folder / "offline";
    EXPECT_EQ(run({"--selftest-tables", offline.string()}), 1);
    EXPECT_EQ(readWhole(offline / "selftest-tables.txt").rfind("failed: Drovik's data tables could not be downloaded: ", 0), 0u);
    EXPECT_EQ(run({"--selftest-install", offline.string()}), 1);
    EXPECT_EQ(readWhole(offline / "selftest-install.txt").rfind("failed: Could not reach Didoro: ", 0), 0u);
}

// The mods self-test on stand-ins of the catalogue and its file host: a page with an
// optimisation mod, a mod without a file for the game version and one that installs; then a
// page on which no candidate has a file, and a closed port.
TEST_F(LauncherProgram, TheModsSelfTest) {
    const fs::path made = testing::madeJar("plain", {{"fabric.mod.json", R"({"schemaVersion":1,"id":"plainmod","name":"Plain Mod","version":"1.0.0"})"}});
    ASSERT_FALSE(made.empty()) << "jar failed";
    const std::string jar = readWhole(made);
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(24, '\0');
    testing::HttpsStandIn files;
    files.on("GET /icons/a.png", {answer(200, png)}).on("GET /data/plain-1.0.jar", {answer(200, jar)});
    ASSERT_TRUE(files.start(120)) << files.error();
    const std::string fileBase = files.address();
    const auto hit = [&](const char* id, const char* title, json categories, std::string icon) {
        return json{{"project_id", id}, {"slug", id}, {"title", title}, {"icon_url", icon}, {"categories", categories}};
    };
    const json page = {{"hits",
                        {hit("Turbo1", "Turbo", {"optimization"}, ""), hit("Bare1", "Bare", {"utility"}, fileBase + "/icons/a.png"),
                         hit("Plain1", "Plain Mod", {"utility"}, fileBase + "/icons/a.png")}},
                       {"offset", 0},
                       {"limit", 20},
                       {"total_hits", 41}};
    const json versions = json::array({{{"id", "v9"},
                                        {"version_number", "1.0.0"},
                                        {"version_type", "release"},
                                        {"loaders", {"fabric"}},
                                        {"files",
                                         {{{"filename", "plain-1.0.jar"},
                                           {"url", fileBase + "/data/plain-1.0.jar"},
                                           {"hashes", {{"sha1", sha1Hex(jar)}}},
                                           {"size", jar.size()},
                                           {"primary", true}}}}}});
    const json onlyBare = {{"hits", {hit("Bare1", "Bare", {"utility"}, "")}}, {"total_hits", 1}};
    standIn.on("GET /v2/search*", {answer(200, page.dump()), answer(200, onlyBare.dump())})
        .on("GET /v2/project/Turbo1", {answer(200, R"({"id":"Turbo1","slug":"turbo","title":"Turbo","categories":["optimization"]})")})
        .on("GET /v2/project/Bare1/version*", {answer(200, "[]")})
        .on("GET /v2/project/Bare1", {answer(200, R"({"id":"Bare1","slug":"bare","title":"Bare","categories":[]})")})
        .on("GET /v2/project/Plain1/version*", {answer(200, versions.dump())})
        .on("GET /v2/project/Plain1", {answer(200, R"({"id":"Plain1","slug":"plain","title":"Plain Mod","categories":[]})")});
    start();
    writeServices({{"modvaneApi", standIn.address()}, {"modvaneFileHost", "127.0.0.1:" + std::to_string(files.port())}});

    const fs::path passed = folder / "mods-ok", none = folder / "mods-none", offline = folder / "mods-offline";
    EXPECT_EQ(run({"--selftest-mods", passed.string()}), 0) << logText();
    EXPECT_EQ(readWhole(passed / "selftest-mods.txt"),
              "ok: 3 mods of 41, 2 pictures, 1 optimization mods marked (Turbo refused by the check), installed Plain Mod "
              "1.0.0 as plain-1.0.jar");
    EXPECT_EQ(readWhole(passed / "mods/plain-1.0.jar"), jar);
    EXPECT_EQ(run({"--selftest-mods", none.string()}), 1);
    EXPECT_EQ(readWhole(none / "selftest-mods.txt"),
              "failed: no mod of the first page had a .jar for 26.3 (Bare: This mod has no .jar file for this version of "
              "Zuriredev.)");
    writeServices({});
    EXPECT_EQ(run({"--selftest-mods", offline.string()}), 1);
    EXPECT_EQ(readWhole(offline / "selftest-mods.txt").rfind("failed: the search: ", 0), 0u) << readWhole(offline / "selftest-mods.txt");
}

TEST_F(LauncherProgram, SingleInstanceAndTheSignInSelfTest) {
    const pid_t first = spawn({});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(testing::waitFor([&] { return logText().find("the UI is ready after") != std::string::npos; }) ||
                testing::waitFor([&] { return logText().find("the UI is ready after") != std::string::npos; }));
    // A second plain start hands over and ends with 0, and the first window takes the keyboard's
    // focus, which the test gave to nobody before; a capture run opens its own window.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a passing window of the toolkit
    std::vector<Window> windows;
    ASSERT_TRUE(testing::waitFor([&] {
        windows.clear();
        FILE* found = ::popen(("xdotool search --onlyvisible --pid " + std::to_string(first) + " 2>/dev/null").c_str(), "r");
        for (unsigned long id; found && std::fscanf(found, "%lu", &id) == 1;) windows.push_back(id);
        if (found) ::pclose(found);
        return !windows.empty();
    }));
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
    // The focused window, or the launcher's window it lies in.
    const auto launcherHasFocus = [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        for (Window w = focus; w != 0 && w != PointerRoot;) {
            if (std::find(windows.begin(), windows.end(), w) != windows.end()) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            w = parent;
        }
        return false;
    };
    EXPECT_FALSE(launcherHasFocus());
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(testing::waitFor(launcherHasFocus));
    XCloseDisplay(display);
    const fs::path shot = folder / "second.png";
    EXPECT_EQ(run({"--screenshot", shot.string(), "--wait", "0"}), 0);
    EXPECT_EQ(pngSize(shot).first, 1100u);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    EXPECT_EQ(run({"--selftest-signin"}), 0) << logText();
    const std::string log = logText();
    EXPECT_NE(log.find("sign-in self-test, redirect: ok"), std::string::npos) << log;
    EXPECT_NE(log.find("sign-in self-test, cancel: ok"), std::string::npos) << log;
}

TEST_F(LauncherProgram, TheTwinStartsTheClientItCarries) {
    // The game folder is the demo tree (the build makes it with this tree's demo tool), made
    // ready for the launcher.
    const fs::path version = home / "game/26.3", demo = DROVIK_TEST_DEMO;
    ASSERT_TRUE(fs::is_directory(demo / "assets")) << demo << ": build the drovik_test_demo target";
    fs::create_directories(version.parent_path());
    fs::copy(demo, version, fs::copy_options::recursive);
    writeWhole(version / "installed.json", R"({"id":"26.3"})");
    if (!fs::exists(version / "assets/zuriredev/sounds.json")) writeWhole(version / "assets/zuriredev/sounds.json", "{}");
    for (const std::string& name : tableFiles())
        if (!fs::exists(version / name)) writeWhole(version / name, "{}");
    fs::create_directories(version / "data/zuriredev");
    writeWhole(version / "tables.json", R"({"files":12,"sha256":")" + kTablesSha + "\"}");
    const auto now = static_cast<int64_t>(std::time(nullptr));
    writeWhole(home / "launcher.json",
               json{{"setupVersion", 1}, {"accountCheck", accountCheckRecord(now, "Ann", "u-1", true, "")}}.dump());
    ASSERT_TRUE(writeAccountFile(home / "account.bin", {"refresh-r", "game-token-7c1d", now, 86400}));

    // The program the twin carries, written out as its set-up would have.
    const std::string carried = readWhole(fs::path(DROVIK_BINARY_DIR) / "launcher/Drovik.carried");
    ASSERT_TRUE(installClient(home, {reinterpret_cast<const unsigned char*>(carried.data()), carried.size()}).ok);

    const pid_t launcher = spawn({}, "drovik_launcher_twin");
    ASSERT_GT(launcher, 0);
    pid_t client = 0;
    std::smatch match;
    const std::regex started("started the client, process ([0-9]+)");
    bool found = false;
    std::string seen;  // the log the match points into
    for (int i = 0; i < 1200 && !found; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = logText();
        found = std::regex_search(seen, match, started);
        int status = 0;
        if (!found && ::waitpid(launcher, &status, WNOHANG) == launcher) break;
    }
    ASSERT_TRUE(found) << logText();
    client = std::stoi(match[1].str());
    // The token reached the client through its environment: there as it was given, or, once the
    // client has read it, its bytes cleared in place (the variable and as many zero bytes).
    const std::string environment = readWhole("/proc/" + std::to_string(client) + "/environ");
    const std::string token = "game-token-7c1d";
    const bool given = environment.find("DROVIK_GAME_TOKEN=" + token + '\0') != std::string::npos;
    const bool cleared = environment.find("DROVIK_GAME_TOKEN=" + std::string(token.size() + 1, '\0')) != std::string::npos;
    EXPECT_TRUE(given || cleared) << "the client's environment holds no token of its length";
    EXPECT_EQ(readWhole("/proc/" + std::to_string(launcher) + "/environ").find("game-token"), std::string::npos);
    EXPECT_EQ(readWhole("/proc/" + std::to_string(client) + "/cmdline").find("game-token"), std::string::npos);
    ASSERT_TRUE(testing::waitFor([&] { return readWhole(home / "logs/latest.log").find("--size 1280x720") != std::string::npos; }))
        << readWhole(home / "logs/latest.log");
    const std::string clientLog = readWhole(home / "logs/latest.log");
    EXPECT_NE(clientLog.find("--username <hidden> --uuid <hidden>"), std::string::npos) << clientLog;
    EXPECT_EQ(clientLog.find("Ann"), std::string::npos);
    // F2 in the client's window writes a screenshot of its title screen.
    const fs::path shots = folder / "roaming/.zuriredev/screenshots";
    const std::string press = "for id in $(xdotool search --pid " + std::to_string(client) +
                              " 2>/dev/null); do xdotool key --window \"$id\" F2 >/dev/null 2>&1; done";
    std::string shot;
    for (int i = 0; i < 300 && shot.empty(); ++i) {
        if (i % 10 == 0 && std::system(press.c_str()) != 0) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code error;
        for (fs::directory_iterator it(shots, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".png") shot = it->path().string();
    }
    ASSERT_FALSE(shot.empty()) << readWhole(home / "logs/latest.log");
    ASSERT_TRUE(testing::waitFor([&] { return pngSize(shot).first == 1280; }));
    std::string line = drovik::testing::captureOutput(
        {drovik::testing::python3(), std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py", shot, "--layout"});
    EXPECT_EQ(line.rfind("1280 720 ", 0), 0u) << line;
    keep(shot, "client-title-screen");
    EXPECT_NE(readWhole(home / "logs/latest.log").find("screenshot"), std::string::npos);

    // The test ends the client; the page then closes the launcher, which ends with 0.
    ::kill(client, SIGTERM);
    int status = -1;
    for (int i = 0; i < 600; ++i) {
        if (i == 200) ::kill(client, SIGKILL);  // a client slow to end is ended all the same
        if (::waitpid(launcher, &status, WNOHANG) == launcher) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(WIFEXITED(status)) << logText();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = logText();
    for (const char* line : {"the sign-in is still good: starting the game without asking Halvenor again",
                             "client is unsigned (a development build)", "Drovik Launcher closed"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("game-token"), std::string::npos);
}

}  // namespace
}  // namespace launcher
