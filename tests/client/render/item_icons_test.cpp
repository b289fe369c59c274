// Item icon rendering: generated layers with tints and their resampling, quad models under their
// "gui" display, the chest, banner and shield specials, the particle cube and the missing icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/render/blocks/block_models.h"
#include "client/render/item_icon_raster.h"
#include "client/render/item_icons.h"
#include "tests/client/render/item_test_support.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using itemtest::isBlank;
using itemtest::pixel;
using Rgba = std::array<uint8_t, 4>;

// Checks icons against small resource packs that the tests write for themselves: pictures, models
// and definitions go in, then pack.icons() renders an item at a chosen size. Expected pixels are
// worked out by hand, or come from calling rasterizeIcon or missingIcon directly with the inputs
// that renderItem should have picked. Where caching matters, the pack's count of file reads or the
// number of log lines shows whether a second render repeated the work.
Image solidRgba(int w, int h, Rgba rgba) { return kit::solidImage(w, h, rgba); }

// Left half one colour, right half another.
Image halves(int size, Rgba left, Rgba right) {
    Image image = solidRgba(size, size, left);
    for (int y = 0; y < size; ++y)
        for (int x = size / 2; x < size; ++x)
            std::copy(right.begin(), right.end(), image.pixels.begin() + (y * size + x) * 4);
    return image;
}

// The tints argument is the inside of the array, one or more JSON objects joined by commas; the
// brackets are added here. When it is empty the whole key is left out. Nothing is escaped, so
// model names must be plain.
std::string modelDefinition(const std::string& model, const std::string& tints = "") {
    return R"({"model":{"type":"model","model":")" + model + R"(")" + (tints.empty() ? "" : ",\"tints\":[" + tints + "]") + "}}";
}

// The base gets quotes as a model name, but special is spliced in as it stands and must be a
// complete JSON object.
std::string specialDefinition(const std::string& base, const std::string& special) {
    return R"({"model":{"type":"special","base":")" + base + R"(","model":)" + special + "}}";
}

TEST(ItemIconRender, DynamicTintsTakeTheColourValueAndConstantOnesDoNot) {
    itemtest::ItemPack pack;
    pack.textures.texture("item/grey", solidRgba(16, 16, {200, 200, 200, 255}));
    pack.generatedModel("grey", {"item/grey"});
    pack.definition("dyed", modelDefinition("item/grey", R"({"type":"dye","default":8405024})"));  // 0x804020
    pack.definition("fixed", modelDefinition("item/grey", R"({"type":"constant","value":8405024})"));
    ItemIcons& icons = pack.icons();
    // A tint multiplies each channel over 255: 200 * 0x80 / 255 is 100, 200 * 0x40 / 255 is 50,
    // 200 * 0x20 / 255 is 25. The value -1 means no colour, so the definition's default applies.
    EXPECT_EQ(pixel(icons.renderItem("dyed", 16, -1), 3, 3), (Rgba{100, 50, 25, 255}));
    EXPECT_EQ(pixel(icons.renderItem("dyed", 16, 0x0000FF00), 3, 3), (Rgba{0, 200, 0, 255}));
    // Only the low 24 bits count: the 0x7F in the top byte changes nothing.
    EXPECT_EQ(pixel(icons.renderItem("dyed", 16, 0x7F0000FF), 3, 3), (Rgba{0, 0, 200, 255}));
    EXPECT_EQ(pixel(icons.renderItem("fixed", 16, 0x0000FF00), 3, 3), (Rgba{100, 50, 25, 255}));
    // Through a stack: its colour value.
    itemtest::ScopedItems items({{"dyed", "", 0}});
    ItemStack stack = items.stack("dyed");
    stack.dyeColor = 0xFF0000;
    EXPECT_EQ(pixel(icons.renderIcon(stack, 16), 3, 3), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(icons.renderIcon(ItemStack(), 16), blankIcon(16));
    ItemStack none = stack;
    none.count = 0;
    EXPECT_EQ(icons.renderIcon(none, 16), blankIcon(16));
}

TEST(ItemIconRender, ATintColoursOnlyItsOwnLayer) {
    itemtest::ItemPack pack;
    pack.textures.texture("item/left", halves(16, {200, 200, 200, 255}, {0, 0, 0, 0}));
    pack.textures.texture("item/right", halves(16, {0, 0, 0, 0}, {200, 200, 200, 255}));
    // A layer's place in this list is its tint index. The single tint belongs to item/left;
    // item/right has no entry and keeps its grey. Each picture is clear where the other is drawn,
    // so a pixel shows one layer only.
    pack.generatedModel("two", {"item/left", "item/right"});
    pack.definition("two", modelDefinition("item/two", R"({"type":"constant","value":8405024})"));
    const Image icon = pack.icons().renderItem("two", 16, -1);
    EXPECT_EQ(pixel(icon, 2, 5), (Rgba{100, 50, 25, 255}));
    EXPECT_EQ(pixel(icon, 12, 5), (Rgba{200, 200, 200, 255}));
}

TEST(ItemIconRender, LayersAreResampledFromTheirFirstFrame) {
    itemtest::ItemPack pack;
    // 5 x 3, every pixel its own colour; and a strip of two 4 x 4 frames.
    Image odd;
    odd.width = 5;
    odd.height = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) odd.pixels.insert(odd.pixels.end(), {uint8_t(40 * x), uint8_t(80 * y), 7, 255});
    pack.textures.texture("item/odd", odd);
    pack.textures.texture("item/strip", kit::stripImage(4, {{10, 20, 30, 255}, {90, 90, 90, 255}}));
    pack.generatedModel("odd", {"item/odd"});
    pack.generatedModel("strip", {"item/strip"});
    pack.definition("odd", modelDefinition("item/odd"));
    pack.definition("strip", modelDefinition("item/strip"));
    // Nearest sampling, rounded down: at 16 the last column takes 5 * 15 / 16 = 4, and at 3 the
    // columns take 0, 1 and 3 and skip the others. The sizes cover uneven stretching, a whole
    // factor for the rows (48 / 3) and shrinking.
    for (int n : {16, 48, 3}) {
        const Image icon = pack.icons().renderItem("odd", n, -1);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(pixel(icon, x, y), pixel(odd, std::min(4, 5 * x / n), std::min(2, 3 * y / n))) << n << " " << x << "," << y;
    }
    const Image strip = pack.icons().renderItem("strip", 16, -1);
    // If the whole 4 x 8 strip were stretched over the icon, this last pixel would show the second
    // frame's grey 90.
    EXPECT_EQ(pixel(strip, 15, 15), (Rgba{10, 20, 30, 255}));
}

TEST(ItemIconRender, AMissingLayerIsTheMissingTextureCachedUnderItsName) {
    itemtest::ItemPack pack;
    pack.generatedModel("lost", {"item/none"});
    pack.definition("lost", modelDefinition("item/lost"));
    ItemIcons& icons = pack.icons();
    const Image first = icons.renderItem("lost", 16, -1);
    const Image second = icons.renderItem("lost", 16, -1);
    EXPECT_EQ(first, second);
    // An attempt on an absent file counts as a read, so 1 means the second render did not look for
    // it again.
    EXPECT_EQ(pack.reads("zuriredev:textures/item/none.png"), 1);
    BlockModels& models = pack.provider();
    const Image missing = models.layerImage(models.textureLayer("missingno"));
    EXPECT_EQ(pixel(first, 0, 0), pixel(missing, 0, 0));
    EXPECT_FALSE(isBlank(first));
}

// A pack's item layer may be 256 pixels across (16 times the 16 an item is drawn at) and 64 such
// frames down; a larger one is refused from its header, logged with its file, and draws as a
// missing layer. A layer that cannot be decoded says why.
TEST(ItemIconRender, ALayerLargerThanAnItemShowsIsRefusedByName) {
    itemtest::ItemPack pack;
    struct Case {
        const char* name;
        int width, height;
        const char* line;  // null: kept
    };
    // Each refused size is one pixel past a limit: 257 against 256 across, and 16385 against 256 *
    // 64 = 16384 down. The kept 16 x 1024 strip holds exactly 64 square frames.
    const Case cases[] = {
        {"wide_ok", 256, 256, nullptr},
        {"wide", 257, 257, "item texture zuriredev:textures/item/wide.png refused: 257 x 257 pixels, more than an item shows (256 across, 64 frames)"},
        {"tall_ok", 16, 1024, nullptr},
        {"tall", 256, 16385, "item texture zuriredev:textures/item/tall.png refused: 256 x 16385 pixels, more than an item shows (256 across, 64 frames)"},
    };
    for (const Case& c : cases) {
        pack.textures.texture(std::string("item/") + c.name, solidRgba(c.width, c.height, {200, 30, 30, 255}));
        pack.generatedModel(c.name, {std::string("item/") + c.name});
        pack.definition(c.name, modelDefinition(std::string("item/") + c.name));
    }
    pack.textures.rawTexture("item/garbled", "not a picture");
    pack.generatedModel("garbled", {"item/garbled"});
    pack.definition("garbled", modelDefinition("item/garbled"));
    ItemIcons& icons = pack.icons();
    BlockModels& models = pack.provider();
    const Image missing = models.layerImage(models.textureLayer("missingno"));
    for (const Case& c : cases) {
        // The log may already hold such lines, so counts are compared before and after. Two
        // renders must add one line only, which shows that the refusal is remembered.
        const size_t before = c.line ? modeltest::logLinesWith(c.line) : 0;
        const Image icon = icons.renderItem(c.name, 16, -1);
        icons.renderItem(c.name, 16, -1);
        if (c.line) {
            EXPECT_EQ(modeltest::logLinesWith(c.line), before + 1) << c.name;
            EXPECT_EQ(pixel(icon, 0, 0), pixel(missing, 0, 0)) << c.name;
        } else {
            EXPECT_EQ(pixel(icon, 8, 8), (Rgba{200, 30, 30, 255})) << c.name;
        }
    }
    const std::string garbled = "item texture zuriredev:textures/item/garbled.png cannot be decoded: not a PNG file";
    const size_t before = modeltest::logLinesWith(garbled);
    icons.renderItem("garbled", 16, -1);
    EXPECT_EQ(modeltest::logLinesWith(garbled), before + 1);
}

TEST(ItemIconRender, QuadModelsUseTheirGuiDisplayAndLight) {
    itemtest::ItemPack pack;
    pack.textures.texture("block/grey", solidRgba(16, 16, {200, 200, 200, 255}));
    // The JSON lacks its last brace so that each model can append its own keys and close the
    // object. Only the west face has a tintindex, so a tint that leaks to another face shows.
    const std::string cube =
        R"({"textures":{"all":"block/grey"},"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{
        "up":{"texture":"#all"},"down":{"texture":"#all"},"north":{"texture":"#all"},"south":{"texture":"#all"},
        "east":{"texture":"#all"},"west":{"texture":"#all","tintindex":0}}}])";
    pack.models.model("block/lit", cube + R"(,"display":{"gui":{"rotation":[30,225,0],"scale":[0.625,0.625,0.625]}}})");
    pack.models.model("block/flat", cube + R"(,"gui_light":"front"})");
    pack.definition("lit", modelDefinition("block/lit", R"({"type":"constant","value":255})"));
    pack.definition("flat", modelDefinition("block/flat"));
    ItemIcons& icons = pack.icons();
    BlockModels& models = pack.provider();
    const ItemModelBake lit = models.bakeModel("block/lit");
    const std::vector<int32_t> tints = {255};
    // Both sides use the same rasterizer, so this checks what renderItem hands to it: the baked
    // quads, the "gui" display and the tint list. The fixed pixel below checks the drawing itself.
    EXPECT_EQ(icons.renderItem("lit", 48, -1), rasterizeIcon(&models, *lit.quads, lit.display.at("gui"), true, tints, 48, nullptr));
    // The top at (24, 11) takes full light.
    EXPECT_EQ(pixel(icons.renderItem("lit", 48, -1), 24, 11), (Rgba{200, 200, 200, 255}));
    // No "gui" display: the identity, seen from the front (south face, full canvas); no shading.
    const Image flat = icons.renderItem("flat", 16, -1);
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 5) EXPECT_EQ(pixel(flat, x, y), (Rgba{200, 200, 200, 255}));
}

TEST(ItemIconRender, BannerPicture) {
    itemtest::ItemPack pack;
    pack.models.model("item/banner", R"({"parent":"builtin/entity"})");
    pack.definition("red_banner", specialDefinition("item/banner", R"({"type":"banner","color":"red"})"));
    pack.definition("odd_banner", specialDefinition("item/banner", R"({"type":"banner","color":"chartreuse"})"));
    const Image icon = pack.icons().renderItem("red_banner", 48, -1);
    const Rgba red{0xB0, 0x2E, 0x26, 255}, pole{0x7A, 0x5C, 0x34, 255}, clear{0, 0, 0, 0};
    struct Point {
        int x, y;
        Rgba colour;
    };
    // The points lie on both sides of the edges. The cloth covers columns 13 to 34 and rows 6 to
    // 39, with a notch at columns 18 to 29 that is open on row 38 but not on row 32. The bar
    // covers columns 11 to 36 and rows 3 to 5. Opposite edges add up to 47, as 13 + 34 does, so
    // the picture is centred in its 48 pixels.
    for (const Point& p : std::vector<Point>{{13, 6, red},    {34, 39, red},  {12, 20, clear}, {35, 20, clear},
                                             {13, 40, clear}, {24, 32, red},  {17, 38, red},   {18, 38, clear},
                                             {29, 38, clear}, {30, 38, red},  {11, 3, pole},   {36, 5, pole},
                                             {10, 4, clear},  {37, 4, clear}, {11, 2, clear},  {11, 6, clear},
                                             {24, 3, pole},   {24, 6, red}})
        EXPECT_EQ(pixel(icon, p.x, p.y), p.colour) << p.x << "," << p.y;
    // An unknown colour name is no error: it gives the same white as dyeColor's fallback.
    EXPECT_EQ(pixel(pack.icons().renderItem("odd_banner", 48, -1), 20, 20), (Rgba{0xF9, 0xFF, 0xFE, 255}));
}

TEST(ItemIconRender, ShieldWithAndWithoutItsTexture) {
    itemtest::ItemPack pack;
    pack.models.model("item/shield", R"({"parent":"builtin/entity"})");
    pack.definition("shield", specialDefinition("item/shield", R"({"type":"shield"})"));
    // Without the texture: the plain shield, its first row at 2.
    const Image plain = pack.icons().renderItem("shield", 16, -1);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(pixel(plain, x, 0), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(pixel(plain, x, 1), (Rgba{0, 0, 0, 0}));
    }
    EXPECT_EQ(pixel(plain, 3, 2), (Rgba{0xA0, 0xA0, 0xA8, 255}));
    EXPECT_EQ(pixel(plain, 5, 2), (Rgba{0x8F, 0x6A, 0x3D, 255}));
    EXPECT_EQ(pixel(plain, 2, 2), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel(plain, 8, 15), (Rgba{0, 0, 0, 0}));

    // With it (read every time, never cached): the 12 x 22 face at (1, 1) centred at 15 rows.
    Image texture = solidRgba(64, 64, {0, 0, 0, 0});
    // The face is set in from the corner of an otherwise clear texture and its first pixel has its
    // own colour, so a source offset that is one too small, or a flipped face, changes the icon's
    // corner.
    for (int y = 1; y <= 22; ++y)
        for (int x = 1; x <= 12; ++x) {
            const Rgba c = x == 1 && y == 1 ? Rgba{10, 20, 30, 255} : Rgba{40, 50, 60, 255};
            std::copy(c.begin(), c.end(), texture.pixels.begin() + (y * 64 + x) * 4);
        }
    pack.textures.texture("entity/shield/shield_base_nopattern", texture);
    const Image face = pack.icons().renderItem("shield", 16, -1);
    // At 15 rows high the face is 12 * 15 / 22 = 8 columns wide, which leaves (16 - 8) / 2 = 4
    // clear on each side. It covers columns 4 to 11 and rows 0 to 14; the checks take two opposite
    // corners and pixels just outside.
    EXPECT_EQ(pixel(face, 4, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixel(face, 11, 14), (Rgba{40, 50, 60, 255}));
    EXPECT_EQ(pixel(face, 3, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel(face, 12, 7), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel(face, 11, 15), (Rgba{0, 0, 0, 0}));
    pack.icons().renderItem("shield", 16, -1);
    // Three renders, three reads: the first counts although the file was not there yet. Its
    // absence was not remembered either, so the texture added later was found.
    EXPECT_EQ(pack.reads("zuriredev:textures/entity/shield/shield_base_nopattern.png"), 3);
}

// Only the red (or blue) channel of every drawn pixel is lit.
void expectOnlyChannel(const Image& icon, int channel) {
    // Without this count a blank icon would pass, as the loop skips clear pixels and would check
    // nothing.
    int drawn = 0;
    for (size_t p = 0; p < icon.pixels.size(); p += 4) {
        if (!icon.pixels[p + 3]) continue;
        ++drawn;
        for (int c = 0; c < 3; ++c)
            if (c != channel) ASSERT_EQ(icon.pixels[p + size_t(c)], 0);
        ASSERT_GT(icon.pixels[p + size_t(channel)], 0);
    }
    EXPECT_GT(drawn, 100);
}

TEST(ItemIconRender, ChestFromItsEntityModelWithTheNormalOrTrappedTexture) {
    itemtest::ItemPack pack;
    // One box is enough to draw pixels. The textures are solid and each lights a single channel,
    // so the icon tells which file was used whatever part of it a face maps to.
    pack.entityModels({{"zuriredev:chest#main",
                        kit::entityModelJson(kit::kitBox("bottom", {1, 0, 1}, {14, 10, 14}, 0, 0, 64, 64))}});
    pack.textures.texture("entity/chest/normal", solidRgba(64, 64, {200, 0, 0, 255}));
    pack.textures.texture("entity/chest/trapped", solidRgba(64, 64, {0, 0, 200, 255}));
    pack.models.model("item/chest", R"({"parent":"builtin/entity"})");
    pack.definition("chest", specialDefinition("item/chest", R"({"type":"chest"})"));
    pack.definition("trapped_chest", specialDefinition("item/chest", R"({"type":"chest","texture":"trapped"})"));
    ItemIcons& icons = pack.icons();
    expectOnlyChannel(icons.renderItem("chest", 32, -1), 0);
    expectOnlyChannel(icons.renderItem("trapped_chest", 32, -1), 2);
    // Even at another size the file is not read again, so the texture is kept between renders.
    icons.renderItem("trapped_chest", 48, -1);
    EXPECT_EQ(pack.reads("zuriredev:textures/entity/chest/trapped.png"), 1);
    EXPECT_EQ(pack.reads("zuriredev:textures/entity/chest/normal.png"), 1);
}

TEST(ItemIconRender, AChestWithoutItsModelIsLoggedOnceAndFallsBack) {
    itemtest::ItemPack pack;
    // The texture is there and the base model names no particle, so only the entity model is
    // lacking and the fallback can be nothing but the missing icon.
    pack.textures.texture("entity/chest/normal", solidRgba(64, 64, {200, 0, 0, 255}));
    pack.models.model("item/chest", R"({"parent":"builtin/entity"})");
    pack.definition("chest", specialDefinition("item/chest", R"({"type":"chest"})"));
    const std::string line = "chest icon: entity-models.json is not in";
    const size_t before = modeltest::logLinesWith(line);
    ItemIcons& icons = pack.icons();
    EXPECT_EQ(icons.renderItem("chest", 16, -1), missingIcon(pack.provider(), 16));
    icons.renderItem("chest", 16, -1);
    EXPECT_EQ(modeltest::logLinesWith(line), before + 1);
}

TEST(ItemIconRender, OtherSpecialsDrawTheirParticleCube) {
    itemtest::ItemPack pack;
    pack.textures.texture("block/red", solidRgba(16, 16, {200, 0, 0, 255}));
    pack.models.model("item/bed", R"({"parent":"builtin/entity","textures":{"particle":"block/red"}})");
    pack.models.model("item/plain", R"({"parent":"builtin/entity"})");
    pack.definition("bed", specialDefinition("item/bed", R"({"type":"bed","color":"red"})"));
    pack.definition("plain", specialDefinition("item/plain", R"({"type":"bed"})"));
    BlockModels& models = pack.provider();
    const Image icon = pack.icons().renderItem("bed", 48, -1);
    const std::vector<ModelQuad> cube = cubeQuads(models.textureLayer("block/red"));
    // The expected cube has the default gui transform and no tints, so the red must come from the
    // particle texture and not from the special's "color" key. The "plain" base names no particle,
    // which leaves the missing icon.
    EXPECT_EQ(icon, rasterizeIcon(&models, cube, defaultGuiTransform(), true, {}, 48, nullptr));
    EXPECT_EQ(pixel(icon, 24, 11), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(pack.icons().renderItem("plain", 48, -1), missingIcon(models, 48));
}

TEST(ItemIconRender, MissingDefinitionsAndModelsDrawTheMissingIcon) {
    itemtest::ItemPack pack;
    // "ghost" has a definition whose model does not exist and "absent" has no definition; both
    // give the missing icon. The "empty" type is a valid request to draw nothing, so it gives a
    // clear one.
    pack.definition("ghost", modelDefinition("item/ghost"));
    pack.definition("nothing_here", R"({"model":{"type":"empty"}})");
    ItemIcons& icons = pack.icons();
    BlockModels& models = pack.provider();
    const Image missing = missingIcon(models, 32);
    EXPECT_FALSE(isBlank(missing));
    EXPECT_EQ(icons.renderItem("absent", 32, -1), missing);
    EXPECT_EQ(icons.renderItem("ghost", 32, -1), missing);
    EXPECT_EQ(icons.renderItem("nothing_here", 32, -1), blankIcon(32));
    // Blank and missing results count as rendered too; the direct missingIcon call does not.
    EXPECT_EQ(icons.renderedIcons(), 3u);
}

TEST(ItemIconRender, DyeColourTable) {
    EXPECT_EQ(dyeColor("white"), 0xF9FFFEu);
    EXPECT_EQ(dyeColor("light_gray"), 0x9D9D97u);
    EXPECT_EQ(dyeColor("black"), 0x1D1D21u);
    // Names match exactly: the capital makes this an unknown name, so it gives white and not the
    // 0xB02E26 of "red".
    EXPECT_EQ(dyeColor("Red"), 0xF9FFFEu);
    EXPECT_EQ(dyeColor(""), 0xF9FFFEu);
}

}  // namespace
}  // namespace drovik
