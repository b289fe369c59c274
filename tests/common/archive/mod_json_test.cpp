#include "common/archive/mod_info.h"
#include "common/archive/mod_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drovik {
namespace {

using Strings = std::vector<std::string>;

TEST(ModJson, ParsingAllowsCommentsButNothingElse) {
    EXPECT_TRUE(parseModJson("// line\n{ /* block */ \"a\": 1 // end\n}").is_object());
    EXPECT_TRUE(parseModJson("{\"a\": 1,}").is_discarded());
    EXPECT_TRUE(parseModJson("{} {}").is_discarded());
    EXPECT_TRUE(parseModJson("").is_discarded());
    EXPECT_TRUE(parseModJson("{\"a\": ").is_discarded());
}

TEST(FabricModJson, ReadsEveryField) {
    auto info = readFabricModJson(R"({
        // a comment
        "schemaVersion": 1, /* another */
        "id": "example",
        "name": "Example",
        "version": "1.0.0",
        "description": "Does things.",
        "authors": ["Alice", {"name": "Bob", "contact": {}}, {"name": ""}, 3, ""],
        "contributors": [{"name": "Carol"}],
        "license": ["MIT", {"name": "Apache"}, {"id": "GPL-3.0"}, 5, ""],
        "icon": {"16": "small.png", "128": "big.png", "abc": "zero.png"},
        "environment": "client",
        "contact": {"homepage": "https://h", "sources": "https://s", "issues": 7},
        "depends": {
            "zuriredev": ["26.3", 26, "26.4"],
            "java": ">=21",
            "fabricloader": ">=0.15",
            "other": "*",
            "listed": ["1", "2"]
        }
    })");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->loader, "Fabric");
    EXPECT_EQ(info->id, "example");
    EXPECT_EQ(info->name, "Example");
    EXPECT_EQ(info->version, "1.0.0");
    EXPECT_EQ(info->description, "Does things.");
    EXPECT_EQ(info->authors, (Strings{"Alice", "Bob", ""}));
    EXPECT_EQ(info->contributors, Strings{"Carol"});
    EXPECT_EQ(info->license, "MIT, Apache, GPL-3.0");
    EXPECT_EQ(info->iconPath, "big.png");
    EXPECT_EQ(info->environment, "client");
    EXPECT_EQ(info->homepage, "https://h");
    EXPECT_EQ(info->sources, "https://s");
    EXPECT_EQ(info->issues, "");
    EXPECT_EQ(info->zuriredevVersion, "26.3 or 26.4");
    EXPECT_EQ(info->dependencies, (Strings{"fabricloader >=0.15", "listed 1 or 2", "other"}));
}

TEST(FabricModJson, ValueRulesAndRefusals) {
    auto info = readFabricModJson(R"({"id": "x", "version": 1, "name": "", "environment": "*",
                                      "license": {"name": "", "id": "MIT"}, "authors": "not a list",
                                      "icon": {"32": "first.png", "32 ": "second.png", "-5": "neg.png", "8": 1},
                                      "contact": "nope", "depends": ["a"]})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "");
    EXPECT_EQ(info->name, "x");
    EXPECT_EQ(info->environment, "");
    EXPECT_EQ(info->license, "MIT");
    EXPECT_TRUE(info->authors.empty());
    EXPECT_EQ(info->iconPath, "first.png");
    EXPECT_TRUE(info->homepage.empty());
    EXPECT_TRUE(info->dependencies.empty());
    EXPECT_EQ(readFabricModJson(R"({"id": "s", "environment": "server"})")->environment, "server");
    EXPECT_EQ(readFabricModJson(R"({"id": "s", "icon": {"-1": "neg.png"}})")->iconPath, "");
    EXPECT_EQ(readFabricModJson(R"({"id": "s", "icon": {"x": "zero.png"}})")->iconPath, "zero.png");
    for (char const* text : {R"({"id": "x",})", R"({"id": ""})", R"({"id": 5})", R"(["id"])", "", "null"})
        EXPECT_FALSE(readFabricModJson(text)) << text;
}

TEST(QuiltModJson, ReadsEveryField) {
    auto info = readQuiltModJson(R"({
        "schema_version": 1,
        "quilt_loader": {
            "id": "quilted",
            "version": "2.0",
            "metadata": {
                "name": "Quilted",
                "description": "Q",
                "license": "MIT",
                "icon": "assets/q/icon.png",
                "contributors": {"Dana": "Owner", "Eli": 4},
                "contact": {"homepage": "h", "sources": "s", "issues": "i"}
            },
            "depends": [
                "plain",
                {"id": "ranged", "versions": ">=1"},
                {"id": "anyversion", "versions": "*"},
                {"id": "zuriredev", "versions": ["26.3", "26.4"]},
                {"id": "java", "versions": "21"},
                {"versions": "no id"},
                7
            ]
        },
        "zuriredev": {"environment": "dedicated_server"}
    })");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->loader, "Quilt");
    EXPECT_EQ(info->id, "quilted");
    EXPECT_EQ(info->version, "2.0");
    EXPECT_EQ(info->name, "Quilted");
    EXPECT_EQ(info->description, "Q");
    EXPECT_EQ(info->license, "MIT");
    EXPECT_EQ(info->iconPath, "assets/q/icon.png");
    EXPECT_EQ(info->authors, (Strings{"Dana (Owner)", "Eli"}));
    EXPECT_TRUE(info->contributors.empty());
    EXPECT_EQ(info->homepage, "h");
    EXPECT_EQ(info->sources, "s");
    EXPECT_EQ(info->issues, "i");
    EXPECT_EQ(info->environment, "server");
    EXPECT_EQ(info->zuriredevVersion, "26.3 or 26.4");
    EXPECT_EQ(info->dependencies, (Strings{"plain", "ranged >=1", "anyversion"}));

    auto bare = readQuiltModJson(R"({"quilt_loader": {"id": "b", "metadata": 5, "depends": {"x": 1}},
                                     "zuriredev": {"environment": "client"}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "b");
    EXPECT_EQ(bare->environment, "client");
    EXPECT_TRUE(bare->dependencies.empty());
    EXPECT_EQ(readQuiltModJson(R"({"quilt_loader": {"id": "c"}, "zuriredev": {"environment": "server"}})")->environment, "");
    for (char const* text : {R"({"id": "x"})", R"({"quilt_loader": []})", R"({"quilt_loader": {"id": ""}})", "[]"})
        EXPECT_FALSE(readQuiltModJson(text)) << text;
}

TEST(McmodInfo, FindsTheModObject) {
    auto info = readMcmodInfo(R"([{"modid": "old", "name": "Old Mod", "version": "1.7", "description": "d",
                                   "url": "u", "logoFile": "logo.png", "mcversion": "*",
                                   "authorList": ["A", "B"], "authors": ["ignored"], "credits": "C"},
                                  {"modid": "second"}])");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->loader, "Forge (old)");
    EXPECT_EQ(info->id, "old");
    EXPECT_EQ(info->name, "Old Mod");
    EXPECT_EQ(info->version, "1.7");
    EXPECT_EQ(info->description, "d");
    EXPECT_EQ(info->homepage, "u");
    EXPECT_EQ(info->iconPath, "logo.png");
    EXPECT_EQ(info->zuriredevVersion, "*");
    EXPECT_EQ(info->authors, (Strings{"A", "B"}));
    EXPECT_EQ(info->contributors, Strings{"C"});
    EXPECT_TRUE(info->license.empty());

    EXPECT_EQ(readMcmodInfo(R"({"modList": [{"modid": "one"}, {"modid": "two"}]})")->id, "one");
    EXPECT_EQ(readMcmodInfo(R"({"modlist": [{"modid": "lower"}]})")->id, "lower");
    EXPECT_EQ(readMcmodInfo(R"({"modid": "single", "name": ""})")->name, "single");
    auto hidden = readMcmodInfo(R"({"modid": "h", "authorList": "text", "authors": ["x"]})");
    EXPECT_TRUE(hidden->authors.empty());
    EXPECT_EQ(readMcmodInfo(R"({"modid": "h", "authors": ["x"]})")->authors, Strings{"x"});
    for (char const* text : {"[]", R"({"modList": []})", R"([{"modid": ""}])", R"([5])", "{}"})
        EXPECT_FALSE(readMcmodInfo(text)) << text;
}

TEST(ModInfo, MovingLeavesTheSourceEmpty) {
    ModInfo info;
    info.id = "a-long-enough-id-to-leave-the-small-string-buffer";
    info.authors = {"x"};
    info.path = "/some/path.jar";
    info.fileSize = 12;
    info.nestedJarCount = 3;
    ModInfo moved(std::move(info));
    EXPECT_EQ(moved.fileSize, 12u);
    EXPECT_TRUE(info.id.empty());
    EXPECT_TRUE(info.authors.empty());
    EXPECT_TRUE(info.path.empty());
    EXPECT_EQ(info.fileSize, 0u);
    EXPECT_EQ(info.nestedJarCount, 0);
    ModInfo assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.nestedJarCount, 3);
    EXPECT_EQ(moved.nestedJarCount, 0);
    EXPECT_EQ(dependencyEntry("dep", ""), "dep");
    EXPECT_EQ(dependencyEntry("dep", ">=1"), "dep >=1");
}

}  // namespace
}  // namespace drovik
