// Mods installed from the Modvane catalogue over HTTPS against stand-ins of the API and its two
// file hosts: jars made by the JDK's `jar`, every refusal with its code and message and nothing
// left behind, and the App's whole road from a search to the jar in the mods folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

#include "launcher/app.h"
#include "launcher/avatar.h"
#include "launcher/hashes.h"
#include "launcher/modvane.h"
#include "launcher/util.h"
#include "tests/launcher/app_test_support.h"
#include "tests/launcher/http_support.h"
#include "tests/launcher/made_once.h"
#include "tests/launcher/modvane_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::answer;
using testing::readWhole;
using testing::writeWhole;
using drovik::testing::StandInResponse;

// The test jars, made once for the build tree with `jar`: a plain mod, one whose id is on the
// optimisation list, one that needs such a mod, and one without metadata.
struct Jars {
    // The four jar strings hold file contents, not paths. `listedId` has its value before the
    // constructor's body runs, so the metadata written there can already name it.
    std::string plain, listed, needs, bare, listedId = testing::listedOptimizationId();
    // Names the jars that could not be made. The constructor carries on after a failure, and SetUp
    // reads this string and stops the test.
    std::string error;

    Jars() {
        plain = make("plain", R"({"schemaVersion":1,"id":"plainmod","name":"Plain Mod","version":"1.0.0"})");
        listed = make("listed", json({{"schemaVersion", 1}, {"id", listedId}, {"name", "Turbo"}, {"version", "2"}}).dump());
        needs = make("needs", json({{"schemaVersion", 1}, {"id", "needsmod"}, {"name", "Needy"}, {"version", "1"},
                                    {"depends", {{"fabricloader", ">=0.15"}, {listedId, "*"}}}}).dump());
        bare = make("bare", "");
    }
    // Each jar carries a readme with its own name, so even the one without metadata has content
    // and no two are alike. Empty metadata leaves out fabric.mod.json. A jar that could not be
    // made gives an empty string and an entry in `error`.
    std::string make(const std::string& name, const std::string& metadata) {
        std::vector<std::pair<std::string, std::string>> files = {{"data/readme.txt", name + " content\n"}};
        if (!metadata.empty()) files.emplace_back("fabric.mod.json", metadata);
        const fs::path jar = testing::madeJar(name, files);
        if (jar.empty()) error += "jar failed for " + name;
        return jar.empty() ? std::string() : readWhole(jar);
    }
};

// The static is built at the first call and kept until the program ends, so all tests of a run
// share one set of bytes.
const Jars& jars() {
    static const Jars made;
    return made;
}

class ModvaneInstallTest : public testing::HttpTest {
protected:
    // A fatal failure here keeps the test body from running. With an empty listed id the
    // optimisation refusals would have nothing to recognise.
    void SetUp() override {
        ASSERT_TRUE(jars().error.empty()) << jars().error;
        ASSERT_FALSE(jars().listedId.empty());
    }
    // Starts the API stand-in and the two file hosts and builds the catalogue client on them.
    void startAll() {
        // The file hosts come first: their ports are known only once they listen, and the client
        // built in startApi must get settings that already name them.
        startFileHosts();
        startApi();
    }
    void startFileHosts() {
        start(files);
        start(raw);
        settings.modvaneFileHost = "127.0.0.1:" + std::to_string(files.port());
        settings.modvaneFileHost2 = "127.0.0.1:" + std::to_string(raw.port());
    }
    void startApi() {
        start(standIn);
        // The two extra slashes must not reach the requests: the last test expects paths such as
        // "/v2/search" from this client.
        modvane = std::make_unique<Modvane>(*client, standIn.address() + "//", settings);
    }
    // `bytes` is what the catalogue claims, not necessarily what the host serves. Digest and size
    // are computed from it, while `file` only picks the address, so a test gets a mismatch by
    // passing other bytes than the scripted answer holds. `name` is the catalogue's file name
    // before it is sanitised.
    ModVersion versionOf(const std::string& file, const std::string& bytes, const testing::HttpsStandIn& host, const std::string& name) {
        ModVersion v;
        v.projectId = "proj1";
        v.versionId = "v1";
        v.versionNumber = "1.0.0";
        v.loader = "fabric";
        v.fileName = name;
        v.url = host.address() + "/data/" + file;
        v.sha1 = sha1Hex(bytes);
        v.size = bytes.size();
        return v;
    }
    // The names in the mods folder.
    std::vector<std::string> modsFolderNames() const {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code, a folder that does not exist lists as empty instead of throwing.
        // The refusal test needs this, because nothing has made the folder beforehand.
        for (const auto& entry : fs::directory_iterator(mods, ec)) out.push_back(entry.path().filename().string());
        // Directory order is not fixed, so the names are sorted by byte: capitals, then the
        // underscore, then small letters.
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::TempHome home;
    testing::HttpsStandIn files, raw;
    ServiceSettings settings = builtInServiceSettings();
    std::unique_ptr<Modvane> modvane;
    // This is only a path; the folder is not made here. `folder` comes from the base class and so
    // is set before this initialiser runs.
    fs::path mods = folder / "home/mods";
};

std::string lastLogLine() {
    const std::string log = readWhole(launcher::homeDir() / "logs/launcher.log");
    // Trailing newlines are skipped first, so that the search backwards finds the newline in front
    // of the last line. For "a\nb\n", `end` is 2, `start` is 1, and the result is the one
    // character at 2, "b".
    const size_t end = log.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const size_t start = log.rfind('\n', end);
    const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    return line.size() > 24 ? line.substr(24) : line;  // without "YYYY-MM-DD hh:mm:ss.mmm "
}

// All rows share one mods folder and none clears it, so a file left behind by one row would fail
// the later ones too.
TEST_F(ModvaneInstallTest, RefusalsLeaveNothingBehind) {
    const Jars& j = jars();
    std::string longer = j.plain + "x";
    files.on("GET /data/plain.jar", {answer(200, j.plain)})
        .on("GET /data/missing.jar", {answer(404, "no")})
        .on("GET /data/empty.jar", {answer(200, "")})
        .on("GET /data/longer.jar", {answer(200, longer)})
        .on("GET /data/listed.jar", {answer(200, j.listed)})
        .on("GET /data/needs.jar", {answer(200, j.needs)});
    // At 256 bytes every 0.05 seconds the 200,000 bytes would take about 39 seconds, so a cancel
    // after 0.4 seconds falls well inside the transfer.
    StandInResponse slow = answer(200, std::string(200000, 'z'));
    slow.trickleBytes = 256;
    slow.trickleSeconds = 0.05;
    raw.on("GET /data/slow.jar", {slow});
    startAll();

    const std::string sizeMessage = "The downloaded file is not the size Modvane named, so it was not installed.";
    struct Row {
        std::string label;
        ModVersion version;
        std::string code, message;
        bool cancelSoon = false;
    };
    std::vector<Row> rows;
    // The version is taken by value, so `v` is copied into the row and can be changed again for
    // the next one.
    auto add = [&](std::string label, ModVersion v, std::string code, std::string message, bool cancel = false) {
        rows.push_back({std::move(label), std::move(v), std::move(code), std::move(message), cancel});
    };
    // The next rows start from this version and spoil one field each, so a refusal can be put down
    // to that field.
    const ModVersion good = versionOf("plain.jar", j.plain, files, "plain.jar");
    ModVersion v = good;
    v.url = "https://example.invalid/data/plain.jar";
    add("an address on another host", v, "bad_file", "Modvane named a file this launcher will not download.");
    v = good;
    v.url = "http://" + settings.modvaneFileHost + "/data/plain.jar";
    add("plain http", v, "bad_file", "Modvane named a file this launcher will not download.");
    v = good;
    v.sha1 = "nothex";
    add("a SHA-1 that is no digest", v, "bad_file", "Modvane named a file this launcher will not download.");
    v = good;
    v.fileName = "../";
    add("a name that sanitises to nothing", v, "bad_file", "The file's name is not one this launcher will write.");
    add("404", versionOf("missing.jar", j.plain, files, "m.jar"), "http", "The download failed with status 404.");
    add("cancelled during a trickle", versionOf("slow.jar", std::string(200000, 'z'), raw, "slow.jar"), "cancelled",
        "The download was cancelled.", true);
    // Size 0 means that no size was named, and the digest of nothing matches the empty answer.
    // Neither check could object, yet a download of 0 bytes must be refused, and with the size
    // message.
    ModVersion empty = versionOf("empty.jar", "", files, "empty.jar");
    empty.sha1 = sha1Hex("");
    add("0 bytes", empty, "bad_file", sizeMessage);
    // The digest is wrong here as well, but the size is what gets reported: the named size is that
    // of the plain jar and the host sends one byte more.
    add("one byte more than named", versionOf("longer.jar", j.plain, files, "longer.jar"), "bad_file", sizeMessage);
    v = versionOf("longer.jar", longer, files, "longer.jar");
    // Without a named size the extra byte passes the size check, and it is the digest of the
    // shorter jar that refuses the file.
    v.size = 0;
    v.sha1 = sha1Hex(j.plain);
    add("another digest", v, "hash_mismatch", "The download does not match Modvane's checksum, so it was not installed.");
    // Size and digest are right for this row and the next, so the refusal comes from the jar's own
    // metadata. The messages use the names written there, Turbo and Needy, not the title given to
    // install.
    add("a jar that is an optimisation mod", versionOf("listed.jar", j.listed, files, "listed.jar"), "optimization_mod",
        "Turbo is an optimization mod (or only works with one). It replaces parts of the game that Drovik has written "
        "itself, so it is not compatible with Drovik and never will be.");
    add("a jar that needs one", versionOf("needs.jar", j.needs, files, "needs.jar"), "optimization_mod",
        "Needy needs " + j.listedId + ", an optimization mod. Optimization mods are not compatible with Drovik and never will be.");

    for (const Row& row : rows) {
        // Each row has its own flag, so a cancel cannot carry over to the next download. It is
        // atomic because the canceller writes it while install may be reading it.
        std::atomic<bool> cancel{false};
        std::thread canceller;
        if (row.cancelSoon)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                cancel = true;
            });
        const ModInstallResult r = modvane->install(row.version, "Title", mods, &cancel);
        // The thread writes to `cancel`, so it must end before that goes out of scope. Destroying
        // a thread that is still joinable would also end the program.
        if (canceller.joinable()) canceller.join();
        EXPECT_FALSE(r.ok()) << row.label;
        EXPECT_EQ(r.error.code, row.code) << row.label;
        EXPECT_EQ(r.error.message, row.message) << row.label;
        EXPECT_TRUE(modsFolderNames().empty()) << row.label << ": " << ::testing::PrintToString(modsFolderNames());
    }
    // The refused addresses were never asked for.
    for (const auto& request : files.requests()) EXPECT_EQ(request.path.rfind("/data/", 0), 0u);

    // A port that refuses connections.
    ServiceSettings refusing = settings;
    refusing.modvaneFileHost2 = "127.0.0.1:" + std::to_string(testing::closedPort());
    // The closed port has to be one of the allowed file hosts, hence a second client. With the
    // first client's settings the address would be refused as "bad_file" before a connection was
    // tried.
    Modvane closed(*client, standIn.address(), refusing);
    v = good;
    v.url = "https://" + refusing.modvaneFileHost2 + "/data/plain.jar";
    const ModInstallResult r = closed.install(v, "Title", mods, nullptr);
    EXPECT_EQ(r.error.code, "network");
    // The reason in brackets comes from the transport and may vary, so only the beginning is
    // compared. The next check makes sure that a reason is given at all.
    EXPECT_EQ(r.error.message.rfind("The file could not be downloaded (", 0), 0u) << r.error.message;
    EXPECT_NE(r.error.message, "The file could not be downloaded (no answer).");
    EXPECT_TRUE(modsFolderNames().empty());
}

TEST_F(ModvaneInstallTest, InstallsUnderTheSanitisedNameAndReplacesTheOldFile) {
    const Jars& j = jars();
    files.on("GET /data/plain.jar", {answer(200, j.plain)});
    raw.on("GET /data/bare.jar", {answer(200, j.bare)});
    startAll();
    // This is the sanitised form of the name the catalogue gives below, so the install has to
    // replace a file that is already there and leave its neighbour alone.
    writeWhole(mods / "Plain_Mod 1.0.jar", "the old version");
    writeWhole(mods / "other.jar", "another mod");

    // Everything up to the last slash is dropped, "#" becomes "_" and the space stays, which gives
    // "Plain_Mod 1.0.jar".
    const ModVersion plain = versionOf("plain.jar", j.plain, files, "../Plain#Mod 1.0.jar");
    const ModInstallResult r = modvane->install(plain, "Plain Mod", mods, nullptr);
    ASSERT_TRUE(r.ok()) << r.error.message;
    EXPECT_EQ(r.mod->projectId, "proj1");
    EXPECT_EQ(r.mod->title, "Plain Mod");
    EXPECT_EQ(r.mod->versionNumber, "1.0.0");
    EXPECT_EQ(r.mod->loader, "fabric");
    EXPECT_EQ(r.mod->fileName, "Plain_Mod 1.0.jar");
    EXPECT_EQ(r.mod->sha1, plain.sha1);
    EXPECT_EQ(lastLogLine(), "installed the mod Plain Mod (1.0.0) as Plain_Mod 1.0.jar");
    // An outside tool computes this digest, so the check does not lean on the launcher's own
    // SHA-1, which made `plain.sha1`. The tool prints 40 hex digits before the file name.
    const std::string sum = drovik::testing::captureOutput({"sha1sum", (mods / "Plain_Mod 1.0.jar").string()});
    EXPECT_EQ(sum.substr(0, 40), plain.sha1);
    EXPECT_EQ(readWhole(mods / "other.jar"), "another mod");

    // A jar without metadata, of no named size, from the second host.
    ModVersion bare = versionOf("bare.jar", j.bare, raw, "CON.jar");
    bare.size = 0;
    const ModInstallResult b = modvane->install(bare, "Bare", mods, nullptr);
    ASSERT_TRUE(b.ok()) << b.error.message;
    // CON is a device name on Windows even with an extension, so the file gets an underscore in
    // front.
    EXPECT_EQ(b.mod->fileName, "_CON.jar");
    EXPECT_EQ(readWhole(mods / "_CON.jar"), j.bare);
    EXPECT_EQ(modsFolderNames(), (std::vector<std::string>{"Plain_Mod 1.0.jar", "_CON.jar", "other.jar"}));
}

TEST_F(ModvaneInstallTest, AFolderAtTheFinalNameIsADiskFailure) {
    files.on("GET /data/plain.jar", {answer(200, jars().plain)});
    startAll();
    // Writing this file makes "plain.jar" a folder with something in it, which the downloaded jar
    // cannot replace. The install must fail without a leftover file beside the folder and without
    // touching its contents.
    writeWhole(mods / "plain.jar" / "inside.txt", "a folder's file");
    const ModInstallResult r = modvane->install(versionOf("plain.jar", jars().plain, files, "plain.jar"), "Plain", mods, nullptr);
    EXPECT_EQ(r.error.code, "disk");
    EXPECT_EQ(r.error.message.rfind("The mod could not be put in the mods folder: ", 0), 0u) << r.error.message;
    EXPECT_EQ(r.error.message.back(), '.');
    EXPECT_EQ(modsFolderNames(), (std::vector<std::string>{"plain.jar"}));
    EXPECT_EQ(readWhole(mods / "plain.jar" / "inside.txt"), "a folder's file");

    // A mods folder that cannot be made.
    writeWhole(folder / "blocker", "a file");
    const ModInstallResult d = modvane->install(versionOf("plain.jar", jars().plain, files, "plain.jar"), "Plain",
                                                folder / "blocker" / "mods", nullptr);
    EXPECT_EQ(d.error.code, "disk");
    EXPECT_EQ(d.error.message.rfind("The mods folder could not be made: ", 0), 0u) << d.error.message;
}

// The launcher's end while services keep their answers open: a search that Modvane answers a
// byte at a time (the mods thread) and an account check that Halvenor never answers (the job
// thread). The App's stop joins both threads and returns within seconds, not when the services
// let go.
TEST_F(ModvaneInstallTest, TheAppsStopDoesNotWaitForServicesThatKeepAnswersOpen) {
    // Both answers far outlast the five seconds allowed below: 4,000 bytes at one per 0.05 seconds
    // take 200 seconds, and the silent one waits 40.
    StandInResponse trickle = answer(200, std::string(4000, ' ')), silent = answer(200, "{}");
    trickle.trickleBytes = 1;
    trickle.trickleSeconds = 0.05;
    silent.delaySeconds = 40;
    standIn.on("GET /v2/search*", {trickle}).on("POST /oauth20_token.srf", {silent});
    start();
    ServiceSettings services = testing::setUpServiceSettings();
    services.modvaneApi = standIn.address();
    services.halvenorAccountHost = "127.0.0.1:" + std::to_string(standIn.port());
    App::Options options = testing::appOptions(false, "client-id");
    // The options only point to this local object, so `services` is declared before the App and
    // outlives it.
    options.services = &services;
    ASSERT_TRUE(writeAccountFile(accountPath(), StoredAccount{"REFRESH", "", 0, 0}));
    testing::PageRecorder page;
    auto app = std::make_unique<App>(*client, options, page.hooks(), ByteSpan{});
    // The search returns an empty string because its reply comes later through the page's hooks,
    // while the recheck is acknowledged at once and does its work on the job thread.
    EXPECT_EQ(app->handleMessage(R"({"id":1,"method":"searchMods","params":{"query":"slow"}})"), "");
    EXPECT_EQ(app->handleMessage(R"({"id":2,"method":"recheck"})"), R"({"id":2,"ok":true,"result":{}})");
    // Waits up to five seconds for both requests to arrive. Stopping earlier would prove little,
    // since the threads might not yet be held by an open answer.
    for (int i = 0; i < 500 && standIn.requests().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(standIn.requests().size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto begun = std::chrono::steady_clock::now();
    app->stop();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 5.0);
    // The search's reply is a failure, not a page read from what had come.
    bool searchFailed = false;
    for (const std::string& text : page.texts()) searchFailed = searchFailed || (text.find(R"("id":1)") != std::string::npos &&
                                                                                  text.find(R"("ok":false)") != std::string::npos);
    EXPECT_TRUE(searchFailed);
    app.reset();
}

TEST_F(ModvaneInstallTest, FromSearchToTheModsFolderInTheAppsOrder) {
    const Jars& j = jars();
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(40, '\0');
    files.on("GET /icons/plain.png", {answer(200, png)}).on("GET /data/plain-1.0.jar", {answer(200, j.plain)});
    // startAll does not fit here: the API's answers contain addresses on the file host, whose port
    // is known only after it has started.
    startFileHosts();
    const std::string fileBase = files.address();
    // The second hit has a listed slug and an empty icon address, so it should come back blocked
    // and its picture as an empty string.
    const json hits = {{"hits",
                        {{{"project_id", "PlainId"},
                          {"slug", "plain-mod"},
                          {"title", "Plain Mod"},
                          {"icon_url", fileBase + "/icons/plain.png"},
                          {"downloads", 1234},
                          {"categories", {"fabric", "utility"}}},
                         {{"project_id", "Turbo1"}, {"slug", j.listedId}, {"title", "Turbo"}, {"icon_url", ""}}}},
                       {"offset", 0},
                       {"limit", 20},
                       {"total_hits", 2}};
    const json versions = json::array(
        {{{"id", "v9"},
          {"version_number", "1.0.0"},
          {"version_type", "release"},
          {"loaders", {"fabric"}},
          {"dependencies", {{{"project_id", "LibId"}, {"dependency_type", "required"}}}},
          {"files",
           {{{"filename", "plain-1.0.jar"},
             {"url", fileBase + "/data/plain-1.0.jar"},
             {"hashes", {{"sha1", sha1Hex(j.plain)}}},
             {"size", j.plain.size()},
             {"primary", true}}}}}});
    standIn.on("GET /v2/search*", {answer(200, hits.dump())})
        .on("GET /v2/project/PlainId/version*", {answer(200, versions.dump())})
        .on("GET /v2/project/PlainId", {answer(200, R"({"id":"PlainId","slug":"plain-mod","title":"Plain Mod","categories":["utility"]})")})
        .on("GET /v2/projects*", {answer(200, R"([{"id":"LibId","slug":"some-lib","title":"Some Lib"}])")});
    startApi();

    SearchQuery q;
    q.query = "plain";
    q.gameVersion = "26.3";
    q.loader = "fabric";
    const SearchResult found = modvane->search(q);
    ASSERT_TRUE(found.ok()) << found.error.message;
    ASSERT_EQ(found.page->hits.size(), 2u);
    EXPECT_FALSE(found.page->hits[0].blocked);
    EXPECT_TRUE(found.page->hits[1].blocked);
    EXPECT_EQ(found.page->totalHits, 2);
    const auto icons = modvane->icons({found.page->hits[0].iconUrl, found.page->hits[1].iconUrl});
    EXPECT_EQ(icons[0], "data:image/png;base64," + base64Encode(png));
    EXPECT_EQ(icons[1], "");

    const ModHit& hit = found.page->hits[0];
    // The project's own verdict comes first, then the version, then the projects it depends on,
    // and the download last. The ASSERTs end the test at the first step that fails or flags the
    // mod, so nothing is downloaded after a refusal.
    const CheckResult project = modvane->checkProject(hit.projectId);
    ASSERT_TRUE(project.ok()) << project.error.message;
    ASSERT_FALSE(project.verdict->flagged);
    const VersionResult version = modvane->findVersion(hit.projectId, "26.3", "fabric");
    ASSERT_TRUE(version.ok()) << version.error.message;
    EXPECT_EQ(version.version->dependencies, (std::vector<std::string>{"LibId"}));
    const CheckResult needs = modvane->checkDependencies(version.version->dependencies, hit.title);
    ASSERT_TRUE(needs.ok()) << needs.error.message;
    ASSERT_FALSE(needs.verdict->flagged);
    const ModInstallResult installed = modvane->install(*version.version, hit.title, mods, nullptr);
    ASSERT_TRUE(installed.ok()) << installed.error.message;
    EXPECT_EQ(readWhole(mods / "plain-1.0.jar"), j.plain);
    EXPECT_EQ(modsFolderNames(), (std::vector<std::string>{"plain-1.0.jar"}));

    std::vector<std::string> asked;
    for (const auto& request : standIn.requests()) {
        // Without a "?" find gives npos and substr keeps the whole path. The icon and the jar were
        // asked of the file host, so they are not in this list.
        asked.push_back(request.path.substr(0, request.path.find('?')));
        ASSERT_NE(request.header("Accept"), nullptr);
        EXPECT_EQ(*request.header("Accept"), "application/json");
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"/v2/search", "/v2/project/PlainId", "/v2/project/PlainId/version", "/v2/projects"}));
}

}  // namespace
}  // namespace launcher
