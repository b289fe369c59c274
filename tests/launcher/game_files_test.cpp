// Whether a game version is installed: the tests on the version folder and the JSON readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "launcher/game_files.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/launcher_test_support.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::writeWhole;

// Sixty-three b's and a c make 64 characters. The digest "of another archive" below is 64 b's, so
// the two differ in the last character alone and a comparison that stopped early would miss it.
const std::string kSha = std::string(63, 'b') + "c";

// A finished version folder: every test passes.
void finishedVersion(const fs::path& folder) {
    // The id is what the readiness answer depends on here: the same file with "26.2" in it makes
    // 26.3 not ready.
    writeWhole(folder / "installed.json", R"({"id":"26.3","files":3})");
    writeWhole(folder / "assets/zuriredev/sounds.json", "{}");
    for (const std::string& name : tableFiles()) writeWhole(folder / name, "table");
    // The folder stays empty on purpose: its presence is enough for the finished case, and nothing
    // in it is looked for.
    fs::create_directories(folder / "data/zuriredev");
    // The digest has to equal the one in the source that the cases give to GameFiles, or the
    // tables would not count as current and no case could come out ready.
    writeWhole(folder / "tables.json", R"({"files":12,"sha256":")" + kSha + "\"}");
}

TEST(GameFilesReadiness, EachMissingPieceMakesTheVersionNotReady) {
    testing::FakeHttpClient http;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        // Two separate answers: `ready` is that of gameFilesReady, `tablesDir` whether
        // installedTablesDir gives a folder. The second depends on the data folder and the tables
        // themselves, not on the records, so a lost installed.json or tables.json turns the first
        // false and leaves the second true.
        bool ready, tablesDir;
    };
    const std::vector<Case> cases = {
        {"finished", [](const fs::path&) {}, true, true},
        {"no installed.json", [](const fs::path& v) { fs::remove(v / "installed.json"); }, false, true},
        {"installed.json not an object", [](const fs::path& v) { writeWhole(v / "installed.json", "[\"26.3\"]"); }, false, true},
        {"installed.json not JSON", [](const fs::path& v) { writeWhole(v / "installed.json", "{id"); }, false, true},
        {"another version", [](const fs::path& v) { writeWhole(v / "installed.json", R"({"id":"26.2"})"); }, false, true},
        {"no sounds.json", [](const fs::path& v) { fs::remove(v / "assets/zuriredev/sounds.json"); }, false, true},
        {"a folder as sounds.json",
         [](const fs::path& v) {
             // The file has to go before a folder can take its name. For sounds.json existing is
             // enough, so the version still counts as ready.
             fs::remove(v / "assets/zuriredev/sounds.json");
             fs::create_directories(v / "assets/zuriredev/sounds.json");
         },
         true, true},
        {"no data folder", [](const fs::path& v) { fs::remove_all(v / "data"); }, false, false},
        {"a table missing", [](const fs::path& v) { fs::remove(v / "biome-parameters/overworld.json"); }, false, false},
        {"a folder as a table",
         [](const fs::path& v) {
             // Unlike sounds.json, a table has to be a regular file: a folder at its name turns
             // both answers false.
             fs::remove(v / "commands.json");
             fs::create_directories(v / "commands.json");
         },
         false, false},
        {"tables.json of another archive",
         [](const fs::path& v) { writeWhole(v / "tables.json", R"({"files":12,"sha256":")" + std::string(64, 'b') + "\"}"); },
         false, true},
        {"tables.json with a number", [](const fs::path& v) { writeWhole(v / "tables.json", R"({"sha256":12})"); }, false, true},
        {"no tables.json", [](const fs::path& v) { fs::remove(v / "tables.json"); }, false, true},
    };
    // A new temporary folder for each case keeps the damage of one from reaching the next.
    for (const Case& c : cases) {
        testing::TempFolder root;
        GameFiles files(http, root.path(), {"https://127.0.0.1:1/t.zip", kSha, 10});
        EXPECT_EQ(files.versionDir("26.3"), root / "26.3");
        finishedVersion(files.versionDir("26.3"));
        c.spoil(files.versionDir("26.3"));
        EXPECT_EQ(gameFilesReady(files, "26.3"), c.ready) << c.what;
        EXPECT_EQ(installedTablesDir(files, "26.3").has_value(), c.tablesDir) << c.what;
        if (c.tablesDir) EXPECT_EQ(*installedTablesDir(files, "26.3"), root / "26.3");
    }
    EXPECT_EQ(tableFiles().size(), 12u);
    EXPECT_EQ(tableFiles().front(), "registries.json");
    EXPECT_EQ(defaultTablesSource().size, 2438730u);
}

TEST(GameFilesReadiness, TheTablesSourceComesFromTheSettingsAndAPlaceholderDigestIsNeverCurrent) {
    const ServiceSettings built = builtInServiceSettings();
    EXPECT_EQ(tablesSourceOf(built).sha256, "");  // none published: the installation refuses
    const std::string sha(64, 'c');
    // The size travels through the settings as decimal text: "123" becomes 123, while "12a" below
    // is refused whole and not read as 12.
    const TablesSource named = tablesSourceOf(applyServiceOverrides(
        built, R"({"dataTablesUrl":"https://127.0.0.1:9/t.zip","dataTablesSha256":")" + sha +
                   R"(","dataTablesSize":"123"})"));
    EXPECT_EQ(named.url, "https://127.0.0.1:9/t.zip");
    EXPECT_EQ(named.sha256, sha);
    EXPECT_EQ(named.size, 123u);
    // Refused values leave the built-in ones.
    const TablesSource refused = tablesSourceOf(applyServiceOverrides(
        built, R"({"dataTablesSha256":")" + std::string(64, '0') + R"(","dataTablesSize":"12a"})"));
    EXPECT_EQ(refused.sha256, "");
    EXPECT_EQ(refused.size, 2438730u);

    // A record naming the placeholder digest does not make the tables current.
    testing::FakeHttpClient http;
    testing::TempFolder root;
    const std::string zeros(64, '0');
    GameFiles files(http, root.path(), {"https://127.0.0.1:1/t.zip", zeros, 10});
    finishedVersion(files.versionDir("26.3"));
    writeWhole(files.versionDir("26.3") / "tables.json", R"({"files":12,"sha256":")" + zeros + "\"}");
    EXPECT_FALSE(files.tablesCurrent("26.3"));
    EXPECT_FALSE(gameFilesReady(files, "26.3"));
}

TEST(GameFilesJson, Readers) {
    using json = nlohmann::json;
    // Text that breaks off gives a discarded value instead of an exception, so a caller has to ask
    // is_discarded().
    EXPECT_TRUE(parseJson("{\"a\":").is_discarded());
    EXPECT_EQ(jsonString(parseJson(R"({"a":"x","b":1})"), "a"), "x");
    // A number under the key reads like a missing key, and so does a root that is no object.
    EXPECT_EQ(jsonString(parseJson(R"({"b":1})"), "b"), "");
    EXPECT_EQ(jsonString(parseJson(R"(["a"])"), "a"), "");
    struct Case {
        const char* text;
        uint64_t size;
    };
    // A negative number, text, a fraction, a missing key and a root that is no object all read as
    // 0. The large number is 2^63, one more than a signed 64-bit integer holds, and has to come
    // through unsigned and whole.
    for (const Case& c : {Case{R"({"size":12})", 12}, Case{R"({"size":-1})", 0}, Case{R"({"size":"12"})", 0},
                          Case{R"({"size":1.5})", 0}, Case{R"({"size":9223372036854775808})", 9223372036854775808ull},
                          Case{R"({})", 0}, Case{"7", 0}})
        EXPECT_EQ(jsonSize(parseJson(c.text)), c.size) << c.text;
    // A true size of zero gives the same 0 as no usable size, so callers cannot tell the two
    // apart.
    EXPECT_EQ(jsonSize(json::parse("{\"size\":0}")), 0u);
}

}  // namespace
}  // namespace launcher
