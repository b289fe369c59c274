// drovik-worldgen-map <out.png> [--seed N] [--x X] [--z Z] [--nether | --end] [--data FOLDER]
// Generates the 256 x 256 blocks whose north-west corner is (X, Z) (default -128, -128) and
// writes a 512 x 256 picture: on the left the top block of each column shaded by its height, on
// the right each column's biome at its surface (one colour per biome, named on standard output).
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
#include "client/ui/png_writer.h"
#include "client/worldgen/generator.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;
using namespace drovik;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb blockColour(const std::string& name) {
    static const std::map<std::string, Rgb> colours = {
        {"water", {48, 88, 200}},        {"lava", {220, 90, 20}},         {"sand", {219, 207, 163}},
        {"grass_block", {95, 160, 60}},  {"dirt", {134, 96, 67}},         {"stone", {125, 125, 125}},
        {"gravel", {136, 126, 126}},     {"snow_block", {240, 248, 255}}, {"packed_ice", {160, 190, 250}},
        {"bedrock", {60, 60, 60}},       {"netherrack", {110, 40, 40}},   {"end_stone", {220, 222, 160}},
        {"terracotta", {152, 94, 67}},   {"orange_terracotta", {162, 84, 38}},
        {"red_terracotta", {143, 61, 46}}, {"white_terracotta", {209, 178, 161}},
        {"yellow_terracotta", {186, 133, 35}}, {"brown_terracotta", {77, 51, 35}},
        {"light_gray_terracotta", {135, 107, 98}}};
    auto it = colours.find(name);
    return it == colours.end() ? Rgb{200, 0, 200} : it->second;
}

Rgb biomeColour(uint16_t id) {
    const uint32_t h = (static_cast<uint32_t>(id) + 1) * 2654435761u;
    return {static_cast<int>(64 + (h >> 24) % 192), static_cast<int>(64 + (h >> 16) % 192),
            static_cast<int>(64 + (h >> 8) % 192)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: drovik-worldgen-map <out.png> [--seed N] [--x X] [--z Z] [--nether | --end] [--data FOLDER]\n");
        return 2;
    }
    const fs::path out = argv[1];
    int64_t seed = 1;
    int32_t x0 = -128, z0 = -128;
    worldgen::GeneratorSettings settings;
    fs::path data;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue) seed = std::strtoll(argv[++i], nullptr, 10);
        else if (arg == "--x" && hasValue) x0 = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--z" && hasValue) z0 = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--data" && hasValue) data = argv[++i];
        else if (arg == "--nether") settings = worldgen::netherSettings();
        else if (arg == "--end") settings = worldgen::endSettings();
        else {
            std::fprintf(stderr, "drovik-worldgen-map: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (data.empty()) {
        data = fs::temp_directory_path() / ("drovik-worldgen-map-" + std::to_string(::getpid())) / "data";
        kit::writeDataFolder(data);
        kit::writeWorldgenFolder(data);
    }
    std::string error;
    auto registry = BlockRegistry::loadFromGameData(data, data.parent_path() / "cache", error);
    if (!registry) {
        std::fprintf(stderr, "drovik-worldgen-map: %s\n", error.c_str());
        return 1;
    }
    auto generator = worldgen::OverworldGenerator::create(data, *registry, seed, error, settings);
    if (!generator) {
        std::fprintf(stderr, "drovik-worldgen-map: %s\n", error.c_str());
        return 1;
    }
    const int32_t minY = generator->minY(), height = generator->height();
    const int w = 512, h = 256;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
    std::map<uint16_t, int> seenBiomes;
    worldgen::ColumnRecord record;
    const int32_t cx0 = x0 >> 4, cz0 = z0 >> 4;
    for (int32_t cz = cz0; cz < cz0 + 16; ++cz) {
        for (int32_t cx = cx0; cx < cx0 + 16; ++cx) {
            generator->generateColumns(cx, cz, true, record);
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    const int px = (cx - cx0) * 16 + x, pz = (cz - cz0) * 16 + z;
                    const int top = record.topHeights[static_cast<size_t>(z * 16 + x)];
                    Rgb c{0, 0, 0};
                    if (top > minY) {
                        const Block b = record.blocks[static_cast<size_t>(z * 16 + x) * static_cast<size_t>(height) +
                                                      static_cast<size_t>(top - 1 - minY)];
                        c = blockColour(registry->blockOf(b).name);
                        const double shade = 0.55 + 0.45 * std::clamp((top - minY) / static_cast<double>(height), 0.0, 1.0) * 1.6;
                        c = {static_cast<int>(std::min(255.0, c.r * shade)), static_cast<int>(std::min(255.0, c.g * shade)),
                             static_cast<int>(std::min(255.0, c.b * shade))};
                    }
                    uint8_t* p = &pixels[(static_cast<size_t>(pz) * w + px) * 4];
                    p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
                    const int level = std::clamp((std::max(top, minY) >> 2) - (-16), 0, 95);
                    const uint16_t biome = record.biomes[worldgen::chunkQuartIndex(z >> 2, x >> 2, level)];
                    seenBiomes[biome]++;
                    const Rgb bc = biomeColour(biome);
                    uint8_t* q = &pixels[(static_cast<size_t>(pz) * w + 256 + px) * 4];
                    q[0] = static_cast<uint8_t>(bc.r), q[1] = static_cast<uint8_t>(bc.g), q[2] = static_cast<uint8_t>(bc.b);
                }
            }
        }
    }
    if (!writePngFile(out, w, h, pixels.data())) {
        std::fprintf(stderr, "drovik-worldgen-map: could not write %s\n", out.c_str());
        return 1;
    }
    for (const auto& [biome, count] : seenBiomes) {
        const Rgb c = biomeColour(biome);
        std::printf("biome %s: #%02x%02x%02x, %d columns\n", (biome < generator->biomes->biomes.size() ? generator->biomes->biomes[biome].name.c_str() : "?"), c.r, c.g, c.b, count);
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
