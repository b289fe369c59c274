#pragma once
// What the material tests, benchmark and fuzz target share without GoogleTest: a block registry
// of the kit's material blocks (grass_block with its two snowy states, solid blocks rendered and
// colliding), a biome lookup that answers one biome, and a world built over a kit tree.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_lookup.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/kit_materials.h"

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

// What a generator builds for its material system over a world-generation folder: the pre-scan,
// the router with the functions it found, the biomes and the system. Null with `error` on failure.
struct MaterialParts {
    std::shared_ptr<BlockRegistry> registry = materialRegistry();
    std::vector<uint8_t> stateTable;
    std::unique_ptr<NoiseRouter> router;
    std::vector<std::unique_ptr<NoiseRouter>> earlierRouters;  // systems built before still read them
    std::shared_ptr<const BiomeRegistry> biomes;
    std::vector<std::string> densityRefs;

    std::unique_ptr<MaterialSystem> build(const std::filesystem::path& folder, const std::string& rootRule,
                                          std::string& error, int64_t seed = 42, bool passRefs = true) {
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
