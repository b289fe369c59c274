#pragma once
// The kit's blocks as a block registry for the world tests, published once per test program.
// Built in memory from the kit's block list (names, properties, facts, emission, dampening);
// the states are numbered as the registry's loader numbers them (last property fastest).
#include <memory>
#include <mutex>

#include "client/data/block_registry.h"
#include "tests/kit/kit.h"

namespace drovik::worldtest {

inline std::shared_ptr<BlockRegistry> buildKitRegistry() {
    auto registry = std::make_shared<BlockRegistry>();
    uint32_t counter = 0;
    for (const kit::KitBlock& kb : kit::kitBlocks({})) {
        BlockType block;
        block.name = kb.name;
        block.firstState = block.defaultState = static_cast<uint16_t>(counter);
        block.stateCount = static_cast<uint16_t>(kb.stateCount());
        for (const auto& p : kb.properties) block.properties.push_back({p.name, p.values});
        block.itemName = kb.item;
        block.soundType = kb.sound;
        for (uint32_t i = 0; i < kb.stateCount(); ++i) {
            BlockStateInfo info;
            info.flags = kb.flags;
            info.emission = static_cast<uint8_t>(kb.emission);
            info.dampening = static_cast<uint8_t>(kb.dampening);
            info.hardness = kb.hardness;
            info.explosionResistance = kb.resistance;
            registry->states.push_back(info);
        }
        counter += kb.stateCount();
        registry->addBlock(std::move(block));
    }
    registry->finishStates();
    const auto blocks = kit::kitBlocks({});
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block state = registry->blocks[i].firstState;
        for (const auto& [name, value] : blocks[i].defaults) state = registry->withProperty(state, name, value);
        registry->blocks[i].defaultState = state;
    }
    return registry;
}

// The kit registry, published as the process-wide one on first use.
inline const BlockRegistry& kitRegistry() {
    static std::once_flag once;
    static std::shared_ptr<BlockRegistry> registry;
    std::call_once(once, [] {
        registry = buildKitRegistry();
        setBlockRegistry(registry);
    });
    return *registry;
}

inline Block kitState(const char* text) {
    auto s = kitRegistry().parseState(text);
    return s ? *s : Block(0);
}

}  // namespace drovik::worldtest
