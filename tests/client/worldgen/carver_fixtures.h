/*
 * Builds the small block world the carver tests run on: a registry, full chunk buffers to carve
 * in, and hex text of floating-point bits for exact comparison. State ids follow the order of the
 * name list, and the buffers rely on air coming first, since they write 0 for it.
 */
#pragma once
// A block registry of the blocks the carvers and the ore rows name (one state each), and column
// buffers filled by hand.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/underground.h"

namespace drovik::worldgen::fixtures {

inline std::shared_ptr<BlockRegistry> carverRegistry() {
    auto registry = std::make_shared<BlockRegistry>();
    const std::vector<std::string> names = {
        "air", "stone", "dirt", "grass_block", "mycelium", "water", "lava", "bedrock", "deepslate", "granite",
        "diorite", "andesite", "tuff", "gravel", "sand", "coal_ore", "deepslate_coal_ore", "iron_ore",
        "deepslate_iron_ore", "copper_ore", "deepslate_copper_ore", "gold_ore", "deepslate_gold_ore",
        "redstone_ore", "deepslate_redstone_ore", "lapis_ore", "deepslate_lapis_ore", "diamond_ore",
        "deepslate_diamond_ore", "emerald_ore", "netherrack", "glowstone", "nether_quartz_ore", "basalt",
        "cave_air", "red_terracotta"};
    for (const auto& name : names) {
        BlockType block;
        block.name = name;
        // Taken before the push below, so the id is the index the state gets: air 0, stone 1, dirt
        // 2.
        block.firstState = static_cast<uint16_t>(registry->states.size());
        block.defaultState = block.firstState;
        BlockStateInfo info;
        info.block = static_cast<uint16_t>(registry->blocks.size());
        registry->states.push_back(info);
        registry->addBlock(std::move(block));
    }
    registry->finishStates();
    return registry;
}

// The name must be one the registry knows, since the result is dereferenced directly.
inline Block stateOf(const BlockRegistry& registry, const char* name) { return *registry.defaultState(name); }

// A buffer whose every column is `fill` up to `top` and air above.
inline std::vector<Block> overworldColumns(Block fill, int top = 319) {
    // Zero is air, so cells above top need no write; top itself is filled.
    std::vector<Block> blocks(kOverworldChunkBlocks, 0);
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = kOverworldMinY; y <= top; ++y) blocks[overworldIndex(x, y, z)] = fill;
    return blocks;
}

inline std::string hexOf(double v) {
    char b[24];
    // Prints the bit pattern without padding: 1.0 gives 3ff0000000000000 and 0.0 gives 0, while
    // -0.0 gives 8000000000000000.
    std::snprintf(b, sizeof b, "%" PRIx64, std::bit_cast<uint64_t>(v));
    return b;
}
inline std::string hexOf(float v) {
    char b[16];
    std::snprintf(b, sizeof b, "%" PRIx32, std::bit_cast<uint32_t>(v));
    return b;
}

}  // namespace drovik::worldgen::fixtures
