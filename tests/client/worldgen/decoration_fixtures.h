#pragma once
// Shared helpers of the decoration tests: a block registry of named one-state blocks (air first)
// and chunk reading and filling by world coordinates.
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/section.h"
#include "client/world/world.h"

namespace drovik::worldgen::decoration_test {

inline std::shared_ptr<BlockRegistry> namedRegistry(const std::vector<std::string>& names) {
    auto registry = std::make_shared<BlockRegistry>();
    std::vector<std::string> all = {"air"};
    all.insert(all.end(), names.begin(), names.end());
    for (const auto& name : all) {
        BlockType block;
        block.name = name;
        block.firstState = static_cast<uint16_t>(registry->states.size());
        block.defaultState = block.firstState;
        registry->states.push_back({});
        registry->addBlock(std::move(block));
    }
    registry->finishStates();
    return registry;
}

inline Block stateOf(const BlockRegistry& registry, const std::string& name) {
    return defaultStateOrAir(registry, name);
}

// Sets one block of a chunk (x, z local, y a world y).
inline void setBlock(Chunk& chunk, int x, int y, int z, Block state) {
    SectionPtr& slot = chunk.sections[static_cast<size_t>(sectionIndexOf(y))];
    slot = sectionWithBlock(slot, x, y & 15, z, state);
}

}  // namespace drovik::worldgen::decoration_test
