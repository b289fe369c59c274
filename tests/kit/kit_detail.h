#pragma once
// Internals shared by the kit's source files: fact bits, property value lists, state and shape
// helpers and the writers of the data folder's files. Not for tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/nbt.h"
#include "tests/kit/kit.h"

namespace drovik::kit::detail {

// Fact bits, as the registry names them.
constexpr uint16_t kSolid = 0x0001, kOcclude = 0x0002, kLiquid = 0x0004, kReplaceable = 0x0008,
                   kFullCollision = 0x0010, kModel = 0x0020, kBlockEntity = 0x0040, kRandomTicks = 0x0080,
                   kSkylight = 0x0100, kRequiresTool = 0x0200, kIgnited = 0x0400, kOffset = 0x0800,
                   kShapeOcclusion = 0x1000;
constexpr uint16_t kCube = kSolid | kOcclude | kFullCollision | kModel;

// "from" .. "to" as texts.
std::vector<std::string> numbers(int from, int to);
inline const std::vector<std::string> kBool{"true", "false"};
inline const std::vector<std::string> kFacing{"north", "south", "west", "east"};
inline const std::vector<std::string> kAxis{"x", "y", "z"};

std::string numberText(double v);
std::string numberText(float v);

// Value indices of state j of a block (last property fastest).
std::vector<int> valueIndices(const KitBlock& b, uint32_t j);
std::string valueOf(const KitBlock& b, const std::vector<int>& idx, const std::string& property);
uint32_t defaultIndex(const KitBlock& b);

// A block of the given flags, shape, properties and defaults, hardness and resistance 1, its item
// named after it, and the classes given followed by "Block" and "BlockBehaviour".
KitBlock simpleBlock(const std::string& name, uint16_t flags, const std::string& shape, std::vector<KitProperty> props,
                     std::vector<std::pair<std::string, std::string>> defaults, std::vector<std::string> classes);

using Box = std::vector<double>;
bool isFullCube(const std::vector<Box>& boxes);
// Edges of boxes, twelve per box, in the order the client derives them.
std::vector<std::vector<float>> edgesOf(const std::vector<Box>& boxes);

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& raw);

// A collision shape in the game's NBT form: grid lines per axis and x-major cell bits.
struct GridShape {
    std::vector<double> x, y, z;
    std::vector<int64_t> cells;
    bool operator<(const GridShape& o) const;
};
GridShape gridOf(const std::vector<Box>& boxes);
NbtTag shapeTag(const GridShape& g);

// The JSON text of a string (quoted and escaped).
void appendJsonString(std::string& out, std::string_view s);
// Appends numberText(v) without a string of its own.
void appendNumber(std::string& out, double v);
void appendNumber(std::string& out, float v);

// What the file writers of writeDataFolder share.
struct KitWrite {
    std::filesystem::path folder;
    const KitOptions& options;
    const std::vector<KitBlock>& blocks;
    std::vector<uint32_t> first;     // first state id of each block
    std::vector<std::string> items;  // in item id order
    uint32_t stateCount = 0;
    std::function<std::vector<Box>(size_t, uint32_t)> boxesOf;  // (block index, state index)
    bool want(const std::string& file) const { return !options.omitFiles.count(file); }
};

void writeRegistryFiles(const KitWrite& w);   // registries, model-states, facts, gameplay-facts
void writeItemFiles(const KitWrite& w);       // items.json
void writeTagFiles(const KitWrite& w);        // the integer providers and the tag trees
void writeBehaviourFiles(const KitWrite& w);  // block-behaviours.json and the NBT tables
void writeRecipeFiles(const KitWrite& w);     // data/zuriredev/recipe
void writeCommandFiles(const KitWrite& w);    // commands.json
void writeLootFiles(const KitWrite& w);       // block loot tables and predicates
void writeCreativeFiles(const KitWrite& w);   // creative-inventory.json
void writeAdvancementFiles(const KitWrite& w);  // data/zuriredev/advancement and its item tags

}  // namespace drovik::kit::detail
