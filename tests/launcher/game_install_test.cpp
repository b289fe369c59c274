// The installation of a game version over HTTPS against the stand-in: a made-up version written
// by python (zipfile, hashlib), served with faults per path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/util.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/http_support.h"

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
    std::mutex mutex;
    std::vector<InstallProgress> reports;
    Progress callback() {
        return [this](const InstallProgress& p) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(p);
        };
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        std::string last;
        for (const InstallProgress& p : reports)
            if (p.phase + ": " + p.label != last) out.push_back(last = p.phase + ": " + p.label);
        return out;
    }
};

class GameInstallTest : public testing::HttpTest {
protected:
    void SetUp() override {
        source = folder / "source";
        ASSERT_EQ(drovik::testing::runQuietly({drovik::testing::python3(),
                                               std::string(DROVIK_SOURCE_DIR) + "/tests/launcher/servers/make_game_version.py",
                                               source.string()}),
                  0);
        summary = json::parse(readWhole(source / "summary.json"));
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
            routes["GET /" + h.substr(0, 2) + "/" + h] = {answer(200, bytesOf("objects/" + h))};
        }
        return routes;
    }

    // Starts the content server, the description server and the manifest server.
    void serve(const Routes& routes, json description = json(), std::vector<StandInResponse> manifest = {}) {
        for (const auto& [route, responses] : routes) content.on(route, responses);
        start(content);
        if (description.is_null())
            description = {{"downloads",
                            {{"client",
                              {{"url", content.address() + "/client.jar"},
                               {"sha1", summary["clientSha1"]},
                               {"size", summary["clientSize"]}}}}},
                           {"assetIndex", {{"url", content.address() + "/index.json"}, {"sha1", summary["indexSha1"]}}}};
        describer.on("GET /v/26.3.json", {answer(200, description.dump())});
        start(describer);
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
        files->settings.versionManifestHost = "127.0.0.1:" + std::to_string(standIn.port());
        files->settings.assetObjectHost = "127.0.0.1:" + std::to_string(content.port());
        files->sleep = [this](std::chrono::milliseconds d) {
            std::lock_guard<std::mutex> lock(pauseMutex);
            pauses.push_back(static_cast<int>(d.count()));
        };
    }

    InstallResult install() { return files->install(kVersion, recorder.callback(), cancel); }

    size_t requestsTo(const HttpsStandIn& server, const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

    fs::path dir() const { return root / kVersion; }

    fs::path source, root;
    json summary;
    HttpsStandIn content, describer;
    std::unique_ptr<GameFiles> files;
    Recorder recorder;
    std::atomic<bool> cancel{false};
    std::mutex pauseMutex;
    std::vector<int> pauses;
};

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
        if (entry.is_regular_file() && rel.rfind("assets/zuriredev/sounds", 0) != 0) written.push_back(rel);
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, summary["kept"].get<std::vector<std::string>>());
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(folder / "outside.txt"));
    EXPECT_FALSE(fs::exists(dir() / "pack.png"));
    EXPECT_EQ(readWhole(dir() / "data/zuriredev/tags/empty.json"), "");
    for (const auto& [name, hash] : summary["objects"].items())
        EXPECT_EQ(readWhole(dir() / "assets" / name), bytesOf("objects/" + hash.get<std::string>())) << name;
    for (const std::string& name : tableFiles()) EXPECT_EQ(readWhole(dir() / name), bytesOf("tables/" + name)) << name;

    const std::string sha1 = summary["clientSha1"];
    EXPECT_EQ(readWhole(dir() / "extracted.json"), R"({"files":5,"sha1":")" + sha1 + "\"}");
    EXPECT_EQ(readWhole(dir() / "installed.json"), R"({"assetIndexSha1":")" + summary["indexSha1"].get<std::string>() +
                                                       R"(","assets":)" + std::to_string(summary["objects"].size()) +
                                                       R"(,"clientSha1":")" + sha1 + R"(","id":"26.3"})");
    EXPECT_EQ(readWhole(dir() / "tables.json"),
              R"({"files":12,"sha256":")" + summary["tablesSha256"].get<std::string>() + "\"}");
    EXPECT_EQ(readWhole(dir() / "asset-index.json"), bytesOf("index.json"));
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
    size_t at = 0;
    for (const std::string& label : seen) {
        while (at < order.size() && order[at] != label) ++at;
        EXPECT_LT(at, order.size()) << "out of order: " << label;
    }
    const InstallProgress& last = recorder.reports.back();
    EXPECT_EQ(last.phase, "done");
    EXPECT_EQ(last.done, 1u);
    EXPECT_EQ(last.total, 1u);
    const InstallProgress& assetsDone = recorder.reports[recorder.reports.size() - 4];
    EXPECT_EQ(assetsDone.label, "Downloading sounds and languages");
    EXPECT_EQ(assetsDone.done, summary["bytes"].get<uint64_t>());
    EXPECT_EQ(assetsDone.total, summary["bytes"].get<uint64_t>());

    // A second run: only the manifest and the description are asked for.
    const size_t contentRequests = content.requests().size();
    recorder.reports.clear();
    ASSERT_TRUE(install().installed);
    EXPECT_EQ(content.requests().size(), contentRequests);
    EXPECT_EQ(requestsTo(standIn, "/game/version_manifest_v2.json"), 2u);
    EXPECT_EQ(requestsTo(describer, "/v/26.3.json"), 2u);
    EXPECT_EQ(recorder.reports.back().phase, "done");
}

TEST(GameInstallLookup, ManifestAndDescriptionFailures) {
    const std::string good = "https://127.0.0.1:1/x";
    const std::string sha = std::string(40, 'a');
    const auto describe = [&](const std::string& sha1, const std::string& index) {
        return json{{"downloads", {{"client", {{"url", good}, {"sha1", sha1}, {"size", 7}}}}},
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
    const std::string twice = R"({"versions":[1,{"id":"26.3","url":"http://m/old"},{"id":"26.3","url":"https://m/first"},)"
                              R"({"id":"26.3","url":"https://m/second"}]})";
    const auto fa = [](int status, std::string body = {}, std::string error = {}) {
        return testing::FakeAnswer{status, std::move(body), std::move(error)};
    };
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
        {"good", fa(200, twice), fa(200, describe(sha, good)), "", ""},
    };
    for (const Case& c : cases) {
        testing::FakeHttpClient http;
        http.on("GET", "https://meta.test/game/version_manifest_v2.json", {c.manifest});
        http.on("GET", "https://m/first", {c.description});
        GameFiles files(http, "/nonexistent", {});
        files.settings.versionManifestHost = "meta.test";
        const Expected<VersionInfo> info = lookupVersion(files, kVersion);
        EXPECT_EQ(info.error.code, c.code) << c.what;
        EXPECT_EQ(info.error.message, c.message) << c.what;
        EXPECT_EQ(info.value.has_value(), !info.error.failed()) << c.what;
        if (info.value) {
            EXPECT_EQ(info.value->clientSha1, sha);
            EXPECT_EQ(info.value->clientSize, 7u);
            EXPECT_EQ(info.value->assetIndexSha1, "x");
            // The first entry with an https address was used.
            EXPECT_EQ(http.calls().back().url, "https://m/first");
        }
    }
}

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
    const std::string plain400 = std::string(396, 'a') + "/b.x";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},          {"/abs", false},       {"a/", false},           {"a//b", false},
        {"./a", false},       {"a/./b", false},      {"a/..", false},         {"../a", false},
        {"a\\b", false},    {"a:b", false},        {std::string("a\0b", 3), false},
        {plain400, true},     {plain400 + "y", false}, {"a", true},           {"assets/z/x.json", true},
        {"..a/b..", true},    {std::string(400, 'n'), true},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeRelativePath(name), safe) << name;
    EXPECT_EQ(plain400.size(), 400u);

    EXPECT_EQ(jsonSize(parseJson(R"({"size":-1})")), 0u);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":"12"})")), 0u);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":1.5})")), 0u);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":9223372036854775808})")), uint64_t{1} << 63);
    EXPECT_EQ(jsonSize(parseJson(R"({"size":12})")), 12u);
}

}  // namespace
}  // namespace launcher
