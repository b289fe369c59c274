/*
 * Checks how a translation table is built from files in an assets folder and in packs, and what it
 * does when they are absent or broken. Each test writes small JSON files into a scratch folder,
 * builds a fresh resource manager over them and looks at the resulting texts. Later sources
 * override earlier ones key by key, and the chosen language is laid over English. Mod namespaces
 * are state shared by the whole process, so they have to be set before a table is built or merged
 * and cleared after each test. The language list and the placeholder functions are tested at the
 * end.
 */
#include "client/resources/language.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "client/resources/resource_manager.h"
#include "tests/client/resources/resource_test_support.h"

namespace drovik {
namespace {

using testing::ScratchFolder;
using testing::writeFile;

// The base folder plus packs "low" and "high" (in that priority order), and mod namespaces reset
// after each test.
class LanguageTest : public ::testing::Test {
protected:
    // The namespaces are static, so a list left behind would make later tests look for mod files
    // as well.
    void TearDown() override { Language::setModNamespaces({}); }

    void base(const std::string& path, const std::string& content) { writeFile(dir / "assets" / path, content); }
    // The path is taken relative to the pack's assets folder, so "../pack.mcmeta" lands in the
    // root of the pack.
    void pack(const std::string& name, const std::string& path, const std::string& content) {
        writeFile(dir / name / "assets" / path, content);
    }
    // Builds a new manager on each call, so that a test can write more files and then look again.
    // "high" comes last in the list and therefore wins over "low".
    ResourceManager resources() {
        return ResourceManager(dir / "assets", {makeDirectoryPack(dir / "low"), makeDirectoryPack(dir / "high")});
    }

    ScratchFolder dir;
};

// English loads first and German is laid over it: "a" is replaced, "b" stays English, and an
// unknown key comes back as its own text.
TEST_F(LanguageTest, ChosenLanguageOverEnglishAndMissingKeysShowThemselves) {
    base("zuriredev/lang/en_us.json", R"({"a": "A", "b": "B", "n": 5, "o": {"x": "y"}, "list": ["z"]})");
    base("zuriredev/lang/de_de.json", R"({"a": "Ä"})");
    Language german(resources(), "de_de");
    EXPECT_EQ(german.translate("a"), "Ä");
    EXPECT_EQ(german.translate("b"), "B");
    EXPECT_EQ(german.translate("missing.key"), "missing.key");
    // Members that are not strings are left out; the others load.
    EXPECT_FALSE(german.contains("n"));
    EXPECT_FALSE(german.contains("o"));
    EXPECT_FALSE(german.contains("x"));
    EXPECT_FALSE(german.contains("list"));
    // Only "a" and "b" count. The German "a" replaces an entry and adds none, and the number, the
    // object and the list were dropped.
    EXPECT_EQ(german.size(), 2u);

    // An empty code gives the English table, just as "en_us" does.
    for (const char* english : {"en_us", ""}) {
        Language table(resources(), english);
        EXPECT_EQ(table.translate("a"), "A");
        EXPECT_EQ(table.size(), 2u);
    }
}

// A source that counts how often each resource is asked of it, serving nothing itself.
class CountingSource final : public ResourceSource {
public:
    bool contains(const ResourceLocation&) const override { return false; }
    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        ++reads[location.toString()];
        return std::nullopt;
    }
    // Mutable because read is const in the interface and still has to count.
    mutable std::map<std::string, int> reads;
};

// English is both the fallback and the chosen language here, so loading the two in turn would
// count 2 for each file. The counter serves nothing; the texts come from the base folder.
TEST_F(LanguageTest, EnglishAloneReadsEachEnglishFileOnce) {
    base("zuriredev/lang/en_us.json", R"({"a": "A"})");
    base("mymod/lang/en_us.json", R"({"m": "M"})");
    Language::setModNamespaces({"mymod"});
    for (const char* code : {"en_us", ""}) {
        auto counter = std::make_shared<CountingSource>();
        Language table(ResourceManager(dir / "assets", {counter}), code);
        EXPECT_EQ(counter->reads, (std::map<std::string, int>{{"mymod:lang/en_us.json", 1},
                                                              {"zuriredev:lang/en_us.json", 1}}))
            << code;
        EXPECT_EQ(table.translate("m"), "M");
    }
}

// Each copy of the file is merged and none replaces the whole table: "a" is in all three and ends
// with the top pack, "b" stops at "low", and "c" exists only in the base.
TEST_F(LanguageTest, HigherPacksOverrideSingleKeys) {
    base("zuriredev/lang/en_us.json", R"({"a": "base a", "b": "base b", "c": "base c"})");
    pack("low", "zuriredev/lang/en_us.json", R"({"a": "low a", "b": "low b"})");
    pack("high", "zuriredev/lang/en_us.json", R"({"a": "high a"})");
    Language table(resources(), "en_us");
    EXPECT_EQ(table.translate("a"), "high a");
    EXPECT_EQ(table.translate("b"), "low b");
    EXPECT_EQ(table.translate("c"), "base c");
}

TEST_F(LanguageTest, ALanguageOnlyInAPackLoadsAndAnEmptyObjectAddsNothing) {
    base("zuriredev/lang/en_us.json", R"({"a": "A"})");
    pack("high", "zuriredev/lang/fr_fr.json", R"({"a": "à"})");
    pack("low", "zuriredev/lang/xx_xx.json", "{}");
    EXPECT_EQ(Language(resources(), "fr_fr").translate("a"), "à");
    // An empty object still makes the language present, so this doesn't throw as a missing file
    // would, and the table is the English one.
    Language empty(resources(), "xx_xx");
    EXPECT_EQ(empty.translate("a"), "A");
    EXPECT_EQ(empty.size(), 1u);
}

// One copy is cut off and the other is an array. Neither contributes, not even the "a" readable
// before the cut, and both base texts remain.
TEST_F(LanguageTest, MalformedCopiesAreSkippedAndTheOthersCount) {
    base("zuriredev/lang/en_us.json", R"({"a": "base", "b": "b"})");
    pack("low", "zuriredev/lang/en_us.json", R"({"a": "broken", )");
    pack("high", "zuriredev/lang/en_us.json", R"(["not", "an", "object"])");
    Language table(resources(), "en_us");
    EXPECT_EQ(table.translate("a"), "base");
    EXPECT_EQ(table.size(), 2u);
    // Of two members with one name the last decides, also when it is not a string.
    base("zuriredev/lang/en_us.json", R"({"a": "first", "a": "second", "b": "x", "b": 1})");
    // The last "b" is a number, so the key is absent altogether; the earlier "x" does not come
    // back.
    Language duplicates(resources(), "en_us");
    EXPECT_EQ(duplicates.translate("a"), "second");
    EXPECT_FALSE(duplicates.contains("b"));
}

TEST_F(LanguageTest, MissingFilesThrowTheirSentences) {
    // Returns the exception's text, or "no error" when the table loads, so that one comparison
    // covers both the throw and its wording.
    auto message = [&](const char* code) {
        try {
            Language table(resources(), code);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // Nothing has been written yet, so English itself is missing. A file that is not JSON gives
    // the same sentence below.
    EXPECT_EQ(message("en_us"), "missing or malformed language file zuriredev:lang/en_us.json");
    base("zuriredev/lang/en_us.json", "not json");
    EXPECT_EQ(message("en_us"), "missing or malformed language file zuriredev:lang/en_us.json");
    // With valid English in place, the failure moves on to the chosen language, which has a
    // sentence of its own.
    base("zuriredev/lang/en_us.json", R"({"a": "A"})");
    EXPECT_EQ(message("de_de"), "translation file for de_de was empty or missing");
    base("zuriredev/lang/pt_br.json", R"("just a string")");
    // A file that is valid JSON but not an object counts as missing too.
    EXPECT_EQ(message("pt_br"), "translation file for pt_br was empty or missing");
}

// The key "m" stands in three files with different texts, so the result shows which was applied
// last.
TEST_F(LanguageTest, ModNamespacesAddTextsButCannotMakeALanguagePresent) {
    base("zuriredev/lang/en_us.json", R"({"a": "A", "m": "zuriredev m"})");
    base("zuriredev/lang/de_de.json", R"({"m": "zuriredev de m"})");
    base("mymod/lang/en_us.json", R"({"mod.key": "Mod", "m": "mod m"})");
    base("mymod/lang/de_de.json", R"({"mod.key": "Mod DE"})");
    base("mymod/lang/it_it.json", R"({"mod.key": "Mod IT"})");
    Language::setModNamespaces({"mymod"});
    EXPECT_EQ(Language::modNamespaces(), (std::vector<std::string>{"mymod"}));

    Language german(resources(), "de_de");
    EXPECT_EQ(german.translate("mod.key"), "Mod DE");
    // All English files first, then the chosen language's: "zuriredev" de_de beats mod en_us.
    EXPECT_EQ(german.translate("m"), "zuriredev de m");
    // Italian exists only in the mod's namespace, which isn't enough for the language to count as
    // present.
    EXPECT_THROW(Language(resources(), "it_it"), std::runtime_error);

    // Merging after start-up: the mod's English text wins over "zuriredev" in the chosen language.
    Language::setModNamespaces({});
    // Built without mod namespaces, so it holds only the "zuriredev" texts, with "m" from the
    // German file.
    Language live(resources(), "de_de");
    EXPECT_FALSE(live.contains("mod.key"));
    Language::setModNamespaces({"mymod"});
    // Lays the mod's files over the finished table, English before German. "mod.key" becomes "Mod"
    // and then "Mod DE"; "m" becomes "mod m" and stays so, as the mod's German file has no "m".
    live.merge(resources(), "de_de");
    EXPECT_EQ(live.translate("mod.key"), "Mod DE");
    EXPECT_EQ(live.translate("m"), "mod m");
}

TEST_F(LanguageTest, LanguageListFromTheAssetsFolder) {
    // The list given whenever pack.mcmeta is absent, is not JSON or has no "language" member.
    const std::vector<LanguageInfo> english{{"en_us", "English", "US", false}};
    // Makes a new manager for every check, because the file changes between them.
    auto resourcesList = [&] { return listLanguages(resources()); };
    EXPECT_EQ(resourcesList(), english);  // no pack.mcmeta
    base("pack.mcmeta", "{ not json");
    EXPECT_EQ(resourcesList(), english);
    base("pack.mcmeta", R"({"pack": {"pack_format": 97}})");
    EXPECT_EQ(resourcesList(), english);
    // The packs' own files are not consulted.
    pack("high", "../pack.mcmeta", R"({"language": {"xx_xx": {"name": "X"}}})");
    EXPECT_EQ(resourcesList(), english);

    base("pack.mcmeta", R"({"language": {
        "sv_se": {"name": "Svenska", "region": "Sverige"},
        "ar_sa": {"name": "العربية", "region": "السعودية", "bidirectional": true},
        "qq_qq": "not an object",
        "zz_zz": {},
        "bad_types": {"name": 3, "region": ["x"], "bidirectional": "yes"}}})");
    // Ordered by code and not as in the file, where sv_se comes first. The entry that is not an
    // object is left out. A missing or wrongly typed name falls back to the code, a region to
    // empty text, and "bidirectional" to false, so the text "yes" does not count as true.
    std::vector<LanguageInfo> expected{
        {"ar_sa", "العربية", "السعودية", true},
        {"bad_types", "bad_types", "", false},
        {"sv_se", "Svenska", "Sverige", false},
        {"zz_zz", "zz_zz", "", false},
    };
    EXPECT_EQ(resourcesList(), expected);
}

TEST(FillPlaceholders, FirstAndSecondValue) {
    EXPECT_EQ(fillTwoPlaceholders("%s / %s", "3", "9"), "3 / 9");
    // With a single placeholder the second value goes unused.
    EXPECT_EQ(fillTwoPlaceholders("only %s", "a", "b"), "only a");
    EXPECT_EQ(fillTwoPlaceholders("none", "a", "b"), "none");
    EXPECT_EQ(fillTwoPlaceholders("ends in %", "a", "b"), "ends in %");
    // The two values are filled in one after the other, and the second search sees the text the
    // first put in: "%s!" becomes "x%s!" and then "xy!".
    EXPECT_EQ(fillTwoPlaceholders("%s!", "x%s", "y"), "xy!");
    // A doubled percent sign is no escape here: the first "%" stays and the "%s" after it is
    // replaced.
    EXPECT_EQ(fillFirstPlaceholder("%%s", "v"), "%v");
    EXPECT_EQ(fillFirstPlaceholder("100%", "v"), "100%");
}

}  // namespace
}  // namespace drovik
