// The resource reload on Mesa: which resources a selection reloads (a job table over real folder
// packs, with the client's loaders wrapped to record their calls), uploads spread over frames,
// the summary line, textures loaded after the request, a stale result dropped, and the two
// refusals: a pack lacking a panorama face and images the GL layer refuses keep the old objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/log.h"
#include "client/app/resource_reloader.h"
#include "client/render/gl/texture_manager.h"
#include "client/render/world/panorama.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/resources/resource_manager.h"
#include "client/screens/splash_texts.h"
#include "client/ui/font.h"
#include "client/ui/gui_sprites.h"
#include "platform/png_writer.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Returns copies of the matching lines, so the logger's lock is free again before a test looks at
// them. Lines from earlier tests may still be in the list, so callers take the count before they
// act and then expect it to grow by a fixed amount.
std::vector<std::string> recentLines(const std::string& part) {
    log::Logger& logger = log::logger();
    std::lock_guard<std::mutex> lock(logger.mutex);
    std::vector<std::string> out;
    for (const std::string& line : logger.recent)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

// The colour reads 0xRRGGBBAA: the shift runs 24, 16, 8, 0, so 0x102030FF becomes the bytes 16,
// 32, 48, 255. A failed assertion here returns from this helper alone and marks the test as
// failed; the caller carries on.
void writePng(const fs::path& path, int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) pixels[i + size_t(c)] = uint8_t(rgba >> (24 - 8 * c));
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(platform::writePngFile(path, width, height, pixels.data()));
}

// Holds a small client's worth of loaded resources and the reloader that works on them. A test
// writes a pack, adjusts loaders or imageBudget if needed, calls make(), requests a selection and
// then plays the frames with framesToApply().
class ReloadTest : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        // A skip in the base class returns from its own SetUp alone, so it has to be checked again
        // before any GL object is created.
        if (IsSkipped()) return;
        kit::writeTextFile(assets / "zuriredev/lang/en_us.json", R"({"a": "b"})");
        kit::writeTextFile(assets / "zuriredev/font/default.json", R"({"providers": []})");
        writePng(assets / "zuriredev/textures/a.png", 2, 2, 0x102030FF);
        writePng(assets / "zuriredev/textures/b.png", 2, 2, 0x102030FF);
        writePng(assets / "zuriredev/textures/gui/sprites/s1.png", 2, 2, 0x102030FF);
        writePng(assets / "zuriredev/textures/gui/sprites/s2.png", 2, 2, 0x102030FF);
        // Grey 90 on every face lets a test recognise the original panorama by its pixels, not
        // just by its GL name.
        panorama = std::make_unique<PanoramaRenderer>([](unsigned) { return Image{1, 1, {90, 90, 90, 255}}; });
        textures = std::make_unique<TextureManager>(resources);
        sprites = std::make_unique<SpriteManager>(resources);
        // Asking for these now makes them resources the client has loaded, which is what a reload
        // looks through. The pack file c.png in the first table case is not among them and so must
        // cause no read.
        for (const char* name : {"a.png", "b.png", "gui/title/edition.png"}) textures->get(name);
        for (const char* name : {"s1", "s2"}) sprites->get(name);
        // The wrappers below capture this copy by value. Calling through the member loaders
        // instead would make each wrapper call itself without end, and a reference would dangle
        // once SetUp returns.
        const ReloadLoaders real = ReloadLoaders::standard();
        loaders = real;
        loaders.face = [this, real](const ResourceManager& m, unsigned face) {
            note("face " + std::to_string(face));
            return real.face(m, face);
        };
        loaders.font = [this, real](const ResourceManager& m) {
            note("font");
            return real.font(m);
        };
        loaders.language = [this, real](const ResourceManager& m, const std::string& code) {
            note("language " + code);
            return real.language(m, code);
        };
        loaders.splashes = [this, real](const ResourceManager& m) {
            note("splashes");
            return real.splashes(m);
        };
        loaders.texture = [this, real](const ResourceManager& m, const std::string& name) {
            note("texture " + name);
            return real.texture(m, name);
        };
        loaders.badge = [this, real](const ResourceManager& m) {
            note("badge");
            return real.badge(m);
        };
        loaders.sprite = [this, real](const ResourceManager& m, const std::string& name) {
            note("sprite " + name);
            return real.sprite(m, name);
        };
    }
    // The reloader goes first because it was given plain pointers to the other objects. The
    // objects that may own GL resources follow while the context still exists, before the base
    // class tears it down; the font is a plain member, so it is emptied by assignment.
    void TearDown() override {
        reloader.reset();
        sprites.reset();
        textures.reset();
        panorama.reset();
        font = Font();
        fs::remove_all(assets);
        fs::remove_all(game);
        gltest::GlTest::TearDown();
    }
    // Locked because the loaders can be called from the reloader's background work. The set keeps
    // one entry per call text, so a repeated read of the same resource does not show up.
    void note(const std::string& call) {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.insert(call);
    }
    // Creates or extends a pack that is selected as "file/" plus the name, and returns the folder
    // its resource files go into. Files from an earlier call with the same name stay.
    fs::path pack(const std::string& name) {
        const fs::path root = game / "resourcepacks" / name;
        kit::writeTextFile(root / "pack.mcmeta", R"({"pack": {"pack_format": 97, "description": "x"}})");
        return root / "assets/zuriredev";
    }
    // Loads the repository from the folders as they are now, so packs are written first, and
    // loaders and imageBudget are set before the call too. A reloader from an earlier call still
    // points at the repository replaced here, which is why tests that call this twice reset it in
    // between.
    ResourceReloader& make() {
        packs = std::make_unique<PackRepository>(PackRepository::load(language, assets, game, {}));
        ReloadTargets targets;
        targets.resources = &resources;
        targets.packs = packs.get();
        targets.language = &language;
        targets.font = &font;
        targets.textures = textures.get();
        targets.sprites = sprites.get();
        targets.panorama = panorama.get();
        targets.splashes = &splashes;
        targets.imageBudgetBytes = imageBudget;
        reloader = std::make_unique<ResourceReloader>(std::move(targets), loaders);
        return *reloader;
    }
    // Frames until one applies (true in that frame only); the number of frames, or 0 when none
    // applied within 20 s.
    int framesToApply() {
        for (int frame = 1; frame <= 4000; ++frame) {
            if (reloader->update()) return frame;
            // Stands in for the time between frames and lets the background preparation progress.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    fs::path assets = kit::freshFolder("reload-gl-assets");
    fs::path game = kit::freshFolder("reload-gl-game");
    // Built from assets, so it must stay declared below it: members are initialised in the order
    // of their declaration.
    ResourceManager resources{assets, {}};
    Language language;
    Font font;
    SplashManager splashes;
    std::unique_ptr<PanoramaRenderer> panorama;
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<SpriteManager> sprites;
    std::unique_ptr<PackRepository> packs;
    ReloadLoaders loaders;
    // 1 GiB, far above what the other tests need: 300 pictures of 256 x 256 x 4 bytes come to
    // 78,643,200 bytes.
    uint64_t imageBudget = uint64_t{1} << 30;
    std::unique_ptr<ResourceReloader> reloader;
    std::mutex callsMutex;
    std::set<std::string> calls;
};

TEST_F(ReloadTest, OnlyWhatTheNewSourcesProvideDifferentlyIsRead) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // path below assets/zuriredev, kind
        std::string language;
        std::set<std::string> calls;  // besides "font", made by every reload
    };
    // In the second field of a file, "png" means a generated picture and anything else is the text
    // to write. One changed face rereads six because the cube map is replaced as a whole. The
    // plain badge picture goes through the badge loader first and then through the ordinary
    // texture loader.
    const std::vector<Case> cases = {
        {"nothing the client loaded", {{"textures/c.png", "png"}}, "en_us", {}},
        {"one panorama face", {{"textures/gui/title/background/panorama_3.png", "png"}}, "en_us",
         {"face 0", "face 1", "face 2", "face 3", "face 4", "face 5"}},
        {"a texture", {{"textures/a.png", "png"}}, "en_us", {"texture a.png"}},
        {"a sprite's metadata only", {{"textures/gui/sprites/s2.png.mcmeta", "{}"}}, "en_us", {"sprite s2"}},
        {"the badge, not re-letterable", {{"textures/gui/title/edition.png", "png"}}, "en_us",
         {"badge", "texture gui/title/edition.png"}},
        {"the splashes", {{"texts/splashes.txt", "one\n"}}, "en_us", {"splashes"}},
        {"the English file", {{"lang/en_us.json", R"({"a": "c"})"}}, "en_us", {"language en_us"}},
        {"another language", {}, "de_de", {"language de_de"}},
    };
    for (const Case& c : cases) {
        // Removes the previous case's pack, whose files would otherwise be found under the same
        // name P.
        fs::remove_all(game);
        const fs::path files = pack("P");
        for (const auto& [path, kind] : c.files) {
            if (kind == "png") writePng(files / path, 4, 4, 0xC04020FF);
            else kit::writeTextFile(files / path, kind);
        }
        calls.clear();
        ResourceReloader& r = make();
        r.request({"file/P"}, c.language);
        ASSERT_GT(framesToApply(), 0) << c.what;
        std::set<std::string> want = c.calls;
        want.insert("font");
        EXPECT_EQ(calls, want) << c.what;
        // The reloader is dropped before make() replaces its repository, and the sources return to
        // the base assets so that the next case is compared with those and not with this case's
        // pack.
        reloader.reset();
        resources.setSources({});
    }
}

TEST_F(ReloadTest, UploadsSpreadOverFramesAndTheSummarySaysWhatWasDone) {
    const fs::path files = pack("Many");
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("many/t" + std::to_string(i) + ".png");
        textures->get(names.back());
    }
    // The stand-in gives a fresh 256 x 256 picture for each; the pack must provide the files.
    for (const std::string& name : names) kit::writeTextFile(files / "textures" / name, "changed");
    // Atomic because the background preparation counts up while the test thread polls it.
    std::atomic<int> decoded{0};
    loaders.texture = [&decoded](const ResourceManager&, const std::string&) {
        ++decoded;
        return std::optional<Image>(Image{256, 256, std::vector<uint8_t>(256 * 256 * 4, 200)});
    };
    make().request({"file/Many"}, "en_us");
    const size_t before = recentLines("resource packs applied:").size();
    // Once the preparation is surely done, every frame uploads: more than one is needed.
    for (int i = 0; i < 4000 && decoded < 300; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The counter reaches 300 inside the last loader call, so this leaves time for the job to
    // finish and hand over its result.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int frames = framesToApply();
    ASSERT_GT(frames, 0);
    // update() reports an applied reload once; the next frame has nothing left to do.
    EXPECT_FALSE(reloader->update());
    const std::vector<std::string> lines = recentLines("resource packs applied:");
    ASSERT_EQ(lines.size(), before + 1);
    // The 300 are the changed textures: the font, which is also read by every reload, is not in
    // the count.
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(resource packs applied: 300 file\(s\) reloaded; )"
                                                           R"(background \d+\.\d ms, main thread \d+\.\d ms in )"
                                                           R"(total \(longest single frame \d+\.\d ms\)$)")))
        << lines.back();
    for (const std::string& name : names) EXPECT_EQ(textures->get(name).width(), 256) << name;
    // Preparation was over before the first update(), so further frames can only come from the
    // uploads being split up.
    EXPECT_GT(frames, 1);
}

// A list of loaded textures taken when the reload is requested would miss this one and leave it
// with the old picture after the packs change.
TEST_F(ReloadTest, ATextureLoadedAfterTheRequestIsRefreshed) {
    const fs::path files = pack("Late");
    writePng(files / "textures/late.png", 8, 8, 0xFF0000FF);
    writePng(assets / "zuriredev/textures/late.png", 2, 2, 0x00FF00FF);
    make().request({"file/Late"}, "en_us");
    EXPECT_EQ(textures->get("late.png").width(), 2);  // loaded after the request, from the old sources
    ASSERT_GT(framesToApply(), 0);
    EXPECT_EQ(textures->get("late.png").width(), 8);
}

TEST_F(ReloadTest, AStaleResultIsDropped) {
    writePng(pack("One") / "textures/a.png", 4, 4, 0xFF0000FF);
    writePng(pack("Two") / "textures/a.png", 6, 6, 0x0000FFFF);
    ResourceReloader& r = make();
    r.request({"file/One"}, "en_us");
    // Give the first preparation time to finish, then supersede it before any frame takes it.
    for (int i = 0; i < 400 && !calls.count("texture a.png"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The call is recorded before the picture is read, so the rest of the preparation needs a
    // moment more.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r.request({"file/Two"}, "en_us");
    // No frame has run yet, so both results are still to be taken. Exactly one summary line and a
    // width of 6, not 4, show that the second request won and the first was not applied on the
    // way.
    const size_t before = recentLines("resource packs applied:").size();
    ASSERT_GT(framesToApply(), 0);
    EXPECT_EQ(recentLines("resource packs applied:").size(), before + 1);
    EXPECT_EQ(textures->get("a.png").width(), 6);
}

// Covers two points of failure, a face that cannot be read and a face that GL refuses, and then
// the success. In the failing cases the reload still counts as applied, and just the panorama
// stays as it was.
TEST_F(ReloadTest, APackLackingAFaceOrWithABadOneKeepsTheOldPanorama) {
    const GLuint original = panorama->sky().id();
    // Five faces: the sixth cannot be read with the new packs.
    const fs::path five = pack("Five");
    for (int n : {0, 1, 2, 3, 4}) writePng(five / ("textures/gui/title/background/panorama_" + std::to_string(n) + ".png"), 4, 4, 0xFF0000FF);
    make().request({"file/Five"}, "en_us");
    ASSERT_GT(framesToApply(), 0);
    EXPECT_EQ(panorama->sky().id(), original);
    // An unchanged name does not rule out new contents, so the pixels are compared with the grey
    // from SetUp as well.
    const gltest::TexImage kept = gltest::readTexImage(GL_TEXTURE_CUBE_MAP, original, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    EXPECT_EQ(std::vector<uint8_t>(kept.pixels.begin(), kept.pixels.begin() + 4), (std::vector<uint8_t>{90, 90, 90, 255}));
    // Six faces, one of them not square: refused on the main thread, logged, the frame goes on.
    reloader.reset();
    const fs::path six = pack("Six");
    for (int n : {0, 1, 2, 3, 4}) writePng(six / ("textures/gui/title/background/panorama_" + std::to_string(n) + ".png"), 4, 4, 0xFF0000FF);
    writePng(six / "textures/gui/title/background/panorama_5.png", 4, 2, 0xFF0000FF);
    const size_t refused = recentLines("reload: cube map faces must be non-empty squares").size();
    make().request({"file/Six"}, "en_us");
    ASSERT_GT(framesToApply(), 0);
    EXPECT_EQ(recentLines("reload: cube map faces must be non-empty squares").size(), refused + 1);
    EXPECT_EQ(panorama->sky().id(), original);
    // All six: the new cube map is drawn.
    reloader.reset();
    writePng(six / "textures/gui/title/background/panorama_5.png", 4, 4, 0x0000FFFF);
    make().request({"file/Six"}, "en_us");  // a new reloader opens the pack afresh
    ASSERT_GT(framesToApply(), 0);
    EXPECT_NE(panorama->sky().id(), original);
    // The replaced cube map must also be deleted, or each reload would leak one.
    EXPECT_FALSE(gltest::isTexture(original));
}

TEST_F(ReloadTest, AnEmptyImageIsRefusedAndTheOldTextureKept) {
    kit::writeTextFile(pack("Empty") / "textures/a.png", "changed");
    // The optional holds a value, so this counts as a successful read of a picture without pixels
    // and gets as far as the texture creation, which refuses it.
    loaders.texture = [](const ResourceManager&, const std::string&) { return std::optional<Image>(Image{}); };
    const GLuint before = textures->get("a.png").id();
    const size_t refused = recentLines("reload: cannot create a texture from an empty image").size();
    make().request({"file/Empty"}, "en_us");
    ASSERT_GT(framesToApply(), 0);
    EXPECT_EQ(recentLines("reload: cannot create a texture from an empty image").size(), refused + 1);
    EXPECT_EQ(textures->get("a.png").id(), before);
}

// All the pictures of one reload stay within its budget: those past it are refused, each with a
// line naming its file, and keep their old texture.
TEST_F(ReloadTest, TheReloadsPicturesTogetherStayWithinTheBudget) {
    const fs::path files = pack("Big");
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("big/t" + std::to_string(i) + ".png");
        textures->get(names.back());
        kit::writeTextFile(files / "textures" / names.back(), "changed");
    }
    loaders.texture = [](const ResourceManager&, const std::string&) {
        return std::optional<Image>(Image{256, 256, std::vector<uint8_t>(256 * 256 * 4, 200)});
    };
    // 4 x 262,144 = 1,048,576 bytes, the 1 MB of the message. Four pictures fill the budget
    // exactly and are accepted; the fifth would pass it.
    imageBudget = 4 * 256 * 256 * 4;  // four of the ten
    const size_t before = recentLines("would pass the 1 MB all of a reload's images may take").size();
    make().request({"file/Big"}, "en_us");
    ASSERT_GT(framesToApply(), 0);
    const std::vector<std::string> lines = recentLines("would pass the 1 MB all of a reload's images may take");
    ASSERT_EQ(lines.size(), before + 6);
    int reloaded = 0;
    for (const std::string& name : names) {
        // True when the new picture was taken over, as the loader's pictures are 256 wide; a
        // refused one still has its old width.
        const bool kept = textures->get(name).width() == 256;
        reloaded += kept ? 1 : 0;
        size_t named = 0;
        // Starts at before to leave out lines logged earlier. A refused picture must be named in
        // exactly one line and an accepted one in none.
        for (size_t i = before; i < lines.size(); ++i)
            named += lines[i].find("reload: zuriredev:textures/" + name + " refused: 256 x 256 pixels") != std::string::npos;
        EXPECT_EQ(named, kept ? 0u : 1u) << name;
    }
    // Which four get in is left open; just their number is fixed.
    EXPECT_EQ(reloaded, 4);
}

}  // namespace
}  // namespace drovik
