/*
 * Builds item tables and hands out the published one. A table grows through addItem, which ties an
 * id to the record's place in the vector, and is then linked to the blocks by linkBlocks, which
 * has to run after the last addition for new items to take part. The built-in list and the copy
 * extended with mod items both follow that order, and itemRegistry publishes the built-in list
 * when nothing has been published before the first request.
 */
#include "client/data/item_registry.h"

#include <mutex>
#include <stdexcept>

#include "client/data/block_registry.h"

namespace drovik {

namespace {

std::once_flag& firstBuild() {
    static std::once_flag f;
    return f;
}

// Uses the name as the model too; the returned id lets the caller reach the new record and fill in
// further fields.
uint16_t addBuiltInItem(ItemRegistry& registry, const char* name, std::string nameKey, int32_t stackSize,
                        int32_t damage) {
    ItemInfo info;
    info.name = name;
    info.nameKey = std::move(nameKey);
    info.model = name;
    info.maxStackSize = stackSize;
    info.maxDamage = damage;
    return registry.addItem(std::move(info));
}

}  // namespace

const ItemInfo& ItemRegistry::get(uint16_t id) const {
    if (id < items.size()) return items[id];
    if (!items.empty()) return items[0];
    // A registry without records is never published by the loaders; reading one still must not
    // run past its end.
    static const ItemInfo air = [] {
        ItemInfo info;
        info.name = "air";
        info.nameKey = "block.zuriredev.air";
        info.model = "air";
        return info;
    }();
    return air;
}

std::optional<uint16_t> ItemRegistry::findItem(std::string_view name) const {
    // The map is keyed by std::string, so the stripped view is copied for the lookup.
    auto it = itemIndex.find(std::string(stripZuriredevPrefix(name)));
    if (it == itemIndex.end()) return std::nullopt;
    return it->second;
}

uint16_t ItemRegistry::addItem(ItemInfo info) {
    if (items.size() >= kMaxItems)
        throw std::length_error("the item registry cannot hold more than 65535 items");
    const auto id = static_cast<uint16_t>(items.size());
    info.id = id;
    // The name is read here before the record is moved from on the next line; swapping the two
    // would index a moved-from string.
    itemIndex[info.name] = id;
    items.push_back(std::move(info));
    return id;
}

void ItemRegistry::linkBlocks(const BlockRegistry& blocks) {
    // The keys are views into the blocks' own item names, so blocks must stay unchanged while this
    // map is in use.
    std::unordered_map<std::string_view, int32_t> blockOfItem;
    for (size_t j = 0; j < blocks.blocks.size(); ++j) {
        const BlockType& b = blocks.blocks[j];
        if (b.itemName.empty() || b.itemName == "air") continue;
        auto [it, fresh] = blockOfItem.emplace(b.itemName, static_cast<int32_t>(j));
        // Several blocks can share an item. The first one is kept unless a later block bears the
        // item's own name: with wall_torch at 7 and torch at 8, both giving torch, the item ends
        // up with 8.
        if (!fresh && b.name == b.itemName) it->second = static_cast<int32_t>(j);
    }
    for (ItemInfo& item : items) {
        // Links are reset first, so running this again with other blocks leaves no stale index.
        item.block = -1;
        if (item.name == "air") continue;
        if (auto it = blockOfItem.find(item.name); it != blockOfItem.end()) item.block = it->second;
    }
    itemOfBlock.clear();
    for (size_t j = 0; j < blocks.blocks.size(); ++j) {
        const std::string& itemName = blocks.blocks[j].itemName;
        if (itemName.empty() || itemName == "air") continue;
        // Here blocks sharing an item each get an entry, unlike the single block stored in the
        // item.
        if (auto it = itemIndex.find(itemName); it != itemIndex.end())
            itemOfBlock[static_cast<int32_t>(j)] = it->second;
    }
}

std::shared_ptr<ItemRegistry> makeBuiltInItemRegistry(const BlockRegistry* blocks) {
    auto registry = std::make_shared<ItemRegistry>();
    ItemRegistry& r = *registry;
    // Added first so that it gets id 0, the record get falls back to for ids out of range.
    addBuiltInItem(r, "air", "block.zuriredev.air", 64, 0);
    for (const char* name : {"stone", "dirt", "grass_block", "bedrock", "sand", "gravel", "cobblestone", "deepslate",
                             "oak_planks", "oak_log", "bricks", "stone_bricks", "sandstone"})
        addBuiltInItem(r, name, std::string("block.zuriredev.") + name, 64, 0);
    addBuiltInItem(r, "stick", "item.zuriredev.stick", 64, 0);
    r.items[addBuiltInItem(r, "coal", "item.zuriredev.coal", 64, 0)].burnTicks = 1600;
    addBuiltInItem(r, "crafting_table", "block.zuriredev.crafting_table", 64, 0);
    r.items[addBuiltInItem(r, "apple", "item.zuriredev.apple", 64, 0)].food = FoodInfo{4, 2.4f, false};
    {
        // The reference is good only until the next addition, which may reallocate the vector; the
        // braces keep it from being used later.
        ItemInfo& pickaxe = r.items[addBuiltInItem(r, "diamond_pickaxe", "item.zuriredev.diamond_pickaxe", 1, 1561)];
        pickaxe.isTool = true;
        pickaxe.attackDamage = 4.0f;
        pickaxe.attackSpeed = -2.8f;
        pickaxe.hasAttackModifiers = true;
    }
    {
        ItemInfo& chest = r.items[addBuiltInItem(r, "iron_chestplate", "item.zuriredev.iron_chestplate", 1, 240)];
        chest.armor = 6.0f;
        chest.armorSlot = chest.equipSlot = EquipmentSlot::Chest;
    }
    {
        ItemInfo& helmet = r.items[addBuiltInItem(r, "iron_helmet", "item.zuriredev.iron_helmet", 1, 165)];
        helmet.armor = 2.0f;
        helmet.armorSlot = helmet.equipSlot = EquipmentSlot::Head;
    }
    r.items[addBuiltInItem(r, "shield", "item.zuriredev.shield", 1, 336)].equipSlot = EquipmentSlot::Offhand;
    addBuiltInItem(r, "water_bucket", "item.zuriredev.water_bucket", 1, 0);
    for (const char* name : {"white_dye", "red_dye", "blue_dye", "pink_dye", "magenta_dye"})
        addBuiltInItem(r, name, std::string("item.zuriredev.") + name, 64, 0);
    addBuiltInItem(r, "bone_meal", "item.zuriredev.bone_meal", 64, 0);
    addBuiltInItem(r, "ender_pearl", "item.zuriredev.ender_pearl", 16, 0);
    {
        ItemInfo& apple =
            r.items[addBuiltInItem(r, "enchanted_golden_apple", "item.zuriredev.enchanted_golden_apple", 64, 0)];
        apple.rarity = Rarity::Epic;
        apple.glint = true;
    }
    if (blocks) r.linkBlocks(*blocks);
    return registry;
}

EquipmentSlot equipmentSlotFromName(const std::string& name) {
    static const std::pair<const char*, EquipmentSlot> slots[] = {
        {"mainhand", EquipmentSlot::Mainhand}, {"offhand", EquipmentSlot::Offhand}, {"feet", EquipmentSlot::Feet},
        {"legs", EquipmentSlot::Legs},         {"chest", EquipmentSlot::Chest},     {"head", EquipmentSlot::Head},
        {"body", EquipmentSlot::Body},         {"saddle", EquipmentSlot::Saddle}};
    for (const auto& [text, slot] : slots)
        if (name == text) return slot;
    return EquipmentSlot::None;
}

const ItemRegistry& itemRegistry() {
    // The slot keeps the registry alive until the next publication, which is as long as the
    // returned reference is promised to stay valid.
    if (auto r = sharedItemRegistry()) return *r;
    // Threads arriving together build one list; the check inside leaves alone a registry published
    // between the first look and this call.
    std::call_once(firstBuild(), [] {
        if (!sharedItemRegistry()) setItemRegistry(makeBuiltInItemRegistry(&blockRegistry()));
    });
    if (auto r = sharedItemRegistry()) return *r;
    // Only reachable when an empty pointer was published after the first build.
    static const ItemRegistry empty;
    return empty;
}

}  // namespace drovik

namespace drovik {

std::shared_ptr<ItemRegistry> ItemRegistry::withModItems(const ItemRegistry& registry,
                                                         const std::vector<ModItemDef>& defs,
                                                         const BlockRegistry* blocks) {
    // Works on a copy, since readers may still hold the source registry.
    auto out = std::make_shared<ItemRegistry>(registry);
    for (const ModItemDef& d : defs) {
        // Names added in this loop are indexed at once, so a second definition with the same name
        // is skipped too.
        if (out->itemIndex.count(d.name) != 0 || out->items.size() >= kMaxItems) continue;
        ItemInfo info;
        info.name = d.name;
        info.nameKey = d.nameKey;
        info.model = d.model;
        info.maxStackSize = d.maxStackSize;
        info.maxDamage = d.maxDamage;
        info.rarity = Rarity(d.rarity);
        if (d.hasFood) info.food = FoodInfo{d.nutrition, d.saturation, d.canAlwaysEat};
        info.consumable = d.hasFood;
        out->addItem(std::move(info));
    }
    // Relinks the copied items as well as the new ones, because a mod item may now match a block
    // that had none.
    if (blocks) out->linkBlocks(*blocks);
    return out;
}

}  // namespace drovik
