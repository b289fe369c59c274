#pragma once
// The process-wide table of blocks and block states. A block state is a `Block`, the index of its
// record in `BlockRegistry::states`. One registry is published at a time; until the game data is
// loaded, a small built-in set of 18 blocks serves every caller. A published registry is never
// changed: extending it (blocks added by mods) makes a new registry that is published in its place.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/app/core/text.h"  // stripZuriredevPrefix: names are looked up without "zuriredev:"

namespace drovik {

using Block = uint16_t;

// Bits of BlockStateInfo::flags.
namespace BlockStateFlag {
inline constexpr uint16_t SolidRender = 0x0001;
inline constexpr uint16_t CanOcclude = 0x0002;
inline constexpr uint16_t Liquid = 0x0004;
inline constexpr uint16_t Replaceable = 0x0008;
inline constexpr uint16_t FullCollision = 0x0010;
inline constexpr uint16_t ModelShape = 0x0020;
inline constexpr uint16_t HasBlockEntity = 0x0040;
inline constexpr uint16_t RandomTicks = 0x0080;
inline constexpr uint16_t SkylightDown = 0x0100;
inline constexpr uint16_t RequiresTool = 0x0200;
inline constexpr uint16_t IgnitedByLava = 0x0400;
inline constexpr uint16_t RandomOffset = 0x0800;
inline constexpr uint16_t ShapeOcclusion = 0x1000;
inline constexpr uint16_t Air = 0x2000;
inline constexpr uint16_t Water = 0x4000;
inline constexpr uint16_t Lava = 0x8000;
}  // namespace BlockStateFlag

struct BlockProperty {
    std::string name;
    std::vector<std::string> values;  // value texts in order, no repetitions ("0".."15", "true")
};

struct BlockType {
    std::string name;  // without the "zuriredev:" namespace
    uint16_t firstState = 0;
    uint16_t stateCount = 1;
    uint16_t defaultState = 0;
    std::vector<BlockProperty> properties;  // the last one varies fastest in the state numbering
    std::string itemName;                   // empty when the block has no item
    std::string soundType;
    float soundVolume = 1.0f;
    float soundPitch = 1.0f;
};

// One state. Its byte image (28 bytes, no padding) is the state record of blocks.cache.
struct BlockStateInfo {
    uint16_t flags = 0;
    uint16_t block = 0;
    uint8_t emission = 0;
    uint8_t dampening = 0;
    uint8_t pushReaction = 0;  // 0 normal, 1 destroy, 2 block, 3 ignore, 4 push only
    uint8_t fluidLevel = 0;
    float hardness = 0.0f;
    float explosionResistance = 0.0f;
    float friction = 0.6f;
    float speedFactor = 1.0f;
    float jumpFactor = 1.0f;
};
static_assert(sizeof(BlockStateInfo) == 28);

// Default states of blocks every subsystem needs; 0 when the block is not in the registry.
struct CommonBlocks {
    Block air = 0;
    Block stone = 0;
    Block dirt = 0;
    Block grassBlock = 0;
    Block bedrock = 0;
    Block sand = 0;
    Block gravel = 0;
    Block cobblestone = 0;
    Block water = 0;
    Block lava = 0;
    Block deepslate = 0;
    Block oakPlanks = 0;
    Block oakLog = 0;
};

// One block registered by a mod (the fields the registry reads).
struct ModBlockDef {
    std::string name;
    float hardness = 0.0f;
    float explosionResistance = 0.0f;
    int32_t lightLevel = 0;
    bool requiresTool = false;
    bool noOcclusion = false;
    std::string soundType;
};

struct BlockRegistry {
    bool fromGameData = false;
    std::vector<BlockType> blocks;
    std::vector<BlockStateInfo> states;
    std::unordered_map<std::string, int32_t> blockIndex;

    BlockRegistry() = default;
    BlockRegistry(const BlockRegistry&) = default;
    BlockRegistry& operator=(const BlockRegistry&) = default;

    // Queries: an id not below the state count reads state 0 (air).
    const BlockStateInfo& stateInfo(Block state) const;
    const BlockType& blockOf(Block state) const;
    std::optional<int> findBlock(std::string_view name) const;
    std::optional<Block> defaultState(std::string_view name) const;
    std::string_view propertyValue(Block state, std::string_view property) const;
    Block withProperty(Block state, std::string_view property, std::string_view value) const;
    std::optional<Block> parseState(std::string_view text) const;
    std::string stateToString(Block state) const;

    // Filling a registry before it is published.
    void addBlock(BlockType block);
    void rebuildNameIndex();
    void finishStates();

    // Structural check of a registry read from outside: at least one block and one state, every
    // block owning at least one state, ranges contiguous from 0, defaults inside their ranges,
    // every state naming the block whose range holds it. Empty when sound, else a sentence.
    std::string checkStructure() const;

    // Building from the game data (registries.json, model-states.json, facts.json,
    // gameplay-facts.json) or from blocks.cache in the cache folder.
    static std::shared_ptr<BlockRegistry> loadFromGameData(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& cacheFolder,
                                                           std::string& error);
    static std::shared_ptr<BlockRegistry> withModBlocks(const BlockRegistry& registry,
                                                        const std::vector<ModBlockDef>& definitions);
};

int propertyIndex(const BlockType& block, std::string_view property);
std::vector<int> propertyStrides(const BlockType& block);

// The published registry. blockRegistry() publishes the built-in set on first use; its reference
// is valid until the next setBlockRegistry (hold a sharedBlockRegistry() copy across one).
const BlockRegistry& blockRegistry();
std::shared_ptr<BlockRegistry> sharedBlockRegistry();
void setBlockRegistry(std::shared_ptr<BlockRegistry> registry);
CommonBlocks commonBlocks();
Block defaultStateOrAir(const BlockRegistry& registry, std::string_view name);
std::shared_ptr<BlockRegistry> makeBuiltInBlockRegistry();

}  // namespace drovik
