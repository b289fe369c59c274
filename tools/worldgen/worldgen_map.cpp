// drovik-worldgen-map <out.png> [--seed N] [--x X] [--z Z] [--nether | --end] [--data FOLDER] [--heights]
// Generates the 256 x 256 blocks whose north-west corner is (X, Z) (default -128, -128) and
// writes a 512 x 256 picture: on the left the top block of each column shaded by its height, on
// the right each column's biome at its surface (one colour per biome, named on standard output).
// Chunks are made as the world renderer's chunk jobs make them: the dimension's generator with its
// column hook (caves and ores, the nether's caves), then decorated in the overworld (trees,
// plants, snow and ice), populated in the nether and the end. --heights also prints the height of
// every column (one above its top block), a row of 256 numbers for each z from north to south.
// Without --data it uses the demo data (written into a temporary folder).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "client/data/block_registry.h"
#include "platform/png_writer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;
using namespace drovik;

namespace {

// Channels are plain ints rather than bytes so that shading can multiply them freely. They must be
// back within 0 to 255 before they are cast into the pixel buffer.
struct Rgb {
    int r, g, b;
};

// Looks for the whole name in the two tables first and falls back to its ending, so an exact entry
// wins over a suffix rule. Keys carry no namespace prefix, so the caller has to pass bare names
// such as "stone".
Rgb blockColour(const std::string& name) {
    // Both tables are static, so they are built on the first call and not again for each of the
    // 65,536 columns.
    static const std::map<std::string, Rgb> colours = {
        {"water", {48, 88, 200}},        {"lava", {220, 90, 20}},         {"sand", {219, 207, 163}},
        {"grass_block", {95, 160, 60}},  {"dirt", {134, 96, 67}},         {"stone", {125, 125, 125}},
        {"gravel", {136, 126, 126}},     {"snow_block", {240, 248, 255}}, {"packed_ice", {160, 190, 250}},
        {"bedrock", {60, 60, 60}},       {"netherrack", {110, 40, 40}},   {"end_stone", {220, 222, 160}},
        {"terracotta", {152, 94, 67}},   {"orange_terracotta", {162, 84, 38}},
        {"red_terracotta", {143, 61, 46}}, {"white_terracotta", {209, 178, 161}},
        {"yellow_terracotta", {186, 133, 35}}, {"brown_terracotta", {77, 51, 35}},
        {"light_gray_terracotta", {135, 107, 98}}};
    static const std::map<std::string, Rgb> details = {
        {"short_grass", {120, 190, 80}}, {"tall_grass", {130, 200, 90}}, {"fern", {90, 150, 70}},
        {"dead_bush", {150, 110, 50}},   {"cactus", {40, 120, 40}},       {"snow", {250, 250, 250}},
        {"ice", {150, 180, 250}},        {"seagrass", {40, 110, 90}},     {"kelp", {50, 120, 60}},
        {"kelp_plant", {50, 120, 60}},   {"lily_pad", {30, 140, 40}},     {"sugar_cane", {150, 200, 110}},
        {"dandelion", {250, 230, 40}},   {"poppy", {230, 30, 30}},        {"cornflower", {70, 100, 230}},
        {"azure_bluet", {220, 230, 240}}, {"oxeye_daisy", {240, 240, 220}}, {"allium", {190, 110, 230}},
        {"blue_orchid", {40, 170, 230}}, {"lily_of_the_valley", {245, 245, 245}}, {"sunflower", {255, 210, 0}},
        {"rose_bush", {200, 20, 40}},    {"lilac", {200, 150, 210}},      {"peony", {230, 170, 210}},
        {"glowstone", {250, 210, 120}},  {"fire", {255, 150, 0}},         {"soul_fire", {80, 220, 230}},
        {"obsidian", {20, 16, 32}},      {"iron_bars", {160, 160, 170}},  {"magma_block", {180, 70, 20}},
        {"nether_quartz_ore", {200, 180, 170}}, {"nether_gold_ore", {210, 170, 60}}};
    if (auto it = colours.find(name); it != colours.end()) return it->second;
    if (auto it = details.find(name); it != details.end()) return it->second;
    auto ends = [&](const char* tail) { return name.size() >= std::strlen(tail) && name.ends_with(tail); };
    // The cherry and spruce tests look only at the start of the name. Other names ending in
    // "_leaves" share one green.
    if (ends("_leaves")) return name.starts_with("cherry") ? Rgb{240, 170, 200} : name.starts_with("spruce") ? Rgb{40, 80, 50} : Rgb{40, 110, 30};
    if (ends("_log") || ends("_stem")) return {100, 75, 45};
    if (ends("_tulip")) return {240, 120, 60};
    // Magenta marks a block that neither the tables nor the suffix rules know, so a missing entry
    // stands out in the picture.
    return Rgb{200, 0, 200};
}

// Spreads neighbouring ids over very different colours by multiplying with a large odd constant in
// wrapping 32-bit arithmetic. The result depends on the id alone, so the picture and the printed
// legend agree. Id 0 gives h = 0x9E3779B1, and its top byte 158 makes red 64 + 158 = 222.
Rgb biomeColour(uint16_t id) {
    const uint32_t h = (static_cast<uint32_t>(id) + 1) * 2654435761u;
    // The remainder by 192 plus 64 keeps each channel within 64 to 255, bright enough to tell from
    // the black of an empty column and always two hex digits in the legend.
    return {static_cast<int>(64 + (h >> 24) % 192), static_cast<int>(64 + (h >> 16) % 192),
            static_cast<int>(64 + (h >> 8) % 192)};
}

}  // namespace

int main(int argc, char** argv) {
    // The output path has to come first; an option in its place prints the usage text. Bad
    // arguments exit with 2, failures to load or write with 1.
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: drovik-worldgen-map <out.png> [--seed N] [--x X] [--z Z] [--nether | --end] [--data FOLDER] "
                             "[--heights]\n");
        return 2;
    }
    const fs::path out = argv[1];
    int64_t seed = 1;
    int32_t x0 = -128, z0 = -128;
    worldgen::GeneratorSettings settings;
    fs::path data;
    bool printHeights = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails its test below and ends up in the
        // unknown argument branch.
        const bool hasValue = i + 1 < argc;
        // Text that is not a number is read as 0 without an error. The same holds for --x and --z.
        if (arg == "--seed" && hasValue) seed = std::strtoll(argv[++i], nullptr, 10);
        else if (arg == "--x" && hasValue) x0 = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--z" && hasValue) z0 = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--data" && hasValue) data = argv[++i];
        else if (arg == "--nether") settings = worldgen::netherSettings();
        else if (arg == "--end") settings = worldgen::endSettings();
        else if (arg == "--heights") printHeights = true;
        else {
            std::fprintf(stderr, "drovik-worldgen-map: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    // The process id keeps runs at the same time out of each other's folders. The extra "data"
    // level matters because the cache is placed beside the data folder, which keeps it inside this
    // run's own folder.
    if (data.empty()) {
        data = fs::temp_directory_path() / ("drovik-worldgen-map-" + std::to_string(::getpid())) / "data";
        kit::writeDataFolder(data);
        kit::writeWorldgenFolder(data, {.demoTerrain = true});
    }
    std::string error;
    auto registry = BlockRegistry::loadFromGameData(data, data.parent_path() / "cache", error);
    if (!registry) {
        std::fprintf(stderr, "drovik-worldgen-map: %s\n", error.c_str());
        return 1;
    }
    std::shared_ptr<const worldgen::OverworldGenerator> shared = worldgen::makeDimension(data, *registry, seed, settings, error);
    if (!shared) {
        std::fprintf(stderr, "drovik-worldgen-map: %s\n", error.c_str());
        return 1;
    }
    const int32_t minY = shared->minY(), height = shared->height();
    const int w = 512, h = 256;
    // Filling with 255 makes every pixel opaque: the loops below write only red, green and blue
    // and leave the fourth byte alone.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
    std::vector<int> heights(256 * 256, 0);
    std::map<uint16_t, int> seenBiomes;
    const worldgen::ChunkPopulator populator(shared, worldgen::dimensionOf(settings));
    // A borrowed pointer, valid because shared lives until main returns.
    const worldgen::OverworldGenerator* g = shared.get();
    // The shift rounds down to a whole chunk, also for negative values: --x -100 gives chunk -7,
    // so the picture starts at block -112.
    const int32_t cx0 = x0 >> 4, cz0 = z0 >> 4;
    for (int32_t cz = cz0; cz < cz0 + 16; ++cz) {
        for (int32_t cx = cx0; cx < cx0 + 16; ++cx) {
            worldgen::ChunkExtras extras;
            const auto chunk = worldgen::generateDecorated(populator, cx, cz, &extras);
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    // Position within the picture, 0 to 255 on both axes, independent of the world
                    // coordinates.
                    const int px = (cx - cx0) * 16 + x, pz = (cz - cz0) * 16 + z;
                    // One above the highest block that is not air, after decoration.
                    int top = minY;
                    Block b = g->air;
                    // Searches downwards and stops at the first block that is not air, so water,
                    // leaves and plants count as the top. A column with nothing in it keeps top at
                    // minY.
                    for (int32_t y = minY + height - 1; y >= minY; --y) {
                        const Block here = chunk->getBlock(x, y, z);
                        if (here != g->air && here != 0) {
                            top = y + 1;
                            b = here;
                            break;
                        }
                    }
                    heights[static_cast<size_t>(pz) * 256 + static_cast<size_t>(px)] = top;
                    Rgb c{0, 0, 0};
                    // Empty columns stay black, and the block lookup is skipped for them.
                    if (top > minY) {
                        c = blockColour(registry->blockOf(b).name);
                        // Runs from 0.55 at the bottom of the world to 1.27 at the top, which is
                        // why the products are capped at 255. Halfway up it is 0.91, turning
                        // water's blue of 200 into 182.
                        const double shade = 0.55 + 0.45 * std::clamp((top - minY) / static_cast<double>(height), 0.0, 1.0) * 1.6;
                        c = {static_cast<int>(std::min(255.0, c.r * shade)), static_cast<int>(std::min(255.0, c.g * shade)),
                             static_cast<int>(std::min(255.0, c.b * shade))};
                    }
                    uint8_t* p = &pixels[(static_cast<size_t>(pz) * w + px) * 4];
                    p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
                    // Biomes are stored in cells of four blocks, with level 0 starting at y -64. A
                    // top of 64 gives 16 + 16 = 32, while 320 would give 96 and is clamped to the
                    // last level, 95.
                    const int level = std::clamp((std::max(top, minY) >> 2) - (-16), 0, 95);
                    // The index takes z before x, both reduced to cells 0 to 3 within the chunk.
                    const uint16_t biome = extras.biomes[worldgen::chunkQuartIndex(z >> 2, x >> 2, level)];
                    seenBiomes[biome]++;
                    const Rgb bc = biomeColour(biome);
                    // The same row, shifted 256 pixels into the right half.
                    uint8_t* q = &pixels[(static_cast<size_t>(pz) * w + 256 + px) * 4];
                    q[0] = static_cast<uint8_t>(bc.r), q[1] = static_cast<uint8_t>(bc.g), q[2] = static_cast<uint8_t>(bc.b);
                }
            }
        }
    }
    if (!platform::writePngFile(out, w, h, pixels.data())) {
        std::fprintf(stderr, "drovik-worldgen-map: could not write %s\n", out.c_str());
        return 1;
    }
    // The map is ordered by id, so the legend comes out in the same order on every run, and its
    // counts add up to 65,536.
    for (const auto& [biome, count] : seenBiomes) {
        const Rgb c = biomeColour(biome);
        // The bounds test prints "?" for an id beyond the biome list instead of reading past its
        // end.
        std::printf("biome %s: #%02x%02x%02x, %d columns\n", (biome < g->biomes->biomes.size() ? g->biomes->biomes[biome].name.c_str() : "?"), c.r, c.g, c.b, count);
    }
    if (printHeights) {
        // Prints the corner after rounding to whole chunks, which is where the rows really begin.
        std::printf("heights from %d, %d:\n", cx0 * 16, cz0 * 16);
        for (int z = 0; z < 256; ++z) {
            for (int x = 0; x < 256; ++x) std::printf(x ? " %d" : "%d", heights[static_cast<size_t>(z) * 256 + static_cast<size_t>(x)]);
            std::printf("\n");
        }
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
