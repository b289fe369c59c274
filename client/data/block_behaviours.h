#pragma once
// Per-block tables for the block rules, read from block-behaviours.json and the block tags:
// which blocks fall, burn, explode or harden (BlockBehaviours), and which are plants with a ground
// rule, two-half blocks or torches, and which blocks count as ground for plants (BlockSupport).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

namespace BehaviourFlag {
inline constexpr uint8_t Fallable = 0x01;
inline constexpr uint8_t BaseFire = 0x02;
inline constexpr uint8_t Fire = 0x04;
inline constexpr uint8_t Tnt = 0x08;
inline constexpr uint8_t Anvil = 0x10;
inline constexpr uint8_t ConcretePowder = 0x20;
}  // namespace BehaviourFlag

struct BlockBehaviours {
    std::vector<uint8_t> flags;          // per block, BehaviourFlag bits
    std::vector<int16_t> igniteOdds;     // per block
    std::vector<int16_t> burnOdds;       // per block
    std::vector<int32_t> concreteBlock;  // per block: the block a concrete powder hardens into, -1 none

    static std::shared_ptr<BlockBehaviours> loadFromGameData(const std::filesystem::path& dataFolder,
                                                             const BlockRegistry& registry, std::string& error);
};

// Reads the state at a position; rules that judge a state read their neighbours through one, so
// that a caller can evaluate a world that already holds the block it is about to place.
using BlockLookup = std::function<Block(int, int, int)>;

struct BlockSupport {
    const BlockRegistry* registry = nullptr;
    std::vector<uint8_t> plantKind;  // 0 none, 1 vegetation, 2 crop, 3 dry vegetation
    std::vector<uint8_t> twoHalf;    // 1 when the block has "half" with the value "lower"
    std::vector<uint8_t> torchKind;  // 0 none, 1 standing, 2 wall
    std::vector<uint8_t> supportsVegetation;
    std::vector<uint8_t> supportsCrops;
    std::vector<uint8_t> supportsDryVegetation;

    static std::shared_ptr<BlockSupport> loadFromGameData(const std::filesystem::path& dataFolder,
                                                          const BlockRegistry& registry, std::string& error);

    // The rules over the tables (block_support_rules.cpp).
    bool canSurvive(Block state, int x, int y, int z, const BlockLookup& lookup) const;
    Block supportedState(Block state, int x, int y, int z, const BlockLookup& lookup) const;
    bool isLowerHalf(Block state) const;
    Block upperHalf(Block state) const;
    bool isTwoHalf(Block state) const;
    bool isAttached(Block state) const;
    bool hasPlantRule(Block state) const;
};

// One entry per block, 1 for the blocks of a block tag (tags it includes with "#" followed).
// Tag names that are not plain resource paths (a "..", an absolute path, another namespace) add
// nothing: a name from a data file never reaches outside the tag folder.
std::vector<uint8_t> blockTagMask(const std::filesystem::path& tagFolder, const BlockRegistry& registry,
                                  const std::string& tagName);
void markBlockTag(const std::filesystem::path& tagFolder, const BlockRegistry& registry, const std::string& tagName,
                  std::vector<uint8_t>& mask, std::set<std::string>& visited);
// True for a tag or resource path made of [a-z0-9_.-] segments separated by "/", none "." or "..".
bool isSafeResourcePath(std::string_view path);

}  // namespace drovik
