// The language reload test of a resource reload: which pack changes make the language load again.
#include "client/resources/language.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/resources/resource_manager.h"
#include "tests/client/resources/memory_source.h"

namespace drovik {
namespace {

using testing::MemorySource;

// Each call makes a new object, even for equal file lists. The tests rely on this, since packs are
// compared by identity and not by content.
std::shared_ptr<MemorySource> pack(std::initializer_list<const char*> files) {
    auto source = std::make_shared<MemorySource>();
    for (const char* f : files) source->files[f] = "{}";
    return source;
}

TEST(LanguageReload, TheLocationOfACode) {
    EXPECT_EQ(langLocation("en_us").toString(), "zuriredev:lang/en_us.json");
    EXPECT_EQ(langLocation("de_de"), (ResourceLocation{"zuriredev", "lang/de_de.json"}));
}

// Every case swaps the source list of one fixed manager and asks whether the language must load
// again. What counts is whether the list of packs holding lang/en_us.json or the requested
// language's file changes, or the requested code differs from the loaded one.
TEST(LanguageReload, OnlyChangesToThePlacesOfTheLanguageFilesReload) {
    const auto icons = pack({"zuriredev:textures/gui/icon.png"});
    const auto sounds = pack({"zuriredev:sounds.json"});
    const auto english = pack({"zuriredev:lang/en_us.json"});
    const auto moreEnglish = pack({"zuriredev:lang/en_us.json", "zuriredev:lang/de_de.json"});
    const auto german = pack({"zuriredev:lang/de_de.json"});
    // The assets folder has no files: the base place never counts here.
    const ResourceManager base("/nonexistent-assets-folder", {icons, sounds, english});
    // "requested" is the code now chosen and "loaded" the one the current table was built for;
    // "after" is the new source list, compared with icons, sounds, english.
    struct Case {
        const char* what;
        ResourceSourceList after;
        const char* requested;
        const char* loaded;
        bool reload;
    };
    // The same German pack appears in two cases with opposite results: it forces a reload while
    // de_de is in use, and is ignored while en_us is, because its only file is then never read.
    const Case cases[] = {
        {"nothing changed", {icons, sounds, english}, "en_us", "en_us", false},
        {"packs without language files reordered", {sounds, icons, english}, "en_us", "en_us", false},
        {"a pack without language files removed", {icons, english}, "en_us", "en_us", false},
        {"another language requested", {icons, sounds, english}, "de_de", "en_us", true},
        {"a pack with lang/en_us.json added", {icons, sounds, english, moreEnglish}, "en_us", "en_us", true},
        {"the English pack removed", {icons, sounds}, "en_us", "en_us", true},
        {"English packs reordered", {moreEnglish, english}, "en_us", "en_us", true},
        {"the chosen language's own file added", {icons, sounds, english, german}, "de_de", "de_de", true},
        {"a file of a language not in use added", {icons, sounds, english, german}, "en_us", "en_us", false},
        // The same content in a new pack object is another place.
        {"an equal pack that is another object", {icons, sounds, pack({"zuriredev:lang/en_us.json"})}, "en_us", "en_us", true},
    };
    for (const Case& c : cases) {
        // Leaves base as it was, so each case starts from the same three packs.
        const ResourceManager after = base.withSources(c.after);
        EXPECT_EQ(languageNeedsReload(c.requested, c.loaded, base, after), c.reload) << c.what;
    }
}

// Both packs hold the same file with the same content, so only identity and order can tell the
// lists apart. Swapping them matters for en_us, where the later pack overrides the earlier one.
// For fr_fr neither pack has a file, so both sides have no places and compare equal.
TEST(LanguageReload, SourcesChangedComparesPlacesInOrder) {
    const auto a = pack({"zuriredev:lang/en_us.json"});
    const auto b = pack({"zuriredev:lang/en_us.json"});
    const ResourceManager before("/nonexistent-assets-folder", {a, b});
    EXPECT_FALSE(sourcesChanged(before, before.withSources({a, b}), langLocation("en_us")));
    EXPECT_TRUE(sourcesChanged(before, before.withSources({b, a}), langLocation("en_us")));
    EXPECT_TRUE(sourcesChanged(before, before.withSources({a}), langLocation("en_us")));
    EXPECT_FALSE(sourcesChanged(before, before.withSources({b, a}), langLocation("fr_fr")));
}

}  // namespace
}  // namespace drovik
