/*
 * Paints a picture for each name from demoTextureNames() and two colour maps, and returns them all
 * as PNG bytes with their paths. Four fluid names go to fluidStrip() and also get an animation
 * description; the others go to texture(), which tries tests on the name in a fixed order and
 * draws by the first that fits. Variation comes from noise() seeded with a hash of the name, so a
 * name gives the same picture on every run.
 */
#include "tools/demo/demo_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "client/app/core/image.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_models.h"

namespace drovik::demo {

namespace {

using Rgba = std::array<uint8_t, 4>;
// Many drawing functions below use fixed columns and rows that assume 16, so this cannot be
// changed alone.
constexpr int kSize = 16;

// The FNV-1a hash. The cast to uint8_t keeps the result the same whether char is signed or not. A
// change here alters the seeded patterns and the fallback colours.
uint32_t hashOf(std::string_view text) {
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// A value 0..255 fixed by position and seed.
int noise(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps without undefined behaviour, and the shifts bring high bits down
    // into the byte returned. Callers also pass small item numbers in place of a position, to get
    // fixed values for a blade, a fruit or a speck of ore.
    uint32_t h = seed ^ (uint32_t(x) * 0x9E3779B1u) ^ (uint32_t(y) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return int(h & 0xFF);
}

// Moves red, green and blue by the same amount and leaves alpha alone, so translucent colours stay
// translucent. The clamp stops wrapping: 250 plus 20 gives 255, not 14.
Rgba shade(Rgba c, int delta) {
    for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t(std::clamp(int(c[size_t(i)]) + delta, 0, 255));
    return c;
}

// The drawing surface of the block textures. It starts fully transparent, so a drawing function
// sets only the pixels that should show.
struct Canvas {
    Image image;
    explicit Canvas(int w = kSize, int h = kSize) : image(kit::solidImage(w, h, {0, 0, 0, 0})) {}
    void set(int x, int y, Rgba c) {
        // Pixels outside the image are dropped. plant() needs this, because its outer blades can
        // lean past either edge.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        std::copy(c.begin(), c.end(), &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
    }
    // Every pixel the base colour, varied by noise of the given strength.
    void speckle(Rgba base, int strength, uint32_t seed, int top = 0, int height = kSize) {
        // The noise less 128 is scaled by the strength: 16 gives changes from -16 to 15. All three
        // channels move together, so only the brightness varies. The default height covers one
        // square, not a taller strip.
        for (int y = top; y < top + height; ++y)
            for (int x = 0; x < image.width; ++x) set(x, y, shade(base, (noise(x, y, seed) - 128) * strength / 128));
    }
};

bool has(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

// Base colours of the plain blocks.
Rgba baseColour(std::string_view name) {
    struct Entry {
        std::string_view key;
        Rgba colour;
    };
    // The first entry whose key occurs anywhere in the name wins, so order matters: "soul_sand"
    // has to stand before "sand", and "cobblestone" before "stone".
    static constexpr Entry kColours[] = {
        {"deepslate", {80, 80, 86, 255}},      {"cobblestone", {112, 112, 112, 255}}, {"stone", {126, 126, 126, 255}},
        {"granite", {150, 106, 86, 255}},      {"podzol", {92, 64, 34, 255}},         {"farmland", {104, 70, 46, 255}},
        {"dirt", {134, 96, 67, 255}},          {"sandstone", {216, 202, 152, 255}},   {"soul_sand", {82, 62, 50, 255}},
        {"soul_soil", {76, 58, 46, 255}},      {"sand", {220, 210, 160, 255}},        {"gravel", {134, 127, 124, 255}},
        {"bedrock", {60, 60, 60, 255}},        {"obsidian", {26, 20, 38, 255}},       {"netherrack", {112, 50, 50, 255}},
        {"magma", {150, 64, 22, 255}},         {"glowstone", {232, 200, 120, 255}},   {"snow", {245, 250, 250, 255}},
        {"concrete", {228, 230, 231, 255}},    {"redstone_block", {172, 22, 10, 255}}, {"redstone_lamp", {120, 80, 50, 255}},
        {"tnt", {200, 52, 40, 255}},           {"crafting_table", {150, 110, 62, 255}}, {"furnace", {110, 110, 110, 255}},
        {"chest", {162, 112, 52, 255}},        {"piston", {152, 140, 120, 255}},      {"observer", {92, 92, 92, 255}},
        {"cactus", {82, 132, 52, 255}},        {"anvil", {72, 72, 72, 255}},          {"end_gateway", {20, 20, 32, 255}},
        {"pillar", {220, 215, 200, 255}},      {"iron", {200, 200, 200, 255}},        {"copper", {190, 110, 80, 255}},
        {"polished_blackstone", {50, 44, 52, 255}}, {"light_weighted", {230, 190, 60, 255}}, {"comparator", {160, 158, 156, 255}},
        {"repeater", {160, 158, 156, 255}},
    };
    for (const Entry& e : kColours)
        if (has(name, e.key)) return e.colour;
    // A name without an entry gets a colour from its hash, each channel from 60 to 219, so it is
    // neither near black nor near white and stays the same between runs.
    const uint32_t h = hashOf(name);
    return {uint8_t(60 + h % 160), uint8_t(60 + (h >> 8) % 160), uint8_t(60 + (h >> 16) % 160), 255};
}

// Vertical blades or a stem with a head, on transparent ground; grey when the biome tints it.
Image plant(std::string_view name) {
    Canvas c;
    const uint32_t seed = hashOf(name);
    const bool tinted = has(name, "short_grass") || has(name, "tall_grass") || has(name, "sugar_cane");
    const bool flower = has(name, "dandelion") || has(name, "poppy") || has(name, "wither_rose");
    Rgba stem = tinted ? Rgba{150, 150, 150, 255} : has(name, "dead_bush") ? Rgba{120, 84, 40, 255} : Rgba{60, 140, 50, 255};
    if (has(name, "kelp") || has(name, "seagrass")) stem = {40, 120, 70, 255};
    if (flower) {
        // The stem runs down column 7 and steps to column 8 on rows 10 and 15, a slight kink.
        for (int y = 6; y < kSize; ++y) c.set(7 + (y % 5 == 0), y, stem);
        const Rgba head = has(name, "dandelion") ? Rgba{240, 220, 40, 255} : has(name, "poppy") ? Rgba{220, 30, 30, 255} : Rgba{40, 36, 36, 255};
        // The head is a diamond around (7.5, 4): row 4 fills columns 5 to 10, row 2 only columns 7
        // and 8. It is drawn after the stem and covers its top.
        for (int y = 2; y < 7; ++y)
            for (int x = 5; x < 11; ++x)
                if (std::abs(x - 7.5) + std::abs(y - 4) < 3.5) c.set(x, y, shade(head, noise(x, y, seed) % 30 - 15));
        return c.image;
    }
    for (int blade = 0; blade < 6; ++blade) {
        // The blades start at columns 1, 3, 6, 8, 11 and 13, each moved right by 0 or 1.
        const int x0 = 1 + blade * 5 / 2 + noise(blade, 0, seed) % 2;
        // The tips lie on rows 2 to 8. The second argument of noise() keeps this draw apart from
        // the column's.
        const int top = 2 + noise(blade, 1, seed) % 7;
        // A blade shifts one column for every six rows below its tip, odd blades to the right and
        // even ones to the left. It is 20 darker at the tip and gets 3 lighter with each row.
        for (int y = top; y < kSize; ++y) c.set(x0 + (y - top) / 6 * (blade % 2 ? 1 : -1), y, shade(stem, (y - top) * 3 - 20));
    }
    if (has(name, "berry") || has(name, "carrots") || has(name, "beetroots") || has(name, "potatoes") || has(name, "nether_wart")) {
        const Rgba fruit = has(name, "carrots") ? Rgba{240, 130, 30, 255} : has(name, "potatoes") ? Rgba{200, 170, 90, 255}
                                                                                                  : Rgba{170, 30, 40, 255};
        // Five dots in columns 2 to 13 and rows 3 to 11, drawn over the blades. Two may fall on
        // the same pixel, so fewer can show.
        for (int i = 0; i < 5; ++i) c.set(2 + noise(i, 2, seed) % 12, 3 + noise(i, 3, seed) % 9, fruit);
    }
    return c.image;
}

// A stick with a bright tip (torches, rods, levers).
Image stick(std::string_view name) {
    Canvas c;
    // Rods other than the end rod get a reddish shaft; the end rod's pale one is chosen in the
    // loop below.
    const Rgba wood = has(name, "rod") && !has(name, "end") ? Rgba{200, 110, 80, 255} : Rgba{110, 80, 45, 255};
    const Rgba tip = has(name, "redstone") ? Rgba{230, 30, 20, 255} : has(name, "soul") ? Rgba{90, 220, 230, 255}
                                                                                       : Rgba{250, 210, 90, 255};
    for (int y = 6; y < kSize; ++y)
        for (int x = 7; x < 9; ++x) c.set(x, y, has(name, "end_rod") ? Rgba{240, 240, 230, 255} : wood);
    for (int y = 4; y < 6; ++y)
        for (int x = 7; x < 9; ++x) c.set(x, y, tip);
    return c.image;
}

Image planks(Rgba base, uint32_t seed) {
    Canvas c;
    c.speckle(base, 10, seed);
    // Dark seams on rows 3, 7, 11 and 15 leave boards three rows high. They must follow the
    // speckle, which paints the whole square.
    for (int y = 3; y < kSize; y += 4)
        for (int x = 0; x < kSize; ++x) c.set(x, y, shade(base, -45));
    // One dark mark per board, spread so that they do not line up: columns 3, 10, 1 and 8.
    for (int row = 0; row < 4; ++row) c.set((row * 7 + 3) % kSize, row * 4 + 1, shade(base, -35));
    return c.image;
}

Image bricks(Rgba base, uint32_t seed) {
    Canvas c;
    c.speckle(base, 12, seed);
    // Mortar fills every fourth row and every eighth column, the columns shifted by 4 in every
    // other course: joints at 0 and 8 in the first, at 4 and 12 in the second.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 0) c.set(x, y, {200, 196, 186, 255});
    return c.image;
}

// The tests run from special to general and each returns, so their order is part of the result: a
// new test placed too late may never see its name, and one placed too early can take names from
// those below.
Image texture(std::string_view path) {
    // Drops the folder: "block/oak_log" becomes "oak_log". Without a slash, npos + 1 wraps to 0
    // and the whole path is used.
    const std::string_view name = path.substr(path.find('/') + 1);
    const uint32_t seed = hashOf(name);
    Canvas c;
    const Rgba oak{162, 130, 78, 255};
    // Stands before the wood test, which would take "oak_leaves" for its "oak_". About 22 percent
    // of the pixels (56 of 256 noise values) become holes; the shade swaps x and y so that it does
    // not follow the pattern of the holes.
    if (has(name, "_leaves")) {
        // Grey, tinted by the biome's foliage colour, with holes.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                c.set(x, y, noise(x, y, seed) < 56 ? Rgba{0, 0, 0, 0} : shade({128, 128, 128, 255}, noise(y, x, seed) / 4 - 32));
        return c.image;
    }
    if (name == "grass_block_top") {
        c.speckle({150, 150, 150, 255}, 24, seed);  // the biome's grass colour tints it
        return c.image;
    }
    if (name == "grass_block_side" || name == "grass_block_snow" || name == "mycelium_side") {
        // Dirt under a band of the top's colour.
        const Rgba band = name == "grass_block_side" ? Rgba{92, 150, 60, 255}
                          : name == "grass_block_snow" ? Rgba{240, 246, 246, 255}
                                                       : Rgba{112, 96, 112, 255};
        // The dirt fills the square first and the band is painted over it.
        c.speckle(baseColour("dirt"), 16, seed);
        // The band is 3 or 4 rows deep, chosen per column, which gives it a ragged lower edge.
        for (int x = 0; x < kSize; ++x)
            for (int y = 0; y < 3 + noise(x, 0, seed) % 2; ++y) c.set(x, y, shade(band, noise(x, y, seed) / 10));
        return c.image;
    }
    if (name == "mycelium_top") {
        c.speckle({112, 96, 112, 255}, 20, seed);
        return c.image;
    }
    if (name == "glass") {
        for (int i = 0; i < kSize; ++i) {
            c.set(i, 0, {220, 236, 240, 255}), c.set(i, kSize - 1, {220, 236, 240, 255});
            c.set(0, i, {220, 236, 240, 255}), c.set(kSize - 1, i, {220, 236, 240, 255});
        }
        // A short diagonal glint from (3, 6) to (6, 3); the rest of the pane stays transparent
        // inside its frame.
        for (int i = 3; i < 7; ++i) c.set(i, 9 - i, {240, 250, 252, 255});
        return c.image;
    }
    // These colours have an alpha below 255, which the speckle keeps, so the blocks can be seen
    // through.
    if (name == "ice" || name == "slime_block" || name == "honey_block" || name == "nether_portal") {
        const Rgba base = name == "ice"           ? Rgba{160, 200, 250, 170}
                          : name == "slime_block" ? Rgba{110, 190, 90, 190}
                          : name == "honey_block" ? Rgba{240, 170, 40, 200}
                                                  : Rgba{120, 40, 200, 180};
        c.speckle(base, 12, seed);
        return c.image;
    }
    // The name still yields a file, holding a fully transparent picture.
    if (name == "structure_void") return c.image;  // nothing to see
    // Names ending in "dot" get a diamond around the centre; the others get a strip of columns 5
    // to 10 over the full height.
    if (has(name, "redstone_dust")) {
        // Grey: the wire's power colours it.
        for (int y = 0; y < kSize; ++y)
            for (int x = 5; x < 11; ++x)
                if (name.ends_with("dot") ? std::abs(x - 7.5) + std::abs(y - 7.5) < 4 : true) c.set(x, y, shade({210, 210, 210, 255}, -noise(x, y, seed) / 6));
        return c.image;
    }
    if (has(name, "torch") || has(name, "rod") || name == "lever") return stick(name);
    // Each column of flame starts on a row from 4 to 11 and reaches the bottom. The shade falls by
    // 4 for each row upwards, so the tips are darker than the base.
    if (has(name, "fire")) {
        const Rgba flame = has(name, "soul") ? Rgba{80, 200, 230, 255} : Rgba{240, 140, 30, 255};
        for (int x = 0; x < kSize; ++x)
            for (int y = 4 + noise(x, 0, seed) % 8; y < kSize; ++y) c.set(x, y, shade(flame, (y - kSize) * 4 + noise(x, y, seed) / 8));
        return c.image;
    }
    if (name == "ladder") {
        for (int y = 0; y < kSize; ++y) c.set(2, y, oak), c.set(13, y, oak);
        // Rungs on rows 2, 6, 10 and 14 join the two rails.
        for (int y = 2; y < kSize; y += 4)
            for (int x = 2; x < 14; ++x) c.set(x, y, oak);
        return c.image;
    }
    if (name == "lantern") {
        for (int y = 5; y < 14; ++y)
            for (int x = 5; x < 11; ++x) c.set(x, y, y == 5 || y == 13 || x == 5 || x == 10 ? Rgba{60, 60, 70, 255} : Rgba{250, 200, 90, 255});
        return c.image;
    }
    // The test for "grass" would also match "grass_block_top", so the exact names of the grass
    // block must be handled before it.
    if (has(name, "sapling") || has(name, "grass") || has(name, "bush") || has(name, "kelp") || has(name, "seagrass") ||
        has(name, "sugar_cane") || has(name, "stem") || has(name, "wheat") || has(name, "carrots") || has(name, "potatoes") ||
        has(name, "beetroots") || has(name, "nether_wart") || has(name, "dandelion") || has(name, "poppy") || has(name, "rose"))
        return plant(name);
    // This test and the next stand before the wood test, which would otherwise draw "oak_log" and
    // "oak_log_top" as planks.
    if (name.ends_with("_log_top")) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The distance from the centre makes the rings: beyond 6.8 is bark, and within it
                // every odd whole distance is darker. Pixel (9, 7) lies at about 1.58, which
                // counts as 1, so it is dark; (7, 7) at about 0.71 is plain.
                const double r = std::hypot(x - 7.5, y - 7.5);
                c.set(x, y, r > 6.8 ? shade({104, 82, 50, 255}, noise(x, y, seed) / 12) : shade(oak, int(r) % 2 ? -18 : 0));
            }
        return c.image;
    }
    if (name.ends_with("_log")) {
        // Every third column is 20 darker, which gives the bark its upright grooves.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) c.set(x, y, shade({104, 82, 50, 255}, (x % 3 == 0 ? -20 : 0) + noise(x, y, seed) / 16 - 8));
        return c.image;
    }
    // Any name with "oak_" in it ends here, so an oak door is drawn as planks and never reaches
    // the door branch below.
    if (has(name, "oak_") || has(name, "cherry") || has(name, "bamboo") || has(name, "crimson") || name == "crafting_table" ||
        name == "chest") {
        // The crafting table and the chest fall through to baseColour(), so their wood tones come
        // from that table.
        const Rgba wood = has(name, "cherry") ? Rgba{226, 178, 172, 255} : has(name, "bamboo") ? Rgba{200, 180, 80, 255}
                        : has(name, "crimson") ? Rgba{120, 50, 70, 255} : name == "oak_planks" || has(name, "oak_") ? oak
                                                                                                               : baseColour(name);
        return planks(wood, seed);
    }
    if (has(name, "bricks")) return bricks(has(name, "stone") ? Rgba{118, 118, 118, 255} : Rgba{150, 74, 60, 255}, seed);
    if (name.ends_with("_ore")) {
        c.speckle(baseColour("stone"), 14, seed);
        const Rgba ore = has(name, "coal") ? Rgba{30, 30, 30, 255} : has(name, "iron") ? Rgba{216, 176, 140, 255}
                                                                                      : Rgba{90, 230, 220, 255};
        // Six specks of three pixels in an L shape. The remainder by 14 gives corners from 0 to
        // 13, so the extra pixel to the right or below stays inside the square. Specks may
        // overlap.
        for (int i = 0; i < 6; ++i) {
            const int x = noise(i, 7, seed) % 14, y = noise(7, i, seed) % 14;
            c.set(x, y, ore), c.set(x + 1, y, ore), c.set(x, y + 1, ore);
        }
        return c.image;
    }
    if (has(name, "door") || has(name, "trapdoor")) {
        c.speckle(baseColour(name), 10, seed);
        // A darker line along the top and the left edge sets the panel off.
        for (int i = 0; i < kSize; ++i) c.set(i, 0, shade(baseColour(name), -40)), c.set(0, i, shade(baseColour(name), -40));
        return c.image;
    }
    // The fallback for plain blocks. Concrete gets a strength of 3, changes of at most 3 steps, so
    // it looks almost even next to the others at 18.
    c.speckle(baseColour(name), has(name, "concrete") ? 3 : 18, seed);
    return c.image;
}

// An animated fluid: `frames` squares whose pattern moves by one step per frame.
Image fluidStrip(bool lava, bool flowing, int frames) {
    // The frames are stacked from top to bottom, frame f starting at row f * 16; 16 frames make a
    // strip of 16 x 256.
    Canvas c(kSize, kSize * frames);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The phase makes one full turn over all frames, so the step from the last frame
                // back to the first is like any other. The flowing wave uses twice the phase; a
                // factor that is not a whole number would make the loop jump.
                const double phase = 2 * 3.14159265358979 * f / frames;
                const double wave = flowing ? std::sin((x + y) * 0.8 - phase * 2) : std::sin(x * 0.7 + phase) + std::cos(y * 0.9 - phase);
                const int light = int(wave * 12);
                // Water is grey, coloured by the biome's water colour; lava is opaque.
                const Rgba base = lava ? Rgba{214, 92, 20, 255} : Rgba{176, 180, 186, 190};
                Rgba px = shade(base, light);
                // A single sine stays at or below 1 while the sum of two reaches almost 2, so
                // these bright spots appear in still lava only.
                if (lava && wave > 1.1) px = {250, 190, 60, 255};
                c.set(x, f * kSize + y, px);
            }
    return c.image;
}

// A colour map: temperature falls to the right, downfall times temperature downwards.
Image colourMap(Rgba warmWet, Rgba warmDry, Rgba cold) {
    Image map = kit::solidImage(256, 256, {0, 0, 0, 255});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // At the left edge t is 1 and at the top `wet` is 1. So the top left corner is exactly
            // warmWet, the bottom left warmDry, and the whole right edge `cold`, whatever the row.
            const double t = 1 - x / 255.0, wet = 1 - y / 255.0;
            uint8_t* p = &map.pixels[(size_t(y) * 256 + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i) {
                const double warm = warmWet[size_t(i)] * wet + warmDry[size_t(i)] * (1 - wet);
                // Both blends use weights that add up to 1, so the result stays within 0 to 255
                // and the cast loses nothing. Alpha keeps the 255 set above.
                p[i] = uint8_t(std::lround(warm * t + cold[size_t(i)] * (1 - t)));
            }
        }
    return map;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoTextureFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    const std::string root = "zuriredev/textures/";
    struct Fluid {
        const char* name;
        bool lava, flowing;
        int frames, frametime;
    };
    // The names must equal those of demoTextureNames(): an entry missing there is not written, and
    // a fluid missing here is drawn by texture() as a still picture.
    static constexpr Fluid kFluids[] = {{"block/water_still", false, false, 16, 2},
                                        {"block/water_flow", false, true, 16, 1},
                                        {"block/lava_still", true, false, 20, 2},
                                        {"block/lava_flow", true, true, 16, 3}};
    for (const std::string& name : demoTextureNames()) {
        // Stays null for a name that is not a fluid. The pointer refers to the static table, so it
        // remains valid after the search.
        const Fluid* fluid = nullptr;
        for (const Fluid& f : kFluids)
            if (name == f.name) fluid = &f;
        if (fluid) {
            files.emplace_back(root + name + ".png", kit::pngBytes(fluidStrip(fluid->lava, fluid->flowing, fluid->frames)));
            files.emplace_back(root + name + ".png.mcmeta",
                               "{\n  \"animation\": {\n    \"frametime\": " + std::to_string(fluid->frametime) + "\n  }\n}\n");
        } else {
            files.emplace_back(root + name + ".png", kit::pngBytes(texture(name)));
        }
    }
    // The arguments are the warm and wet, the warm and dry, and the cold colour, in that order.
    // These two maps are added after the loop and do not depend on the list of names.
    files.emplace_back(root + "colormap/grass.png",
                       kit::pngBytes(colourMap({72, 181, 24, 255}, {191, 183, 85, 255}, {128, 180, 151, 255})));
    files.emplace_back(root + "colormap/foliage.png",
                       kit::pngBytes(colourMap({26, 191, 0, 255}, {174, 164, 42, 255}, {96, 161, 123, 255})));
    return files;
}

}  // namespace drovik::demo
