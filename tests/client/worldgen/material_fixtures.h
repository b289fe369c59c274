#pragma once
// Shared helpers of the material system tests: a block registry of the kit's material blocks
// (grass_block with its two snowy states), a world-generation folder per test with rule files of
// its own beside the kit's, the system built over it, a biome lookup that answers one biome, and
// chunks whose columns are filled by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_materials.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen::material_test {

inline std::shared_ptr<BlockRegistry> materialRegistry(const std::vector<std::string>& leaveOut = {}) {
    auto registry = std::make_shared<BlockRegistry>();
    for (const auto& name : kit::materialKitBlockNames()) {
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        BlockType block;
        block.name = name;
        block.firstState = static_cast<uint16_t>(registry->states.size());
        if (name == "grass_block") {
            block.properties = {{"snowy", {"true", "false"}}};
            block.stateCount = 2;
            block.defaultState = static_cast<uint16_t>(block.firstState + 1);
        } else {
            block.defaultState = block.firstState;
        }
        for (uint16_t k = 0; k < block.stateCount; ++k) registry->states.push_back({});
        registry->addBlock(std::move(block));
    }
    registry->finishStates();
    for (auto& state : registry->states) {
        const std::string& name = registry->blocks[state.block].name;
        if (name != "air" && name != "water" && name != "lava")
            state.flags |= BlockStateFlag::SolidRender | BlockStateFlag::FullCollision;
    }
    return registry;
}

// A biome lookup that answers `biome` everywhere (or what `at` says), and "maybe" or the given
// answer to containsAny.
class FixedLookup final : public BiomeLookup {
public:
    explicit FixedLookup(uint16_t biome) : biome_(biome) {}
    uint16_t biome(int32_t x, int32_t y, int32_t z) override {
        ++calls;
        return at ? at(x, y, z) : biome_;
    }
    bool containsAny(const BiomeIdSet& set) const override { return possible ? possible(set) : true; }

    std::function<uint16_t(int32_t, int32_t, int32_t)> at;
    std::function<bool(const BiomeIdSet&)> possible;
    int calls = 0;

private:
    uint16_t biome_;
};

// One world: a fresh kit tree, extra files written into it, and what the generator would build.
struct MaterialWorld {
    std::filesystem::path folder;
    std::shared_ptr<BlockRegistry> registry = materialRegistry();
    std::vector<uint8_t> stateTable;
    std::unique_ptr<NoiseRouter> router;
    std::vector<std::unique_ptr<NoiseRouter>> earlierRouters;  // systems built before still read them
    std::shared_ptr<const BiomeRegistry> biomes;
    std::vector<std::string> densityRefs;

    explicit MaterialWorld(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
        folder = kit::writeWorldgenFolder(kit::freshFolder("material-" + name)).worldgenFolder;
        for (const auto& [path, text] : files) kit::writeTextFile(folder / path, text);
    }

    // collectDensityRefs, the router, the biomes and the system for a root rule; null with
    // `error` on failure at any step.
    std::unique_ptr<MaterialSystem> build(const std::string& rootRule, std::string& error, int64_t seed = 42,
                                          bool passRefs = true) {
        densityRefs.clear();
        if (!collectDensityRefs(folder, rootRule, densityRefs, error)) return nullptr;
        if (!passRefs) densityRefs.clear();
        if (router) earlierRouters.push_back(std::move(router));
        router = NoiseRouter::create(folder, seed, error, "overworld", densityRefs);
        if (!router) return nullptr;
        biomes = loadBiomes(folder / "biome", error);
        if (!biomes) return nullptr;
        stateTable = stateMaterialBits(*registry);
        MaterialSystemParams params;
        params.worldgenFolder = folder;
        params.rootRule = rootRule;
        params.router = router.get();
        params.biomes = biomes;
        params.blockRegistry = registry.get();
        params.stateTable = &stateTable;
        return buildMaterialSystem(params, error);
    }

    std::unique_ptr<MaterialSystem> mustBuild(const std::string& rootRule, int64_t seed = 42) {
        std::string error;
        auto system = build(rootRule, error, seed);
        EXPECT_TRUE(system) << rootRule << ": " << error;
        return system;
    }

    // The message of a build that must fail.
    std::string failure(const std::string& rootRule, bool passRefs = true) {
        std::string error;
        auto system = build(rootRule, error, 42, passRefs);
        EXPECT_FALSE(system) << rootRule;
        return error;
    }

    Block state(const std::string& text) const {
        const auto s = registry->parseState(text);
        EXPECT_TRUE(s) << text;
        return s.value_or(0);
    }
};

// A chunk whose columns hold air, with its block storage.
struct HandChunk {
    std::vector<Block> storage;
    SurfaceChunk chunk;
    const MaterialSystem& system;

    HandChunk(const MaterialSystem& system, BiomeLookup& lookup, int32_t cx = 0, int32_t cz = 0) : system(system) {
        storage.assign(static_cast<size_t>(256) * static_cast<size_t>(system.height), 0);
        chunk.cx = cx;
        chunk.cz = cz;
        chunk.blocks = storage;
        chunk.lookup = &lookup;
        chunk.heights.fill(static_cast<int16_t>(system.minY));
        chunk.surfaceLevels.fill(64.0f);
    }

    Block& at(int x, int y, int z) {
        return storage[static_cast<size_t>(z * 16 + x) * static_cast<size_t>(system.height) +
                       static_cast<size_t>(y - system.minY)];
    }

    // Fills y = from .. to (inclusive) of one column and sets its height to the topmost non-air
    // block + 1.
    void fill(int x, int z, int from, int to, Block state) {
        for (int y = from; y <= to; ++y) at(x, y, z) = state;
        recount(x, z);
    }
    // The same in every column.
    void fillAll(int from, int to, Block state) {
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) fill(x, z, from, to, state);
    }
    void recount(int x, int z) {
        int y = system.minY + system.height - 1;
        while (y >= system.minY && (system.flagsOf(at(x, y, z)) & 1) != 0) --y;
        chunk.heights[static_cast<size_t>(z * 16 + x)] = static_cast<int16_t>(y + 1);
    }
    int16_t height(int x, int z) const { return chunk.heights[static_cast<size_t>(z * 16 + x)]; }
};

}  // namespace drovik::worldgen::material_test
