/*
 * Pins down how mods.toml text becomes mod information. Two tests feed small TOML texts to the
 * table parser and check what it keeps, malformed lines included. Two more run whole manifests
 * through readModsToml, which picks one mod, fills gaps from the root table and is given the
 * loader name and a fallback version by its caller. The last test builds zip archives in memory to
 * check how that version is read from a jar's manifest.
 */
#include "common/archive/mods_toml.h"
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

using Strings = std::vector<std::string>;

// Returns the first table of that name, or null. The pointer leads into the caller's vector, so it
// holds only while that vector lives unchanged.
TomlTable const* table(std::vector<TomlTable> const& tables, std::string const& name) {
    for (auto const& t : tables)
        if (t.name == name) return &t;
    return nullptr;
}

TEST(TomlSubset, ValueRules) {
    std::string const text =
        "root = \"top\"\n"
        "# a comment\n"
        "   \n"
        "[first]\n"
        "basic = \"a\\\"b\\\\c\\nd\\te\\x\" trailing\n"
        "hash = \"keep # this\"\n"
        "bare = keep # cut\n"
        "inline = { a = 1 # b }\n"
        "literal = 'no \\n escapes' after\n"
        "unclosed = 'rest of line\n"
        "\"quoted key\" = 1\n"
        "'single' = 2\n"
        "empty =\n"
        "number = 42\n"
        "flag = true\n"
        "dup = 1\n"
        "dup = 2\n"
        "no equals sign here\n"
        "crlf = x\r\n"
        "backslash = \"end\\\n"
        "[missing bracket\n"
        "after = bracket\n"
        "[[ second ]] ignored\n"
        "[[[[\n"
        "k = v\n";
    auto tables = parseTomlTables(text);
    // The three are the unnamed root table, which comes first, then "first" and "second". Neither
    // "[missing bracket" nor "[[[[" opens one.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].name, "");
    EXPECT_EQ(tomlValue(tables[0], "root"), "top");
    TomlTable const& first = tables[1];
    EXPECT_EQ(first.name, "first");
    // An unknown escape loses just its backslash, so \x gives x. Text after the closing quote is
    // dropped.
    EXPECT_EQ(tomlValue(first, "basic"), "a\"b\\c\nd\tex");
    EXPECT_EQ(tomlValue(first, "hash"), "keep # this");
    // An unquoted value ends at the first # and is then trimmed. The same cut goes through an
    // inline table, which is why the next value stops at "{ a = 1".
    EXPECT_EQ(tomlValue(first, "bare"), "keep");
    EXPECT_EQ(tomlValue(first, "inline"), "{ a = 1");
    EXPECT_EQ(tomlValue(first, "literal"), "no \\n escapes");
    EXPECT_EQ(tomlValue(first, "unclosed"), "rest of line");
    EXPECT_EQ(tomlValue(first, "quoted key"), "1");
    EXPECT_EQ(tomlValue(first, "single"), "2");
    // tomlValue gives "" for an absent key too, so only the count shows that "empty" was stored.
    EXPECT_EQ(first.values.count("empty"), 1u);
    EXPECT_EQ(tomlValue(first, "empty"), "");
    EXPECT_EQ(tomlValue(first, "number"), "42");
    EXPECT_EQ(tomlValue(first, "flag"), "true");
    // The later of two equal keys replaces the earlier one.
    EXPECT_EQ(tomlValue(first, "dup"), "2");
    EXPECT_EQ(tomlValue(first, "crlf"), "x");
    // The backslash is the line's last character, with nothing left to escape, so it stays in the
    // value.
    EXPECT_EQ(tomlValue(first, "backslash"), "end\\");
    // The header without a closing bracket is ignored: its keys stay in the table before it.
    EXPECT_EQ(tomlValue(first, "after"), "bracket");
    EXPECT_EQ(tables[2].name, "second");
    EXPECT_EQ(tomlValue(tables[2], "k"), "v");
    EXPECT_EQ(tomlValue(tables[2], "absent"), "");
}

TEST(TomlSubset, MultiLineStringsAndArrays) {
    std::string const text =
        "[a]\n"
        "description = '''\n"
        "  first line\n"
        "second line\n"
        "'''\n"
        "one = \"\"\"same line\"\"\" ignored\n"
        "list = [ \"x]\", [ 1, 2 ],\n"
        "\n"
        "   \"y\",\n"
        "]\n"
        "next = read\n"
        "crlf = '''\r\n"
        "body'''\n"
        "open = \"\"\"never closed\n"
        "key = not read\n";
    auto tables = parseTomlTables(text);
    TomlTable const* a = table(tables, "a");
    ASSERT_TRUE(a);
    // The newline straight after the opening quotes is dropped, while indentation and the newline
    // before the closing quotes are kept.
    EXPECT_EQ(tomlValue(*a, "description"), "  first line\nsecond line\n");
    EXPECT_EQ(tomlValue(*a, "one"), "same line");
    // Arrays are skipped whole. Neither the bracket inside "x]" nor the end of the inner array may
    // end the skipping, or "next" would not be read properly.
    EXPECT_EQ(a->values.count("list"), 0u);
    EXPECT_EQ(tomlValue(*a, "next"), "read");
    EXPECT_EQ(tomlValue(*a, "crlf"), "body");
    // A multi-line string without an end runs to the end of the text and swallows the "key" line,
    // which therefore never becomes a key.
    EXPECT_EQ(tomlValue(*a, "open"), "never closed\nkey = not read\n");
    EXPECT_EQ(a->values.count("key"), 0u);
    EXPECT_EQ(toml::trimWhitespace(" \t\v\f\r\nx y\n"), "x y");
}

// The first [[mods]] table has no modId, so the reader has to go past it. The dependency tables
// cover each mix of type and mandatory that decides whether a dependency is listed.
constexpr char const* kForgeToml = R"TOML(modLoader = "javafml"
loaderVersion = "[47,)"
license = "MIT"
authors = "Root Author"
issueTrackerURL = "https://root.example/issues"

[[mods]]
displayName = "No id here"

[[mods]]
modId = "examplemod"
version = "${file.jarVersion}"
displayName = "Example Mod"
displayURL = "https://example.org"
logoFile = "logo.png"
credits = "  Thanks to everyone  "
authors = "A, B,,C "
description = '''
A mod.
  Second line.
'''

[[mods]]
modId = "secondmod"

[[dependencies.examplemod]]
modId = "forge"
mandatory = true
versionRange = "[47,)"

[[dependencies.examplemod]]
modId = "optionalmod"
type = "optional"

[[dependencies."examplemod"]]
modId = "optionalbutmandatory"
type = "optional"
mandatory = true

[[dependencies.examplemod]]
modId = "plain"

[[dependencies.examplemod]]
modId = "notmandatory"
mandatory = false

[[dependencies.examplemod]]
modId = "requiredtype"
type = "required"
versionRange = "[1,2)"

[[dependencies.examplemod]]
modId = "zuriredev"
type = "optional"
versionRange = "[26.3,27)"

[[dependencies.examplemod]]
modId = "java"

[[dependencies.examplemod]]
versionRange = "no id"

[[dependencies.othermod]]
modId = "elsewhere"
)TOML";

TEST(ModsToml, MapsTheFirstModWithAnId) {
    auto info = readModsToml(kForgeToml, "1.2.3", "Forge");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->loader, "Forge");
    EXPECT_EQ(info->id, "examplemod");
    EXPECT_EQ(info->name, "Example Mod");
    // The version in the file is a placeholder, so the second argument takes its place.
    EXPECT_EQ(info->version, "1.2.3");
    // The parsed string still ends in a newline; the mapping trims it.
    EXPECT_EQ(info->description, "A mod.\n  Second line.");
    // "A, B,,C " is split at commas, each part is trimmed and the empty one is dropped.
    EXPECT_EQ(info->authors, (Strings{"A", "B", "C"}));
    EXPECT_EQ(info->license, "MIT");
    EXPECT_EQ(info->homepage, "https://example.org");
    EXPECT_EQ(info->issues, "https://root.example/issues");
    EXPECT_EQ(info->iconPath, "logo.png");
    EXPECT_EQ(info->contributors, Strings{"Thanks to everyone"});
    // The range asked of zuriredev gets a field of its own and stays out of the dependency list.
    EXPECT_EQ(info->zuriredevVersion, "[26.3,27)");
    // A dependency is listed unless it is optional by type or has mandatory = false, and mandatory
    // = true outweighs an optional type. The entries for java, for another mod and without an id
    // are left out.
    EXPECT_EQ(info->dependencies,
              (Strings{"forge [47,)", "optionalbutmandatory", "plain", "requiredtype [1,2)"}));
    EXPECT_TRUE(info->sources.empty());
    EXPECT_TRUE(info->environment.empty());
    // A placeholder version without a manifest version is empty.
    EXPECT_EQ(readModsToml(kForgeToml, "", "NeoForge")->version, "");
}

TEST(ModsToml, FallbacksAndMissingMods) {
    auto info = readModsToml("authors = \"Root\"\nlicense = \"GPL\"\n[[mods]]\nmodId = \"m\"\nauthors = [\"x\"]\n"
                             "license = \"ignored\"\nversion = \"2.0\"\nissueTrackerURL = \"own\"\n",
                             "9", "NeoForge");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "m");
    EXPECT_EQ(info->version, "2.0");
    // The mod's own authors value is an array, which the parser skips, so the root value steps in.
    EXPECT_EQ(info->authors, Strings{"Root"});
    // For the license the root table wins over the mod's own value; for the issue tracker below it
    // is the other way round.
    EXPECT_EQ(info->license, "GPL");
    EXPECT_EQ(info->issues, "own");
    auto arrayAuthors = readModsToml("[[mods]]\nmodId = \"m\"\nauthors = [\"x\", \"y\"]\n", "", "Forge");
    EXPECT_TRUE(arrayAuthors->authors.empty());
    // An empty modId still counts as an id. What makes a mod unusable is the key being absent.
    EXPECT_TRUE(readModsToml("[[mods]]\nmodId = \"\"\n", "", "Forge"));
    EXPECT_FALSE(readModsToml("[[mods]]\ndisplayName = \"x\"\n", "", "Forge"));
    EXPECT_FALSE(readModsToml("modId = \"root\"\n[mod]\nmodId = \"x\"\n", "", "Forge"));
    EXPECT_FALSE(readModsToml("", "", "Forge"));
}

TEST(ModsToml, ManifestVersion) {
    struct Case {
        // nullopt stands for an archive with no manifest entry at all, which must read as an empty
        // version.
        std::optional<std::string> manifest;
        char const* version;
    };
    // The key is case-sensitive, may sit in any section and is also found inside a longer key.
    // Continuation lines are not joined, so "1.0" followed by " -continued" stays "1.0".
    Case const cases[] = {
        {"Manifest-Version: 1.0\r\nImplementation-Version: 1.2.3 \r\nOther: x\r\n", "1.2.3"},
        {"Manifest-Version: 1.0\nName: a/b\nImplementation-Version:4.5\n", "4.5"},
        {"X-Implementation-Version: 7\n", "7"},
        {"Implementation-Version: 8", "8"},
        {"Implementation-Version: 1.0\n -continued\n", "1.0"},
        {"implementation-version: 1\n", ""},
        {"Manifest-Version: 1.0\n", ""},
        {std::nullopt, ""},
    };
    for (Case const& c : cases) {
        test::ZipFixture fixture;
        if (c.manifest) fixture.add("META-INF/MANIFEST.MF", *c.manifest, 8);
        auto archive = ZipArchive::fromBytes(fixture.build());
        ASSERT_TRUE(archive);
        EXPECT_EQ(readManifestVersion(*archive), c.version) << c.manifest.value_or("(none)");
    }
}

}  // namespace
}  // namespace drovik
