#pragma once
// The process-wide table of items. An item id is an unsigned 16-bit index into the table: for the
// game's items it equals the item's protocol id, items of mods follow, and id 0 is "air". Until the
// game data is loaded, a built-in list of 31 items serves every caller. A published registry is
// never changed; a new one replaces it whole.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/app/core/shared_tables.h"

namespace drovik {

struct BlockRegistry;

enum class Rarity : uint8_t { Common = 0, Uncommon = 1, Rare = 2, Epic = 3 };

enum class EquipmentSlot : uint8_t {
    None = 0,
    Mainhand = 1,
    Offhand = 2,
    Feet = 3,
    Legs = 4,
    Chest = 5,
    Head = 6,
    Body = 7,
    Saddle = 8,
};

struct FoodInfo {
    int32_t nutrition = 0;
    float saturation = 0.0f;
    bool canAlwaysEat = false;
    bool operator==(const FoodInfo&) const = default;
};

struct ToolRule {
    std::string blocks;  // a block id or "#" and a block tag; empty when the data gave a list
    bool hasSpeed = false;
    float speed = 1.0f;
    int32_t correctForDrops = -1;  // -1 not given, 0 false, 1 true
    bool operator==(const ToolRule&) const = default;
};

struct ItemInfo {
    std::string name;  // without "zuriredev:"
    uint16_t id = 0;
    int32_t maxStackSize = 64;
    int32_t maxDamage = 0;
    std::string nameKey;  // may be empty: then "item.zuriredev." + name is translated
    std::string model;
    Rarity rarity = Rarity::Common;
    bool glint = false;
    std::optional<FoodInfo> food;
    std::vector<ToolRule> toolRules;
    bool isTool = false;
    int32_t damagePerBlock = 1;
    float attackDamage = 0.0f;
    float attackSpeed = 0.0f;
    bool hasAttackModifiers = false;
    float armor = 0.0f;
    float armorToughness = 0.0f;
    EquipmentSlot armorSlot = EquipmentSlot::None;
    EquipmentSlot equipSlot = EquipmentSlot::None;
    int32_t burnTicks = 0;
    bool consumable = false;
    float consumeSeconds = 1.6f;
    std::string animation = "eat";
    std::string sound = "entity.generic.eat";
    bool consumeParticles = true;
    int32_t block = -1;  // index in BlockRegistry::blocks of the block the item places
    std::string useRemainder;
    bool operator==(const ItemInfo&) const = default;
};

// The largest number of records a registry holds (ids 0 to 65534).
inline constexpr size_t kMaxItems = 65535;

// One item a mod registered, as the mod host hands it over.
struct ModItemDef {
    std::string name;
    std::string nameKey;
    std::string model;
    int32_t maxStackSize = 64;
    int32_t maxDamage = 0;
    uint8_t rarity = 0;
    int32_t nutrition = 0;
    float saturation = 0.0f;
    bool canAlwaysEat = false;
    bool hasFood = false;
};

// An item a mod registered for a creative tab, as the mod host hands it over.
struct ModCreativeTabEntry {
    std::string tabId;
    std::string itemName;     // as the mod registered it
    std::string displayText;  // its translated name
};

class ItemRegistry {
public:
    bool fromGameData = false;
    std::vector<ItemInfo> items;
    std::unordered_map<std::string, uint16_t> itemIndex;
    std::unordered_map<int32_t, uint16_t> itemOfBlock;

    // The record of the id; record 0 for an id not below the number of records.
    const ItemInfo& get(uint16_t id) const;
    // One leading "zuriredev:" is ignored.
    std::optional<uint16_t> findItem(std::string_view name) const;
    // Appends the record under the next id and indexes its name (a later record of a name wins).
    // Throws std::length_error when the registry already holds kMaxItems records.
    uint16_t addItem(ItemInfo info);
    // Fills ItemInfo::block and itemOfBlock from the blocks' item names.
    void linkBlocks(const BlockRegistry& blocks);

    // The full registry from registries.json and items.json of the data folder, or from
    // items.cache in the cache folder when those files have not changed. Null on failure, with a
    // sentence in `error`.
    static std::shared_ptr<ItemRegistry> loadFromGameData(const std::filesystem::path& dataFolder,
                                                          const std::filesystem::path& cacheFolder,
                                                          const BlockRegistry* blocks, std::string& error);
    // A copy of the registry with the mods' items appended in order: a name already indexed
    // (exactly as the definition gives it) is skipped, and so is every definition once the
    // registry is full. A definition with food makes a consumable item (eaten in 1.6 s). Linked
    // to the blocks when a block registry is given.
    static std::shared_ptr<ItemRegistry> withModItems(const ItemRegistry& registry, const std::vector<ModItemDef>& defs,
                                                      const BlockRegistry* blocks);
};

// The built-in list, linked to the blocks when a block registry is given.
std::shared_ptr<ItemRegistry> makeBuiltInItemRegistry(const BlockRegistry* blocks);

// "mainhand" ... "saddle" (exact match); None for any other text.
EquipmentSlot equipmentSlotFromName(const std::string& name);

// The published registry; publishes the built-in list on first use. The reference is valid until
// the next setItemRegistry (declared in shared_tables.h); hold a sharedItemRegistry() copy longer.
const ItemRegistry& itemRegistry();

// Named integer providers of the data folder ("data/zuriredev/context_int_provider"), evaluated
// for the item components that name one. Values are cached by name for one load.
class ContextIntProviders {
public:
    explicit ContextIntProviders(const std::filesystem::path& dataFolder);

    // Numbers, provider names and operation objects; anything else is 0.
    int32_t evaluate(const nlohmann::json& value, int32_t depth);
    // 0 beyond depth 8, for a name that is no file below the folder, and for a file that does
    // not parse.
    int32_t byName(std::string_view name, int32_t depth);

    std::filesystem::path folder;
    std::unordered_map<std::string, int32_t> cache;
};

}  // namespace drovik
