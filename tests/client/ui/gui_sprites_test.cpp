// GUI sprites: where their files are, how the ".mcmeta" scaling is read (including members of the
// wrong type), and the manager on Mesa: one texture per name, the stand-in for a broken sprite
// with its single log line, and swapIn.
#include "client/ui/gui_sprites.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "tests/client/resources/memory_source.h"
#include "tests/client/ui/ui_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_fonts.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using gltest::GlSpy;
using gltest::readTexImage;
using uitest::solidImage;

// A location parser that splits at the first colon would read "mod:icon" as path "icon" in
// namespace "mod". Here the whole name goes into the path after the fixed folder, so a colon in a
// sprite's name cannot choose another namespace.
TEST(SpriteLocation, AlwaysZuriredevAndNeverSplitAtAColon) {
    EXPECT_EQ(spriteLocation("widget/button").toString(), "zuriredev:textures/gui/sprites/widget/button.png");
    EXPECT_EQ(spriteMetaLocation("widget/button").toString(), "zuriredev:textures/gui/sprites/widget/button.png.mcmeta");
    EXPECT_EQ(spriteLocation("mod:icon").toString(), "zuriredev:textures/gui/sprites/mod:icon.png");
    EXPECT_EQ(spriteLocation("mod:icon").ns, "zuriredev");
}

// readSpriteScaling works from the metadata text and the image size alone, so the table needs
// neither files nor GL. A size the metadata does not give falls back to the image's, a border to 0
// and the kind to Stretch.
TEST(SpriteScalingReader, TheMetadataTable) {
    using K = ScalingKind;
    struct Case {
        const char* metadata;
        // In order: kind, width, height, the left, top, right and bottom borders, then
        // stretch_inner.
        SpriteScaling expected;  // for a 32 x 16 image
    };
    // Each member is read by itself, so one that cannot be used does not spoil the others: "Tile"
    // with a capital is no known kind and gives Stretch, yet its width of 8 is kept. Sizes and
    // single sides are cut towards zero (16.9 gives 16, 2.7 gives 2), but a fractional border for
    // all four sides, 3.5, counts as absent. A negative border of -2 is passed on as it is. The
    // int limit itself, 2147483647, is accepted, while 3000000000 falls back to the image's size.
    const Case cases[] = {
        {R"({"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 3}}})",
         {K::NineSlice, 200, 20, 3, 3, 3, 3, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": {"left": 4}}}})", {K::NineSlice, 32, 16, 4, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": {"left": 1, "top": 2, "right": 3, "bottom": 4}, "stretch_inner": true}}})",
         {K::NineSlice, 32, 16, 1, 2, 3, 4, true}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": 3.5}}})", {K::NineSlice, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "tile", "width": 16.9}}})", {K::Tile, 16, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "tile"}}})", {K::Tile, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "Tile", "width": 8}}})", {K::Stretch, 8, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "stretch", "border": -2}}})", {K::Stretch, 32, 16, -2, -2, -2, -2, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": {"left": 2.7, "top": true}}}})", {K::NineSlice, 32, 16, 2, 0, 0, 0, false}},
        // No scaling object, or no JSON at all: stretched at the image's size.
        {R"({"gui": {}})", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": "tile"}})", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        {R"([{"gui": {"scaling": {"type": "tile"}}}])", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        {R"({"animation": {}})", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        {"not json {", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        {"", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
        // Members of the wrong type, and numbers beyond the int range, count as absent.
        {R"({"gui": {"scaling": {"type": "tile", "width": "16", "height": [4]}}})", {K::Tile, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": 2, "width": 8}}})", {K::Stretch, 8, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "tile", "width": 1e20, "height": -3000000000}}})", {K::Tile, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "tile", "width": 3000000000, "height": 2147483647}}})", {K::Tile, 32, 2147483647, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": 5000000000}}})", {K::NineSlice, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": {"left": "4", "right": null}}}})", {K::NineSlice, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"type": "nine_slice", "border": "3", "stretch_inner": "yes"}}})", {K::NineSlice, 32, 16, 0, 0, 0, 0, false}},
        {R"({"gui": {"scaling": {"width": true}}})", {K::Stretch, 32, 16, 0, 0, 0, 0, false}},
    };
    // 32 and 16 differ, so a fallback that took the width for the height would show up.
    for (const Case& c : cases) EXPECT_EQ(readSpriteScaling(c.metadata, 32, 16), c.expected) << c.metadata;
}

// An assets folder with sprite files.
class SpriteFiles {
public:
    SpriteFiles() : root_(kit::freshFolder("sprites")), resources_(root_, {}) {}
    // Passing an error_code keeps remove_all from throwing on a filesystem error; an exception
    // leaving a destructor would end the whole test run.
    ~SpriteFiles() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // Takes a sprite name, with its subfolder but without the extension, and encodes the image as
    // a real PNG. The string is built from a pair of iterators, so zero bytes inside the PNG do
    // not cut it short.
    void picture(const std::string& name, const Image& image) const {
        std::vector<uint8_t> png = kit::pngBytes(image.width, image.height, image.pixels);
        kit::writeTextFile(root_ / "zuriredev/textures/gui/sprites" / (name + ".png"), std::string(png.begin(), png.end()));
    }
    // Takes a path below the root with the namespace folder and extension included, unlike
    // picture(), and writes the text as given. That makes it the way to add metadata and broken
    // pictures.
    void file(const std::string& relative, const std::string& text) const { kit::writeTextFile(root_ / relative, text); }
    const ResourceManager& resources() const { return resources_; }

private:
    // Must stay declared before resources_: members are initialised in the order of declaration,
    // and resources_ is constructed from this path.
    fs::path root_;
    ResourceManager resources_;
};

// A plain TEST without the GL fixture: loadGuiSprite hands back pixels and scaling in ordinary
// memory, and making a texture of them is a separate step.
TEST(LoadGuiSprite, ReadsThePictureAndItsMetadataWithoutGl) {
    SpriteFiles files;
    const Image picture = solidImage(32, 16, 1, 2, 3, 255);
    files.picture("widget/plain", picture);
    files.picture("widget/sliced", picture);
    // The metadata's name is the picture's full file name, ".png" included, with ".mcmeta" added.
    files.file("zuriredev/textures/gui/sprites/widget/sliced.png.mcmeta",
               R"({"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 3}}})");
    // The first four bytes match the PNG signature and the rest do not, so the file is found but
    // fails to decode. The hex escape ends at 89 because P is not a hex digit.
    files.file("zuriredev/textures/gui/sprites/widget/broken.png", "\x89PNG not really");

    std::optional<GuiSpriteData> plain = loadGuiSprite(files.resources(), "widget/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->image, picture);
    // The cast picks out the scaling part for the comparison and leaves the image aside. With no
    // metadata file the sprite is stretched at the picture's own 32 x 16.
    EXPECT_EQ(static_cast<const SpriteScaling&>(*plain), (SpriteScaling{ScalingKind::Stretch, 32, 16, 0, 0, 0, 0, false}));
    std::optional<GuiSpriteData> sliced = loadGuiSprite(files.resources(), "widget/sliced");
    ASSERT_TRUE(sliced);
    // The size named in the metadata wins over the picture's: 200 x 20, though the image is 32 x
    // 16.
    EXPECT_EQ(static_cast<const SpriteScaling&>(*sliced), (SpriteScaling{ScalingKind::NineSlice, 200, 20, 3, 3, 3, 3, false}));
    // A missing file and one that cannot be decoded look the same to the caller: an empty
    // optional, not an exception.
    EXPECT_FALSE(loadGuiSprite(files.resources(), "widget/none"));
    EXPECT_FALSE(loadGuiSprite(files.resources(), "widget/broken"));
}

// A pack's sprite may hold 16 times the pixels of its drawn size across and down: the size a tiled
// or nine-sliced sprite's metadata names, else the base assets' own picture's, else 256 x 256.
// What passes is refused from its header, before it is decoded, with one line naming the file.
TEST(LoadGuiSprite, APacksPictureIsBoundedByWhatTheSpriteShows) {
    const fs::path base = kit::freshFolder("sprite-bounds");
    const auto basePicture = [&base](const std::string& name, int w, int h) {
        kit::writeTextFile(base / "zuriredev/textures/gui/sprites" / (name + ".png"), kit::pngBytes(solidImage(w, h, 5, 5, 5, 255)));
    };
    // The one sprite the base assets have. "pack/own" is left out of them on purpose, so its bound
    // comes from the 256 x 256 fallback.
    basePicture("widget/button", 20, 10);
    struct Case {
        const char* what;
        const char* name;
        int width, height;
        const char* metadata;  // the pack's .mcmeta, or null
        bool kept;
        const char* drawn;  // the drawn size a refusal names
    };
    // The limits are 16 x 20 = 320 by 16 x 10 = 160 for the base button, 16 x 200 = 3200 by 16 x
    // 20 = 320 for the nine-slice, and 16 x 256 = 4096 for the pack's own sprite. Width and height
    // are checked separately: 4097 x 16 is refused although it holds far fewer pixels than 4096 x
    // 4096.
    const Case cases[] = {
        {"16 times the base picture", "widget/button", 320, 160, nullptr, true, ""},
        {"one pixel wider", "widget/button", 321, 160, nullptr, false, "20 x 10"},
        {"one pixel higher", "widget/button", 320, 161, nullptr, false, "20 x 10"},
        {"a nine-slice's named size", "widget/button", 3200, 320, R"({"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 4}}})", true, ""},
        {"past a nine-slice's named size", "widget/button", 3201, 20, R"({"gui": {"scaling": {"type": "nine_slice", "width": 200, "height": 20, "border": 4}}})", false, "200 x 20"},
        {"a stretched sprite's metadata names no size", "widget/button", 321, 10, R"({"gui": {"scaling": {"type": "stretch"}}})", false, "20 x 10"},
        {"a sprite only the pack has", "pack/own", 4096, 16, nullptr, true, ""},
        {"past 16 times 256", "pack/own", 4097, 16, nullptr, false, "256 x 256"},
    };
    for (const Case& c : cases) {
        // A new pack and resource manager for each case, so that metadata from one row cannot
        // reach the next.
        auto pack = std::make_shared<testing::MemorySource>();
        const std::string file = "zuriredev:textures/gui/sprites/" + std::string(c.name) + ".png";
        pack->files[file] = kit::pngBytes(solidImage(c.width, c.height, 200, 10, 10, 255));
        if (c.metadata) pack->files[file + ".mcmeta"] = c.metadata;
        const ResourceManager resources(base, {pack});
        // The whole line is compared, so a change to the wording of the refusal has to be made
        // here too. For a picture that is kept, it is the line that must not appear.
        const std::string line = "GUI sprite " + file + " refused: " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + " pixels, more than 16 times the " + c.drawn + " it is drawn at";
        // Counted before and after, so that lines already in the log do not affect the result.
        const size_t before = uitest::logLinesWith(line);
        std::optional<GuiSpriteData> sprite = loadGuiSprite(resources, c.name);
        EXPECT_EQ(sprite.has_value(), c.kept) << c.what;
        // The guard avoids reading an empty optional; a sprite that was wrongly refused has
        // already been reported by the check above.
        if (sprite) EXPECT_EQ(sprite->image.width, c.width) << c.what;
        EXPECT_EQ(uitest::logLinesWith(line), before + (c.kept ? 0 : 1)) << c.what;
    }
    std::error_code error;
    fs::remove_all(base, error);
}

class SpriteManagerTest : public gltest::GlTest {};

TEST_F(SpriteManagerTest, OneTexturePerNameLoadedOnceWithNearestFiltering) {
    SpriteFiles files;
    const Image picture = solidImage(4, 2, 200, 100, 50, 255);
    files.picture("icon/star", picture);
    files.picture("mod:odd", solidImage(2, 2, 9, 9, 9, 255));
    GlSpy spy;
    spy.wrapAll();
    {
        // The inner scope destroys the manager, and its textures with it, before the spy is asked
        // whether every GL name was deleted exactly once.
        SpriteManager sprites(files.resources());
        const GuiSprite& star = sprites.get("icon/star");
        const size_t callsAfterLoad = spy.calls().size();
        // The addresses are compared: a second get must return the same object, not an equal copy.
        EXPECT_EQ(&sprites.get("icon/star"), &star);
        EXPECT_EQ(spy.calls().size(), callsAfterLoad) << "a loaded sprite makes no GL call";
        EXPECT_EQ(star.kind, ScalingKind::Stretch);
        EXPECT_EQ(star.width, 4);
        EXPECT_EQ(star.height, 2);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, star.texture.id(), 0).pixels, picture.pixels);
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, star.texture.id(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        // A colon stays in the path: the file of that very name is found.
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, sprites.get("mod:odd").texture.id(), 0).pixels,
                  solidImage(2, 2, 9, 9, 9, 255).pixels);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(SpriteManagerTest, ABrokenSpriteLogsOnceAndShowsTheStandInUntilSwappedIn) {
    SpriteFiles files;
    files.file("zuriredev/textures/gui/sprites/widget/broken.png", "\x89PNG not really");
    // A file that is absent and one that is present but unreadable are logged with different
    // texts, so each has its own count.
    const std::string missingLine = "missing GUI sprite zuriredev:textures/gui/sprites/widget/later.png";
    const std::string brokenLine =
        "GUI sprite zuriredev:textures/gui/sprites/widget/broken.png cannot be decoded: not a PNG file";
    const size_t missingBefore = uitest::logLinesWith(missingLine);
    const size_t brokenBefore = uitest::logLinesWith(brokenLine);
    GlSpy spy;
    spy.wrapAll();
    {
        SpriteManager sprites(files.resources());
        // This reference is held while another sprite is loaded and through the swap, so the
        // manager must not move a sprite's object when it adds more.
        const GuiSprite& later = sprites.get("widget/later");
        EXPECT_EQ(&sprites.get("widget/later"), &later);
        EXPECT_EQ(uitest::logLinesWith(missingLine), missingBefore + 1) << "logged once, not on every get";
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, later.texture.id(), 0).pixels, missingTexture(16).pixels);
        EXPECT_EQ(static_cast<const SpriteScaling&>(later), (SpriteScaling{ScalingKind::Stretch, 16, 16, 0, 0, 0, 0, false}));
        // The second get must not try the file again or log again: a failed decode is remembered
        // just as a missing file is.
        sprites.get("widget/broken");
        sprites.get("widget/broken");
        EXPECT_EQ(uitest::logLinesWith(brokenLine), brokenBefore + 1);

        // The reload's swap puts the real picture and scaling under the same object.
        Texture real(solidImage(3, 3, 0, 255, 0, 255), false);
        // Both ids are noted before the swap, because swapIn exchanges the two textures and
        // afterwards each object holds the other's id.
        const GLuint realId = real.id();
        const GLuint standInId = later.texture.id();
        const SpriteScaling tiled{ScalingKind::Tile, 3, 3, 0, 0, 0, 0, false};
        EXPECT_TRUE(sprites.swapIn("widget/later", real, tiled));
        EXPECT_EQ(&sprites.get("widget/later"), &later);
        EXPECT_EQ(later.texture.id(), realId);
        EXPECT_EQ(static_cast<const SpriteScaling&>(later), tiled);
        EXPECT_EQ(real.id(), standInId) << "the caller now owns the stand-in";
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// Texel (x, y) of a picture of distinct texels: red 40 x, green 30 y, blue `tag`.
Image patterned(int w, int h, uint8_t tag) {
    Image image;
    image.width = w, image.height = h;
    // The channels wrap at 256: at x = 7 red is 280 - 256 = 24, and it repeats every 32 columns.
    // Texels are therefore distinct only within 32 columns, which the 257-wide picture exceeds.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.pixels.insert(image.pixels.end(), {uint8_t(40 * x), uint8_t(30 * y), tag, 255});
    return image;
}

// The w x h rectangle at (x, y) of an RGBA picture (an image, or a texture read back).
template <class Picture>
std::vector<uint8_t> region(const Picture& picture, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) {
            // Rows are stored one after another at four bytes a texel: in a picture 4 wide, texel
            // (3, 1) starts at byte (1 x 4 + 3) x 4 = 28. Nothing is clamped, so the rectangle
            // must lie inside the picture.
            const size_t at = (size_t(row) * size_t(picture.width) + size_t(col)) * 4;
            out.insert(out.end(), picture.pixels.begin() + std::ptrdiff_t(at), picture.pixels.begin() + std::ptrdiff_t(at + 4));
        }
    return out;
}

// Follows one manager from atlas off to atlas on, then through two swaps of the same sprite. The
// steps depend on each other: later checks use the places and the count of made pictures left by
// earlier ones.
TEST_F(SpriteManagerTest, TheAtlasPacksPicturesFramedByTheirEdgesAndPacksAReloadsPictureAgain) {
    SpriteFiles files;
    // The last argument differs for each picture, so texels read back from the page show which
    // picture they belong to.
    const Image star = patterned(4, 2, 1), large = patterned(257, 3, 2);
    files.picture("icon/star", star);
    files.picture("widget/large", large);
    GlSpy spy;
    spy.wrapAll();
    {
        SpriteManager sprites(files.resources());
        int made = 0;
        // Counts its calls, which shows when packedPicture really makes the picture and when it
        // returns the one it has.
        const auto make = [&made] {
            ++made;
            return patterned(3, 3, 3);
        };
        EXPECT_EQ(sprites.packedPicture("mine", 1, make), nullptr) << "the atlas is off";
        EXPECT_EQ(made, 0);
        // Switching the atlas on is enough to get the page with the white block; no sprite has
        // been packed yet.
        sprites.setAtlas(true);
        ASSERT_NE(sprites.whitePage(), nullptr);
        const GuiSprite& packed = sprites.get("icon/star");
        ASSERT_EQ(packed.atlasPage, sprites.whitePage());
        EXPECT_EQ(packed.texture.id(), 0u) << "no texture of its own";
        EXPECT_EQ(packed.pictureWidth(), 4);
        EXPECT_EQ(packed.pictureHeight(), 2);
        const GuiSprite& own = sprites.get("widget/large");
        EXPECT_EQ(own.atlasPage, nullptr) << "257 across is more than a page takes";
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, own.texture.id(), 0).pixels, large.pixels);
        const GuiSprite* mine = sprites.packedPicture("mine", 1, make);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(sprites.packedPicture("mine", 1, make), mine);
        EXPECT_EQ(made, 1) << "the same stamp: not made again";

        // A copy of the page as it is now; later uploads do not show in it, so it is read again
        // after the swap.
        gltest::TexImage page = readTexImage(GL_TEXTURE_2D, packed.atlasPage->id(), 0);
        ASSERT_EQ(page.width, SpriteManager::kAtlasPageSize);
        // The white block under the renderer's white texel.
        EXPECT_EQ(region(page, 0, 0, 4, 4), std::vector<uint8_t>(64, 0xFF));
        // Position 2 is the middle of the 4 x 4 white block, two texels from each of its sides, so
        // sampling there stays clear of the neighbouring pictures.
        EXPECT_EQ(SpriteManager::kWhiteU * SpriteManager::kAtlasPageSize, 2.0f);
        // Copied, not read through `packed` later: that is a reference, and the swap below changes
        // its place.
        const int x = packed.atlasX, y = packed.atlasY;
        EXPECT_EQ(region(page, x, y, 4, 2), star.pixels);
        // The frame repeats the edges, corners included.
        EXPECT_EQ(region(page, x - 1, y - 1, 1, 1), region(star, 0, 0, 1, 1));
        EXPECT_EQ(region(page, x, y - 1, 4, 1), region(star, 0, 0, 4, 1));
        EXPECT_EQ(region(page, x + 4, y + 1, 1, 1), region(star, 3, 1, 1, 1));
        EXPECT_EQ(region(page, x, y + 2, 4, 1), region(star, 0, 1, 4, 1));
        EXPECT_EQ(region(page, mine->atlasX, mine->atlasY, 3, 3), patterned(3, 3, 3).pixels);
        // Column x + 4 is the star's frame and x + 5 at the earliest the frame of this picture, so
        // its own texels can start at x + 6.
        EXPECT_GE(mine->atlasX, x + 4 + 2) << "beside the star's frame, not over it";

        // A reload's picture goes to a new place of the page; the old texture comes back.
        const Image reloaded = patterned(5, 5, 4);
        Texture upload(reloaded, false);
        // The fourth argument gives the swap the pixels to pack; the texture alone would leave the
        // sprite outside the atlas, as the second swap below shows.
        EXPECT_TRUE(sprites.swapIn("icon/star", upload, SpriteScaling{ScalingKind::Stretch, 5, 5}, &reloaded));
        EXPECT_EQ(&sprites.get("icon/star"), &packed);
        ASSERT_EQ(packed.atlasPage, sprites.whitePage());
        EXPECT_NE(packed.atlasX, x);
        page = readTexImage(GL_TEXTURE_2D, packed.atlasPage->id(), 0);
        EXPECT_EQ(region(page, packed.atlasX, packed.atlasY, 5, 5), reloaded.pixels);
        EXPECT_EQ(region(page, x, y, 4, 2), star.pixels) << "the old place is left as it was";
        // Without its picture the swapped texture is drawn.
        Texture plain(reloaded, false);
        const GLuint plainId = plain.id();
        EXPECT_TRUE(sprites.swapIn("icon/star", plain, SpriteScaling{ScalingKind::Stretch, 5, 5}));
        EXPECT_EQ(packed.atlasPage, nullptr);
        EXPECT_EQ(packed.texture.id(), plainId);
        // Another stamp makes the picture again.
        EXPECT_NE(sprites.packedPicture("mine", 2, make), nullptr);
        EXPECT_EQ(made, 2);
        EXPECT_EQ(sprites.atlasPages(), 1u);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(SpriteManagerTest, SwapInOfANameNeverDrawnChangesNothing) {
    SpriteFiles files;
    SpriteManager sprites(files.resources());
    Texture mine(solidImage(2, 2, 1, 1, 1, 255), false);
    const GLuint id = mine.id();
    // The manager swaps only names that get() has already loaded. On false the caller still owns
    // its texture, unchanged in id and size, and remains the one to delete it.
    EXPECT_FALSE(sprites.swapIn("widget/button", mine, SpriteScaling{ScalingKind::Tile, 2, 2, 0, 0, 0, 0, false}));
    EXPECT_EQ(mine.id(), id);
    EXPECT_EQ(mine.width(), 2);
}

}  // namespace
}  // namespace drovik
