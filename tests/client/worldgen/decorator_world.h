#pragma once
// A small world for the decorator tests: the kit's blocks, biomes by name, and terrain made of
// columns described by a function (ground height and block, water up to a level), with the
// column data a generated chunk would carry.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/world/section.h"
#include "client/world/world.h"
#include "client/worldgen/decorator.h"
#include "tests/client/world/world_kit.h"

namespace drovik::worldgen::decoration_test {

struct Column {
    int32_t ground = 64;     // y of the top ground block
    std::string top = "grass_block";
    int32_t waterTop = -65;  // water from ground + 1 up to this y
    uint16_t biome = 0;
};

struct DecorWorld final : DecorationTerrain {
    const BlockRegistry& registry = worldtest::kitRegistry();
    BiomeRegistry biomes;
    std::function<Column(int32_t, int32_t)> column = [](int32_t, int32_t) { return Column{}; };
    int64_t seed = 12345;

    explicit DecorWorld(const std::vector<std::pair<std::string, float>>& named) {
        for (const auto& [name, temperature] : named) {
            Biome b;
            b.name = "zuriredev:" + name;
            b.temperature = temperature;
            biomes.biomes.push_back(b);
        }
    }

    Block state(const std::string& text) const { return registry.parseState(text).value_or(Block(0)); }

    int32_t surfaceHeight(int32_t x, int32_t z) const override { return column(x, z).ground; }
    uint16_t biomeAt(int32_t x, int32_t, int32_t z) const override { return column(x, z).biome; }

    struct Generated {
        Chunk chunk;
        std::array<uint8_t, kChunkQuartBiomes> quart{};
        std::array<int16_t, 256> surface{}, floor{};
        DecorationColumns columns() const { return {quart, surface, floor}; }
    };

    // The chunk as the generator would leave it: stone up to ground - 1, the top block, water.
    std::unique_ptr<Generated> generate(int32_t cx, int32_t cz) const {
        auto g = std::make_unique<Generated>();
        const Block stone = state("stone"), water = state("water");
        std::array<DenseSection, kSectionsPerChunk> dense{};
        std::array<bool, kSectionsPerChunk> used{};
        auto set = [&](int x, int y, int z, Block b) {
            if (!validWorldY(y)) return;
            dense[static_cast<size_t>(sectionIndexOf(y))][static_cast<size_t>(sectionCellIndex(x, y & 15, z))] = b;
            used[static_cast<size_t>(sectionIndexOf(y))] = true;
        };
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                const Column c = column(cx * 16 + x, cz * 16 + z);
                for (int y = -64; y < c.ground; ++y) set(x, y, z, stone);
                if (c.ground >= -64) set(x, c.ground, z, state(c.top));
                for (int y = c.ground + 1; y <= c.waterTop; ++y) set(x, y, z, water);
                const int32_t highest = std::max(c.ground, c.waterTop);
                g->surface[static_cast<size_t>(z * 16 + x)] = static_cast<int16_t>(std::min(highest + 1, 320));
                g->floor[static_cast<size_t>(z * 16 + x)] = static_cast<int16_t>(c.ground + 1);
                if ((x & 3) == 0 && (z & 3) == 0)
                    for (int level = 0; level < kQuartLevels; ++level)
                        g->quart[chunkQuartIndex(z >> 2, x >> 2, level)] = static_cast<uint8_t>(c.biome);
            }
        }
        for (size_t s = 0; s < dense.size(); ++s)
            if (used[s]) g->chunk.sections[s] = DenseSection::pack(dense[s]);
        return g;
    }

    // Generates and decorates a chunk.
    std::unique_ptr<Generated> decorated(const Decorator& decorator, int32_t cx, int32_t cz) const {
        auto g = generate(cx, cz);
        decorator.decorate(g->chunk, cx, cz, g->columns());
        return g;
    }

    std::string name(Block b) const { return registry.blockOf(b).name; }
};

}  // namespace drovik::worldgen::decoration_test
