// What the loaded mods registered, as the records the game's tables take: the item registry, the
// block registry, the key-binding table and the creative tabs. Pure reads of the mods' content,
// which is complete before the host is handed to the client.
#include "client/app/core/key_bindings.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/jvm/host/mod_host.h"
#include "client/resources/language.h"

namespace drovik::jvm {

namespace {

// "block." for an item that places a block, else "item.", then namespace "." path; a name
// without ':' is in "zuriredev".
std::string modItemTranslationKey(ItemDefinition const& item) {
    size_t colon = item.id.find(':');
    std::string space = colon == std::string::npos ? "zuriredev" : item.id.substr(0, colon);
    std::string path = colon == std::string::npos ? item.id : item.id.substr(colon + 1);
    return (item.blockId.empty() ? "item." : "block.") + space + "." + path;
}

uint8_t modRarityOf(std::string const& text) {
    if (text == "uncommon") return 1;
    if (text == "rare") return 2;
    if (text == "epic") return 3;
    return 0;
}

ModItemDef modItemEntry(ItemDefinition const& item) {
    ModItemDef def;
    def.name = item.id;
    def.nameKey = modItemTranslationKey(item);
    def.model = item.id;
    def.maxStackSize = item.maxStackSize;
    def.maxDamage = item.durability;
    def.rarity = modRarityOf(item.rarity);
    def.hasFood = item.food;
    if (item.food) {
        def.nutrition = item.nutrition;
        def.saturation = float(item.nutrition) * item.saturation * 2.0f;
        def.canAlwaysEat = false;
    }
    return def;
}

}  // namespace

std::vector<ModItemDef> modItems(ModHost const* host) {
    std::vector<ModItemDef> out;
    if (!host) return out;
    for (auto const& mod : host->mods)
        for (ItemDefinition const& item : mod->content.items) out.push_back(modItemEntry(item));
    return out;
}

std::vector<ModBlockDef> modBlocks(ModHost const* host) {
    std::vector<ModBlockDef> out;
    if (!host) return out;
    for (auto const& mod : host->mods)
        for (BlockDefinition const& block : mod->content.blocks) {
            ModBlockDef def;
            def.name = block.id;
            def.hardness = block.instabreak ? 0.0f : block.hardness;
            def.explosionResistance = block.resistance;
            def.lightLevel = block.lightLevel;
            def.requiresTool = block.requiresTool;
            def.noOcclusion = block.noOcclusion;
            def.soundType = block.sound;
            out.push_back(std::move(def));
        }
    return out;
}

std::vector<ModBinding> modKeyBindings(ModHost const* host) {
    std::vector<ModBinding> out;
    if (!host) return out;
    for (auto const& mod : host->mods)
        for (KeyDefinition const& key : mod->content.keys) {
            ModBinding binding;
            binding.name = key.name;
            binding.category = key.category;
            binding.defaultKey.kind = key.mouse ? InputKey::kMouse : InputKey::kKeyboard;
            binding.defaultKey.code = key.mouse ? key.keyCode : (key.keyCode <= 0 ? -1 : key.keyCode);
            out.push_back(std::move(binding));
        }
    return out;
}

std::vector<ModCreativeTabEntry> modCreativeTabEntries(ModHost const* host, Language const& language) {
    std::vector<ModCreativeTabEntry> out;
    if (!host) return out;
    // One entry per definition: a name registered n times gives n entries, each its own tab.
    for (auto const& mod : host->mods)
        for (ItemDefinition const& item : mod->content.items)
            out.push_back({item.tab, item.id, language.translate(modItemTranslationKey(item))});
    return out;
}

}  // namespace drovik::jvm
