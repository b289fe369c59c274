// The mods side of the App: the demo catalogue and its letter icons, the demo tasks with the
// sleep seam, the real search and install tasks over a scripted HTTP client (a gate holds an
// answer), "mods.json" and the installed and refused lists from jars made here.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <numeric>
#include <regex>

#include "launcher/app.h"
#include "launcher/hashes.h"
#include "launcher/json_text.h"
#include "launcher/util.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/launcher/app_test_support.h"
#include "tests/launcher/modvane_support.h"
#include "tests/platform/https_standin.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::FakeAnswer;
using testing::readWhole;
using testing::writeWhole;

// The service address of modSettings() and the start of each API address scripted below. A script
// names only the beginning of an address, so "/v2/search?" answers a search whatever its query and
// offset.
const char* const kApi = "https://api.modvane.test";
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";

// The settings the tests hand to the App: the built-in ones with both hosts pointed at names that
// the fake HTTP client answers. App::Options takes a pointer to them, so they live in a function
// static, built once on first use, and not in a local that would end before the App.
const ServiceSettings& modSettings() {
    static const ServiceSettings s = [] {
        ServiceSettings s = builtInServiceSettings();
        s.modvaneApi = kApi;
        s.modvaneFileHost = "cdn.modvane.test";
        return s;
    }();
    return s;
}

// A mod jar with fabric.mod.json (none when `metadata` is empty).
void writeJar(const fs::path& path, const std::string& metadata) {
    drovik::test::ZipFixture zip;
    // Each jar gets this entry, so one made without metadata is still an archive with something in
    // it.
    zip.add("data/readme.txt", std::string("content"));
    if (!metadata.empty()) zip.add("fabric.mod.json", metadata);
    // Writing a file does not create the folders above it, so they must exist before the zip is
    // written.
    fs::create_directories(path.parent_path());
    zip.write(path);
}

// The App of a mods test, its late replies and pushes, every demo slice, and a way to hold the
// mods thread.
struct Mods {
    // Replaces the App's demo sleep with a recorder that returns at once, so demo waits take no
    // real time and their lengths can be checked. The recorder keeps a pointer to this object,
    // which therefore has to stay where it was built; the mutex member already rules out copies
    // and moves.
    explicit Mods(bool demo = false) {
        App::Options o = testing::appOptions(demo);
        o.services = &modSettings();
        f = std::make_unique<testing::AppFixture>(o);
        f->app->demoSleep = [this](int ms) {
            std::lock_guard lock(mutex);
            slices.push_back(ms);
            // onSlice runs with the mutex held, so a hook may change the App's flags but must not
            // call sliceList(), which would lock the same mutex again.
            if (onSlice) onSlice();
        };
    }
    // The mods thread waits until the returned promise is set.
    std::shared_ptr<std::promise<void>> holdModsThread() {
        // Both promises are shared because the job is a copyable lambda and a promise can't be
        // copied. The job holds its own reference, so dropping the returned pointer does not let
        // the thread go on; only set_value() does.
        auto release = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::promise<void>>();
        f->app->enqueueMods([release, started] {
            started->set_value();
            release->get_future().wait();
        });
        // Returns only once the job is running. From here on, whatever is queued for the mods
        // thread has to wait behind it.
        started->get_future().wait();
        return release;
    }
    // Waits for the late reply with this id (the texts pushed carry "id" only in replies).
    json reply(int id) {
        // Stays null when waitFor gives up. Each poll scans the texts from the oldest, so the
        // first reply with the id wins: a test that reuses an id would get the earlier answer
        // again.
        json found;
        testing::waitFor([&] {
            for (const std::string& text : f->page.texts()) {
                const json j = json::parse(text);
                if (j.contains("id") && j["id"] == id) {
                    found = j;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The state trees pushed so far, oldest first, so back() is the newest. It does not wait; a
    // test first waits for a reply or a request in flight, so that the push it wants has been
    // made.
    std::vector<json> states() const {
        std::vector<json> out;
        for (const std::string& text : f->page.texts()) {
            const json j = json::parse(text);
            if (j.value("event", "") == "state") out.push_back(j["state"]);
        }
        return out;
    }
    // Returns what the bridge answers at once. An empty text means the request was accepted and
    // its answer comes later through the page, where reply() finds it; a refused request gets its
    // error here.
    std::string send(const json& request) { return f->app->handleMessage(request.dump()); }
    // Returns a copy made under the lock, as the recorder adds slices from the thread that runs
    // the demo wait.
    std::vector<int> sliceList() {
        std::lock_guard lock(mutex);
        return slices;
    }
    App& app() { return *f->app; }

    std::unique_ptr<testing::AppFixture> f;
    std::mutex mutex;
    std::vector<int> slices;
    std::function<void()> onSlice;
};

// Reduces a search answer to its project ids in order, so a row of the table can be compared in
// one step.
json demoIds(const json& answer) {
    json ids = json::array();
    for (const json& hit : answer["hits"]) ids.push_back(hit["projectId"]);
    return ids;
}

// The demo search as a plain function, without an App: which mods match, in what order, and how
// paging and the echoed fields behave.
TEST(DemoCatalogue, SearchCases) {
    struct Row {
        std::string query, loader;
        int32_t offset;
        std::vector<std::string> ids;
        int total;
    };
    // The total counts the matches before the offset is applied: "sample" with "forge" has three,
    // offset 1 skips the first and two ids remain. An offset past the end, 9 of 7, gives no hits
    // but the same total. The query ignores case, as "FOG" shows, while the loader does not:
    // "Fabric" finds nothing.
    const std::vector<Row> rows = {
        {"", "", 0, {"mock0001", "mock0002", "mock0003", "mock0004", "mock0005", "mock0006", "mock0007"}, 7},
        {"", "", 5, {"mock0006", "mock0007"}, 7},
        {"", "", 9, {}, 7},
        {"FOG", "", 0, {"mock0006"}, 1},
        {"map", "", 0, {"mock0002"}, 1},
        {"made-up", "", 0, {"mock0001"}, 1},
        {"", "quilt", 0, {"mock0003", "mock0006"}, 2},
        {"", "Fabric", 0, {}, 0},
        {"sample", "forge", 1, {"mock0004", "mock0007"}, 3},
    };
    for (const Row& row : rows) {
        const json answer = demoSearch(row.query, row.loader, row.offset);
        EXPECT_EQ(demoIds(answer), json(row.ids)) << row.query << "/" << row.loader;
        EXPECT_EQ(answer["total"], row.total);
        EXPECT_EQ(answer["limit"], 20);
        EXPECT_EQ(answer["offset"], row.offset);
        EXPECT_EQ(answer["query"], row.query);
    }
    const json all = demoSearch("", "", 0);
    // The first demo mod is the one that is shown as blocked; the loop below checks that the
    // others carry neither the mark nor a reason.
    const json& first = all["hits"][0];
    EXPECT_EQ(first["title"], "Sample Lighting");
    EXPECT_EQ(first["slug"], "");
    EXPECT_EQ(first["author"], "someone");
    EXPECT_EQ(first["downloads"], 4200000);
    EXPECT_EQ(first["description"], "Soft, smooth lighting for caves and nights. A made-up mod, shown in the launcher's demo mode.");
    EXPECT_EQ(first["categories"], json({"fabric", "neoforge", "optimization"}));
    EXPECT_TRUE(first["blocked"]);
    EXPECT_EQ(first["blockedReason"], "Sample Lighting" + testing::kFiledReason);
    // Starts at 1 to skip the blocked mod checked above. The reason has to be present as an empty
    // text, not left out.
    for (size_t i = 1; i < all["hits"].size(); ++i) {
        EXPECT_FALSE(all["hits"][i]["blocked"]) << i;
        EXPECT_EQ(all["hits"][i]["blockedReason"], "") << i;
    }
    ASSERT_EQ(demoMods().size(), 7u);
    EXPECT_EQ(std::string(demoMods()[3].title), "Sample Inventory Tweaks");
}

TEST(DemoCatalogue, LetterIconIsTheSvgOfTheRules) {
    const std::string icon = demoSearch("Inventory", "", 0)["hits"][0]["icon"];
    const std::string prefix = "data:image/svg+xml;base64,";
    // rfind with position 0 matches only at the start, so 0 means the icon begins with the prefix.
    // The test stops here otherwise, because substr below throws when the icon is shorter than the
    // prefix.
    ASSERT_EQ(icon.rfind(prefix, 0), 0u);
    // python3 decodes it, reads it with xml.etree and builds the text from the rules itself.
    const std::string out = drovik::testing::captureOutput(
        {drovik::testing::python3(), "-c",
         "import base64,sys,xml.etree.ElementTree as E\n"
         "t=base64.b64decode(sys.argv[1]).decode()\n"
         "r=E.fromstring(t);n='{http://www.w3.org/2000/svg}'\n"
         "rect=r.find(n+'rect');text=r.find(n+'text')\n"
         "a=lambda pairs:''.join(' %s=\"%s\"'%p for p in pairs)\n"
         "want='<svg'+a([('xmlns','http://www.w3.org/2000/svg'),('viewBox','0 0 64 64')])+'>'"
         "+'<rect'+a([('width','64'),('height','64'),('rx','14'),('fill','#3dbd6a')])+'/>'"
         "+'<text'+a([('x','32'),('y','44'),('font-size','34'),('font-weight','700'),('font-family','sans-serif'),"
         "('text-anchor','middle'),('fill','#ffffff')])+'>I</text></svg>'\n"
         "print(text.text, rect.get('fill'), r.get('viewBox'), t==want)",
         icon.substr(prefix.size())});
    EXPECT_EQ(out, "I #3dbd6a 0 0 64 64 True\n");
}

// Three demo installs in turn: the blocked mod, an unknown project that succeeds, and one stopped
// by a shutdown. Each goes through the same bridge call as a real install.
TEST(DemoMods, InstallsWaitOnTheSeamAndWriteNothing) {
    Mods m(true);
    EXPECT_EQ(m.send({{"id", 1}, {"method", "installMod"}, {"params", {{"projectId", "mock0001"}, {"title", "Sample Lighting"}}}}), "");
    const json refused = m.reply(1);
    EXPECT_FALSE(refused["ok"]);
    EXPECT_EQ(refused["error"]["code"], "optimization_mod");
    EXPECT_EQ(refused["error"]["message"], "Sample Lighting" + testing::kFiledReason);
    const std::vector<int> wait = m.sliceList();
    // The slices must add up to the whole scaled wait, cut to whole milliseconds: a factor of 0.01
    // gives 9.
    EXPECT_EQ(std::accumulate(wait.begin(), wait.end(), 0), static_cast<int>(900 * mockSpeed()));
    // The wait is cut into short slices so that a shutdown is noticed soon and not after the full
    // 900 ms.
    for (int slice : wait) EXPECT_LE(slice, 50);
    EXPECT_NE(m.f->logText().find("the mod mock0001 was not installed: optimization_mod: Sample Lighting is filed"),
              std::string::npos);
    // The real install also logs a "was refused" line, which
    // RefusalsAndFailuresAreLoggedAndClearTheBusyMark looks for. The demo must log only that the
    // mod was not installed.
    EXPECT_EQ(m.f->logText().find("was refused"), std::string::npos);

    m.send({{"id", 2}, {"method", "installMod"}, {"params", {{"projectId", "other-7"}, {"title", "Other"}, {"loader", ""}}}});
    const json ok = m.reply(2);
    // The request's loader was empty, and the demo answers "fabric". The whole text is compared,
    // which also fixes the file name built from the project id and version.
    EXPECT_EQ(ok.dump(), R"({"id":2,"ok":true,"result":{"file":"sample-other-7-1.0.0.jar","loader":"fabric","projectId":"other-7","version":"1.0.0"}})");
    const json last = m.states().back();
    // The installed mod shows up in the state tree alone; the folder check below proves that no
    // record or jar was written for it.
    EXPECT_EQ(last["mods"]["installed"]["other-7"],
              json({{"title", "Other"}, {"version", "1.0.0"}, {"file", "sample-other-7-1.0.0.jar"}, {"loader", "fabric"}}));
    EXPECT_TRUE(last["mods"]["busy"].empty());
    // The home folder holds only the launcher's log.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(m.f->home.path())) names.push_back(e.path().lexically_relative(m.f->home.path()).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"logs", "logs/launcher.log"}));
    EXPECT_TRUE(m.f->http.calls().empty());

    // A shutdown during the wait.
    m.onSlice = [&] { m.app().modsCancel = true; };
    // The hook sets modsCancel during the first slice, so this install must end as cancelled
    // although mock0002 is not blocked.
    m.send({{"id", 3}, {"method", "installMod"}, {"params", {{"projectId", "mock0002"}}}});
    const json cancelled = m.reply(3);
    EXPECT_EQ(cancelled["error"], json({{"code", "cancelled"}, {"message", "The launcher is closing."}}));
}

TEST(DemoMods, WaitsScaleWithTheFactor) {
    // The factor's rule is the one of mockSpeed; the totals of the two mods waits per factor text.
    for (const auto& [text, search, install] :
         std::vector<std::tuple<const char*, int, int>>{{"0.01", 4, 9}, {"0", 1, 1}, {"-3", 1, 1}, {"1", 450, 900}, {"2", 900, 1800}}) {
        // Products are cut to whole milliseconds and never fall below 1: 450 * 0.01 is 4.5 and
        // becomes 4, while the texts "0" and "-3" both end at 1 for either wait.
        const double factor = mockSpeedFrom(text);
        EXPECT_EQ(std::max(1, static_cast<int>(450 * factor)), search) << text;
        EXPECT_EQ(std::max(1, static_cast<int>(900 * factor)), install) << text;
    }
    Mods m(true);
    // A wait of 120 ms becomes two full slices of 50 and a rest of 20; the last slice is the
    // remainder and is not rounded up.
    EXPECT_TRUE(m.app().modsMockSleep(120));
    EXPECT_EQ(m.sliceList(), (std::vector<int>{50, 50, 20}));
}

TEST(DemoMods, SearchAnswersAfterItsWaitEvenWhenOvertaken) {
    Mods m(true);
    // Each slice makes the search look overtaken by a newer one. A real search would then answer
    // "superseded", but the demo has to return its hits all the same.
    m.onSlice = [&] { m.app().searchSeq += 1; };
    m.send({{"id", 5}, {"method", "searchMods"}, {"params", {{"query", "zoom"}}}});
    const json r = m.reply(5);
    EXPECT_EQ(demoIds(r["result"]), json({"mock0003"}));
    EXPECT_TRUE(m.f->http.calls().empty());
}

// Scripts of a real search: two hits with icons on the file host.
void scriptSearch(testing::FakeHttpClient& http) {
    // The hits differ on purpose: AAA has a slug and an icon, while BBB has no slug and an empty
    // icon address, so one answer shows both the filled fields and their empty defaults.
    const json hits = {{"hits",
                        {{{"project_id", "AAA"}, {"slug", "aaa"}, {"title", "Aaa"}, {"icon_url", "https://cdn.modvane.test/a.png"}},
                         {{"project_id", "BBB"}, {"title", "Bbb"}, {"icon_url", ""}}}},
                       {"offset", 0},
                       {"limit", 20},
                       {"total_hits", 2}};
    http.on("GET", std::string(kApi) + "/v2/search?", {{200, hits.dump(), ""}});
    // The body is just the six-byte GIF signature. That is enough for the icon to come back as
    // image/gif, with "R0lGODlh" as its base64 text.
    http.on("GET", "https://cdn.modvane.test/a.png", {{200, "GIF89a", ""}});
}

// Two searches are queued behind a held mods thread, so the order is certain: by the time the
// first one runs, the second has already overtaken it.
TEST(RealMods, QueuedSearchesAreSupersededAndTheListsGoFirst) {
    Mods m;
    scriptSearch(m.f->http);
    writeWhole(modsDir() / "a.jar", "x");
    // A record and its jar, so that the pushed list of installed mods holds something that can be
    // recognised below.
    writeWhole(modsJsonPath(), R"({"AAA":{"file":"a.jar","title":"Aaa","version":"1","loader":"fabric"}})");
    auto release = m.holdModsThread();
    m.send({{"id", 1}, {"method", "searchMods"}, {"params", {{"query", "a"}}}});
    const std::string longQuery(150, 'q');
    // Two inputs out of range at once: 150 characters, of which the request carries the first 100,
    // and a negative offset, which is sent as 0.
    m.send({{"id", 2}, {"method", "searchMods"}, {"params", {{"query", longQuery}, {"offset", -5}}}});
    // Counted while the thread is still held, so every text past this index was pushed after the
    // release.
    const size_t pushesBefore = m.f->page.count();
    release->set_value();
    const json first = m.reply(1);
    EXPECT_EQ(first.dump(), R"({"id":1,"ok":true,"result":{"superseded":true}})");
    const json second = m.reply(2);
    ASSERT_TRUE(second["ok"]) << second.dump();
    // The reply echoes the full 150 characters although the request was cut, so the page can match
    // the answer to what was typed.
    EXPECT_EQ(second["result"]["query"], longQuery);
    EXPECT_EQ(second["result"]["total"], 2);
    EXPECT_EQ(second["result"]["hits"][0]["icon"], "data:image/gif;base64,R0lGODlh");
    EXPECT_EQ(second["result"]["hits"][1]["icon"], "");
    EXPECT_EQ(second["result"]["hits"][1]["slug"], "");
    // One search request, with the first 100 bytes; then one icon.
    const auto calls = m.f->http.calls();
    // The first search must not have asked at all: one search request and AAA's icon make two
    // calls, and BBB's empty icon address adds none.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].url.find("query=" + std::string(100, 'q') + "&"), std::string::npos);
    EXPECT_NE(calls[0].url.find("offset=0"), std::string::npos);
    // The first search pushed nothing; the second pushed the lists once, before it asked.
    std::vector<json> after;
    const auto texts = m.f->page.texts();
    for (size_t i = pushesBefore; i < texts.size(); ++i) after.push_back(json::parse(texts[i]));
    // Exactly three texts in this order: the reply of the overtaken search, the state with the
    // lists, the reply with the hits.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].value("id", 0), 1);
    ASSERT_EQ(after[1].value("event", ""), "state");
    EXPECT_EQ(after[1]["state"]["mods"]["installed"]["AAA"]["file"], "a.jar");
    EXPECT_EQ(after[2].value("id", 0), 2);
}

// An answer of far more hits than asked for: the reply is one page of 20, and only its icons are
// fetched.
TEST(RealMods, ASearchKeepsOnePageWhateverTheAnswerHolds) {
    Mods m;
    std::string hits;
    // Project ids and icon names carry the index, so hit 19 can be told from the rest. The
    // service's answer ignores the requested limit here.
    for (int i = 0; i < 40000; ++i)
        hits += std::string(i ? "," : "") + R"({"project_id":"P)" + std::to_string(i) + R"(","title":"T","icon_url":"https://cdn.modvane.test/)" +
                std::to_string(i) + R"(.png"})";
    m.f->http.on("GET", std::string(kApi) + "/v2/search?", {{200, R"({"hits":[)" + hits + R"(],"total_hits":40000})", ""}});
    m.f->http.on("GET", "https://cdn.modvane.test/", {{200, "GIF89a", ""}});
    m.send({{"id", 3}, {"method", "searchMods"}, {"params", {{"query", ""}}}});
    const json reply = m.reply(3);
    ASSERT_TRUE(reply["ok"]) << reply.dump().substr(0, 300);
    ASSERT_EQ(reply["result"]["hits"].size(), 20u);
    EXPECT_EQ(reply["result"]["hits"][19]["projectId"], "P19");
    EXPECT_EQ(reply["result"]["hits"][19]["icon"], "data:image/gif;base64,R0lGODlh");
    // The total is still the service's own count; only the hits are cut to the page.
    EXPECT_EQ(reply["result"]["total"], 40000);
    size_t icons = 0;
    // Adds 1 for each call whose address starts with the file host, which leaves out the search
    // request itself.
    for (const auto& call : m.f->http.calls()) icons += call.url.rfind("https://cdn.modvane.test/", 0) == 0;
    EXPECT_EQ(icons, 20u);
}

TEST(RealMods, ASearchOvertakenDuringItsRequestFetchesNoIcon) {
    Mods m;
    scriptSearch(m.f->http);
    // With the gate closed the search request stays unanswered, which gives the test a fixed
    // moment to overtake it.
    m.f->http.closeGate();
    m.send({{"id", 1}, {"method", "searchMods"}, {"params", {{"query", "a"}}}});
    // Waits until the request is really under way. Raising searchSeq earlier could have the search
    // dropped before it asked, which is the case of the previous tests.
    ASSERT_TRUE(m.f->http.waitInFlight(1));
    // The lists were pushed before the request.
    EXPECT_TRUE(m.states().back()["mods"]["installed"].is_object());
    m.app().searchSeq += 1;
    m.f->http.openGate();
    // The service did answer with hits, yet they are thrown away, since searchSeq changed in the
    // meantime. The single call proves that AAA's icon was not fetched either.
    EXPECT_EQ(m.reply(1)["result"], json({{"superseded", true}}));
    EXPECT_EQ(m.f->http.calls().size(), 1u);
}

TEST(RealMods, SearchFailureIsAnswered) {
    Mods m;
    m.f->http.on("GET", std::string(kApi) + "/v2/search?", {{429, "", ""}});
    // The params are an array and not an object. The search still runs with defaults, and status
    // 429 is turned into "rate_limited".
    m.send({{"id", 4}, {"method", "searchMods"}, {"params", json::array()}});
    EXPECT_EQ(m.reply(4)["error"]["code"], "rate_limited");
}

// Scripts of a real installation of project P1: its file is `name` with `body`.
void scriptInstall(testing::FakeHttpClient& http, const std::string& project, const std::string& name, const std::string& body,
                   const std::string& projectSlug = "p-one") {
    // The hash and the size are taken from the body, so the download matches what the version list
    // promises. This address begins with the project's own address scripted next; the longer one
    // is registered first.
    http.on("GET", std::string(kApi) + "/v2/project/" + project + "/version",
            {{200,
              json::array({{{"id", "v1"},
                            {"version_number", "1.2.0"},
                            {"version_type", "release"},
                            {"loaders", {"fabric"}},
                            {"files",
                             {{{"filename", name},
                               {"url", "https://cdn.modvane.test/" + name},
                               {"hashes", {{"sha1", sha1Hex(body)}}},
                               {"size", body.size()}}}}}})
                  .dump(),
              ""}});
    http.on("GET", std::string(kApi) + "/v2/project/" + project,
            {{200, json({{"id", project}, {"slug", projectSlug}, {"title", "P One"}}).dump(), ""}});
    http.on("GET", "https://cdn.modvane.test/" + name, {{200, body, ""}});
}

// Drops repeats next to each other, because a state may be pushed again for reasons other than the
// busy map. What is left is the order of the distinct busy texts.
std::vector<json> busyTexts(const std::vector<json>& states) {
    std::vector<json> out;
    for (const json& s : states)
        if (out.empty() || out.back() != s["mods"]["busy"]) out.push_back(s["mods"]["busy"]);
    return out;
}

// An update from version 1.0 to 1.2.0 whose file has a new name, next to an unrelated mod that
// must come through unchanged.
TEST(RealMods, InstallRecordsTheModAndReplacesItsOldFile) {
    Mods m;
    scriptInstall(m.f->http, "P1", "p-one-1.2.jar", "jar bytes");
    writeWhole(modsDir() / "p-one-1.0.jar", "old");
    writeWhole(modsDir() / "other.jar", "other");
    writeWhole(modsJsonPath(), R"({"P1":{"file":"p-one-1.0.jar","title":"P One","version":"1.0","loader":"fabric","extra":1},)"
                               R"("Z9":{"file":"other.jar","title":"Z","version":"3","loader":""}})");
    m.send({{"id", 1}, {"method", "installMod"}, {"params", {{"projectId", "P1"}, {"title", "P One"}, {"loader", "fabric"}}}});
    const json r = m.reply(1);
    EXPECT_EQ(r.dump(), R"({"id":1,"ok":true,"result":{"file":"p-one-1.2.jar","loader":"fabric","projectId":"P1","version":"1.2.0"}})");
    // P1's record is written anew and not merged, so its "extra" member is gone, while Z9 keeps
    // its values. The text can be compared as a whole because the JSON library keeps object keys
    // sorted.
    EXPECT_EQ(readWhole(modsJsonPath()),
              R"({"P1":{"file":"p-one-1.2.jar","loader":"fabric","title":"P One","version":"1.2.0"},)"
              R"("Z9":{"file":"other.jar","loader":"","title":"Z","version":"3"}})");
    // The old jar goes because the new one has another name; left in place, the folder would hold
    // two versions of the same mod.
    EXPECT_FALSE(fs::exists(modsDir() / "p-one-1.0.jar"));
    EXPECT_EQ(readWhole(modsDir() / "p-one-1.2.jar"), "jar bytes");
    EXPECT_EQ(readWhole(modsDir() / "other.jar"), "other");
    const auto busy = busyTexts(m.states());
    // Two steps and the end: looking for the file, downloading it, then an empty map, which lets
    // the page offer the mod again.
    ASSERT_EQ(busy.size(), 3u) << json(busy).dump();
    EXPECT_EQ(busy[0], json({{"P1", "Looking for the file\u2026"}}));
    EXPECT_EQ(busy[1], json({{"P1", "Downloading p-one-1.2.jar\u2026"}}));
    EXPECT_TRUE(busy[2].empty());
    EXPECT_EQ(m.states().back()["mods"]["installed"]["P1"]["file"], "p-one-1.2.jar");

    // The same name again: nothing is deleted.
    m.send({{"id", 2}, {"method", "installMod"}, {"params", {{"projectId", "P1"}, {"title", ""}}}});
    EXPECT_TRUE(m.reply(2)["ok"]);
    EXPECT_EQ(readWhole(modsDir() / "p-one-1.2.jar"), "jar bytes");
    // An empty title is recorded as the project id.
    EXPECT_NE(readWhole(modsJsonPath()).find(R"("P1":{"file":"p-one-1.2.jar","loader":"fabric","title":"P1")"), std::string::npos);
}

// A file another project's record names is that project's: a mod whose file has the same name
// (a sanitised one included) is refused and writes nothing, so the other jar stays whole and a
// later update of either deletes nothing of the other. The same project's own file is replaced.
TEST(RealMods, AFileOfAnotherInstalledModIsNeverReplaced) {
    Mods m;
    writeWhole(modsDir() / "shared.jar", "A's jar");
    writeWhole(modsJsonPath(), R"({"A1":{"file":"shared.jar","title":"Mod A","version":"1","loader":"fabric"}})");
    const std::string before = readWhole(modsJsonPath());
    // Each round needs its own id, since reply() returns the first text that carries the id it
    // looks for.
    int id = 0;
    // The second name has a folder part that is dropped, so both rounds end at shared.jar and must
    // get the same message.
    for (const char* name : {"shared.jar", "sub/shared.jar"}) {
        SCOPED_TRACE(name);
        scriptInstall(m.f->http, "B2", name, "B's jar");
        m.send({{"id", ++id}, {"method", "installMod"}, {"params", {{"projectId", "B2"}, {"title", "Mod B"}}}});
        EXPECT_EQ(m.reply(id).dump(),
                  R"({"error":{"code":"bad_file","message":"The mod's file is named shared.jar, which Mod A, )"
                  R"(installed already, uses. Nothing was installed."},"id":)" + std::to_string(id) + R"(,"ok":false})");
        EXPECT_EQ(readWhole(modsDir() / "shared.jar"), "A's jar");
        EXPECT_EQ(readWhole(modsJsonPath()), before);
    }
    // The clash is found from the version list alone, so the refused jar is never downloaded.
    for (const testing::FakeCall& call : m.f->http.calls()) EXPECT_FALSE(call.download) << call.url;
    // A1 owns shared.jar, so its own update may replace it, even when the offered name reduces to
    // shared.jar only after its folder part is dropped.
    scriptInstall(m.f->http, "A1", "new/shared.jar", "A's new jar");
    m.send({{"id", 9}, {"method", "installMod"}, {"params", {{"projectId", "A1"}, {"title", "Mod A"}}}});
    EXPECT_TRUE(m.reply(9)["ok"]);
    EXPECT_EQ(readWhole(modsDir() / "shared.jar"), "A's new jar");
}

// An install deletes the old file that the project's record names. A record pointing elsewhere
// could make that step remove a foreign file, so such records must count as not installed.
TEST(RealMods, RecordsNamingFilesOutsideTheFolderAreNeverUsed) {
    Mods m;
    scriptInstall(m.f->http, "P1", "new.jar", "new");
    const fs::path outside = m.f->home.path() / "precious.jar";
    writeWhole(outside, "keep me");
    writeWhole(modsDir() / "sub" / "b.jar", "nested");
    // One name climbs out of the folder, one is an absolute path and one lies in a subfolder. All
    // three files exist, so a record can't be dropped merely because its file is missing.
    for (const std::string& file : std::vector<std::string>{"../precious.jar", outside.string(), "sub/b.jar"}) {
        writeWhole(modsJsonPath(), json({{"P1", {{"file", file}, {"title", "P"}, {"version", "0"}, {"loader", ""}}}}).dump());
        EXPECT_EQ(m.app().installedMods(), json::object()) << file;
        m.send({{"id", 9}, {"method", "installMod"}, {"params", {{"projectId", "P1"}}}});
        // The request id repeats in each round, so reply(9) would return the first answer again;
        // the wait looks at the busy map instead.
        ASSERT_TRUE(testing::waitFor([&] { return !m.states().empty() && m.states().back()["mods"]["busy"].empty(); }));
        EXPECT_EQ(readWhole(outside), "keep me") << file;
        EXPECT_EQ(readWhole(modsDir() / "sub" / "b.jar"), "nested") << file;
    }
}

// Three installs that fail in different ways: Q1 is itself a listed optimization mod, D1 needs
// one, and the service answers 404 for E1.
TEST(RealMods, RefusalsAndFailuresAreLoggedAndClearTheBusyMark) {
    Mods m;
    const std::string listed = testing::listedOptimizationId();
    m.f->http.on("GET", std::string(kApi) + "/v2/project/Q1", {{200, json({{"id", "Q1"}, {"slug", listed}, {"title", "Quick"}}).dump(), ""}});
    // D1's only version requires Q1, so D1 is refused for its dependency although its own page
    // names no listed slug.
    m.f->http.on("GET", std::string(kApi) + "/v2/project/D1/version",
                 {{200,
                   json::array({{{"version_type", "release"},
                                 {"version_number", "1"},
                                 {"dependencies", {{{"project_id", "Q1"}, {"dependency_type", "required"}}}},
                                 {"files",
                                  {{{"filename", "d.jar"}, {"url", "https://cdn.modvane.test/d.jar"}, {"hashes", {{"sha1", sha1Hex("d")}}}}}}}})
                       .dump(),
                   ""}});
    m.f->http.on("GET", std::string(kApi) + "/v2/project/D1", {{200, R"({"id":"D1","title":"Dee"})", ""}});
    m.f->http.on("GET", std::string(kApi) + "/v2/projects?", {{200, json::array({{{"slug", listed}, {"title", "Quick"}}}).dump(), ""}});
    m.f->http.on("GET", std::string(kApi) + "/v2/project/E1", {{404, "", ""}});
    m.send({{"id", 1}, {"method", "installMod"}, {"params", {{"projectId", "Q1"}, {"title", "Quick"}}}});
    m.send({{"id", 2}, {"method", "installMod"}, {"params", {{"projectId", "D1"}, {"title", "Dee"}}}});
    m.send({{"id", 3}, {"method", "installMod"}, {"params", {{"projectId", "E1"}}}});
    EXPECT_EQ(m.reply(1)["error"], json({{"code", "optimization_mod"}, {"message", "Quick" + testing::kOwnReason}}));
    // The message names both mods, the one asked for and the one it needs, unlike Q1's, which
    // speaks of the mod itself.
    const std::string needs = "Dee needs Quick, an optimization mod. Optimization mods are not compatible with Drovik and never will be.";
    EXPECT_EQ(m.reply(2)["error"]["message"], needs);
    EXPECT_EQ(m.reply(3)["error"]["code"], "http");
    const std::string log = m.f->logText();
    const size_t refused = log.find("the mod Q1 was refused: Quick" + testing::kOwnReason);
    const size_t notInstalled = log.find("the mod Q1 was not installed: optimization_mod: Quick" + testing::kOwnReason);
    EXPECT_NE(refused, std::string::npos);
    EXPECT_NE(notInstalled, std::string::npos);
    // A refusal leaves two lines, first the reason and then the failed install. E1 failed without
    // a refusal, and its line gives the error code and the HTTP status.
    EXPECT_LT(refused, notInstalled);
    EXPECT_NE(log.find("the mod D1 was refused: " + needs), std::string::npos);
    EXPECT_NE(log.find("the mod E1 was not installed: http: Modvane answered the mod's page with status 404."), std::string::npos);
    EXPECT_TRUE(m.states().back()["mods"]["busy"].empty());
    // No install succeeded, so not even an empty mods.json may appear.
    EXPECT_FALSE(fs::exists(modsJsonPath()));
    EXPECT_TRUE(m.states().back()["mods"]["installed"].empty());
}

TEST(RealMods, TheBridgeChecksTheInstallRequest) {
    Mods m;
    // Keeps the install with id 3 pending. With the thread running it could finish before id 4 is
    // sent, and the "busy" answer would depend on timing.
    auto release = m.holdModsThread();
    EXPECT_EQ(m.send({{"id", 1}, {"method", "installMod"}, {"params", {{"projectId", "a/b"}}}}),
              R"({"error":{"code":"bad_project","message":"That is not a Modvane project."},"id":1,"ok":false})");
    // An id of 65 plain letters fails on its length alone. Both bad ids are answered at once,
    // without the mods thread.
    EXPECT_EQ(m.send({{"id", 2}, {"method", "installMod"}, {"params", {{"projectId", std::string(65, 'a')}}}}).find("bad_project") !=
                  std::string::npos,
              true);
    // A title of 300 characters does not stop the request; the empty text says that it was queued.
    EXPECT_EQ(m.send({{"id", 3}, {"method", "installMod"}, {"params", {{"projectId", "P1"}, {"title", std::string(300, 't')}}}}), "");
    EXPECT_EQ(m.send({{"id", 4}, {"method", "installMod"}, {"params", {{"projectId", "P1"}}}}),
              R"({"error":{"code":"busy","message":"That mod is already being installed."},"id":4,"ok":false})");
    // Lets the held job end before Mods is destroyed; nothing else would ever wake the mods
    // thread.
    release->set_value();
}

TEST(RealMods, AModsJsonThatIsAFolderStillInstalls) {
    Mods m;
    scriptInstall(m.f->http, "P1", "p.jar", "pp");
    // A folder that isn't empty stands where the file belongs, so it can be neither overwritten
    // nor removed like a file, and saving the records fails.
    fs::create_directories(modsJsonPath() / "inside");
    m.send({{"id", 1}, {"method", "installMod"}, {"params", {{"projectId", "P1"}, {"title", "P"}}}});
    EXPECT_TRUE(m.reply(1)["ok"]);
    // The state tree knows the mod although the record could not be saved, while installedMods()
    // reads the disk and finds nothing. The install counts as done because the jar is in place.
    EXPECT_EQ(m.states().back()["mods"]["installed"]["P1"]["file"], "p.jar");
    EXPECT_EQ(m.app().installedMods(), json::object());
}

TEST(ModsLists, InstalledAndBlocked) {
    testing::AppFixture f;
    const std::string listed = testing::listedOptimizationId();
    writeWhole(modsDir() / "present.jar", "x");
    fs::create_directories(modsDir() / "folder.jar");
    // Only "a" and "e" name something directly inside the mods folder that exists; a folder is
    // enough, as "e" shows. The others have a missing file, a number as the name, a record that is
    // no object, or a path with folder parts, even one that leads back to a real jar.
    writeWhole(modsJsonPath(), R"({"a":{"file":"present.jar","title":"A","version":"1","loader":"","more":[1]},)"
                               R"("b":{"file":"missing.jar"},"c":{"file":5},"d":"text","e":{"file":"folder.jar"},)"
                               R"("f":{"file":"../present.jar"},"g":{"file":"mods/present.jar"}})");
    // Accepted records come back as they are: "more" is kept, and "e" gets no defaults for the
    // fields it lacks.
    EXPECT_EQ(f.app->installedMods().dump(),
              R"({"a":{"file":"present.jar","loader":"","more":[1],"title":"A","version":"1"},"e":{"file":"folder.jar"}})");
    // An array, a text that doesn't parse and bytes that aren't valid UTF-8 all read as no mods,
    // without an exception.
    for (const std::string text : {"[]", "not json", "\xff\xfe"}) {
        writeWhole(modsJsonPath(), text);
        EXPECT_EQ(f.app->installedMods(), json::object()) << text;
    }

    // Turbo is found by the id in its metadata; its file name gives no hint.
    writeJar(modsDir() / "Turbo.jar", json({{"schemaVersion", 1}, {"id", listed}, {"name", "Turbo"}, {"version", "1"}}).dump());
    // This mod's own id is not listed; it is blocked because its "depends" names one that is.
    writeJar(modsDir() / "needs.jar",
             json({{"schemaVersion", 1}, {"id", "needer"}, {"name", "Needer"}, {"version", "1"}, {"depends", {{listed, ">=1"}}}}).dump());
    writeJar(modsDir() / (listed + ".jar"), "");  // no metadata, named like an optimisation mod
    writeJar(modsDir() / "plain.jar", R"({"schemaVersion":1,"id":"plain","name":"Plain","version":"1"})");
    const json blocked = f.app->blockedMods();
    // The plain mod and the jar without metadata stay out, so a file name alone blocks nothing.
    // Nor does folder.jar, which is no archive, appear or cause an error.
    ASSERT_EQ(blocked.size(), 2u) << blocked.dump();
    // "needs.jar" comes before "Turbo.jar", so the list is sorted without regard to case; by byte
    // value the capital T would come first.
    EXPECT_EQ(blocked[0], json({{"file", "needs.jar"},
                                {"name", "Needer"},
                                {"reason", "Needer needs " + listed +
                                               ", an optimization mod. Optimization mods are not compatible with Drovik and never will be."}}));
    EXPECT_EQ(blocked[1], json({{"file", "Turbo.jar"}, {"name", "Turbo"}, {"reason", "Turbo" + testing::kOwnReason}}));

    // "uiReady" puts both lists in the tree.
    f.app->pause = [](int) {};
    f.app->handleMessage(R"({"id":1,"method":"uiReady"})");
    // The loop below reads the pushed texts once and does not poll, so it has to come after
    // stop().
    f.app->stop();
    bool seen = false;
    for (const std::string& text : f.page.texts()) {
        const json j = json::parse(text);
        if (j.value("event", "") == "state" && j["state"]["mods"]["blocked"] == blocked) seen = true;
    }
    EXPECT_TRUE(seen);
}

// The jar and its record are really on disk, yet the demo shows neither. The empty lists keep
// their types, an object for the installed mods and an array for the blocked ones.
TEST(ModsLists, EmptyInDemoMode) {
    testing::AppFixture f(testing::appOptions(true));
    writeWhole(modsDir() / "present.jar", "x");
    writeWhole(modsJsonPath(), R"({"a":{"file":"present.jar"}})");
    EXPECT_EQ(f.app->installedMods(), json::object());
    EXPECT_EQ(f.app->blockedMods(), json::array());
}

}  // namespace
}  // namespace launcher
