// The installation of a game version over HTTPS against the stand-in: a made-up version written
// by python (zipfile, hashlib), served with faults per path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/util.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/http_support.h"
#include "tests/launcher/made_once.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::readWhole;
using testing::writeWhole;
using drovik::testing::StandInResponse;
using testing::answer;
using testing::HttpsStandIn;
using Routes = std::map<std::string, std::vector<StandInResponse>>;
using namespace std::chrono_literals;

const std::string kVersion = "26.3";

// Reports as they reached the callback.
struct Recorder {
    // Held for each write by the callback, because a case's own thread may look at the reports
    // while the installation is still running.
    std::mutex mutex;
    std::vector<InstallProgress> reports;
    // The returned function keeps a pointer to this recorder, so the recorder has to outlive the
    // installation that calls it.
    Progress callback() {
        return [this](const InstallProgress& p) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(p);
        };
    }
    // Folds neighbouring reports with the same phase and label into one: client, client, extract
    // gives two entries. A label that comes back later is listed again, which lets a case see a
    // step out of order. It takes no lock, so it is for use after the installation has returned.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        std::string last;
        for (const InstallProgress& p : reports)
            if (p.phase + ": " + p.label != last) out.push_back(last = p.phase + ": " + p.label);
        return out;
    }
};

// Three HTTPS servers play the services: the inherited `standIn` gives the version list,
// `describer` the version's description, and `content` the archives, the asset index and the
// objects. `serve` connects them and makes `files`, so a case prepares its routes and `describe`
// before calling it, and changes clock, ceilings or settings of `files` after it.
class GameInstallTest : public testing::HttpTest {
protected:
    void SetUp() override {
        source = testing::madeUpGameVersion();  // made once for the build tree; the cases only read it
        ASSERT_FALSE(source.empty()) << "make_game_version.py failed";
        // The digests, sizes and kept names come from the maker of the version, so the
        // expectations do not lean on the launcher's own hashing or unpacking.
        summary = json::parse(readWhole(source / "summary.json"));
        // The game folder lies one level below the temporary folder, which leaves room beside it
        // to notice a file written outside.
        root = folder / "game";
    }

    std::string bytesOf(const std::string& name) const { return readWhole(source / name); }

    // The content routes, which the test may change before `serve`.
    Routes contentRoutes() const {
        Routes routes;
        routes["GET /client.jar"] = {answer(200, bytesOf("client.jar"))};
        routes["GET /index.json"] = {answer(200, bytesOf("index.json"))};
        routes["GET /tables.zip"] = {answer(200, bytesOf("tables.zip"))};
        for (const auto& [name, hash] : summary["objects"].items()) {
            const std::string h = hash.get<std::string>();
            // An object's path is the first two characters of its hash, then the whole hash:
            // "ab12..." is served at /ab/ab12...
            routes["GET /" + h.substr(0, 2) + "/" + h] = {answer(200, bytesOf("objects/" + h))};
        }
        return routes;
    }

    // Starts the content server, the description server and the manifest server.
    void serve(const Routes& routes, json description = json(), std::vector<StandInResponse> manifest = {}) {
        // The order of the servers matters: the description carries the content server's address
        // and the version list carries the describer's, so each has to be listening before the
        // next one's text is written.
        for (const auto& [route, responses] : routes) content.on(route, responses);
        start(content);
        std::vector<StandInResponse> descriptions;
        if (describe)
            for (const json& d : describe(content.address())) descriptions.push_back(answer(200, d.dump()));
        // The default description is the honest one: the real digests, and the size of the client
        // archive.
        if (description.is_null())
            description = {{"downloads",
                            {{"client",
                              {{"url", content.address() + "/client.jar"},
                               {"sha1", summary["clientSha1"]},
                               {"size", summary["clientSize"]}}}}},
                           {"assetIndex", {{"url", content.address() + "/index.json"}, {"sha1", summary["indexSha1"]}}}};
        // Descriptions made by `describe` come first; the `description` argument or the default is
        // served when there are none.
        if (descriptions.empty()) descriptions.push_back(answer(200, description.dump()));
        describer.on("GET /v/26.3.json", descriptions);
        start(describer);
        // The default list names 26.2 before the wanted version, so a lookup that took the first
        // entry would ask for a path that has no route.
        if (manifest.empty())
            manifest = {answer(200, json{{"versions",
                                          {{{"id", "26.2"}, {"url", describer.address() + "/v/26.2.json"}},
                                           {{"id", kVersion}, {"url", describer.address() + "/v/26.3.json"}}}}}
                                        .dump())};
        standIn.on("GET /game/version_manifest_v2.json", manifest);
        start();
        files = std::make_unique<GameFiles>(
            *client, root,
            TablesSource{content.address() + "/tables.zip", summary["tablesSha256"], summary["tablesSize"].get<uint64_t>()});
        // Both hosts are given without a scheme, as address and port. They send the launcher's
        // requests for the version list and the objects to the local servers.
        files->settings.versionManifestHost = "127.0.0.1:" + std::to_string(standIn.port());
        files->settings.assetObjectHost = "127.0.0.1:" + std::to_string(content.port());
        // Pauses between attempts are written down instead of waited for, so retries cost no time
        // and their lengths can be compared. The lock is there because several object downloads
        // may pause at once.
        files->sleep = [this](std::chrono::milliseconds d) {
            std::lock_guard<std::mutex> lock(pauseMutex);
            pauses.push_back(static_cast<int>(d.count()));
        };
    }

    // `cancel` is handed over as the shared flag, so another thread can set it while this call
    // runs. It stays set until a case clears it.
    InstallResult install() { return files->install(kVersion, recorder.callback(), cancel); }

    // Compares the whole path and counts repeated requests, so retries show as a number above one.
    size_t requestsTo(const HttpsStandIn& server, const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

    fs::path dir() const { return root / kVersion; }

    // When set, the descriptions served one after the other (the last again and again), made
    // from the content server's address.
    std::function<std::vector<json>(const std::string& content)> describe;
    fs::path source, root;
    json summary;
    HttpsStandIn content, describer;
    std::unique_ptr<GameFiles> files;
    Recorder recorder;
    std::atomic<bool> cancel{false};
    std::mutex pauseMutex;
    std::vector<int> pauses;
};

// The first run has to write exactly the expected tree and records; the second has to find them
// good and download nothing from the content server.
TEST_F(GameInstallTest, InstallsAFreshVersionAndAReRunAsksOnlyForTheDescription) {
    serve(contentRoutes());
    const InstallResult result = install();
    ASSERT_TRUE(result.installed) << result.error.code << ": " << result.error.message;
    EXPECT_TRUE(gameFilesReady(*files, kVersion));

    // Exactly the names python lists that lie in assets/ or data/ and are safe, with their bytes.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dir() / "data")) {
        if (!entry.is_regular_file()) continue;
        written.push_back(fs::relative(entry.path(), dir()).string());
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir() / "assets/zuriredev")) {
        const std::string rel = fs::relative(entry.path(), dir()).string();
        // The prefix leaves out both sounds.json and the sounds folder; the asset objects are
        // compared by their bytes further down.
        if (entry.is_regular_file() && rel.rfind("assets/zuriredev/sounds", 0) != 0) written.push_back(rel);
    }
    // A directory walk comes in no fixed order, so the names are sorted before they are compared
    // with the list.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, summary["kept"].get<std::vector<std::string>>());
    // Three names that may not appear: one in the version folder, one beside the game folder, and
    // one at the version's root that lies outside assets and data.
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(folder / "outside.txt"));
    EXPECT_FALSE(fs::exists(dir() / "pack.png"));
    EXPECT_EQ(readWhole(dir() / "data/zuriredev/tags/empty.json"), "");
    for (const auto& [name, hash] : summary["objects"].items())
        EXPECT_EQ(readWhole(dir() / "assets" / name), bytesOf("objects/" + hash.get<std::string>())) << name;
    for (const std::string& name : tableFiles()) EXPECT_EQ(readWhole(dir() / name), bytesOf("tables/" + name)) << name;

    const std::string sha1 = summary["clientSha1"];
    // The records are compared as exact text: compact JSON with the keys in alphabetical order, as
    // nlohmann::json writes its objects. A new field or another spacing changes these strings.
    EXPECT_EQ(readWhole(dir() / "extracted.json"), R"({"files":5,"sha1":")" + sha1 + "\"}");
    EXPECT_EQ(readWhole(dir() / "installed.json"), R"({"assetIndexSha1":")" + summary["indexSha1"].get<std::string>() +
                                                       R"(","assets":)" + std::to_string(summary["objects"].size()) +
                                                       R"(,"clientSha1":")" + sha1 + R"(","id":"26.3"})");
    EXPECT_EQ(readWhole(dir() / "tables.json"),
              R"({"files":12,"sha256":")" + summary["tablesSha256"].get<std::string>() + "\"}");
    EXPECT_EQ(readWhole(dir() / "asset-index.json"), bytesOf("index.json"));
    // Both archives are deleted once their contents are in place.
    EXPECT_FALSE(fs::exists(dir() / "client.jar"));
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip"));

    const std::vector<std::string> order = {
        "version: Looking up Zuriredev 26.3", "client: Downloading Zuriredev 26.3", "extract: Unpacking the game's files",
        "assets: Reading the list of sounds and languages", "assets: Downloading sounds and languages",
        "tables: Downloading Drovik's data tables", "tables: Unpacking Drovik's data tables",
        "tables: Drovik's data tables are ready", "done: Game files are ready"};
    std::vector<std::string> seen = recorder.labels();
    // Unforced reports may be dropped by the throttle; the forced ones are always there, in order.
    for (const char* forced : {"version: Looking up Zuriredev 26.3", "assets: Reading the list of sounds and languages",
                               "tables: Downloading Drovik's data tables", "tables: Drovik's data tables are ready"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), forced), seen.end()) << forced;
    // `at` moves forward only, so a label may be absent but not come back. From "client", a next
    // label "assets: Reading..." moves it from 1 to 3; a later "client" would then find nothing
    // and push it to 9, the end of the list, which fails.
    size_t at = 0;
    for (const std::string& label : seen) {
        while (at < order.size() && order[at] != label) ++at;
        EXPECT_LT(at, order.size()) << "out of order: " << label;
    }
    // The closing report counts 1 of 1, so a progress bar ends full whatever the last step
    // counted.
    const InstallProgress& last = recorder.reports.back();
    EXPECT_EQ(last.phase, "done");
    EXPECT_EQ(last.done, 1u);
    EXPECT_EQ(last.total, 1u);
    // The last report of the objects step is its forced total (later steps may report more).
    const InstallProgress& assetsDone =
        *std::find_if(recorder.reports.rbegin(), recorder.reports.rend(), [](const InstallProgress& p) { return p.phase == "assets"; });
    EXPECT_EQ(assetsDone.label, "Downloading sounds and languages");
    EXPECT_EQ(assetsDone.done, summary["bytes"].get<uint64_t>());
    EXPECT_EQ(assetsDone.total, summary["bytes"].get<uint64_t>());

    // A second run: only the manifest and the description are asked for.
    const size_t contentRequests = content.requests().size();
    // Cleared so that the last report looked at below belongs to the second run.
    recorder.reports.clear();
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(content.requests().size(), contentRequests);
    EXPECT_EQ(requestsTo(standIn, "/game/version_manifest_v2.json"), 2u);
    EXPECT_EQ(requestsTo(describer, "/v/26.3.json"), 2u);
    EXPECT_EQ(recorder.reports.back().phase, "done");
}

// Each step reports its label as it begins, whatever the throttle lets through after that: with
// a clock that never moves only those reports come, one per step in order; and a client archive
// download that stalls before its first byte already reads as the download.
TEST_F(GameInstallTest, EachStepShowsFromItsStart) {
    serve(contentRoutes());
    // Set after `serve`, which makes `files`. With no time passing, the throttle holds back the
    // ordinary reports and the forced ones remain.
    files->clock = [] { return uint64_t{0}; };
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{
                                     "version: Looking up Zuriredev 26.3", "client: Downloading Zuriredev 26.3",
                                     "extract: Unpacking the game's files", "assets: Reading the list of sounds and languages",
                                     "assets: Downloading sounds and languages", "tables: Downloading Drovik's data tables",
                                     "tables: Unpacking Drovik's data tables", "tables: Drovik's data tables are ready",
                                     "done: Game files are ready"}));
}

TEST_F(GameInstallTest, AStalledClientDownloadShowsTheDownload) {
    Routes routes = contentRoutes();
    StandInResponse stalled = answer(200, bytesOf("client.jar"));
    // Longer than the canceller's two waits together, each at most 500 times 20 ms, so 20 seconds:
    // no byte of the body can have come when the report is looked at.
    stalled.delaySeconds = 30;
    routes["GET /client.jar"] = {stalled};
    serve(routes);
    std::thread canceller([&] {
        // Once the archive is asked for (its answer waits half a minute before its first byte),
        // the last report is looked at, then the installation is cancelled.
        for (int i = 0; i < 500 && requestsTo(content, "/client.jar") == 0; ++i) std::this_thread::sleep_for(20ms);
        // The lock is taken for one look and released before the sleep; held throughout, it would
        // block the callback whose report is being waited for.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(recorder.mutex);
                if (!recorder.reports.empty() && recorder.reports.back().phase != "version") break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Locked again for the final look, since the installation is still running in the main
        // thread.
        std::lock_guard<std::mutex> lock(recorder.mutex);
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back().phase, "client");
        EXPECT_EQ(recorder.reports.back().label, "Downloading Zuriredev 26.3");
        EXPECT_EQ(recorder.reports.back().total, summary["clientSize"].get<uint64_t>());
        cancel = true;
    });
    // The call returns long before the half minute is over because the flag interrupts a download
    // that is waiting for its first byte.
    const InstallResult result = install();
    canceller.join();
    EXPECT_EQ(result.error.code, "cancelled");
    EXPECT_FALSE(fs::exists(dir() / "client.jar"));
}

// Gives the hash that the summary lists for an asset name, which is also the name of its file in
// the made version.
std::string hashOf(const json& summary, const std::string& name) { return summary["objects"][name].get<std::string>(); }
// The same path scheme as in `contentRoutes`; the two have to agree or the changed routes would
// not replace the ordinary ones.
std::string objectPath(const std::string& hash) { return "/" + hash.substr(0, 2) + "/" + hash; }

TEST_F(GameInstallTest, TablesRetryThreeTimesWithGrowingPauses) {
    Routes routes = contentRoutes();
    routes["GET /tables.zip"] = {answer(404)};
    serve(routes);
    // Calls the tables step alone, so no version list, description or client archive plays a part
    // in the counts below.
    const InstallResult result = files->installTables(kVersion, recorder.callback(), cancel);
    EXPECT_FALSE(result.installed);
    EXPECT_EQ(result.error.code, "service");
    EXPECT_EQ(result.error.message, "Drovik's data tables could not be downloaded: status 404.");
    // The pause grows by 400 ms with the number of the attempt. Here a pause follows each of the
    // three failed attempts, the last included, whereas an asset object pauses only between its
    // attempts.
    EXPECT_EQ(pauses, (std::vector<int>{400, 800, 1200}));
    EXPECT_EQ(requestsTo(content, "/tables.zip"), 3u);
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip"));
    // A download in progress is written under the name with ".part", so both names have to be gone
    // after a failure.
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip.part"));
}

TEST_F(GameInstallTest, CancellingTheTablesDownloadEndsTheAttempts) {
    Routes routes = contentRoutes();
    StandInResponse slow = answer(200, bytesOf("tables.zip"));
    // Pieces of 64 bytes every 50 ms keep the body arriving long enough for the cancellation to
    // fall in the middle of it.
    slow.trickleBytes = 64;
    slow.trickleSeconds = 0.05;
    routes["GET /tables.zip"] = {slow};
    serve(routes);
    std::thread canceller([&] {
        // Waiting for the request first, at most 4 seconds, keeps the cancellation from coming
        // before the download has begun.
        for (int i = 0; i < 200 && requestsTo(content, "/tables.zip") == 0; ++i) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    const InstallResult result = files->installTables(kVersion, recorder.callback(), cancel);
    canceller.join();
    EXPECT_EQ(result.error.code, "cancelled");
    EXPECT_EQ(result.error.message, "Cancelled.");
    EXPECT_EQ(requestsTo(content, "/tables.zip"), 1u);
    // A cancelled attempt is not treated as a failed one: no pause is made and no further request
    // follows.
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip"));
}

TEST_F(GameInstallTest, TablesOfTheRightSizeButOtherBytesAreDeleted) {
    Routes routes = contentRoutes();
    std::string other = bytesOf("tables.zip");
    // One flipped bit keeps the length, so the size agrees and the digest alone can tell the
    // archives apart.
    other[other.size() / 2] ^= 0x20;
    routes["GET /tables.zip"] = {answer(200, other)};
    serve(routes);
    const InstallResult result = files->installTables(kVersion, recorder.callback(), cancel);
    EXPECT_EQ(result.error.code, "corrupt");
    EXPECT_EQ(result.error.message, "The downloaded data tables did not match their checksum. Try again.");
    // A wrong checksum ends the step after one request; the three attempts are for downloads that
    // fail on the way.
    EXPECT_EQ(requestsTo(content, "/tables.zip"), 1u);
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip"));
}

TEST_F(GameInstallTest, TablesLackingOneFileWriteNoneAndKeepTheArchive) {
    Routes routes = contentRoutes();
    routes["GET /tables.zip"] = {answer(200, bytesOf("tables-missing.zip"))};
    serve(routes);
    // This source names the digest and size of the incomplete archive, so the checksum passes and
    // the step gets as far as looking for the twelve tables.
    GameFiles missing(*client, root,
                      {content.address() + "/tables.zip", summary["missingSha256"], summary["missingSize"].get<uint64_t>()});
    const InstallResult result = missing.installTables(kVersion, recorder.callback(), cancel);
    EXPECT_EQ(result.error.code, "corrupt");
    EXPECT_EQ(result.error.message, "The data tables download is missing commands.json.");
    // The archive is checked for completeness before the first table is written, so one missing
    // file leaves none of the others behind.
    for (const std::string& name : tableFiles()) EXPECT_FALSE(fs::exists(dir() / name)) << name;
    // The archive stays because its bytes are the ones the source asked for.
    EXPECT_EQ(fileSha256Hex(dir() / "data-tables.zip"), summary["missingSha256"].get<std::string>());
}

TEST_F(GameInstallTest, TablesFromAKeptArchiveNeedNoRequest) {
    serve(contentRoutes());
    // Copying a file does not make its parent folder, so the version folder has to exist first.
    fs::create_directories(dir());
    fs::copy_file(source / "tables.zip", dir() / "data-tables.zip");
    // The tables count as current only beside a data folder, as the end of this case shows by
    // removing it.
    fs::create_directories(dir() / "data/zuriredev");
    ASSERT_TRUE(files->installTables(kVersion, recorder.callback(), cancel).installed);
    // The kept archive has the right digest, so unpacking starts at once and the first report is
    // already the one for unpacking.
    EXPECT_EQ(content.requests().size(), 0u);
    ASSERT_FALSE(recorder.reports.empty());
    EXPECT_EQ(recorder.reports.front().label, "Unpacking Drovik's data tables");
    // The unpacking counts tables, twelve in all, where the download counts bytes.
    EXPECT_EQ(recorder.reports.front().total, 12u);
    EXPECT_TRUE(fs::is_directory(dir() / "biome-parameters"));
    EXPECT_TRUE(files->tablesCurrent(kVersion));
    EXPECT_FALSE(fs::exists(dir() / "data-tables.zip"));
    // tables.json and the tables are still there; without the data folder they no longer count as
    // current.
    fs::remove_all(dir() / "data");
    EXPECT_FALSE(files->tablesCurrent(kVersion));
}

TEST(GameInstallTables, SourcesWithoutAnAddressAndNoNetwork) {
    testing::FakeHttpClient http;
    testing::TempFolder root;
    const std::string sha(64, 'a');
    // These sources fail for different reasons: no address, an address over http, and a digest of
    // 63 characters. They are refused alike, before any request.
    for (const TablesSource& source : {TablesSource{"", sha, 1}, TablesSource{"http://127.0.0.1:1/t.zip", sha, 1},
                                       TablesSource{"https://127.0.0.1:1/t.zip", sha.substr(1), 1},
                                       // A placeholder digest and one in capitals are no checksum.
                                       TablesSource{"https://127.0.0.1:1/t.zip", std::string(64, '0'), 1},
                                       TablesSource{"https://127.0.0.1:1/t.zip", std::string(64, 'A'), 1},
                                       defaultTablesSource()}) {
        GameFiles files(http, root.path(), source);
        std::atomic<bool> cancel{false};
        // The empty braces give an empty callback, which the step has to accept.
        const InstallResult result = files.installTables(kVersion, {}, cancel);
        EXPECT_EQ(result.error.code, "no_tables");
        EXPECT_EQ(result.error.message, "This launcher has no address for Drovik's data tables.");
    }
    EXPECT_TRUE(http.calls().empty());

    // The script answers GET requests to https addresses. Status 0 means that no answer came,
    // which gives the code "network" and the client's own error text; an answer with a bad status
    // gives "service".
    http.on("GET", "https://", {{0, "", "could not connect to the server"}});
    GameFiles files(http, root.path(), {"https://127.0.0.1:1/t.zip", sha, 1});
    std::vector<int> pauses;
    files.sleep = [&](std::chrono::milliseconds d) { pauses.push_back(static_cast<int>(d.count())); };
    std::atomic<bool> cancel{false};
    const InstallResult result = files.installTables(kVersion, {}, cancel);
    EXPECT_EQ(result.error.code, "network");
    EXPECT_EQ(result.error.message, "Drovik's data tables could not be downloaded: could not connect to the server.");
    // A connection that fails is tried as often, and with the same pauses, as one answered with a
    // bad status.
    EXPECT_EQ(pauses, (std::vector<int>{400, 800, 1200}));
}

TEST_F(GameInstallTest, AnObjectFailingItsChecksumIsTriedThreeTimes) {
    Routes routes = contentRoutes();
    const std::string name = "zuriredev/sounds/s07.ogg";
    const std::string hash = hashOf(summary, name);
    std::string other = bytesOf("objects/" + hash);
    // One bit of the first byte is changed. The length stays right, so the failure can come only
    // from the object's digest.
    other[0] ^= 1;
    routes["GET " + objectPath(hash)] = {answer(200, other)};
    serve(routes);
    const InstallResult result = install();
    EXPECT_EQ(result.error.code, "network");
    EXPECT_EQ(result.error.message,
              "1 sound or language files could not be downloaded (" + name + ": checksum mismatch). Try again.");
    // For objects a wrong checksum is worth another attempt, unlike for the tables archive: three
    // requests, with two pauses between them.
    EXPECT_EQ(requestsTo(content, objectPath(hash)), 3u);
    EXPECT_EQ(pauses, (std::vector<int>{400, 800}));
    // Looks at the name itself without following a link, so that a dangling link would be noticed
    // too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "assets" / name)));
    // One failing object does not stop the others: a neighbour is written and stays for the next
    // run.
    EXPECT_TRUE(fs::exists(dir() / "assets/zuriredev/sounds/s06.ogg"));
    // The record of a finished installation may not exist after a failure, or the next start would
    // take the version for complete.
    EXPECT_FALSE(fs::exists(dir() / "installed.json"));
    EXPECT_TRUE(fs::exists(dir() / "client.jar"));  // kept until the installation succeeds
}

TEST_F(GameInstallTest, KeptObjectsAndIndexAreUsedAsTheyStand) {
    serve(contentRoutes());
    fs::create_directories(dir() / "assets/zuriredev/sounds");
    fs::copy_file(source / "index.json", dir() / "asset-index.json");
    const std::string same = "zuriredev/sounds/s03.ogg", shorter = "zuriredev/sounds/s04.ogg";
    // Question marks in the length of the real object. With no marker of unsynced objects in the
    // folder, a kept object is judged by its size and not hashed, so these bytes have to survive.
    const std::string sameBytes(bytesOf("objects/" + hashOf(summary, same)).size(), '?');
    writeWhole(dir() / "assets" / same, sameBytes);
    // Another length than the index lists, so the object is downloaded again.
    writeWhole(dir() / "assets" / shorter, "short");
    // The folder is not empty, so making room for the object takes a removal with everything below
    // it.
    fs::create_directories(dir() / "assets/zuriredev/sounds/s05.ogg/inner");  // a folder at an object's name
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(readWhole(dir() / "assets" / same), sameBytes);  // right size: taken as complete
    EXPECT_EQ(requestsTo(content, objectPath(hashOf(summary, same))), 0u);
    EXPECT_EQ(readWhole(dir() / "assets" / shorter), bytesOf("objects/" + hashOf(summary, shorter)));
    EXPECT_EQ(readWhole(dir() / "assets/zuriredev/sounds/s05.ogg"),
              bytesOf("objects/" + hashOf(summary, "zuriredev/sounds/s05.ogg")));
    // The copied index has the digest named in the description, so it is read from the disk; the
    // label for fetching it may not show either.
    EXPECT_EQ(requestsTo(content, "/index.json"), 0u);
    for (const InstallProgress& p : recorder.reports) EXPECT_NE(p.label, "Reading the list of sounds and languages");

    // A kept index that no longer matches is fetched again.
    writeWhole(dir() / "asset-index.json", "{\"objects\":{}}");
    // Without the record the version is not installed, so the second run goes through the assets
    // again.
    fs::remove(dir() / "installed.json");
    recorder.reports.clear();
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(requestsTo(content, "/index.json"), 1u);
    EXPECT_EQ(readWhole(dir() / "asset-index.json"), bytesOf("index.json"));
}

TEST(GameInstallObjects, EightDownloadsRunAtOnceAndNeverANinth) {
    // Sixteen objects held at the scripted client's gate: eight come in, then no ninth.
    testing::FakeHttpClient http;
    testing::TempFolder root;
    GameFiles files(http, root.path(), {});
    files.settings.assetObjectHost = "objects.test";
    http.on("GET", "https://objects.test/", {{200, "x", ""}});
    // Sixteen names from 100 to 115 share one hash and a size of one byte, so a single scripted
    // answer satisfies them. They also share one address and still give sixteen calls: equal
    // hashes are not merged into one download.
    json index = {{"objects", json::object()}};
    for (int i = 0; i < 16; ++i)
        index["objects"]["zuriredev/gate/" + std::to_string(100 + i)] = {{"hash", sha1Hex("x")}, {"size", 1}};
    const std::string text = index.dump();
    const fs::path version = root / kVersion;
    // The index is put in place with a matching digest and so needs no request, which leaves
    // exactly sixteen calls to count.
    writeWhole(version / "asset-index.json", text);
    const Progress progress = [](const InstallProgress&) {};
    ProgressReporter reporter(progress);
    std::atomic<bool> cancel{false};
    Expected<uint64_t> count;
    // Closed before the thread starts; otherwise the first downloads could finish before they are
    // counted together.
    http.closeGate();
    // Runs in its own thread because it blocks at the gate. The client's fields stay empty: this
    // step works from the address and digest of the asset index.
    std::thread run([&] { count = files.installAssets(version, {"", "", 0, "https://index.test/i.json", sha1Hex(text)}, reporter, cancel); });
    EXPECT_TRUE(http.waitInFlight(8));
    // Eight being in flight does not show that a ninth would stay out, so it gets 300 ms to
    // appear.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(http.maxInFlight(), 8);
    // The gate has to open before the join, or the downloads would hold the thread for good.
    http.openGate();
    run.join();
    ASSERT_TRUE(count.value) << count.error.message;
    EXPECT_EQ(*count.value, 16u);
    EXPECT_EQ(http.calls().size(), 16u);
    // Asked again at the end: the highest count covers the whole run, including the second eight
    // that follow as places become free.
    EXPECT_EQ(http.maxInFlight(), 8);
    EXPECT_EQ(readWhole(version / "assets/zuriredev/gate/115"), "x");
}

// Links planted below the version folder: nothing outside changes.
TEST_F(GameInstallTest, LinksBelowTheVersionFolderAreNeverFollowed) {
    serve(contentRoutes());
    // Lies beside the game folder, so anything written there went through a link.
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    writeWhole(outside / "victim", "victim");
    fs::create_directories(dir() / "data/zuriredev/recipe");
    fs::create_directories(dir() / "assets/zuriredev");
    // Links where files go: one for an archive entry, one for sounds.json and one for a table.
    // They have to be replaced by regular files, not written through.
    fs::create_symlink(outside / "victim", dir() / "data/zuriredev/recipe/torch.json");
    fs::create_symlink(outside / "victim", dir() / "assets/zuriredev/sounds.json");
    fs::create_symlink(outside / "victim", dir() / "registries.json");
    fs::create_symlink(outside / "victim", dir() / "assets/zuriredev/lang");  // a link to a file where a folder goes
    InstallResult result = install();
    // A link at the place of a parent folder cannot be replaced like one at a file's own name, so
    // the write fails with "disk".
    EXPECT_EQ(result.error.code, "disk");
    EXPECT_EQ(result.error.message,
              "Cannot write " + (dir() / "assets/zuriredev/lang/en_us.json").string() + " (is the disk full?).");

    fs::remove(dir() / "assets/zuriredev/lang");
    // This one would work if it were followed: the sounds would land in the outside folder without
    // any error.
    fs::create_symlink(outside, dir() / "assets/zuriredev/sounds");  // a link to a folder where a folder goes
    result = install();
    EXPECT_EQ(result.error.code, "disk");
    // The objects are downloaded side by side and any of them may fail first, so the message is
    // compared only up to the start of the sound's name.
    EXPECT_NE(result.error.message.find(dir().string() + "/assets/zuriredev/sounds/s"), std::string::npos)
        << result.error.message;

    fs::remove(dir() / "assets/zuriredev/sounds");
    result = install();
    ASSERT_TRUE(result.installed) << result.error.message;
    EXPECT_EQ(readWhole(outside / "victim"), "victim");
    // Besides the untouched file, the folder still has exactly one entry, so nothing new was
    // written into it.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    for (const char* name : {"data/zuriredev/recipe/torch.json", "assets/zuriredev/sounds.json", "registries.json"}) {
        // Asks about the name itself. Following it would find a regular file behind a link that
        // was left in place.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / name))) << name;
    }
    EXPECT_EQ(readWhole(dir() / "registries.json"), bytesOf("tables/registries.json"));
    EXPECT_EQ(readWhole(dir() / "data/zuriredev/recipe/torch.json"), "{\"type\":\"shaped\"}");
}

TEST_F(GameInstallTest, AnInstallerKilledDuringTheObjectsLeavesNoWrongFile) {
    Routes routes = contentRoutes();
    for (const auto& [name, hash] : summary["objects"].items()) {
        // The summary's objects come sorted by name, so this text comparison splits them at s08.
        if (name >= "zuriredev/sounds/s08") continue;  // the first eight objects trickle in
        StandInResponse slow = answer(200, bytesOf("objects/" + hash.get<std::string>()));
        // Two bytes every 200 ms leave the eight places taken by unfinished objects when the
        // process is killed. The second answer on the route is quick, so the repeated installation
        // does not crawl.
        slow.trickleBytes = 2;
        slow.trickleSeconds = 0.2;
        routes["GET " + objectPath(hash)] = {slow, answer(200, slow.body)};
    }
    serve(routes);
    // A separate process is needed because SIGKILL leaves it no chance to tidy up, as with a crash
    // or a forced end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes its own client and GameFiles, since threads other than the calling one do
    // not exist after a fork. It leaves through _exit, so it neither goes on with the remaining
    // tests nor destroys the parent's servers.
    if (child == 0) {
        std::unique_ptr<HttpClient> own = makeHttpClient(testing::kUserAgent, testing::shortLimits());
        GameFiles mine(*own, root, files->tables);
        // The copied settings point the child at the same local servers.
        mine.settings = files->settings;
        std::atomic<bool> never{false};
        mine.install(kVersion, {}, never);
        ::_exit(0);
    }
    // The count starts afresh in each round of the loop, which gives up after 200 rounds of 50 ms.
    // An object's path has 44 characters: two slashes, 2 and 40 of the hash. "/client.jar" has 11
    // and is not counted.
    size_t objectRequests = 0;
    for (int i = 0; i < 200 && objectRequests < 8; ++i) {
        std::this_thread::sleep_for(50ms);
        objectRequests = 0;
        for (const auto& r : content.requests()) objectRequests += r.path.size() == 44;
    }
    // Time for one or two more pieces, so that the kill finds objects partly received.
    std::this_thread::sleep_for(300ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Makes sure that the child was killed; if it had finished by itself, the checks below would
    // show nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_GE(objectRequests, 8u);
    for (const auto& [name, hash] : summary["objects"].items()) {
        // An absent or shorter file is acceptable, since its size gives it away later. A file of
        // the full length under its final name has to have the right bytes.
        const fs::path file = dir() / "assets" / name;
        if (fs::exists(file) && fs::file_size(file) == bytesOf("objects/" + hash.get<std::string>()).size())
            EXPECT_EQ(fileSha1Hex(file), hash.get<std::string>()) << name;
    }
    // The objects are synced as one batch at the end: the marker of unsynced objects is left,
    // and what a crash could have lost (a right-size file of other bytes) is found and replaced.
    EXPECT_TRUE(fs::is_regular_file(dir() / "assets.pending"));
    // The last object by name lies outside the slow ones. It is given x's in the right length,
    // which a check of sizes would accept; the marker left behind makes the next run compare
    // digests as well.
    const auto last = std::prev(summary["objects"].end());
    const fs::path lost = dir() / "assets" / last.key();
    fs::create_directories(lost.parent_path());
    writeWhole(lost, std::string(bytesOf("objects/" + last->get<std::string>()).size(), 'x'));
    const InstallResult result = install();
    ASSERT_TRUE(result.installed) << result.error.message;
    for (const auto& [name, hash] : summary["objects"].items())
        EXPECT_EQ(fileSha1Hex(dir() / "assets" / name), hash.get<std::string>()) << name;
    // The marker goes once the objects are complete, and later runs can judge by size again.
    EXPECT_FALSE(fs::exists(dir() / "assets.pending"));
}

TEST_F(GameInstallTest, CancellingAndBrokenClientArchives) {
    Routes routes = contentRoutes();
    StandInResponse slow = answer(200, bytesOf("client.jar"));
    slow.trickleBytes = 64;
    slow.trickleSeconds = 0.05;
    // One answer for each of three installations: a slow one to cancel, a 404, and a body of the
    // right length but other bytes.
    routes["GET /client.jar"] = {slow, answer(404), answer(200, std::string(summary["clientSize"].get<size_t>(), 'z'))};
    serve(routes);
    std::thread canceller([&] {
        for (int i = 0; i < 200 && requestsTo(content, "/client.jar") == 0; ++i) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    InstallResult result = install();
    canceller.join();
    EXPECT_EQ(result.error.code, "cancelled");
    EXPECT_EQ(result.error.message, "Cancelled.");
    // The flag is shared by the following installations and would end them too if it stayed set.
    cancel = false;
    result = install();
    EXPECT_EQ(result.error.code, "service");
    // A failed client download is not repeated within one installation. That is why the three
    // answers fall to three calls of install().
    EXPECT_EQ(result.error.message, "The game download failed: status 404");
    result = install();
    EXPECT_EQ(result.error.code, "corrupt");
    EXPECT_EQ(result.error.message, "The downloaded game file did not match Didoro's checksum. Try again.");
    // An archive with a wrong digest is deleted, so the next run cannot take it for a kept one.
    EXPECT_FALSE(fs::exists(dir() / "client.jar"));

    // With an empty callback the installation works the same and reports nothing.
    testing::TempFolder other;
    GameFiles quiet(*client, other.path(), files->tables);
    quiet.settings = files->settings;
    writeWhole(other / "26.3/client.jar", bytesOf("client.jar"));  // a kept archive is used
    EXPECT_TRUE(quiet.install(kVersion, {}, cancel).installed);
    EXPECT_TRUE(gameFilesReady(quiet, kVersion));
    // The three requests are those of the installations above; the kept archive was taken without
    // a fourth.
    EXPECT_EQ(requestsTo(content, "/client.jar"), 3u);
}

// A download that its description gives no size for, or a size past the ceiling, still stops at
// the ceiling: an answer without end never fills the disk, and nothing of it stays. The client
// archive without a size and with a terabyte, then an asset object the index lists without one.
TEST_F(GameInstallTest, DownloadsWithoutASizeStopAtTheCeiling) {
    constexpr uint64_t kCeiling = uint64_t{1} << 20;
    const std::string endlessObject = "zuriredev/sounds/s03.ogg";
    json index = json::parse(bytesOf("index.json"));
    // Checked first because the next line changes the entry: if the name were not in the made
    // version, the change would not touch a real object.
    ASSERT_TRUE(index["objects"].contains(endlessObject));
    index["objects"][endlessObject].erase("size");
    // Without that size the index has other bytes and another digest, so it gets its own route and
    // its own sha1 in the third description.
    const std::string indexText = index.dump();
    Routes routes = contentRoutes();
    // Twelve mebibytes, twelve times the ceiling of one set below.
    const StandInResponse endless = drovik::testing::largeAnswer(200, "z", size_t{12} << 20);
    routes["GET /client.jar"] = {endless};
    routes["GET /real.jar"] = {answer(200, bytesOf("client.jar"))};
    routes["GET /sizeless.json"] = {answer(200, indexText)};
    routes["GET " + objectPath(hashOf(summary, endlessObject))] = {endless};
    // Called by `serve` once the content server has an address. The three descriptions go to the
    // three installations in order: no size, 2^40 bytes, then a correct client with the index that
    // lacks a size.
    describe = [&](const std::string& at) {
        const auto description = [&](json client, const std::string& indexPath, const std::string& indexSha1) {
            return json{{"downloads", {{"client", std::move(client)}}},
                        {"assetIndex", {{"url", at + indexPath}, {"sha1", indexSha1}}}};
        };
        const json sha1 = summary["clientSha1"];
        return std::vector<json>{
            description({{"url", at + "/client.jar"}, {"sha1", sha1}}, "/index.json", summary["indexSha1"]),
            description({{"url", at + "/client.jar"}, {"sha1", sha1}, {"size", uint64_t{1} << 40}}, "/index.json",
                        summary["indexSha1"]),
            description({{"url", at + "/real.jar"}, {"sha1", sha1}, {"size", summary["clientSize"]}}, "/sizeless.json",
                        sha1Hex(indexText))};
    };
    serve(routes);
    // Set after `serve`, which makes `files`. The ordinary ceilings would let the whole 12 MiB
    // through.
    files->maxArchiveBytes = kCeiling;
    files->maxObjectBytes = kCeiling;
    // Every report passes the throttle, so the largest count written is seen.
    auto now = std::make_shared<std::atomic<uint64_t>>(0);
    // Each reading moves the clock on by 200 ms in nanoseconds, twice the 100 ms the throttle asks
    // for. It is atomic because downloads side by side may read it together.
    files->clock = [now] { return now->fetch_add(200000000) + 200000000; };
    // Gives the highest count reported for the phase, then empties the list, so the next
    // installation is measured by itself.
    const auto most = [&](const char* phase) {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        uint64_t out = 0;
        for (const InstallProgress& p : recorder.reports)
            if (p.phase == phase) out = std::max(out, p.done);
        recorder.reports.clear();
        return out;
    };
    for (const char* client : {"no size", "a terabyte"}) {
        const InstallResult result = install();
        // The body is cut off at the ceiling and cannot have the described digest, which is why
        // the code is "corrupt" and not "network".
        EXPECT_EQ(result.error.code, "corrupt") << client;
        EXPECT_LE(most("client"), kCeiling) << client;
        EXPECT_FALSE(fs::exists(dir() / "client.jar")) << client;
        EXPECT_FALSE(fs::exists(dir() / "client.jar.part")) << client;
    }
    const InstallResult result = install();
    EXPECT_EQ(result.error.code, "network");
    EXPECT_EQ(result.error.message,
              "1 sound or language files could not be downloaded (" + endlessObject + ": checksum mismatch). Try again.");
    // The listed objects may count in full and the endless one with a single ceiling. Its three
    // attempts may not add up: counted together they could reach 3 MiB and break this bound.
    EXPECT_LE(most("assets"), summary["bytes"].get<uint64_t>() + kCeiling);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "assets" / endlessObject)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "assets" / (endlessObject + ".part"))));
    // Two requests for the two bad descriptions; the third installation took its archive from
    // /real.jar.
    EXPECT_EQ(requestsTo(content, "/client.jar"), 2u);
}

// A client archive whose entries unpack to more than the ceilings (4 MiB of zeros in two
// entries of a few kilobytes, against a total of 3 MiB, then against one entry's 1 MiB) is
// refused before anything is written; within them it installs.
TEST_F(GameInstallTest, AnArchiveThatUnpacksTooMuchWritesNothing) {
    // Zeros compress to almost nothing, so the archive is small and its unpacked size large. The
    // tiny third entry shows whether the refusal comes before the first write: it would fit under
    // either ceiling by itself.
    const fs::path jar = testing::madeJar("unpacks-large", {{"assets/zuriredev/big/a.bin", std::string(size_t{2} << 20, '\0')},
                                                             {"assets/zuriredev/big/b.bin", std::string(size_t{2} << 20, '\0')},
                                                             {"data/zuriredev/tags/x.json", "{}"}});
    ASSERT_FALSE(jar.empty());
    const std::string bytes = readWhole(jar);
    // Makes sure that the ceilings are tripped by the unpacked size and not by the download.
    ASSERT_LT(bytes.size(), size_t{64} << 10);
    Routes routes = contentRoutes();
    routes["GET /client.jar"] = {answer(200, bytes)};
    // A single description, which the server repeats for the three installations.
    describe = [&](const std::string& at) {
        return std::vector<json>{{{"downloads", {{"client", {{"url", at + "/client.jar"}, {"sha1", sha1Hex(bytes)}, {"size", bytes.size()}}}}},
                                  {"assetIndex", {{"url", at + "/index.json"}, {"sha1", summary["indexSha1"]}}}}};
    };
    serve(routes);
    struct Case {
        uint64_t total, entry;
        bool installs;
    };
    // The first case exceeds the total (4 MiB against 3) while its entries fit; the second exceeds
    // the entry (2 MiB against 1) while the total fits. The third takes the ordinary ceilings,
    // which are read as the list is built, before the loop overwrites them.
    for (const Case& c : {Case{uint64_t{3} << 20, uint64_t{64} << 20, false}, Case{uint64_t{2} << 30, uint64_t{1} << 20, false},
                          Case{files->maxUnpackedBytes, files->maxObjectBytes, true}}) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.entry));
        // Both ceilings are set in each round, so none is left over from the case before.
        files->maxUnpackedBytes = c.total;
        files->maxObjectBytes = c.entry;
        const InstallResult result = install();
        EXPECT_EQ(result.installed.has_value(), c.installs) << result.error.message;
        EXPECT_EQ(fs::exists(dir() / "assets/zuriredev/big/a.bin"), c.installs);
        EXPECT_EQ(fs::exists(dir() / "data/zuriredev/tags/x.json"), c.installs);
        if (c.installs) continue;
        EXPECT_EQ(result.error.code, "corrupt");
        EXPECT_EQ(result.error.message,
                  "The downloaded game file unpacks to more than a game's files ever take, so nothing was unpacked.");
        // A refused archive leaves neither a record of unpacking nor itself, so the next round
        // downloads it again.
        EXPECT_FALSE(fs::exists(dir() / "extracted.json"));
        EXPECT_FALSE(fs::exists(dir() / "client.jar"));
    }
    // The last case installed the archive, and the zeros have to come out in their full length.
    EXPECT_EQ(fs::file_size(dir() / "assets/zuriredev/big/b.bin"), size_t{2} << 20);
}

TEST_F(GameInstallTest, AnUnpackedRecordWithoutTheTreesIsUnpackedAgain) {
    serve(contentRoutes());
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(requestsTo(content, "/client.jar"), 1u);
    // "extracted.json" still names the archive, but the unpacked assets are gone (and so is
    // "client.jar", deleted after the first installation): downloaded and unpacked again.
    fs::remove_all(dir() / "assets/zuriredev");
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(requestsTo(content, "/client.jar"), 2u);
    // The language file of the made version is one small object written forty times in a row; the
    // expected text is built the same way and compared byte for byte.
    std::string lang;
    for (int i = 0; i < 40; ++i) lang += R"({"menu.play":"Play"})";
    EXPECT_EQ(readWhole(dir() / "assets/zuriredev/lang/en_us.json"), lang);
    // With "client.jar" kept and right, no download: only unpacking.
    fs::remove_all(dir() / "data/zuriredev");
    fs::copy_file(source / "client.jar", dir() / "client.jar");
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(requestsTo(content, "/client.jar"), 2u);
    EXPECT_TRUE(fs::exists(dir() / "data/zuriredev/recipe/torch.json"));
    // The archive put there by hand is deleted after the success like a downloaded one.
    EXPECT_FALSE(fs::exists(dir() / "client.jar"));
}

// The asset step over the scripted client: the clock seam, an empty list, cancellation.
struct FakeAssets {
    // The order of the members matters: `http` and `root` are built before `files`, which takes
    // both in its constructor.
    testing::FakeHttpClient http;
    testing::TempFolder root;
    GameFiles files{http, root.path(), {}};
    std::atomic<bool> cancel{false};
    std::vector<InstallProgress> reports;
    // Keeps a pointer to this object, as the sleep hook does, so a FakeAssets is used where it was
    // made and not copied.
    Progress progress = [this](const InstallProgress& p) { reports.push_back(p); };
    std::vector<int> pauses;
    std::mutex mutex;

    FakeAssets() {
        files.settings.assetObjectHost = "objects.test";
        files.clock = [] { return uint64_t{5}; };  // frozen: only the first unforced report passes
        files.sleep = [this](std::chrono::milliseconds d) {
            // The downloads pause in their own threads, so their entries are written one at a
            // time.
            std::lock_guard<std::mutex> lock(mutex);
            pauses.push_back(static_cast<int>(d.count()));
        };
    }
    // Serves the given text as the index and passes its real digest, so that text of any shape
    // gets past the checksum and reaches the parser. The temporary folder itself serves as the
    // version folder.
    Expected<uint64_t> run(const std::string& index) {
        http.on("GET", "https://index.test/", {{200, index, ""}});
        // The reporter shares the frozen clock, which decides how many reports come through.
        ProgressReporter reporter(progress, files.clock);
        return files.installAssets(root.path(), {"", "", 0, "https://index.test/i.json", sha1Hex(index)}, reporter, cancel);
    }
};

TEST(GameInstallAssets, ThrottledReportsAndAnEmptyList) {
    {
        FakeAssets a;
        json index = {{"objects", json::object()}};
        // Each object has its own body, hash and address, so a body written under another object's
        // name would fail its digest.
        for (int i = 0; i < 40; ++i) {
            const std::string body = "object " + std::to_string(i);
            index["objects"]["zuriredev/o/" + std::to_string(i)] = {{"hash", sha1Hex(body)}, {"size", body.size()}};
            a.http.on("GET", a.files.assetObjectUrl(sha1Hex(body)), {{200, body, ""}});
        }
        const Expected<uint64_t> count = a.run(index.dump());
        ASSERT_TRUE(count.value) << count.error.message;
        EXPECT_EQ(*count.value, 40u);
        // The forced reports only: the index, the downloads' start and their end.
        ASSERT_EQ(a.reports.size(), 3u);
        EXPECT_EQ(a.reports[0].label, "Reading the list of sounds and languages");
        EXPECT_EQ(a.reports[1].label, "Downloading sounds and languages");
        EXPECT_EQ(a.reports[1].done, 0u);
        EXPECT_EQ(a.reports[1].total, a.reports[2].total);
        EXPECT_EQ(a.reports[2].label, "Downloading sounds and languages");
        EXPECT_EQ(a.reports[2].done, a.reports[2].total);
        // No match at the start of the address means that the first call did not go to the object
        // host.
        EXPECT_EQ(a.http.calls().front().url.rfind("https://objects.test/", 0), std::string::npos);  // the index first
    }
    {
        FakeAssets a;
        const Expected<uint64_t> count = a.run(R"({"objects":{}})");
        ASSERT_TRUE(count.value);
        // An empty list is a success with the count 0, not a failure, and the closing report shows
        // 0 of 0. The one call is the index.
        EXPECT_EQ(*count.value, 0u);
        EXPECT_EQ(a.reports.back().done, 0u);
        EXPECT_EQ(a.reports.back().total, 0u);
        EXPECT_EQ(a.http.calls().size(), 1u);
    }
    {
        FakeAssets a;
        // The digest of this text is right, so the refusal comes from its form: the objects have
        // to be an object keyed by name, not an array.
        EXPECT_EQ(a.run(R"({"objects":[]})").error.message, "The asset list was not understood.");
        FakeAssets b;
        // Here the digest passed on cannot fit any text, so the checksum fails before the contents
        // are considered.
        b.http.on("GET", "https://index.test/", {{200, "{}", ""}});
        ProgressReporter reporter(b.progress, b.files.clock);
        const Expected<uint64_t> r = b.files.installAssets(b.root.path(), {"", "", 0, "https://index.test/i", "0"}, reporter, b.cancel);
        EXPECT_EQ(r.error.code, "corrupt");
        EXPECT_EQ(r.error.message, "The list of sounds and languages did not match Didoro's checksum.");
    }
}

TEST(GameInstallAssets, SeveralFailuresAreCountedAndCancellingWins) {
    json index = {{"objects", json::object()}};
    // Thirty-nine a's and a digit make five different hashes of the right length, and so five
    // different addresses.
    for (int i = 0; i < 5; ++i)
        index["objects"]["zuriredev/f/" + std::to_string(i)] = {{"hash", std::string(39, 'a') + char('0' + i)}, {"size", 3}};
    {
        FakeAssets a;
        a.http.on("GET", "https://objects.test/", {{503, "", ""}});
        const Expected<uint64_t> r = a.run(index.dump());
        EXPECT_EQ(r.error.code, "network");
        // Which of the five failures is named depends on the threads, so the digit is taken from
        // the message itself: it stands 3 characters after the start of "/f/". The rest of the
        // sentence is still compared exactly.
        EXPECT_EQ(r.error.message, "5 sound or language files could not be downloaded (zuriredev/f/" +
                                       std::string(1, r.error.message[r.error.message.find("/f/") + 3]) +
                                       ": status 503). Try again.");
        // One request for the index and three attempts for each of five objects.
        EXPECT_EQ(a.http.calls().size(), 1u + 15u);
        // The pauses of different objects mix in any order, so they are counted by length: each
        // object waits 400 ms once and 800 ms once.
        EXPECT_EQ(std::count(a.pauses.begin(), a.pauses.end(), 400), 5);
        EXPECT_EQ(std::count(a.pauses.begin(), a.pauses.end(), 800), 5);
    }
    {
        FakeAssets a;
        a.http.on("GET", "https://objects.test/", {{503, "", ""}});
        // The flag is set during the first pause, when an object has already failed. The answer
        // still has to be "cancelled", so the flag outranks the collected failures.
        a.files.sleep = [&](std::chrono::milliseconds) { a.cancel = true; };
        const Expected<uint64_t> r = a.run(index.dump());
        EXPECT_EQ(r.error.code, "cancelled");
        EXPECT_EQ(r.error.message, "Cancelled.");
    }
}

// An index whose objects ask for more than a version's sounds and languages ever take, each
// counted at its download's ceiling (one with no size at the most one object may be), is refused
// before any object is asked for; at the ceiling it installs.
TEST(GameInstallAssets, AnIndexThatAsksForTooMuchDownloadsNothing) {
    json index = {{"objects", json::object()}};
    std::vector<std::string> bodies;
    // Three bodies of 100 bytes, so the index as listed asks for 300.
    for (int i = 0; i < 3; ++i) {
        bodies.push_back(std::string(100, char('a' + i)));
        index["objects"]["zuriredev/t/" + std::to_string(i)] = {{"hash", sha1Hex(bodies.back())}, {"size", 100}};
    }
    // The same three objects, the last without a size, so it counts with the most that one object
    // may be.
    json sizeless = index;
    sizeless["objects"]["zuriredev/t/2"].erase("size");
    struct Case {
        const json& index;
        uint64_t most;
        bool installs;
    };
    // Each sum is tried one below and exactly at the ceiling: 100 + 100 + 100 = 300, refused at
    // 299; 100 + 100 + 1000 = 1200, refused at 1199. The ceiling itself is still allowed.
    for (const Case& c : {Case{index, 299, false}, Case{index, 300, true}, Case{sizeless, 1199, false},
                          Case{sizeless, 1200, true}}) {
        SCOPED_TRACE(std::to_string(c.most) + (c.index == sizeless ? " sizeless" : ""));
        FakeAssets a;
        a.files.maxObjectBytes = 1000;
        a.files.maxAssetBytes = c.most;
        for (const std::string& body : bodies) a.http.on("GET", a.files.assetObjectUrl(sha1Hex(body)), {{200, body, ""}});
        const Expected<uint64_t> r = a.run(c.index.dump());
        size_t downloads = 0;
        // Adds up the calls marked as downloads. The index is fetched by another kind of call and
        // stays out of the count.
        for (const auto& call : a.http.calls()) downloads += call.download;
        if (c.installs) {
            ASSERT_TRUE(r.value) << r.error.message;
            EXPECT_EQ(downloads, 3u);
            continue;
        }
        EXPECT_EQ(r.error.code, "corrupt");
        EXPECT_EQ(r.error.message, "The list of sounds and languages asks for more than a game's sounds and languages "
                                   "ever take, so nothing was downloaded.");
        EXPECT_EQ(downloads, 0u);
        // The refusal comes before the folder for the objects is made, so the disk is as it was.
        EXPECT_FALSE(fs::exists(a.root.path() / "assets"));
    }
}

TEST(GameInstallLookup, ManifestAndDescriptionFailures) {
    const std::string good = "https://127.0.0.1:1/x";
    const std::string sha = std::string(40, 'a');
    // Builds a description in which one part at a time can be bad; without a third argument the
    // client gets the good address.
    const auto describe = [&](const std::string& sha1, const std::string& index, const std::string& client = {}) {
        return json{{"downloads", {{"client", {{"url", client.empty() ? good : client}, {"sha1", sha1}, {"size", 7}}}}},
                    {"assetIndex", {{"url", index}, {"sha1", "x"}}}}
            .dump();
    };
    struct Case {
        const char* what;
        testing::FakeAnswer manifest;
        testing::FakeAnswer description;
        const char* code;
        std::string message;
    };
    // Entries that may not be used come first: a bare number, then the right id with an http
    // address. Of the two https entries the first has to win.
    const std::string twice = R"({"versions":[1,{"id":"26.3","url":"http://m/old"},{"id":"26.3","url":"https://m/first"},)"
                              R"({"id":"26.3","url":"https://m/second"}]})";
    // Status 0 with an error text means that no answer came, as elsewhere with the scripted
    // client.
    const auto fa = [](int status, std::string body = {}, std::string error = {}) {
        return testing::FakeAnswer{status, std::move(body), std::move(error)};
    };
    // The cases follow the lookup: first a version list that fails, where the description goes
    // unused, then a good list with a bad description. "26.3 " with a blank at its end is another
    // id and does not match. The long address has 10 characters before its 2990 a's, so 3000.
    const std::vector<Case> cases = {
        {"no answer", fa(0, "", "could not connect"), fa(0), "network", "Could not reach Didoro: could not connect"},
        {"503", fa(503), fa(0), "service", "Didoro's version list is not available (503)."},
        {"not json", fa(200, "{"), fa(0), "bad_response", "Didoro's version list was not understood."},
        {"versions not an array", fa(200, R"({"versions":{}})"), fa(0), "bad_response", "Didoro's version list was not understood."},
        {"only http", fa(200, R"({"versions":[1,{"id":"26.3","url":"http://x/y"},{"id":"26.3 ","url":"https://x/y"}]})"),
         fa(0), "no_version", "Didoro's version list has no Zuriredev 26.3."},
        {"description 404", fa(200, twice), fa(404), "service", "Could not read the description of Zuriredev 26.3."},
        {"description no answer", fa(200, twice), fa(0, "", "reset"), "network", "Could not read the description of Zuriredev 26.3."},
        {"description not an object", fa(200, twice), fa(200, "[]"), "bad_response", "The version description was not understood."},
        {"sha1 of 39", fa(200, twice), fa(200, describe(std::string(39, 'a'), good)), "bad_response",
         "The version description has no client download."},
        {"index over http", fa(200, twice), fa(200, describe(sha, "http://x/i")), "bad_response",
         "The version description has no client download."},
        // Addresses no request could be made of (and whose failure would carry them whole into
        // the error shown and the log): too long, or with a blank or a line break.
        {"client address of 3000 bytes", fa(200, twice), fa(200, describe(sha, good, "https://x/" + std::string(2990, 'a'))),
         "bad_response", "The version description has no client download."},
        {"client address with a line break", fa(200, twice),
         fa(200, describe(sha, good, "https://x/a\n2026-01-01 00:00:00.000 started the client")), "bad_response",
         "The version description has no client download."},
        {"index address with a blank", fa(200, twice), fa(200, describe(sha, "https://x/i j")), "bad_response",
         "The version description has no client download."},
        {"good", fa(200, twice), fa(200, describe(sha, good)), "", ""},
    };
    for (const Case& c : cases) {
        testing::FakeHttpClient http;
        http.on("GET", "https://meta.test/game/version_manifest_v2.json", {c.manifest});
        http.on("GET", "https://m/first", {c.description});
        // The lookup does its work without the version folder, so a root that does not exist
        // serves as well.
        GameFiles files(http, "/nonexistent", {});
        files.settings.versionManifestHost = "meta.test";
        const Expected<VersionInfo> info = lookupVersion(files, kVersion);
        EXPECT_EQ(info.error.code, c.code) << c.what;
        EXPECT_EQ(info.error.message, c.message) << c.what;
        // Exactly one of the two is set: a value without an error, or an error without a value.
        EXPECT_EQ(info.value.has_value(), !info.error.failed()) << c.what;
        if (info.value) {
            EXPECT_EQ(info.value->clientSha1, sha);
            EXPECT_EQ(info.value->clientSize, 7u);
            // The digest of the index is passed on as it stands, even a single letter, while the
            // client's has to have 40 characters. A wrong index digest shows later, when the index
            // is compared with it.
            EXPECT_EQ(info.value->assetIndexSha1, "x");
            // The first entry with an https address was used.
            EXPECT_EQ(http.calls().back().url, "https://m/first");
        }
    }
}

// The clock counts nanoseconds and an ordinary report needs 100 ms since the last one that passed.
// Reports 2 and 3 come 50 and 99 ms after the first and are dropped. Report 4 is forced, passes
// and starts the interval anew, so 5 is one nanosecond too early and 6 comes just in time.
TEST(GameInstallRecords, ReporterThrottlesByTheClock) {
    uint64_t now = 0;  // the first report passes whatever the clock reads
    std::vector<uint64_t> seen;
    Progress progress = [&](const InstallProgress& p) { seen.push_back(p.done); };
    ProgressReporter reporter(progress, [&] { return now; });
    reporter.report({"a", "", 1, 0});
    now += 50'000'000;
    reporter.report({"a", "", 2, 0});
    now += 49'000'000;
    reporter.report({"a", "", 3, 0});
    reporter.report({"a", "", 4, 0}, true);
    now += 99'999'999;
    reporter.report({"a", "", 5, 0});
    now += 1;
    reporter.report({"a", "", 6, 0});
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 4, 6}));

    Progress empty;
    ProgressReporter quiet(empty, [&] { return now; });
    quiet.report({"a", "", 1, 0}, true);  // nothing to call, nothing happens
}

TEST(GameInstallRecords, SafeRelativePaths) {
    // 396 letters and the four characters "/b.x" make exactly 400, the longest name accepted; one
    // more letter is refused.
    const std::string plain400 = std::string(396, 'a') + "/b.x";
    // A part of a path is refused when it is empty or is exactly "." or "..", so "..a/b.." is
    // fine. Backslash, colon and a zero byte are refused anywhere. The name with the zero byte is
    // given its length of 3, since otherwise the string would end after the "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},          {"/abs", false},       {"a/", false},           {"a//b", false},
        {"./a", false},       {"a/./b", false},      {"a/..", false},         {"../a", false},
        {"a\\b", false},    {"a:b", false},        {std::string("a\0b", 3), false},
        {plain400, true},     {plain400 + "y", false}, {"a", true},           {"assets/z/x.json", true},
        {"..a/b..", true},    {std::string(400, 'n'), true},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeRelativePath(name), safe) << name;
    // Holds the sample at the limit: if its length changed, the two cases built on it would no
    // longer lie on either side of 400.
    EXPECT_EQ(plain400.size(), 400u);

    EXPECT_EQ(jsonSize(parseJson(R"({"size":-1})")), 0u);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":"12"})")), 0u);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":1.5})")), 0u);
    // 2^63 does not fit a signed 64-bit integer; read as one it would turn negative and be taken
    // for no size.
    EXPECT_EQ(jsonSize(parseJson(R"({"size":9223372036854775808})")), uint64_t{1} << 63);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":12})")), 12u);
}

}  // namespace
}  // namespace launcher
