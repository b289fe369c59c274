// The texture side of the block models provider without GL: layers loaded by name, the layer
// size, transparency classes, scaling, the layer limit, colour maps, default tints and the biome
// tint table.
#include "client/render/blocks/block_models.h"

#include <gtest/gtest.h>

#include <cmath>

#include "client/render/gl/texture_manager.h"
#include "tests/client/render/blocks/provider_test_support.h"

namespace drovik {
namespace {

using modeltest::logLinesWith;
using modeltest::pixelOf;
using modeltest::ProviderPack;
using Rgba = std::array<uint8_t, 4>;

// A picture whose every pixel tells its position: red = column, green = row.
Image positions(int w, int h) {
    // Blue 77 and alpha 255 are the same in every pixel, so a wrong channel order or a blended
    // pixel would show. Column and row go into one byte each, so neither side may exceed 256 or
    // positions would repeat.
    Image image = kit::solidImage(w, h, {0, 0, 0, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding, four bytes a pixel: with w = 8 the pixel at
            // column 3, row 2 starts at byte (2 * 8 + 3) * 4 = 76.
            uint8_t* p = &image.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 77;
        }
    return image;
}

// The width of block/stone sets the size of every layer, up to 256. The 8 x 64 strip gives 8, so
// the height has no say, and a stone that is absent or cannot be decoded gives 16.
TEST(BlockTextures, LayerSizeComesFromStone) {
    struct Case {
        const char* name;
        std::optional<Image> stone;
        const char* raw;  // broken stone bytes
        int size;
    };
    const Case cases[] = {
        {"no stone", std::nullopt, nullptr, 16},
        {"32 wide", kit::solidImage(32, 32, {120, 120, 120, 255}), nullptr, 32},
        {"a strip", kit::solidImage(8, 64, {120, 120, 120, 255}), nullptr, 8},
        {"512 wide is capped", kit::solidImage(512, 512, {120, 120, 120, 255}), nullptr, 256},
        {"broken", std::nullopt, "\x89PNG not really", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A provider has one layer size for all its layers, so each case needs a pack and a
        // provider of its own.
        ProviderPack pack;
        if (c.stone) pack.textures.texture("block/stone", *c.stone);
        if (c.raw) pack.textures.rawTexture("block/stone", c.raw);
        BlockModels& models = pack.provider();
        EXPECT_EQ(models.textureSize(), c.size);
        EXPECT_EQ(models.layerImage(0), missingTexture(c.size));  // "missingno"
        EXPECT_EQ(models.textureLayer("missingno"), 0);
        // Where stone is absent or broken, this returns the missing texture, which has the layer
        // size too; the two checks below therefore hold for every case.
        const Image stone = models.layerImage(models.textureLayer("block/stone"));
        EXPECT_EQ(stone.width, c.size);
        EXPECT_EQ(stone.height, c.size);
    }
}

TEST(BlockTextures, MissingTexturesLogOnceAndKeepTheirLayer) {
    ProviderPack pack;
    pack.textures.rawTexture("block/broken_once", "not a picture");
    BlockModels& models = pack.provider();
    // A file that is there but cannot be decoded says so and why, not "not found".
    const std::pair<const char*, std::string> cases[] = {
        {"block/absent_once", "block texture block/absent_once not found"},
        {"block/broken_once",
         "block texture block/broken_once cannot be decoded (zuriredev:textures/block/broken_once.png): not a PNG file"},
    };
    for (const auto& [name, line] : cases) {
        // The log outlives a single test, so the checks compare against the counts taken before
        // the first request instead of expecting exactly one line.
        const size_t before = logLinesWith(line);
        // This wider count catches a second line with other words, such as a broken file that is
        // also reported as not found. The space after the name keeps longer names that begin the
        // same way from being counted.
        const size_t anyBefore = logLinesWith(std::string("block texture ") + name + " ");
        const uint16_t first = models.textureLayer(name);
        const uint16_t second = models.textureLayer(name);
        EXPECT_NE(first, 0) << name;  // a layer of its own, not layer 0
        EXPECT_EQ(second, first) << name;
        EXPECT_EQ(logLinesWith(line), before + 1) << name;
        EXPECT_EQ(logLinesWith(std::string("block texture ") + name + " "), anyBefore + 1) << name;
        EXPECT_EQ(models.layerImage(first), missingTexture(16)) << name;
        // The missing texture counts as opaque, so a failed layer answers 0 here like any solid
        // picture.
        EXPECT_EQ(models.layerTransparency(first), 0) << name;
    }
    // Two requests cost one lookup of the file: the failure is remembered together with its layer.
    EXPECT_EQ(pack.reads("zuriredev:textures/block/absent_once.png"), 1);
}

// The default namespace is filled in before the name is looked up, so both spellings are one key.
// Another namespace with the same path stays a different texture.
TEST(BlockTextures, NamesWithAndWithoutTheNamespaceShareALayer) {
    ProviderPack pack;
    pack.textures.texture("block/shared", kit::solidImage(16, 16, {1, 2, 3, 255}));
    pack.textures.texture("mod:block/shared", kit::solidImage(16, 16, {9, 8, 7, 255}));
    BlockModels& models = pack.provider();
    const uint16_t plain = models.textureLayer("block/shared");
    EXPECT_EQ(models.textureLayer("zuriredev:block/shared"), plain);
    const uint16_t mod = models.textureLayer("mod:block/shared");
    EXPECT_NE(mod, plain);
    EXPECT_EQ(pixelOf(models.layerImage(plain), 3, 3), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixelOf(models.layerImage(mod), 3, 3), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(pack.reads("zuriredev:textures/block/shared.png"), 1);
    // Layer 0 for the missing texture, one layer for the two spellings and one for the mod's
    // picture make 3; a second layer for the prefixed spelling would make 4.
    EXPECT_EQ(models.textureLayerCount(), 3);
}

// One texel is enough to move a picture out of class 0: any alpha strictly between 0 and 255 makes
// it 2, otherwise an alpha of 0 makes it 1.
TEST(BlockTextures, TransparencyClasses) {
    ProviderPack pack;
    Image cutout = kit::solidImage(16, 16, {10, 200, 10, 255});
    // Byte 3 is the alpha of the first pixel; the other 255 pixels stay solid.
    cutout.pixels[3] = 0;
    Image translucent = kit::solidImage(16, 16, {10, 10, 200, 255});
    // Byte 7 is the alpha of the second pixel. 254 is the smallest step away from solid, so a
    // class test with some tolerance would fail here.
    translucent.pixels[7] = 254;
    pack.textures.texture("block/opaque", kit::solidImage(16, 16, {200, 10, 10, 255}));
    pack.textures.texture("block/cutout", cutout);
    pack.textures.texture("block/translucent", translucent);
    // Wholly clear is still class 1: no texel has a partial alpha, so nothing needs blending.
    pack.textures.texture("block/clear", kit::solidImage(16, 16, {0, 0, 0, 0}));
    BlockModels& models = pack.provider();
    const std::pair<const char*, uint8_t> cases[] = {
        {"block/opaque", 0}, {"block/cutout", 1}, {"block/translucent", 2}, {"block/clear", 1}};
    for (const auto& [name, transparency] : cases) {
        const TextureLayerInfo info = models.textureLayerInfo(name);
        EXPECT_EQ(info.transparency, transparency) << name;
        EXPECT_EQ(models.layerTransparency(info.layer), transparency) << name;
    }
    // A layer number that was never handed out answers as the missing texture does, opaque and 16
    // wide, instead of reading past the end.
    EXPECT_EQ(models.layerTransparency(999), 0);
    EXPECT_EQ(models.layerImage(999), missingTexture(16));
}

TEST(BlockTextures, PicturesAreScaledByNearestNeighbour) {
    ProviderPack pack;
    pack.textures.texture("block/small", positions(8, 8));     // up to 16
    pack.textures.texture("block/large", positions(64, 64));   // down to 16
    pack.textures.texture("block/wide", positions(32, 16));    // squeezed whole
    // 24 is no multiple of 16, so the picture is no strip of whole frames; still only its upper 16
    // rows are used, hence the source height of 16 in the table below.
    pack.textures.texture("block/tall", positions(16, 24));    // its top square
    BlockModels& models = pack.provider();
    struct Case {
        const char* name;
        int sourceW, sourceH;  // of the part that becomes the layer
    };
    for (const Case& c : {Case{"block/small", 8, 8}, Case{"block/large", 64, 64}, Case{"block/wide", 32, 16},
                          Case{"block/tall", 16, 16}}) {
        SCOPED_TRACE(c.name);
        const Image layer = models.layerImage(models.textureLayer(c.name));
        ASSERT_EQ(layer.width, 16);
        ASSERT_EQ(layer.height, 16);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                // Each texel takes the source pixel at its index times source size over 16,
                // rounded down. Column 5 reads column 2 of the 8 wide picture, 20 of the 64 wide
                // one and 10 of the 32 wide one, whose rows stay as they are.
                const Rgba expected{uint8_t(j * c.sourceW / 16), uint8_t(i * c.sourceH / 16), 77, 255};
                ASSERT_EQ(pixelOf(layer, j, i), expected) << "row " << i << ", column " << j;
            }
    }
}

TEST(BlockTextures, MetadataChoosesTheMipStrategy) {
    // Transparent texels keep their own colour under "mean"; a cut-out chain fills them.
    Image picture = kit::solidImage(16, 16, {200, 100, 50, 255});
    // The temporary array lives until the end of the full statement, so the pointer from data() is
    // still good while copy_n runs.
    for (int i = 0; i < 16; ++i) std::copy_n(Rgba{1, 2, 3, 0}.data(), 4, &picture.pixels[size_t(i) * 4]);  // top row
    ProviderPack pack;
    pack.textures.texture("block/auto", picture);
    pack.textures.texture("block/mean", picture);
    pack.textures.metadata("block/mean", R"({"texture": {"mipmap_strategy": "mean"}})");
    BlockModels& models = pack.provider();
    // All solid texels share one colour, so the filled colour is exact however the fill weighs its
    // neighbours. Only the colour changes; alpha stays 0, or the texel would become visible.
    EXPECT_EQ(pixelOf(models.layerImage(models.textureLayer("block/auto")), 4, 0), (Rgba{200, 100, 50, 0}));
    EXPECT_EQ(pixelOf(models.layerImage(models.textureLayer("block/mean")), 4, 0), (Rgba{1, 2, 3, 0}));
}

TEST(BlockTextures, LayersStopAtTheArrayLimit) {
    ProviderPack pack;
    // The picture is encoded once and its bytes are written under every name, which keeps a test
    // with this many files quick. The names alone make the layers distinct.
    const std::string bytes = kit::pngBytes(kit::solidImage(4, 4, {30, 60, 90, 255}));
    const int names = BlockModels::kMaxLayers;  // layer 0 is the missing texture, so one is left over
    for (int i = 0; i < names; ++i) pack.textures.rawTexture("block/t" + std::to_string(i), bytes);
    BlockModels& models = pack.provider();
    // Layers are handed out in the order of the requests: t0 gets 1, t1 gets 2, and the last one
    // that fits, t(kMaxLayers - 2), gets kMaxLayers - 1.
    for (int i = 0; i + 1 < names; ++i) ASSERT_EQ(models.textureLayer("block/t" + std::to_string(i)), i + 1);
    EXPECT_EQ(models.textureLayerCount(), BlockModels::kMaxLayers);
    const std::string last = "block/t" + std::to_string(names - 1);
    EXPECT_EQ(models.textureLayer(last), 0);
    // Asking again must give the same refusal and, as the count below shows, must not add a layer.
    EXPECT_EQ(models.textureLayer(last), 0);
    EXPECT_EQ(models.textureLayerCount(), BlockModels::kMaxLayers);
    EXPECT_EQ(pack.reads("zuriredev:textures/" + last + ".png"), 0);  // not even read
    EXPECT_EQ(models.textureLayer("block/t5"), 6);                     // known names still answer
}

// A 4 x 4 colour map whose pixel (x, y) is 0x10 * x, 0x10 * y, and `blue`.
Image colourMap(uint8_t blue, int w = 4, int h = 4) {
    Image map = kit::solidImage(w, h, {0, 0, blue, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &map.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The step of 0x10 fits a byte up to index 15 (0xF0), so a map may be at most 16 wide
            // and 16 high before its pixels repeat.
            p[0] = uint8_t(0x10 * x), p[1] = uint8_t(0x10 * y);
        }
    return map;
}

// Packs the colour of colourMap's pixel (x, y) as red, green, blue from the high byte down,
// without alpha: mapPixel(2, 2, 3) is 0x202003.
uint32_t mapPixel(int x, int y, uint8_t blue) { return uint32_t(0x10 * x) << 16 | uint32_t(0x10 * y) << 8 | blue; }

TEST(BlockTextures, ColourMaps) {
    ProviderPack pack;
    pack.textures.colormap("grass", colourMap(1));
    pack.textures.colormap("foliage", colourMap(2));
    BlockModels& models = pack.provider();
    struct Case {
        float temperature, downfall;
        int x, y;
    };
    const Case cases[] = {
        {2.0f, -1.0f, 0, 3},  // clamped to 1 and 0
        {0.0f, 0.0f, 3, 3},
        {0.5f, 1.0f, 1, 1},   // 1.5 and 1.5, truncated
        {0.8f, 0.4f, 0, 2},   // 0.6 and 2.04
        {-3.0f, 5.0f, 3, 3},
        {std::nanf(""), 0.5f, 3, 3},  // NaN reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.temperature) + ", " + std::to_string(c.downfall));
        // The maps differ only in blue, 1 against 2, so a lookup in the wrong map fails even where
        // the pixel is right.
        EXPECT_EQ(models.grassColour(c.temperature, c.downfall), mapPixel(c.x, c.y, 1));
        EXPECT_EQ(models.foliageColour(c.temperature, c.downfall), mapPixel(c.x, c.y, 2));
    }
    EXPECT_EQ(models.loadColormap("grass"), colourMap(1));
    // A map that cannot be loaded comes back as an image of width 0, which callers must check
    // before they index its pixels.
    EXPECT_EQ(models.loadColormap("none").width, 0);

    ProviderPack bare;
    bare.textures.rawTexture("colormap/grass", "broken");
    // A broken grass map and an absent foliage map both lead to a fixed colour, so the lookup
    // never depends on a map being there.
    EXPECT_EQ(bare.provider().grassColour(0.5f, 0.5f), 0x91BD59u);
    EXPECT_EQ(bare.provider().foliageColour(0.5f, 0.5f), 0x77AB2Fu);
    EXPECT_EQ(bare.provider().loadColormap("grass").width, 0);
}

TEST(BlockTextures, DefaultTints) {
    ProviderPack pack;
    pack.textures.colormap("grass", colourMap(1));
    pack.textures.colormap("foliage", colourMap(2));
    // The uneven 10 x 7 size tells the two ways of reading apart: the default takes 10 / 5 = 2 and
    // 7 / 3 = 2, whereas the climate lookup at 0.8 and 0.4 would land on column 1, row 4.
    pack.textures.colormap("dry_foliage", colourMap(3, 10, 7));
    BlockModels& models = pack.provider();
    ProviderPack bare;
    BlockModels& plain = bare.provider();
    struct Case {
        uint8_t kind;
        uint32_t withMaps, withoutMaps;
    };
    // Grass and foliage use pixel (0, 2), the one that temperature 0.8 and downfall 0.4 reach on a
    // 4 x 4 map. Water, fixed and untinted blocks need no map, and a kind outside the known ones,
    // here 9, gives white.
    const Case cases[] = {
        {TintKind::Grass, mapPixel(0, 2, 1), 0x91BD59},
        {TintKind::Foliage, mapPixel(0, 2, 2), 0x77AB2F},
        {TintKind::DryFoliage, mapPixel(2, 2, 3), 0xAE9F57},  // column 10 / 5, row 7 / 3
        {TintKind::Water, 0x3F76E4, 0x3F76E4},
        {TintKind::Fixed, 0x123456, 0x123456},
        {TintKind::None, 0xFFFFFF, 0xFFFFFF},
        {9, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        StateRenderInfo info;
        info.tintKind = c.kind;
        // The fixed colour is set for every kind, so the other rows also show that it is ignored
        // there.
        info.fixedColour = 0x123456;
        EXPECT_EQ(models.defaultTint(info), c.withMaps) << int(c.kind);
        EXPECT_EQ(plain.defaultTint(info), c.withoutMaps) << int(c.kind);
    }
    // The interface's own answers.
    struct Bare : BlockRenderProvider {
        // renderInfo returns a reference, so the record has to be a member that outlives the call.
        StateRenderInfo info;
        const StateRenderInfo& renderInfo(uint16_t) override { return info; }
    } base;
    StateRenderInfo grass;
    grass.tintKind = TintKind::Grass;
    EXPECT_EQ(base.defaultTint(grass), 0xFFFFFFu);
    SectionTints out;
    // 42 is a marker: after a false return it must still be there, since the caller's table is to
    // be left alone.
    out.tables[0][0] = 42;
    EXPECT_FALSE(base.sectionTints({}, 0, 0, 0, out));
    EXPECT_EQ(out.tables[0][0], 42u);
}

TEST(BlockTextures, BiomeTintTable) {
    ProviderPack pack;
    pack.textures.colormap("grass", colourMap(1));
    pack.textures.colormap("foliage", colourMap(2));
    pack.textures.colormap("dry_foliage", colourMap(3, 16, 16));
    BlockModels& models = pack.provider();
    EXPECT_TRUE(models.biomeTints().empty());

    // Record 0 takes its colours from the maps, record 1 carries its own for all four, and records
    // 2 and 3 are there for the modifier alone.
    std::vector<BiomeColourRecord> biomes(4);
    biomes[0].temperature = 2.0f;  // clamped: the maps' column 0
    biomes[0].downfall = 0.0f;
    biomes[1].temperature = 0.99f;
    biomes[1].downfall = 0.5f;
    biomes[1].grassColour = {0xABCDEF, true};
    biomes[1].foliageColour = {0x010203, true};
    biomes[1].dryFoliageColour = {0x040506, true};
    biomes[1].waterColour = {0x070809, true};
    biomes[1].grassColourModifier = 1;
    biomes[2].grassColourModifier = 2;
    biomes[3].grassColourModifier = 7;  // unknown: none
    models.setBiomeTints(&biomes);
    // A copy is kept, so the checks below do not depend on the later calls that replace the table.
    const std::vector<BiomeTint> tints = models.biomeTints();
    ASSERT_EQ(tints.size(), 4u);
    EXPECT_EQ(tints[0].grass, mapPixel(0, 3, 1));
    EXPECT_EQ(tints[0].foliage, mapPixel(0, 3, 2));
    // Temperature 1 gives column 0 and downfall 0 gives row 255, which lies past a map 16 high and
    // is held at its last row, 15.
    EXPECT_EQ(tints[0].dryFoliage, mapPixel(0, 15, 3));
    EXPECT_EQ(tints[0].water, 0x3F76E4u);
    EXPECT_EQ(tints[0].grassModifier, 0);
    EXPECT_EQ(tints[1].grass, 0xABCDEFu);
    EXPECT_EQ(tints[1].foliage, 0x010203u);
    EXPECT_EQ(tints[1].dryFoliage, 0x040506u);
    EXPECT_EQ(tints[1].water, 0x070809u);
    EXPECT_EQ(tints[1].grassModifier, 1);
    EXPECT_EQ(tints[2].grassModifier, 2);
    EXPECT_EQ(tints[3].grassModifier, 0);
    // The dry-foliage map is read at scale 255: 0.01 x 255 is column 2 of 16 (scale w - 1 would
    // give 0), and 1 - 0.495 row 128, the last.
    biomes[1].dryFoliageColour.present = false;
    // With present cleared the map decides, although the record still holds 0x040506. The edited
    // records are handed over again before the table is read.
    models.setBiomeTints(&biomes);
    EXPECT_EQ(models.biomeTints()[1].dryFoliage, mapPixel(2, 15, 3));

    // Without the dry-foliage map the colour falls back as the default tint does.
    ProviderPack bare;
    // provider() has to return the same object on every call, or the table set here would be gone
    // in the next two lines.
    bare.provider().setBiomeTints(&biomes);
    EXPECT_EQ(bare.provider().biomeTints()[0].dryFoliage, 0xAE9F57u);
    EXPECT_EQ(bare.provider().biomeTints()[0].grass, 0x91BD59u);

    // Null takes the table away, back to the empty state before the first call.
    models.setBiomeTints(nullptr);
    EXPECT_TRUE(models.biomeTints().empty());
}

// Names are compared whole and with case, so "Grass_block" gets no tint. The suffix "_leaves"
// gives foliage when something stands before it, as in "x_leaves"; "_leaves" and "leaves" do not
// qualify. Birch and spruce must be decided before that suffix rule, or they would lose their
// fixed colour.
TEST(BlockTextures, TintKindOfBlock) {
    const std::pair<const char*, uint8_t> cases[] = {
        {"grass_block", TintKind::Grass},      {"short_grass", TintKind::Grass},    {"tall_grass", TintKind::Grass},
        {"fern", TintKind::Grass},             {"large_fern", TintKind::Grass},     {"sugar_cane", TintKind::Grass},
        {"potted_fern", TintKind::Grass},      {"bush", TintKind::Grass},           {"pink_petals_unused", TintKind::Grass},
        {"water", TintKind::Water},            {"water_cauldron", TintKind::Water}, {"bubble_column", TintKind::Water},
        {"short_dry_grass", TintKind::DryFoliage}, {"tall_dry_grass", TintKind::DryFoliage},
        {"leaf_litter", TintKind::DryFoliage}, {"birch_leaves", TintKind::Fixed},   {"spruce_leaves", TintKind::Fixed},
        {"lily_pad", TintKind::Fixed},         {"vine", TintKind::Foliage},         {"oak_leaves", TintKind::Foliage},
        {"jungle_leaves", TintKind::Foliage},  {"acacia_leaves", TintKind::Foliage}, {"dark_oak_leaves", TintKind::Foliage},
        {"mangrove_leaves", TintKind::Foliage}, {"azalea_leaves", TintKind::Foliage}, {"x_leaves", TintKind::Foliage},
        {"_leaves", TintKind::None},           {"leaves", TintKind::None},          {"pink_petals", TintKind::None},
        {"stone", TintKind::None},             {"", TintKind::None},                {"Grass_block", TintKind::None},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(BlockModels::tintKindOfBlock(name), kind) << name;
}

}  // namespace
}  // namespace drovik
