// The Modvane catalogue against a scripted HttpClient: the addresses it asks for (query strings
// read back by python's parse_qsl), the readers of its answers, its failures, the checks of
// projects and dependencies, the file names it writes, the picture types, and the icon workers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "launcher/avatar.h"
#include "launcher/modvane.h"
#include "launcher/util.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/modvane_support.h"
#include "tests/platform/https_standin.h"

namespace launcher {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;
using testing::FakeAnswer;
using testing::FakeHttpClient;
using testing::listedOptimizationId;
const std::string& kOwn = testing::kOwnReason;
const std::string& kFiled = testing::kFiledReason;
const std::string& kNeeds = testing::kNeedsReason;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The API is given as a whole address with its scheme, the file hosts as bare authorities. One of
// them has a port and the other has none, so the tests can show that the port takes part in the
// comparison.
const std::string kApi = "https://api.modvane.test";
const std::string kFiles = "cdn.modvane.test";
const std::string kRaw = "raw.modvane.test:8443";
const std::string kSha = "0123456789abcdef0123456789abcdef01234567";

ServiceSettings testSettings() {
    ServiceSettings s = builtInServiceSettings();
    s.modvaneFileHost = kFiles;
    s.modvaneFileHost2 = kRaw;
    return s;
}

// The query strings of the addresses as python's urllib.parse.parse_qsl reads them (blank values
// kept), one list of pairs per address.
std::vector<Pairs> pythonPairs(const std::vector<std::string>& urls) {
    // With `-c`, sys.argv[0] is "-c" itself, so the addresses start at index 1.
    std::vector<std::string> args = {drovik::testing::python3(), "-c",
                                     "import json,sys,urllib.parse as u\n"
                                     "print(json.dumps([u.parse_qsl(u.urlsplit(a).query, keep_blank_values=True,"
                                     " strict_parsing=False) for a in sys.argv[1:]]))"};
    args.insert(args.end(), urls.begin(), urls.end());
    // Parsed without exceptions: output that is not JSON gives a discarded value, the function
    // returns an empty list, and the callers' size checks report it.
    const json read = json::parse(drovik::testing::captureOutput(args), nullptr, false);
    std::vector<Pairs> out;
    if (!read.is_array()) return out;
    for (const json& list : read) {
        Pairs pairs;
        for (const json& pair : list) pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        out.push_back(std::move(pairs));
    }
    return out;
}

std::string pathOf(const std::string& url) { return url.substr(0, url.find('?')); }

// Members are built in the order they are declared, so the fake client and the settings exist
// before the Modvane that takes them.
class ModvaneTest : public ::testing::Test {
protected:
    FakeHttpClient http;
    ServiceSettings settings = testSettings();
    // The client must drop the three trailing slashes, because the expected addresses have a
    // single slash after the host.
    Modvane modvane{http, kApi + "///", settings};

    // Keeps the order in which the calls were recorded, which the tests rely on when they pair
    // addresses with rows by index.
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& call : http.calls()) out.push_back(call.url);
        return out;
    }
};

TEST(ModvaneChecks, AcceptTheirBytesAndLengths) {
    const std::string id64(64, 'a'), version40(40, '1');
    struct Row {
        bool (*check)(std::string_view);
        std::string text;
        bool accepted;
    };
    // The rows sit on the edges: a project id may have 64 characters but not 65, a game version 40
    // but not 41, and a digest has exactly 40 hex digits of either case. Loader names must match
    // exactly, so a capital or a trailing space fails. ".jar" alone has no name before its
    // extension.
    const std::vector<Row> rows = {
        {isValidProjectId, "AANn-x_9", true},      {isValidProjectId, id64, true},
        {isValidProjectId, id64 + "a", false},     {isValidProjectId, "", false},
        {isValidProjectId, "a/b", false},          {isValidProjectId, "a.b", false},
        {isValidProjectId, "\xc3\xa9", false},     {isValidGameVersion, "26.3", true},
        {isValidGameVersion, "1.0+b_2-rc", true},  {isValidGameVersion, version40, true},
        {isValidGameVersion, version40 + "1", false}, {isValidGameVersion, "26.3 beta", false},
        {isValidGameVersion, "", false},           {isKnownLoader, "fabric", true},
        {isKnownLoader, "neoforge", true},         {isKnownLoader, "forge", true},
        {isKnownLoader, "quilt", true},            {isKnownLoader, "Fabric", false},
        {isKnownLoader, "fabric ", false},         {isSha1Hex, kSha, true},
        {isSha1Hex, "ABCDEF6789abcdef0123456789abcdef01234567", true}, {isSha1Hex, kSha.substr(1), false},
        {isSha1Hex, kSha + "0", false},            {isSha1Hex, "g" + kSha.substr(1), false},
        {hasJarExtension, "a.jar", true},          {hasJarExtension, "A.JaR", true},
        {hasJarExtension, ".jar", false},          {hasJarExtension, "a.zip", false},
        {hasJarExtension, "a.jar.zip", false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.check(row.text), row.accepted) << row.text;
}

TEST(ModvaneChecks, AllowOnlyTheTwoFileHostsWithAPath) {
    // The whole authority must match, port and case included, and something must follow the slash.
    // In the last two rows the address up to that slash has 25 characters, so a fill of 2048 - 25
    // makes the longest address accepted, and one character more is refused.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://cdn.modvane.test/data/a.jar", true},
        {"https://raw.modvane.test:8443/x", true},          // the authority with the setting's port
        {"https://raw.modvane.test/x", false},               // without the port the setting has
        {"https://cdn.modvane.test:443/a.jar", false},       // a port the setting lacks
        {"https://CDN.modvane.test/a.jar", false},
        {"https://cdn.modvane.test/", false},
        {"https://cdn.modvane.test", false},
        {"https://cdn.modvane.test/a b.jar", false},
        {"https://cdn.modvane.test/a<b", false},
        {"https://cdn.modvane.test/a>b", false},
        {"https://cdn.modvane.test/a\"b", false},
        {"https://cdn.modvane.test/a\\b", false},
        {"https://cdn.modvane.test/a\tb", false},
        {"https://cdn.modvane.test/\xc3\xa9.jar", true},
        {"http://cdn.modvane.test/a.jar", false},
        {"HTTPS://cdn.modvane.test/a.jar", false},
        {"https://user@cdn.modvane.test/a.jar", false},
        {"https://cdn.modvane.test.evil/a.jar", false},
        {"https://other.test/a.jar", false},
        {"https:///a.jar", false},
        // No request could be made of a longer one (its failure would carry it whole into the
        // error and the log).
        {"https://cdn.modvane.test/" + std::string(2048 - 25, 'a'), true},
        {"https://cdn.modvane.test/" + std::string(2049 - 25, 'a'), false},
    };
    for (const auto& [url, allowed] : rows) EXPECT_EQ(isAllowedFileUrl(url, kFiles, kRaw), allowed) << url;
    // The empty authority equals the empty settings here, so a comparison alone would let this
    // address pass.
    EXPECT_FALSE(isAllowedFileUrl("https:///a.jar", "", ""));
}

TEST_F(ModvaneTest, SearchAsksWithTheClampedPairsAndFacets) {
    // One scripted answer serves all four searches. Its empty list is a valid page, so the calls
    // succeed and the test can turn to the addresses.
    http.on("GET", kApi + "/v2/search?", {{200, R"({"hits":[]})", ""}});
    const std::string longQuery(100, 'q');
    struct Row {
        SearchQuery query;
        Pairs expected;
    };
    // Without search text the order is by downloads, with text by relevance. In the second row
    // offset -5 becomes 0, limit 0 becomes 1, and the invalid version and loader leave their
    // facets out. The third row cuts 150 characters of text to 100 and a limit of 500 to 50.
    const std::vector<Row> rows = {
        {{"", "26.3", "fabric", 0, 20},
         {{"query", ""},
          {"facets", R"([["project_type:mod"],["versions:26.3"],["categories:fabric"]])"},
          {"limit", "20"},
          {"offset", "0"},
          {"index", "downloads"}}},
        {{"iron & gold=1", "26.3 beta", "Fabric", -5, 0},
         {{"query", "iron & gold=1"}, {"facets", R"([["project_type:mod"]])"}, {"limit", "1"}, {"offset", "0"}, {"index", "relevance"}}},
        {{longQuery + std::string(50, 'z'), "", "quilt", 40, 500},
         {{"query", longQuery}, {"facets", R"([["project_type:mod"],["categories:quilt"]])"}, {"limit", "50"}, {"offset", "40"}, {"index", "relevance"}}},
        {{"x", "1.0+b_2", "neoforge", 7, 50},
         {{"query", "x"}, {"facets", R"([["project_type:mod"],["versions:1.0+b_2"],["categories:neoforge"]])"}, {"limit", "50"}, {"offset", "7"}, {"index", "relevance"}}},
    };
    for (const Row& row : rows) EXPECT_TRUE(modvane.search(row.query).ok());
    const auto calls = http.calls();
    ASSERT_EQ(calls.size(), rows.size());
    // Reading the strings back checks the escaping. parse_qsl turns a bare "+" into a space and
    // splits at a bare "&", so "1.0+b_2" and "iron & gold=1" come back whole only if those
    // characters were escaped.
    const std::vector<Pairs> read = pythonPairs(urls());
    ASSERT_EQ(read.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(pathOf(calls[i].url), kApi + "/v2/search");
        EXPECT_EQ(calls[i].method, "GET");
        EXPECT_EQ(calls[i].headers, (HttpHeaders{{"Accept", "application/json"}}));
        EXPECT_TRUE(calls[i].body.empty());
        EXPECT_EQ(read[i], rows[i].expected) << calls[i].url;
    }
}

TEST(ModvaneSearchAnswer, ShapesAndPageNumbers) {
    const int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    const std::string twoHits = R"([{"project_id":"a","title":"A"},{"project_id":"b","title":"B"}])";
    struct Row {
        std::string body;
        bool ok;
        int32_t offset, limit, total;
        size_t hits;
    };
    // An absent offset reads as 0, an absent limit or total as the number of hits kept. Numbers
    // are cut towards zero and held to the 32-bit range: 3.9 gives 3, -2.7 gives -2, 1e12 gives
    // the maximum. Booleans count as 1 and 0. In the last row one of six entries is usable, so
    // limit and total are 1.
    const std::vector<Row> rows = {
        {"{}", false, 0, 0, 0, 0},
        {"[]", false, 0, 0, 0, 0},
        {"not json", false, 0, 0, 0, 0},
        {R"({"hits":{}})", false, 0, 0, 0, 0},
        {R"({"hits":[]})", true, 0, 0, 0, 0},
        {R"({"hits":)" + twoHits + "}", true, 0, 2, 2, 2},
        {R"({"hits":)" + twoHits + R"(,"offset":40,"limit":20,"total_hits":913})", true, 40, 20, 913, 2},
        {R"({"hits":)" + twoHits + R"(,"offset":1e12,"limit":-1e12,"total_hits":3.9})", true, kMax, kMin, 3, 2},
        {R"({"hits":)" + twoHits + R"(,"offset":true,"limit":false,"total_hits":-2.7})", true, 1, 0, -2, 2},
        {R"({"hits":)" + twoHits + R"(,"offset":18446744073709551615,"limit":-9223372036854775808})", true, kMax, kMin, 2, 2},
        // Kinds that are neither numbers nor booleans read as absent.
        {R"({"hits":)" + twoHits + R"(,"offset":"5","limit":null,"total_hits":[1]})", true, 0, 2, 2, 2},
        // Dropped hits: an id with "/", an empty or missing title, an id too long, not an object.
        {R"({"hits":[{"project_id":"a/b","title":"X"},{"project_id":"ok","title":""},{"project_id":"ok"},)"
         R"({"project_id":")" + std::string(65, 'a') + R"(","title":"T"},5,{"project_id":"kept","title":"Kept"}]})",
         true, 0, 1, 1, 1},
    };
    for (const Row& row : rows) {
        const SearchResult r = parseSearchAnswer(row.body);
        ASSERT_EQ(r.ok(), row.ok) << row.body;
        // A refused answer has no page to look at, so such a row ends after its error has been
        // checked.
        if (!row.ok) {
            EXPECT_EQ(r.error.code, "bad_reply");
            EXPECT_EQ(r.error.message, "Modvane's answer was not a list of mods.");
            continue;
        }
        EXPECT_EQ(r.page->offset, row.offset) << row.body;
        EXPECT_EQ(r.page->limit, row.limit) << row.body;
        EXPECT_EQ(r.page->totalHits, row.total) << row.body;
        EXPECT_EQ(r.page->hits.size(), row.hits) << row.body;
    }
}

TEST(ModvaneSearchAnswer, ReadsHitsInAnswerOrder) {
    json categories12 = json::array();
    for (int i = 0; i < 12; ++i) categories12.push_back("c" + std::to_string(i));
    // Several fields hold a wrong kind in one of the hits. A hit survives that as long as its id
    // and title are usable, and the odd field falls back to an empty or zero value.
    const json answer = {{"hits",
                          {{{"project_id", "P1"},
                            {"slug", "first"},
                            {"title", "First"},
                            {"description", "Does things"},
                            {"author", "someone"},
                            {"icon_url", "https://cdn.modvane.test/i.png"},
                            {"downloads", 12.5},
                            {"display_categories", categories12},
                            {"categories", {"unused"}}},
                           {{"project_id", "P2"},
                            {"title", "Second"},
                            {"downloads", 18446744073709551615ull},
                            {"categories", {"a", 5, "b"}},
                            {"display_categories", "not an array"},
                            {"icon_url", 7}},
                           {{"project_id", "P3"}, {"title", "Third"}, {"downloads", -4}, {"slug", 3}}}}};
    const SearchResult r = parseSearchAnswer(answer.dump());
    ASSERT_TRUE(r.ok());
    const auto& hits = r.page->hits;
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].projectId, "P1");
    EXPECT_EQ(hits[0].slug, "first");
    EXPECT_EQ(hits[0].title, "First");
    EXPECT_EQ(hits[0].description, "Does things");
    EXPECT_EQ(hits[0].author, "someone");
    EXPECT_EQ(hits[0].iconUrl, "https://cdn.modvane.test/i.png");
    // A fraction is not taken as a download count and reads as 0, unlike the page numbers, where
    // 3.9 is cut to 3.
    EXPECT_EQ(hits[0].downloads, 0);
    // `display_categories` goes before `categories`, and the first 8 of its 12 entries are kept.
    EXPECT_EQ(hits[0].categories, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"}));
    EXPECT_FALSE(hits[0].blocked);
    EXPECT_EQ(hits[0].blockedReason, "");
    // 18446744073709551615 does not fit a signed 64-bit number, so it is held to the maximum
    // instead of turning negative.
    EXPECT_EQ(hits[1].downloads, std::numeric_limits<int64_t>::max());
    // `display_categories` is a string in this hit, so `categories` is read instead, and the 5
    // between its two strings is skipped.
    EXPECT_EQ(hits[1].categories, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(hits[1].iconUrl, "");
    EXPECT_EQ(hits[2].downloads, -4);
    EXPECT_EQ(hits[2].slug, "");
    EXPECT_TRUE(hits[2].categories.empty());
}

// However many hits an answer lists, the reader keeps the first 50 usable ones in answer order
// (unusable ones before them not counted) and still reads the page numbers after the list.
TEST(ModvaneSearchAnswer, KeepsAPageOfHitsWhateverTheAnswerHolds) {
    // Builds `count` hits with ids counting up from `from`. The small "hits" list inside each one
    // must not be taken for the page's own list.
    const auto hitsOf = [](int count, int from) {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += std::string(text.empty() ? "" : ",") + R"({"project_id":"P)" + std::to_string(i) + R"(","title":"T","icon_url":"https://cdn.modvane.test/)" +
                    std::to_string(i) + R"(.png","hits":[1,2]})";
        return text;
    };
    struct Row {
        const char* name;
        std::string body;
        int32_t limit, total;
        size_t hits;
        int first;
    };
    // Only the second row names a limit; in the others it equals the hits kept, 50 for the first.
    // The first row's total of 40,000 stands after the list, so the reader has to go on past the
    // hits it drops. In the third row the five unusable entries take up no places, and the first
    // hit kept is P100.
    const std::vector<Row> rows = {
        {"40,000 hits", R"({"hits":[)" + hitsOf(40000, 0) + R"(],"total_hits":40000})", 50, 40000, 50, 0},
        {"51 hits, numbers first", R"({"offset":0,"limit":20,"total_hits":51,"hits":[)" + hitsOf(51, 7) + "]}", 20, 51, 50, 7},
        {"unusable ones first", R"({"hits":[5,"x",[1],{"project_id":"a/b","title":"X"},{"title":"Y"},)" + hitsOf(60, 100) + "]}", 50, 50, 50, 100},
        {"exactly 50", R"({"hits":[)" + hitsOf(50, 0) + "]}", 50, 50, 50, 0},
        {"a list after the hits", R"({"hits":[)" + hitsOf(3, 0) + R"(],"more":[)" + hitsOf(80, 0) + "]}", 3, 3, 3, 0},
    };
    for (const Row& row : rows) {
        const SearchResult r = parseSearchAnswer(row.body);
        ASSERT_TRUE(r.ok()) << row.name;
        ASSERT_EQ(r.page->hits.size(), row.hits) << row.name;
        EXPECT_EQ(r.page->limit, row.limit) << row.name;
        EXPECT_EQ(r.page->totalHits, row.total) << row.name;
        // The ids run on from `first` without a gap, so comparing each one shows that the right
        // hits were kept, and in order.
        for (size_t i = 0; i < r.page->hits.size(); ++i) {
            EXPECT_EQ(r.page->hits[i].projectId, "P" + std::to_string(row.first + int(i))) << row.name;
            EXPECT_EQ(r.page->hits[i].iconUrl, "https://cdn.modvane.test/" + std::to_string(row.first + int(i)) + ".png") << row.name;
        }
    }
}

TEST(ModvaneSearchAnswer, BlocksHitsByTheOptimizationRule) {
    const std::string listed = listedOptimizationId();
    // The id is found by a search through the list's source. If that search came back empty, the
    // hits below would not stand for a listed mod.
    ASSERT_FALSE(listed.empty());
    const json answer = {
        {"hits",
         {{{"project_id", "x1"}, {"slug", listed}, {"title", "Fast Thing"}},
          // The id stands in for an empty slug.
          {{"project_id", listed}, {"slug", ""}, {"title", "By Id"}},
          // A slug that is not listed wins over a listed id.
          {{"project_id", listed}, {"slug", "plain"}, {"title", "Plain"}},
          // A category found only in "additional_categories" counts; it is not displayed.
          {{"project_id", "x4"}, {"slug", "x4"}, {"title", "Filed"}, {"display_categories", {"utility"}},
           {"additional_categories", {"Optimization"}}}}}};
    const SearchResult r = parseSearchAnswer(answer.dump());
    ASSERT_TRUE(r.ok());
    const auto& hits = r.page->hits;
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_TRUE(hits[0].blocked);
    EXPECT_EQ(hits[0].blockedReason, "Fast Thing" + kOwn);
    EXPECT_TRUE(hits[1].blocked);
    EXPECT_EQ(hits[1].blockedReason, "By Id" + kOwn);
    EXPECT_FALSE(hits[2].blocked);
    EXPECT_TRUE(hits[3].blocked);
    // The category is written "Optimization" here and "optimization" in the project tests: its
    // case does not matter. The reason is the one for a filed mod, since neither slug nor id is
    // listed.
    EXPECT_EQ(hits[3].blockedReason, "Filed" + kFiled);
    EXPECT_EQ(hits[3].categories, (std::vector<std::string>{"utility"}));
}

TEST_F(ModvaneTest, FailuresNameWhatWasAsked) {
    // The answers for one address are given out in the order listed, one to each of the four
    // searches below.
    http.on("GET", kApi + "/v2/search?", {{0, "", ""}, {0, "", "connection refused"}, {429, "slow down", ""}, {500, "", ""}});
    // The address of the project's page is also the beginning of the versions address. The
    // different statuses, 503 and 404, show which entry answered.
    http.on("GET", kApi + "/v2/project/p/version", {{503, "", ""}});
    http.on("GET", kApi + "/v2/project/p", {{404, R"({"error":"not found"})", ""}});
    http.on("GET", kApi + "/v2/projects?", {{302, "", ""}});
    struct Row {
        Error error;
        std::string code, message;
    };
    SearchQuery q;
    // The calls are made while this list is being built. The elements of a braced list are
    // evaluated from left to right, so the four searches meet their four scripted answers in row
    // order, and moving a row would change the answer it gets.
    const std::vector<Row> rows = {
        {modvane.search(q).error, "network", "Modvane could not be reached (no answer)."},
        {modvane.search(q).error, "network", "Modvane could not be reached (connection refused)."},
        {modvane.search(q).error, "rate_limited", "Modvane asks for a pause: too many requests. Try again in a minute."},
        {modvane.search(q).error, "http", "Modvane answered the search with status 500."},
        {modvane.findVersion("p", "26.3", "fabric").error, "http", "Modvane answered the versions of the mod with status 503."},
        {modvane.checkProject("p").error, "http", "Modvane answered the mod's page with status 404."},
        {modvane.checkDependencies({"p"}, "T").error, "http", "Modvane answered what the mod needs with status 302."},
        {modvaneFailure(HttpResponse{0, "", ""}, "the search"), "network", "Modvane could not be reached (no answer)."},
        {modvaneFailure(HttpResponse{429, "", ""}, "the mod's page"), "rate_limited",
         "Modvane asks for a pause: too many requests. Try again in a minute."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.code, row.code);
        EXPECT_EQ(row.error.message, row.message);
    }
}

TEST_F(ModvaneTest, FindVersionAddresses) {
    // An empty list is a well-formed answer, so a call that reaches the service ends in "no_file"
    // and can be told from one refused beforehand.
    http.on("GET", kApi + "/v2/project/", {{200, "[]", ""}});
    EXPECT_EQ(modvane.findVersion("a/b", "26.3", "fabric").error.code, "bad_project");
    EXPECT_EQ(modvane.findVersion("", "26.3", "fabric").error.message, "That is not a Modvane project.");
    EXPECT_EQ(modvane.checkProject("a b").error.code, "bad_project");
    // Bad ids are refused before a request is made, since the id becomes part of the address's
    // path.
    EXPECT_TRUE(http.calls().empty());

    EXPECT_EQ(modvane.findVersion("AbC", "26.3", "fabric").error.code, "no_file");
    // An invalid game version or loader is left out of the query instead of being refused. When
    // both are left out no "?" is written either, as the fourth address shows.
    modvane.findVersion("AbC", "26.3 beta", "forge");
    modvane.findVersion("AbC", "26.3", "Fabric");
    modvane.findVersion("AbC", "", "Fabric");
    const auto u = urls();
    ASSERT_EQ(u.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pathOf(u[i]), kApi + "/v2/project/AbC/version");
    EXPECT_EQ(u[3], kApi + "/v2/project/AbC/version");
    const auto read = pythonPairs(u);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], (Pairs{{"game_versions", R"(["26.3"])"}, {"loaders", R"(["fabric"])"}}));
    EXPECT_EQ(read[1], (Pairs{{"loaders", R"(["forge"])"}}));
    EXPECT_EQ(read[2], (Pairs{{"game_versions", R"(["26.3"])"}}));
    EXPECT_TRUE(read[3].empty());
}

// Makes a file that qualifies with the default host and a .jar name: it has a digest of 40 digits
// and a small size. The tests then spoil or change single fields. Spaces are escaped in the
// address only, so name and address can be checked apart.
json jarFile(const std::string& name, bool primary = false, const std::string& host = kFiles) {
    return {{"filename", name},
            {"url", "https://" + host + "/data/" + std::regex_replace(name, std::regex(" "), "%20")},
            {"hashes", {{"sha1", kSha}, {"sha512", "x"}}},
            {"size", 1000},
            {"primary", primary}};
}

json version(const std::string& id, const std::string& type, const std::vector<json>& files) {
    // `json(files)` makes an array of the vector whatever it holds. The parts written in braces
    // become an array or an object depending on their shape.
    return {{"id", id}, {"version_number", id + ".0"}, {"version_type", type}, {"loaders", {"fabric"}}, {"files", json(files)}};
}

TEST(ModvaneVersionsAnswer, ChoosesTheVersionAndFile) {
    json upper = jarFile("up.jar");
    // Capitals in the digest are accepted, and the loop at the end expects the digest back in
    // lower case.
    upper["hashes"]["sha1"] = "ABCDEF6789ABCDEF0123456789abcdef01234567";
    // Neither a file without `primary` nor one whose `primary` is a string counts as primary, so
    // of these two the first in the list is taken.
    json noPrimary = jarFile("np.jar");
    noPrimary.erase("primary");
    json oddPrimary = jarFile("odd.jar");
    oddPrimary["primary"] = "yes";
    json stringSize = jarFile("big.jar");
    // As a number this would be over the limit. As a string it says nothing about the size, and
    // the file stays on offer.
    stringSize["size"] = "600000000";
    json negativeSize = jarFile("neg.jar");
    negativeSize["size"] = -1;
    json maxSize = jarFile("max.jar");
    // 512 * 1024 * 1024 bytes, which is still accepted.
    maxSize["size"] = 536870912;
    struct Row {
        std::string label;
        std::vector<json> answer;
        std::string versionId, fileName;
    };
    // A release is preferred even when a beta stands before it, but only if it has a usable file;
    // otherwise the beta is taken. Within a version the first primary file wins, and without a
    // primary the first usable file.
    const std::vector<Row> rows = {
        {"a release wins over an earlier beta",
         {version("b", "beta", {jarFile("beta.jar")}), version("r", "release", {jarFile("rel.jar")})}, "r", "rel.jar"},
        {"a beta when the release has no jar",
         {version("r", "release", {jarFile("rel.zip")}), version("b", "beta", {jarFile("beta.jar")})}, "b", "beta.jar"},
        {"the primary file", {version("r", "release", {jarFile("a.jar"), jarFile("b.jar", true)})}, "r", "b.jar"},
        {"the first of two primaries", {version("r", "release", {jarFile("a.jar", true), jarFile("b.jar", true)})}, "r", "a.jar"},
        {"a primary that is not a boolean counts as not primary",
         {version("r", "release", {noPrimary, oddPrimary})}, "r", "np.jar"},
        {"a non-primary after a primary", {version("r", "release", {jarFile("a.jar", true), jarFile("b.jar")})}, "r", "a.jar"},
        {"the second host", {version("r", "release", {jarFile("raw.jar", false, kRaw)})}, "r", "raw.jar"},
        {"a size that is not a number sets no limit", {version("r", "release", {stringSize})}, "r", "big.jar"},
        {"a negative size sets no limit", {version("r", "release", {negativeSize})}, "r", "neg.jar"},
        {"512 MiB", {version("r", "release", {maxSize})}, "r", "max.jar"},
        {"versions that are not objects or have no file list are passed over",
         {5, {{"version_type", "release"}, {"files", "x"}}, version("alpha", "alpha", {upper})}, "alpha", "up.jar"},
    };
    for (const Row& row : rows) {
        const VersionResult r = parseVersionsAnswer(json(row.answer).dump(), "proj", kFiles, kRaw);
        ASSERT_TRUE(r.ok()) << row.label << ": " << r.error.message;
        EXPECT_EQ(r.version->versionId, row.versionId) << row.label;
        EXPECT_EQ(r.version->fileName, row.fileName) << row.label;
        EXPECT_TRUE(isSha1Hex(r.version->sha1));
        EXPECT_EQ(r.version->sha1, toLower(r.version->sha1)) << row.label;
    }
}

TEST(ModvaneVersionsAnswer, FilesThatDoNotQualify) {
    json sha39 = jarFile("a.jar");
    sha39["hashes"]["sha1"] = kSha.substr(1);
    json tooBig = jarFile("a.jar");
    // 600,000,000 is more than the 536,870,912 bytes accepted in the test above.
    tooBig["size"] = 600000000;
    json noHashes = jarFile("a.jar");
    noHashes.erase("hashes");
    json hashesNotObject = jarFile("a.jar");
    hashesNotObject["hashes"] = kSha;
    // Each entry goes wrong in one way and is tried as the single file of a release, so no other
    // file can stand in for it. The last one is a bare string where an object is expected.
    const std::vector<json> files = {jarFile("a.jar", true, "other.test"), jarFile(".jar"), jarFile("a.zip"), sha39, tooBig,
                                     noHashes, hashesNotObject, "a.jar"};
    for (const json& file : files) {
        const VersionResult r = parseVersionsAnswer(json::array({version("r", "release", {file})}).dump(), "p", kFiles, kRaw);
        EXPECT_EQ(r.error.code, "no_file") << file.dump();
        EXPECT_EQ(r.error.message, "This mod has no .jar file for this version of Zuriredev.");
    }
    // The third body is a JSON string that happens to contain brackets: it parses, but it is not a
    // list. The empty list checked after the loop is a proper answer and gives "no_file" instead.
    for (const std::string body : {"{}", "nope", "\"[]\""}) {
        const VersionResult r = parseVersionsAnswer(body, "p", kFiles, kRaw);
        EXPECT_EQ(r.error.code, "bad_reply");
        EXPECT_EQ(r.error.message, "Modvane's answer was not a list of versions.");
    }
    EXPECT_EQ(parseVersionsAnswer("[]", "p", kFiles, kRaw).error.code, "no_file");
}

TEST(ModvaneVersionsAnswer, FillsTheVersionAndItsRequiredDependencies) {
    // Four entries that must be passed over come first: an optional one, an id with a slash, one
    // without a project id, and one whose type has a capital. They do not count towards the 20
    // kept, so dep0 to dep19 remain of the 25 usable ones.
    json deps = json::array();
    deps.push_back({{"project_id", "opt"}, {"dependency_type", "optional"}});
    deps.push_back({{"project_id", "bad/id"}, {"dependency_type", "required"}});
    deps.push_back({{"dependency_type", "required"}, {"version_id", "v"}});
    deps.push_back({{"project_id", "cap"}, {"dependency_type", "Required"}});
    for (int i = 0; i < 25; ++i) deps.push_back({{"project_id", "dep" + std::to_string(i)}, {"dependency_type", "required"}});
    json v = version("vid", "release", {jarFile("Mod 1.2.jar")});
    v["dependencies"] = deps;
    // The loader reported is the first entry of this list, so quilt is expected although fabric is
    // there too.
    v["loaders"] = {"quilt", "fabric"};
    const VersionResult r = parseVersionsAnswer(json::array({v}).dump(), "ProjX", kFiles, kRaw);
    ASSERT_TRUE(r.ok()) << r.error.message;
    const ModVersion& m = *r.version;
    EXPECT_EQ(m.projectId, "ProjX");
    EXPECT_EQ(m.versionId, "vid");
    EXPECT_EQ(m.versionNumber, "vid.0");
    EXPECT_EQ(m.loader, "quilt");
    EXPECT_EQ(m.fileName, "Mod 1.2.jar");
    EXPECT_EQ(m.url, "https://cdn.modvane.test/data/Mod%201.2.jar");
    EXPECT_EQ(m.sha1, kSha);
    EXPECT_EQ(m.size, 1000u);
    ASSERT_EQ(m.dependencies.size(), 20u);
    EXPECT_EQ(m.dependencies.front(), "dep0");
    EXPECT_EQ(m.dependencies.back(), "dep19");

    // When the first entry is not a string, the "fabric" after it is not looked for and the loader
    // stays empty, as it does for an empty list or a plain string.
    for (const json& loaders : {json::array(), json::array({5, "fabric", ""}), json("fabric")}) {
        json w = version("w", "release", {jarFile("w.jar")});
        w["loaders"] = loaders;
        EXPECT_EQ(parseVersionsAnswer(json::array({w}).dump(), "p", kFiles, kRaw).version->loader, "") << loaders.dump();
    }
}

TEST_F(ModvaneTest, CheckProjectReadsTheFirstProject) {
    const std::string listed = listedOptimizationId();
    http.on("GET", kApi + "/v2/project/plain", {{200, R"({"id":"plain","slug":"plain-mod","title":"Plain","categories":["utility"]})", ""}});
    // The answer may also be a list. The 5 is passed over, the first object decides, and the
    // object after it has no say.
    http.on("GET", kApi + "/v2/project/listed",
            {{200, json::array({5, {{"id", "zz"}, {"slug", listed}, {"title", "Quick"}}, {{"slug", "later"}}}).dump(), ""}});
    // This project has no slug, so its id is what gets compared with the optimisation list.
    http.on("GET", kApi + "/v2/project/byid", {{200, json({{"id", listed}, {"title", ""}}).dump(), ""}});
    http.on("GET", kApi + "/v2/project/filed",
            {{200, R"({"id":"f","slug":"f","title":"Filed","display_categories":["x"],"additional_categories":["optimization"]})", ""}});
    for (const std::string id : {"empty", "number", "text", "bad"}) {
        // An empty list, a number, a string and broken JSON: none of them holds a project, and all
        // four must end in the same error.
        const std::string body = id == "empty" ? "[]" : id == "number" ? "5" : id == "text" ? "\"x\"" : "{oops";
        http.on("GET", kApi + "/v2/project/" + id, {{200, body, ""}});
    }
    const CheckResult plain = modvane.checkProject("plain");
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.verdict->flagged);
    EXPECT_EQ(plain.verdict->reason, "");
    const CheckResult quick = modvane.checkProject("listed");
    ASSERT_TRUE(quick.ok());
    EXPECT_TRUE(quick.verdict->flagged);
    EXPECT_EQ(quick.verdict->reason, "Quick" + kOwn);
    // Without a title the rule names the id.
    EXPECT_EQ(modvane.checkProject("byid").verdict->reason, listed + kOwn);
    EXPECT_EQ(modvane.checkProject("filed").verdict->reason, "Filed" + kFiled);
    for (const std::string id : {"empty", "number", "text", "bad"}) {
        const CheckResult r = modvane.checkProject(id);
        EXPECT_EQ(r.error.code, "bad_reply") << id;
        EXPECT_EQ(r.error.message, "Modvane's answer was not a mod.") << id;
    }
    EXPECT_EQ(urls().front(), kApi + "/v2/project/plain");
}

TEST_F(ModvaneTest, CheckDependenciesAsksForAtMostTwentyValidIds) {
    // Without dependencies there is nothing to ask, so the verdict is unflagged and no request is
    // made.
    EXPECT_TRUE(modvane.checkDependencies({}, "Mine").ok());
    EXPECT_FALSE(modvane.checkDependencies({}, "Mine").verdict->flagged);
    EXPECT_TRUE(http.calls().empty());

    const std::string listed = listedOptimizationId();
    // Five answers for the five calls below, taken in that order. Adding a call in between would
    // shift the later answers.
    http.on("GET", kApi + "/v2/projects?", {{200, "[]", ""},
                                            {200, json::array({{{"slug", "fine"}, {"title", "Fine"}},
                                                               {{"slug", listed}, {"title", "Speedy"}},
                                                               {{"slug", "filed"}, {"categories", {"optimization"}}}}).dump(), ""},
                                            {200, json::array({{{"slug", "filed"}, {"categories", {"optimization"}}}}).dump(), ""},
                                            {200, "{}", ""},
                                            {200, "7", ""}});
    // The list is not empty, so a request goes out even though none of its ids is valid. It asks
    // for "[]", as the first address read back below shows.
    const CheckResult invalid = modvane.checkDependencies({"a/b", "", "c d"}, "Mine");
    ASSERT_TRUE(invalid.ok());
    EXPECT_FALSE(invalid.verdict->flagged);

    // The invalid id at the front does not use up one of the twenty places: d0 to d19 are asked
    // for, d20 to d24 are not.
    std::vector<std::string> ids = {"bad/one"};
    for (int i = 0; i < 25; ++i) ids.push_back("d" + std::to_string(i));
    const CheckResult speedy = modvane.checkDependencies(ids, "Mine");
    ASSERT_TRUE(speedy.ok());
    // Two of the three projects in this answer would be flagged. The first of them gives the
    // reason, so Speedy is named and not the filed one.
    EXPECT_TRUE(speedy.verdict->flagged);
    EXPECT_EQ(speedy.verdict->reason, "Mine needs Speedy" + kNeeds);
    // Without a title the slug is named, and without the mod's title "This mod".
    EXPECT_EQ(modvane.checkDependencies({"x"}, "").verdict->reason, "This mod needs filed" + kNeeds);
    // An object without fields still counts as a project, one with nothing to flag. The number 7,
    // which answers the next call, does not.
    EXPECT_FALSE(modvane.checkDependencies({"x"}, "Mine").verdict->flagged);
    EXPECT_EQ(modvane.checkDependencies({"x"}, "Mine").error.message, "Modvane's answer was not a mod.");

    const auto u = urls();
    ASSERT_GE(u.size(), 2u);
    for (const std::string& url : u) EXPECT_EQ(pathOf(url), kApi + "/v2/projects");
    const auto read = pythonPairs({u[0], u[1]});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (Pairs{{"ids", "[]"}}));
    json expected = json::array();
    for (int i = 0; i < 20; ++i) expected.push_back("d" + std::to_string(i));
    EXPECT_EQ(read[1], (Pairs{{"ids", expected.dump()}}));
}

TEST(ModvaneFileNames, AreSanitised) {
    // 196 + 4 = 200 characters. The expected name is the last 150 of them: the cut falls at the
    // front, so the extension survives.
    const std::string long200 = std::string(196, 'n') + ".jar";
    // Each byte outside the allowed set becomes an underscore, so an accented letter of two bytes
    // gives two. Dots and spaces are trimmed at both ends. Device names are compared without
    // regard to case, on the part before the first dot: "aux.txt.jar" gets a prefix, "com10.jar"
    // and "console.jar" do not. An empty result means that there is no name to write. The explicit
    // length 7 in the last row keeps the zero byte.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"../../evil.jar", "evil.jar"},
        {"C:\\mods\\x.jar", "x.jar"},
        {"mods/", ""},
        {"My Mod (1.2).JAR", "My Mod (1.2).JAR"},
        {"mod+extra.jar", "mod+extra.jar"},
        {"mod#1.jar", "mod_1.jar"},
        {"caf\xc3\xa9.jar", "caf__.jar"},
        {".jar", ""},
        {". .jar", ""},
        {" ..jar", ""},
        {"x.jar", "x.jar"},
        {"x.jar. ", "x.jar"},
        {".hidden.jar", "hidden.jar"},
        {long200, long200.substr(50)},
        {"CON.jar", "_CON.jar"},
        {"aux.txt.jar", "_aux.txt.jar"},
        {"lpt9.jar", "_lpt9.jar"},
        {"com10.jar", "com10.jar"},
        {"console.jar", "console.jar"},
        {"x.zip", ""},
        {"", ""},
        {std::string("a\0b.jar", 7), "a_b.jar"},
    };
    for (const auto& [name, expected] : rows) EXPECT_EQ(safeModFileName(name), expected) << name;
}

// Takes ints because a constant such as 0x89 does not fit a signed char and would be a narrowing
// error in a list of chars.
std::string bytesOf(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

TEST(ModvaneIconTypes, AreSniffedFromTheFirstBytes) {
    const std::string png = bytesOf({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    const std::string bom = "\xef\xbb\xbf";
    // The `s` suffix keeps the zero bytes in the RIFF rows, where "WEBP" has to follow the 4-byte
    // size. Markup must begin, after an optional byte order mark and blanks, with "<svg", or with
    // "<?xml" and an "<svg" that lies whole within the first 1,024 bytes: 5 + 1015 + 4 just fits.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""},
        {png, "image/png"},
        {png.substr(0, 7), ""},
        {bytesOf({0xFF, 0xD8, 0xFF}), "image/jpeg"},
        {bytesOf({0xFF, 0xD8}), ""},
        {"GIF87a", "image/gif"},
        {"GIF89a..", "image/gif"},
        {"GIF88a", ""},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
        {"RIFF\x10\0\0\0WAVEfmt "s, ""},
        {"RIFF\x10\0\0\0WEB"s, ""},
        {bom + "\r\n<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"  \t\n<svg/>", "image/svg+xml"},
        {"<?xml version=\"1.0\"?>" + std::string(1100, ' ') + "<svg/>", ""},
        {"<?xml" + std::string(1015, ' ') + "<svg", "image/svg+xml"},  // "<svg" ends the 1024-byte head
        {"<?xml" + std::string(1016, ' ') + "<svg", ""},               // ...one byte later
        {"<?xml version=\"1.0\"?><html/>", ""},
        {"<html><svg/></html>", ""},
        {bom + "   ", ""},
        {"<sv", ""},
        {"plain text", ""},
    };
    // The bytes are dumped with replacement because several rows are not valid UTF-8, on which a
    // plain dump would throw.
    for (const auto& [bytes, type] : rows) EXPECT_EQ(sniffImageType(bytes), type) << json(bytes).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Icon bytes of each kind; the PNG is a real 1 x 1 picture made by python's zlib writer.
std::string realPng() {
    // The header says 1 by 1 pixel, 8 bits, colour type 6, which is RGBA. The picture data is a
    // filter byte 0 and the four bytes of an opaque red pixel. A chunk's length counts its data
    // alone, while its CRC covers type and data. Writing to stdout.buffer keeps python from
    // treating the bytes as text.
    return drovik::testing::captureOutput(
        {drovik::testing::python3(), "-c",
         "import sys,zlib,struct\n"
         "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
         "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',1,1,8,6,0,0,0))"
         "+chunk(b'IDAT',zlib.compress(b'\\x00\\xff\\x00\\x00\\xff'))+chunk(b'IEND',b''))"});
}

std::string iconUrl(int i) { return "https://" + kFiles + "/icons/" + std::to_string(i) + ".png"; }

TEST_F(ModvaneTest, IconsBecomeDataAddressesInAddressOrder) {
    const std::string png = realPng();
    ASSERT_EQ(sniffImageType(png), "image/png");
    http.on("GET", iconUrl(0), {{200, png, ""}});
    http.on("GET", iconUrl(1), {{200, "GIF89a-gif", ""}});
    http.on("GET", iconUrl(2), {{200, "<html>no</html>", ""}});
    // The body would pass as a PNG, so it is the status that leaves this place empty.
    http.on("GET", iconUrl(3), {{404, "\x89PNG\r\n\x1a\n", ""}});
    http.on("GET", iconUrl(4), {{200, "", ""}});
    // The 6-byte mark and the filler make exactly 409,600 bytes, or 400 KiB, which is accepted.
    // The next answer is one byte longer and is not.
    http.on("GET", iconUrl(5), {{200, "GIF87a" + std::string(409600 - 6, 'x'), ""}});
    http.on("GET", iconUrl(6), {{200, "GIF87a" + std::string(409601 - 6, 'x'), ""}});
    // The last three are refused before any request: plain http, a host that is not in the
    // settings, and an empty string. They still get their places in the result, so it lines up
    // with the addresses.
    const std::vector<std::string> addresses = {iconUrl(0), iconUrl(1), iconUrl(2), iconUrl(3), iconUrl(4), iconUrl(5), iconUrl(6),
                                                "http://" + kFiles + "/icons/7.png", "https://elsewhere.test/8.png", ""};
    const auto got = modvane.icons(addresses);
    ASSERT_EQ(got.size(), addresses.size());
    EXPECT_EQ(got[0], "data:image/png;base64," + base64Encode(png));
    EXPECT_EQ(got[1], "data:image/gif;base64,R0lGODlhLWdpZg==");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], "");
    EXPECT_EQ(got[4], "");
    EXPECT_EQ(got[5].rfind("data:image/gif;base64,", 0), 0u);
    for (size_t i = 6; i < got.size(); ++i) EXPECT_EQ(got[i], "") << i;
    const auto calls = http.calls();
    EXPECT_EQ(calls.size(), 7u);  // none for the refused addresses
    // Compared as a set, because several workers ask at once and the order of their calls is not
    // fixed.
    std::set<std::string> asked;
    for (const auto& call : calls) {
        asked.insert(call.url);
        EXPECT_EQ(call.method, "GET");
        EXPECT_EQ(call.headers, (HttpHeaders{{"Accept", "image/*"}}));
    }
    EXPECT_EQ(asked.size(), 7u);

    // Successes come from the cache; failures are asked again.
    const auto again = modvane.icons({iconUrl(0), iconUrl(2), iconUrl(5), iconUrl(3)});
    EXPECT_EQ(again[0], got[0]);
    EXPECT_EQ(again[2], got[5]);
    const auto calls2 = http.calls();
    ASSERT_EQ(calls2.size(), 9u);
    EXPECT_EQ(std::set<std::string>({calls2[7].url, calls2[8].url}), std::set<std::string>({iconUrl(2), iconUrl(3)}));
}

TEST_F(ModvaneTest, IconWorkersAreTheCallingThreadAndAtMostFiveMore) {
    http.on("GET", "https://" + kFiles + "/icons/", {{200, "GIF89a", ""}});
    EXPECT_TRUE(modvane.icons({}).empty());
    EXPECT_TRUE(http.calls().empty());

    // For a single address the calling thread does the work itself, as the recorded thread id
    // shows.
    modvane.icons({iconUrl(100)});
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(http.calls()[0].thread, std::this_thread::get_id());

    // Three addresses need three workers, while twenty are held to six, the caller and five more.
    for (const int n : {3, 20}) {
        // Each count gets a new client and a new Modvane, so no icon comes from the cache and the
        // highest number in flight starts from zero.
        FakeHttpClient gated;
        gated.on("GET", "https://" + kFiles + "/icons/", {{200, "GIF89a", ""}});
        Modvane mv(gated, kApi, settings);
        // The gate is closed before the call so that the requests are held open together.
        // Otherwise one worker could finish several icons before the others had begun, and the
        // count would come out too low.
        gated.closeGate();
        std::vector<std::string> addresses;
        for (int i = 0; i < n; ++i) addresses.push_back(iconUrl(i));
        std::vector<std::string> got;
        // icons does not return while its requests are held, so it runs on a thread of its own and
        // this one watches the gate. `got` is read only after the join.
        std::thread caller([&] { got = mv.icons(addresses); });
        const int expected = std::min(n, 6);
        EXPECT_TRUE(gated.waitInFlight(expected)) << n;
        // No seventh worker turns up while six are held.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(gated.maxInFlight(), expected) << n;
        gated.openGate();
        caller.join();
        // With the gate open, the other 14 of the 20 icons go through the same workers, so the
        // maximum must not have grown.
        EXPECT_EQ(gated.maxInFlight(), expected);
        ASSERT_EQ(got.size(), size_t(n));
        for (const std::string& g : got) EXPECT_EQ(g, "data:image/gif;base64,R0lGODlh");
        std::set<std::thread::id> threads;
        for (const auto& call : gated.calls()) threads.insert(call.thread);
        EXPECT_EQ(threads.size(), size_t(expected));
    }
}

// Answers that take a random while, so workers finish out of order.
class SlowIcons final : public HttpClient {
public:
    // Called by several workers at once. The body is the GIF mark and the last part of the
    // address, for example "GIF89a12.png", so a picture that lands in the wrong place can be told.
    HttpResponse request(const std::string&, const std::string& url, const HttpHeaders&, const std::string&,
                         size_t = kMaxAnswerBytes) override {
        unsigned delay;
        {
            // The generator must not be used by two threads at once, hence the lock. It is
            // released before the sleep; if it were held, the delays would run one after another
            // and workers could not overtake each other.
            std::lock_guard<std::mutex> lock(mutex);
            delay = std::uniform_int_distribution<unsigned>(0, 3000)(random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        return {200, "GIF89a" + url.substr(url.rfind('/') + 1), ""};
    }
    // Icons are fetched through `request`, so an empty answer is enough here.
    HttpResponse download(const std::string&, const std::filesystem::path&, const DownloadProgress&, const std::atomic<bool>*,
                          const DownloadCheck&) override {
        return {};
    }
    std::mutex mutex;
    // The fixed seed repeats the same sequence of delays in each run. Which request gets which
    // delay still depends on how the threads are scheduled.
    std::mt19937 random{7};
};

TEST(ModvaneIcons, KeepTheAddressOrderUnderRandomDelays) {
    SlowIcons http;
    Modvane mv(http, kApi, testSettings());
    std::vector<std::string> addresses;
    for (int i = 0; i < 50; ++i) addresses.push_back(iconUrl(i));
    const auto got = mv.icons(addresses);
    ASSERT_EQ(got.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(got[i], "data:image/gif;base64," + base64Encode("GIF89a" + std::to_string(i) + ".png")) << i;
}

TEST_F(ModvaneTest, TheFourHundredAndFirstIconEmptiesTheCache) {
    http.on("GET", "https://" + kFiles + "/icons/", {{200, "GIF89a", ""}});
    // A call that leaves this number unchanged was answered from the cache.
    const auto fetches = [&] { return http.calls().size(); };
    // One address per call, so the icons are stored one after another in a known order.
    for (int i = 0; i < 401; ++i) EXPECT_FALSE(modvane.icons({iconUrl(i)})[0].empty());
    ASSERT_EQ(fetches(), 401u);
    // The 401st emptied the cache before it was stored: only it is left...
    modvane.icons({iconUrl(400)});
    modvane.icons({iconUrl(0)});
    // Icon 400 came from the cache and icon 0 had to be fetched again: 401 + 1. The cache now
    // holds just these two.
    EXPECT_EQ(fetches(), 402u);
    // ...so 398 more fill the cache to 400 without emptying it again,
    for (int i = 1; i < 399; ++i) modvane.icons({iconUrl(i)});
    modvane.icons({iconUrl(400)});
    modvane.icons({iconUrl(0)});
    // Icons 1 to 398 took 398 requests, and 402 + 398 = 800. The last two calls added none, so
    // icons 400 and 0 are still there in a cache of 400.
    EXPECT_EQ(fetches(), 800u);
    // and the next new one empties it.
    modvane.icons({iconUrl(399)});
    modvane.icons({iconUrl(400)});
    // Icon 399 meets a full cache, which is emptied before it is stored. Icon 400 is gone with the
    // rest and has to be fetched again, which makes two more requests.
    EXPECT_EQ(fetches(), 802u);
}

}  // namespace
}  // namespace launcher
