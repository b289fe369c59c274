#pragma once
// The readers of facts.json and gameplay-facts.json (internal to the block registry's build).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik::blockfacts {

// Per-state scratch of the gameplay facts, kept for the blocks' default states.
struct StateScratch {
    std::vector<std::string> item;
    std::vector<std::string> step;
    std::vector<std::pair<float, float>> sound;
    std::vector<uint8_t> isDefault;
};

// facts.json: "zuriredev:" block names (without the prefix) mapped to default state ids, two levels
// down. Throws with "facts.json: " and the parser's message.
std::unordered_map<std::string, int32_t> readDefaultStates(const std::string& text);

// gameplay-facts.json: the state objects three levels down, stored into `states` by their "id" (ids
// outside it are passed over), with item and sound of the states `scratch` marks as defaults.
// Returns how many state objects were stored. Throws with "gameplay-facts.json: " and the message.
uint64_t readGameplayFacts(const std::string& text, std::vector<BlockStateInfo>& states, StateScratch& scratch);

}  // namespace drovik::blockfacts
