#pragma once
// The test data kit: writes a small, coherent data folder in the formats of the game's data tables
// (registries.json with blocks, items, entity types and menus, model-states.json, facts.json,
// gameplay-facts.json with outlines, items.json, the context integer providers,
// block-behaviours.json, cached-collision.nbt, movement-properties.nbt, the block and item tag
// trees, the recipe files and the command tree commands.json). Every test that needs game data, and
// the demo asset tree, builds it from here.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

struct KitOptions {
    // Adds filler blocks until the registry holds about `largeStateCount` states, and gives the
    // filler states `largeDistinctShapes` distinct outline and collision shapes (benchmarks).
    bool large = false;
    uint32_t largeStateCount = 65000;
    uint32_t largeDistinctShapes = 60000;
    // In the large mode, items are added (with a mix of components) until there are this many.
    uint32_t largeItemCount = 1500;
    // "commands.json" holds the large command tree (thousands of generated nodes beside the
    // small tree).
    bool largeCommands = false;
    // The recipe folder holds only its cooking recipes (no crafting recipe at all).
    bool recipesCookingOnly = false;

    // Files left out of the folder, by file name ("facts.json", "cached-collision.nbt", ...); "tags"
    // leaves out both tag trees, "context_int_provider" the integer provider files and "recipes"
    // the recipe folder.
    std::set<std::string> omitFiles;

    // Fault switches.
    bool gameplayFactsDropLastState = false;   // one state object fewer than there are states
    bool gameplayFactsDuplicateState = false;  // state 1 listed twice, state 2 left out
    bool gameplayFactsTrailingText = false;    // text after the top-level value
    bool modelStatesWrongOrder = false;        // oak_log's states listed y, x, z
    bool modelStatesShortList = false;         // oak_log's state list has 2 of its 3 states
    bool collisionStateCountOffByOne = false;  // "cached_shapes" one entry short
    bool collisionNoEmptyShape = false;        // empty states point at -1 instead of an empty shape
    uint32_t collisionPadShapesTo = 0;         // pads "shapes" with distinct unused shapes
    bool behavioursPretty = false;             // block-behaviours.json with blanks and new lines
    bool behavioursNotJson = false;            // block-behaviours.json that does not parse
    bool gzipNbt = true;                       // NBT files gzip-compressed (as the game ships them)
};

struct KitProperty {
    std::string name;
    std::vector<std::string> values;
};

// One block of the kit, in protocol id order.
struct KitBlock {
    std::string name;
    std::vector<KitProperty> properties;
    std::vector<std::pair<std::string, std::string>> defaults;  // property values of the default state
    uint16_t flags = 0;                                         // fact bits 0x0001..0x1000
    int emission = 0;
    int dampening = 0;
    float hardness = 0.0f;
    float resistance = 0.0f;
    float friction = 0.6f;
    float speedFactor = 1.0f;
    float jumpFactor = 1.0f;
    std::string push = "NORMAL";
    std::string item;           // item name; empty: the block has no item
    std::string sound = "stone";
    std::string shape = "full";  // outline and collision kind (full, empty, slab, stairs, door, ...)
    std::vector<std::string> classes;
    std::vector<std::string> interfaces;
    std::string concrete;  // concrete powder: the block it hardens into
    float bounce = 0.0f;
    float fallReduction = 0.0f;
    uint32_t stateCount() const;
};

struct KitSummary {
    uint32_t blockCount = 0;
    uint32_t stateCount = 0;
    uint32_t itemCount = 0;
    std::vector<std::string> itemNames;  // in item id order
    std::vector<std::string> blockNames;  // in block index order
};

// The blocks the kit writes for these options.
std::vector<KitBlock> kitBlocks(const KitOptions& options);
// The items the kit writes for these options, in id order (air first).
std::vector<std::string> kitItemNames(const KitOptions& options = {});

// Writes the data folder (created when missing) and tells what it holds.
KitSummary writeDataFolder(const std::filesystem::path& folder, const KitOptions& options = {});

// Boxes (six numbers each, block-local) of a state of a kit block; `values` holds the value index
// of each property.
std::vector<std::vector<double>> kitShapeBoxes(const KitBlock& block, const std::vector<int>& values);
// The value index of each property in state j of a kit block (the last property varies fastest),
// and the state index of the block's default values.
std::vector<int> kitStateValues(const KitBlock& block, uint32_t j);
uint32_t kitDefaultStateIndex(const KitBlock& block);

// The entity types and menus of the kit's registries.json, with their protocol ids.
std::vector<std::pair<std::string, int>> kitEntityTypes();
std::vector<std::pair<std::string, int>> kitMenuTypes();
// The sound events, data component types and particle types of registries.json (bare names with
// their protocol ids). The component types hold the client's 64 known components, one it does not
// know ("trim") and one with a negative id ("broken"); the particles the 22 with options, two
// without ("flame", "smoke") and one with a negative id.
std::vector<std::pair<std::string, int>> kitSoundEvents();
std::vector<std::pair<std::string, int>> kitDataComponentTypes();
std::vector<std::pair<std::string, int>> kitParticleTypes();

// The text of the kit's "commands.json" (see kit_commands.cpp), small or large, and the game rule
// names it lists after "gamerule" (beside one rule outside the game rule table, doDaylightCycle).
std::string kitCommandsJson(bool large);
std::vector<std::string> kitGameRuleNames();

// A creative-inventory.json for the creative screen's tests (beside the kit's own, which the data
// folder holds): "zuriredev:building_blocks" (CATEGORY, top, column 0) of the first 8 kit items
// after air; "zuriredev:hotbar" (HOTBAR, column 5); "zuriredev:search" (SEARCH, column 6) of every
// kit item after air (far more than 46), each with the lines "<name> item" and "group <n mod 5>"
// and the tags "zuriredev:group_<n mod 5>" and, for an item named with "wool", "zuriredev:wool";
// "zuriredev:inventory" (INVENTORY, bottom, column 6); "zuriredev:hidden" (not visible, column 1)
// and "zuriredev:far" (bottom, column 7), a CATEGORY of two items each.
std::string kitCreativeScreenTable(const KitOptions& options = {});

// The English texts ("zuriredev/lang/en_us.json" below an assets folder) of the kit's
// advancement titles (with "advancements.lonely.title" for an id without a category) and of
// "chat.type.advancement.task".
std::string kitEnglishTexts();

// Small helpers for tests that write their own fixture files.
void writeTextFile(const std::filesystem::path& path, const std::string& text);
std::string readTextFile(const std::filesystem::path& path);
// A fresh, empty folder below the system's temporary folder, unique to this process.
std::filesystem::path freshFolder(const std::string& name);
// What a shell command writes to its standard output (add "2>&1" for its errors too).
std::string commandOutput(const std::string& command);
// Runs this test program again as a child with `environment` ("NAME=value ...") and
// --gtest_filter=`filter`; its standard output and error, then a line "exit=<status>".
std::string runSelf(const std::string& environment, const std::string& filter);

}  // namespace drovik::kit
