#include "tools/demo/demo_language.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace drovik
