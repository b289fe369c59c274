// The resource reloader's requests, generations and reload thread, with stand-in loaders that
// count their calls, sleep and throw, and no GL object: coalescing of equal requests, three
// requests of which only the last is applied, packs that fail to open, the empty language, a
// pack selected again opened afresh, a throwing job, the sources below every pack kept at the
// bottom, and destruction during a preparation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/resource_reloader.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_sprites.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

size_t loggedLines(const std::string& part) {
    log::Logger& logger = log::logger();
    std::lock_guard<std::mutex> lock(logger.mutex);
    size_t n = 0;
    for (const std::string& line : logger.recent) n += line.find(part) != std::string::npos;
    return n;
}

// An assets folder with English, and folder packs A, B and C in a game folder.
class ReloaderCore : public ::testing::Test {
protected:
    void SetUp() override {
        kit::writeTextFile(assets / "zuriredev/lang/en_us.json", R"({"a": "b"})");
        for (const char* name : {"A", "B", "C"}) {
            kit::writeTextFile(game / "resourcepacks" / name / "pack.mcmeta",
                               R"({"pack": {"pack_format": 97, "description": "x"}})");
            kit::writeTextFile(game / "resourcepacks" / name / "assets/zuriredev/texts/note.txt", name);
        }
        packs = std::make_unique<PackRepository>(PackRepository::load(language, assets, game, {}));
        loaders.font = [this](const ResourceManager&) {
            ++fonts;
            const int ms = sleepMs.load();
            if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return FontData{};
        };
        loaders.language = [this](const ResourceManager&, const std::string& code) {
            ++languages;
            if (code == "xx_xx") throw std::runtime_error("missing or malformed language file zuriredev:lang/xx_xx.json");
            Language table;
            return table;
        };
        loaders.texture = [](const ResourceManager&, const std::string&) { return std::optional<Image>(); };
        loaders.badge = [](const ResourceManager&) { return std::optional<Image>(); };
        loaders.sprite = [](const ResourceManager&, const std::string&) { return std::optional<GuiSpriteData>(); };
    }
    void TearDown() override {
        fs::remove_all(assets);
        fs::remove_all(game);
    }
    std::unique_ptr<ResourceReloader> make() {
        ReloadTargets targets;
        targets.resources = &resources;
        targets.packs = packs.get();
        targets.language = &language;
        targets.font = &font;
        targets.textures = &textures;
        targets.sprites = &sprites;
        return std::make_unique<ResourceReloader>(std::move(targets), loaders);
    }
    // Frames until one applies; false when none does within 10 s.
    static bool applyNext(ResourceReloader& reloader) {
        for (int i = 0; i < 2000; ++i) {
            if (reloader.update()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    const ResourceSource* top() const {
        const ResourceSourceList list = resources.sources();
        return list.empty() ? nullptr : list.back().get();
    }

    fs::path assets = kit::freshFolder("reload-assets");
    fs::path game = kit::freshFolder("reload-game");
    Language language;
    ResourceManager resources{assets, {}};
    std::unique_ptr<PackRepository> packs;
    Font font;
    TextureManager textures{resources};
    SpriteManager sprites{resources};
    ReloadLoaders loaders;
    std::atomic<int> fonts{0}, languages{0}, sleepMs{0};
};

TEST_F(ReloaderCore, AnEqualRequestUsesNoGenerationWhileQueuedOrApplied) {
    auto reloader = make();
    EXPECT_TRUE(reloader->idle());
    sleepMs = 100;
    reloader->request({"file/A"}, "en_us");
    EXPECT_FALSE(reloader->idle());
    reloader->request({"file/A"}, "en_us");  // while it is prepared
    ASSERT_TRUE(applyNext(*reloader));
    EXPECT_TRUE(reloader->idle());
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(resources.sources().size(), 1u);
    reloader->request({"file/A"}, "");  // applied already; the empty language is English
    EXPECT_TRUE(reloader->idle());
    // Packs that do not open and "vanilla" add nothing: equal to the live (empty) list.
    reloader->request({}, "en_us");
    ASSERT_TRUE(applyNext(*reloader));
    reloader->request({"vanilla", "file/missing", "nothing"}, "");
    EXPECT_TRUE(reloader->idle());
    EXPECT_EQ(fonts, 2);
    EXPECT_EQ(languages, 0);  // no language changed and no English file moved
}

TEST_F(ReloaderCore, OfThreeRequestsOnlyTheLastIsApplied) {
    auto reloader = make();
    const size_t before = loggedLines("resource packs applied:");
    sleepMs = 150;
    reloader->request({"file/A"}, "en_us");
    // Until A's font job is running (a fixed wait was too short on a loaded machine).
    for (int i = 0; i < 2000 && fonts.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(fonts, 1);
    reloader->request({"file/B"}, "en_us");
    reloader->request({"file/C"}, "de_de");  // replaces B, still waiting
    ASSERT_TRUE(applyNext(*reloader));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(reloader->update());
    EXPECT_EQ(loggedLines("resource packs applied:") - before, 1u);
    EXPECT_EQ(fonts, 2);      // A's and C's; B was never prepared
    EXPECT_EQ(languages, 1);  // C's change of language
    EXPECT_EQ(reloader->appliedLanguage(), "de_de");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(resources.read(ResourceLocation{"zuriredev", "texts/note.txt"}), (std::vector<uint8_t>{'C'}));
}

TEST_F(ReloaderCore, APackSelectedAgainIsOpenedAfresh) {
    auto reloader = make();
    reloader->request({"file/A"}, "en_us");
    ASSERT_TRUE(applyNext(*reloader));
    const std::shared_ptr<const ResourceSource> first = resources.sources().back();
    reloader->request({"file/A"}, "en_us");
    EXPECT_TRUE(reloader->idle());
    reloader->request({}, "en_us");
    ASSERT_TRUE(applyNext(*reloader));
    reloader->request({"file/A"}, "en_us");
    ASSERT_TRUE(applyNext(*reloader));
    EXPECT_NE(top(), first.get());
}

TEST_F(ReloaderCore, AThrowingLanguageKeepsTheOldAndIsAskedForAgain) {
    auto reloader = make();
    language = Language();
    const size_t logged = loggedLines("reload: missing or malformed language file zuriredev:lang/xx_xx.json");
    reloader->request({}, "xx_xx");
    ASSERT_TRUE(applyNext(*reloader));
    EXPECT_EQ(loggedLines("reload: missing or malformed language file zuriredev:lang/xx_xx.json") - logged, 1u);
    EXPECT_EQ(reloader->appliedLanguage(), "en_us");
    // Idle again, the same request is compared with the applied language and made again.
    reloader->request({}, "xx_xx");
    EXPECT_FALSE(reloader->idle());
    ASSERT_TRUE(applyNext(*reloader));
    EXPECT_EQ(languages, 2);
}

TEST_F(ReloaderCore, TheModsSourcesStayBelowEveryPack) {
    // A mod's source, live before the reloader is made, as at start-up.
    const fs::path mod = game / "mod";
    kit::writeTextFile(mod / "assets/zuriredev/texts/note.txt", "M");
    kit::writeTextFile(mod / "assets/zuriredev/texts/mod.txt", "Q");
    const std::shared_ptr<const ResourceSource> base = makeDirectoryPack(mod);
    resources.setSources({base});
    ReloadTargets targets;
    targets.resources = &resources;
    targets.packs = packs.get();
    targets.language = &language;
    targets.font = &font;
    targets.textures = &textures;
    targets.sprites = &sprites;
    targets.baseSources = {base};
    ResourceReloader reloader(std::move(targets), loaders);
    const ResourceLocation note{"zuriredev", "texts/note.txt"}, own{"zuriredev", "texts/mod.txt"};
    // The saved selection being empty, the start's request equals what is live; so does one whose
    // packs do not open.
    reloader.request({}, "en_us");
    EXPECT_TRUE(reloader.idle());
    reloader.request({"vanilla", "file/missing"}, "");
    EXPECT_TRUE(reloader.idle());
    reloader.request({"file/A", "file/B"}, "en_us");
    ASSERT_TRUE(applyNext(reloader));
    ResourceSourceList live = resources.sources();
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live.front(), base);
    EXPECT_EQ(resources.read(note), (std::vector<uint8_t>{'B'}));
    EXPECT_EQ(resources.read(own), (std::vector<uint8_t>{'Q'}));
    // Every pack deselected: the mod's source alone again, not an empty list.
    reloader.request({}, "en_us");
    ASSERT_TRUE(applyNext(reloader));
    live = resources.sources();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.front(), base);
    EXPECT_EQ(resources.read(note), (std::vector<uint8_t>{'M'}));
    EXPECT_EQ(fonts, 2);
}

TEST_F(ReloaderCore, DestructionWaitsForThePreparationAndAppliesNothing) {
    const size_t before = loggedLines("resource packs applied:");
    {
        auto reloader = make();
        sleepMs = 200;
        reloader->request({"file/A"}, "en_us");
        for (int i = 0; i < 400 && fonts == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(fonts, 1);
    }
    EXPECT_EQ(loggedLines("resource packs applied:"), before);
    EXPECT_TRUE(resources.sources().empty());
}

TEST(ReloaderThreads, TwoBelowSixThenHalfUpToFour) {
    struct Case {
        unsigned hardware, threads;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{5, 2}, Case{6, 3}, Case{7, 3}, Case{8, 4}, Case{16, 4}})
        EXPECT_EQ(reloadThreadCount(c.hardware), c.threads) << c.hardware;
}

}  // namespace
}  // namespace drovik
