#pragma once
// The demo world-generation data over the kit's block registry, written once per test program,
// and helpers that build generators from it and hash what they make.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "client/data/block_registry.h"
#include "client/worldgen/generator.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen::generator_test {

// <fresh>/data: the kit's data tables and world-generation folder (the demo tree's, with the kit's
// own offset spline and biome list rather than the demo terrain).
inline const std::filesystem::path& demoDataFolder() {
    static const std::filesystem::path folder = [] {
        auto root = kit::freshFolder("generator_kit") / "data";
        kit::writeDataFolder(root);
        kit::writeWorldgenFolder(root);
        return root;
    }();
    return folder;
}

inline const BlockRegistry& demoRegistry() {
    static const std::shared_ptr<BlockRegistry> registry = [] {
        std::string error;
        auto r = BlockRegistry::loadFromGameData(demoDataFolder(), demoDataFolder().parent_path() / "cache", error);
        if (!r) throw std::runtime_error("kit registry: " + error);
        return r;
    }();
    return *registry;
}

inline std::unique_ptr<OverworldGenerator> makeGenerator(const GeneratorSettings& settings, int64_t seed,
                                                         std::string& error) {
    return OverworldGenerator::create(demoDataFolder(), demoRegistry(), seed, error, settings);
}

inline GeneratorSettings overworldSettings() { return {}; }

// FNV-1a over the chunk's blocks (as state texts, so that new kit blocks do not move the hash)
// and, when given, its three height maps.
struct ChunkHasher {
    const BlockRegistry& registry;
    uint64_t h = 0xcbf29ce484222325ull;
    std::unordered_map<Block, std::string> names{};

    void byte(uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void text(const std::string& s) {
        for (char c : s) byte(static_cast<uint8_t>(c));
        byte(0);
    }
    void add(const Chunk& chunk, const ChunkExtras* extras) {
        for (int y = kWorldMinY; y <= kWorldMaxY; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const Block b = chunk.getBlock(x, y, z);
                    auto it = names.find(b);
                    if (it == names.end()) it = names.emplace(b, registry.stateToString(b)).first;
                    text(it->second);
                }
        if (!extras) return;
        for (const auto* map : {&extras->surfaceHeight, &extras->floorHeight, &extras->blockingHeight})
            for (int16_t v : *map) {
                byte(static_cast<uint8_t>(v & 0xFF));
                byte(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
    }
};

}  // namespace drovik::worldgen::generator_test
