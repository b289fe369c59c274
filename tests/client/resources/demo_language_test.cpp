#include "tools/demo/demo_language.h"
#include "tools/demo/demo_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "client/app/core/key_names.h"

#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "tests/client/resources/resource_test_support.h"

namespace drovik {
namespace {

TEST(DemoLanguage, TheClientLoadsWhatTheDemoTreeHolds) {
    testing::ScratchFolder dir;
    auto assets = dir / "demo/assets";
    // The English file as the rest of the demo tree writes it.
    testing::writeFile(assets / "zuriredev/lang/en_us.json", R"({"menu.quit": "Quit Game", "gui.done": "Done"})");
    ASSERT_TRUE(demo::writeDemoLanguage(assets));
    auto firstEnglish = testing::text(readFileBytes(assets / "zuriredev/lang/en_us.json"));
    ASSERT_TRUE(demo::writeDemoLanguage(assets));
    EXPECT_EQ(testing::text(readFileBytes(assets / "zuriredev/lang/en_us.json")), firstEnglish);

    ResourceManager resources(assets, {});
    Language english(resources, "en_us");
    EXPECT_EQ(english.translate("menu.quit"), "Quit Game");
    // The chat's commands answer in words.
    EXPECT_EQ(english.translate("commands.seed.success"), "Seed: %s");
    EXPECT_EQ(english.translate("gameMode.creative"), "Creative Mode");
    Language german(resources, "de_de");
    EXPECT_EQ(german.translate("menu.quit"), "Spiel beenden");
    EXPECT_EQ(german.translate("gui.done"), "Fertig");

    auto languages = listLanguages(resources);
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].code, "de_de");
    EXPECT_EQ(languages[1], (LanguageInfo{"en_us", "English", "United States", false}));

    PackRepository packs = PackRepository::load(english, assets, dir / "game", {});
    const PackInfo* vanilla = packs.find("vanilla");
    ASSERT_TRUE(vanilla);
    EXPECT_EQ(vanilla->title, "Default");
    EXPECT_EQ(vanilla->description, "The demo look of Drovik (built-in)");
    ASSERT_TRUE(vanilla->icon);
    EXPECT_EQ(vanilla->icon->width, 32);
    EXPECT_EQ(PackRepository::load(german, assets, dir / "game", {}).find("vanilla")->description,
              "Das Demo-Aussehen von Drovik (integriert)");
}

// The demo tree's built-in packs read as packs of this version: none is "Incompatible".
TEST(DemoLanguage, TheBuiltInPacksAreCompatible) {
    testing::ScratchFolder dir;
    auto assets = dir / "demo/assets";
    testing::writeFile(assets / "zuriredev/lang/en_us.json", "{}");
    ASSERT_TRUE(demo::writeDemoLanguage(assets));
    for (const auto& [path, bytes] : demo::demoOptionFiles()) testing::writeFile(assets / path, bytes);
    Language english(ResourceManager(assets, {}), "en_us");
    PackRepository packs = PackRepository::load(english, assets, dir / "game", {});
    const PackInfo* contrast = packs.find("high_contrast");
    ASSERT_TRUE(contrast);
    EXPECT_EQ(contrast->title, "High Contrast");
    EXPECT_EQ(contrast->compatibility, PackCompatibility::Compatible);
}

#ifdef DROVIK_TEST_DEMO
// The translation keys a source text gives as a text to a translating call (translate, tr, t and
// the commands' feedback): a word that starts in lower case with at least one dot.
void keysNamedIn(const std::string& text, std::set<std::string>& keys) {
    const auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const std::string needle : {"translate(\"", "tr(\"", "t(\"", "feedback(\""}) {
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            if (at > 0 && identifier(text[at - 1])) continue;
            const size_t start = at + needle.size();
            size_t end = start;
            while (end < text.size() && (identifier(text[end]) || text[end] == '.' || text[end] == '-')) ++end;
            if (end >= text.size() || text[end] != '"' || end == start) continue;
            const std::string key = text.substr(start, end - start);
            // A key ending in a dot is the start of one the code builds.
            if (std::islower(static_cast<unsigned char>(key[0])) && key.find('.') != std::string::npos && key.back() != '.')
                keys.insert(key);
        }
    }
}

// Every translation key the client's code names, walked in its sources: the keys given as a text
// to a translating call, the statistics' names and the key names of the controls (letters and
// digits show as themselves). The demo tree's English file holds a text for each; a missing one
// shows as its raw key on a screen.
TEST(DemoLanguage, EveryKeyTheClientNamesHasAnEnglishText) {
    namespace fs = std::filesystem;
    const fs::path sources = fs::path(DROVIK_SOURCE_DIR) / "client";
    std::set<std::string> keys;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        ++files;
        keysNamedIn(testing::text(readFileBytes(entry.path())), keys);
    }
    EXPECT_GT(files, 300u);
    EXPECT_GT(keys.size(), 200u);
    // The general statistics, named in the statistics screen's table.
    const std::string stats = testing::text(readFileBytes(sources / "screens/statistics_screen.cpp"));
    size_t statCount = 0;
    for (size_t at = stats.find(", StatKind::"); at != std::string::npos; at = stats.find(", StatKind::", at + 1)) {
        const size_t close = stats.rfind('"', at - 1), open = stats.rfind('"', close - 1);
        if (close == std::string::npos || open == std::string::npos || stats[open - 1] != '{') continue;
        keys.insert("stat.zuriredev." + stats.substr(open + 1, close - open - 1));
        ++statCount;
    }
    EXPECT_EQ(statCount, 16u);
    for (int code = 0; code <= 348; ++code)
        if (keyHasName(code) && !(code >= 48 && code <= 57) && !(code >= 65 && code <= 90))
            keys.insert(InputKey::keyboard(code).translationKey());
    for (int button = 0; button < 3; ++button) keys.insert(InputKey::mouse(button).translationKey());
    keys.insert(InputKey::unbound().translationKey());

    ResourceManager resources(fs::path(DROVIK_TEST_DEMO) / "assets", {});
    Language english(resources, "en_us");
    std::vector<std::string> missing;
    for (const std::string& key : keys)
        if (!english.contains(key)) missing.push_back(key);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Every advancement of the demo tree's data folder that shows (it has a display) has an English
// title: the chat announces "advancements.<category>.<rest>.title" (the first "/" a dot) when one
// is made, and a new world makes some at once.
TEST(DemoLanguage, EveryShownAdvancementHasAnEnglishTitle) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(DROVIK_TEST_DEMO) / "data/zuriredev/advancement";
    ResourceManager resources(fs::path(DROVIK_TEST_DEMO) / "assets", {});
    Language english(resources, "en_us");
    std::vector<std::string> missing;
    size_t shown = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        if (testing::text(readFileBytes(entry.path())).find("\"display\"") == std::string::npos) continue;
        std::string id = fs::relative(entry.path(), folder).replace_extension().generic_string();
        if (const size_t slash = id.find('/'); slash != std::string::npos && slash + 1 < id.size()) id[slash] = '.';
        ++shown;
        if (!english.contains("advancements." + id + ".title")) missing.push_back(id);
    }
    EXPECT_GT(shown, 10u);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}
#endif

}  // namespace
}  // namespace drovik
