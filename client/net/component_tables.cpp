/*
 * Builds the tables that tell the packet readers how item components and particles are laid out.
 * Two fixed tables map names to layout kinds, registries.json maps names to protocol ids, and
 * loadRegistryTables joins them into tables keyed by id. Sound event names are collected in the
 * same pass over the file's registries. The trade offer reader at the end relies on the component
 * kinds to get through the item stacks inside an offer.
 */
#include "client/net/component_tables.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_map>

#include "client/data/data_cache.h"
#include "client/data/trade_offers.h"

namespace drovik::net {

namespace {

using json = nlohmann::json;

// 512 shifted left by 20 bits is 512 MiB, the limit handed to the read of registries.json.
constexpr uint64_t kMaxRegistriesFile = uint64_t{512} << 20;
// Sound ids past this are not kept (the table is indexed by id).
constexpr int64_t kMaxSoundId = 1 << 20;

using KindTable = std::unordered_map<std::string_view, int>;

// Built on the first call and shared from then on; C++ makes the initialisation of a local static
// safe between threads.
const KindTable& particleTable() {
    static const KindTable table = [] {
        KindTable t;
        const std::pair<int, std::vector<std::string_view>> rows[] = {
            {1, {"block", "block_marker", "falling_dust", "dust_pillar", "block_crumble"}},
            {2, {"geyser", "geyser_plume", "entity_effect", "tinted_leaves", "flash"}},
            {3, {"geyser_base", "geyser_poof", "dust", "effect", "instant_effect"}},
            {4, {"dragon_breath", "sculk_charge"}},
            {5, {"dust_color_transition"}},
            {6, {"shriek"}},
            {7, {"trail"}},
            {8, {"item"}},
            {9, {"vibration"}},
        };
        // The keys are views of string literals, which last as long as the program, so they stay
        // valid after the rows are gone.
        for (const auto& [kind, names] : rows)
            for (std::string_view name : names) t[name] = kind;
        return t;
    }();
    return table;
}

// The number selects the layout by which a component's value is read, and components laid out
// alike share one: damage and repair_cost are both 3. A wrong number makes the reader consume the
// wrong bytes and lose its place in the packet.
const KindTable& componentTable() {
    static const KindTable table = {
        {"custom_data", 32}, {"max_stack_size", 3}, {"max_damage", 3}, {"damage", 3},
        {"unbreakable", 1}, {"use_effects", 19}, {"custom_name", 39}, {"minimum_attack_charge", 2},
        {"damage_type", 3}, {"item_name", 40}, {"item_model", 5}, {"lore", 10},
        {"rarity", 3}, {"enchantments", 37}, {"attribute_modifiers", 11}, {"custom_model_data", 12},
        {"tooltip_display", 38}, {"repair_cost", 3}, {"enchantment_glint_override", 6}, {"food", 13},
        {"consumable", 14}, {"use_remainder", 16}, {"use_cooldown", 19}, {"damage_resistant", 8},
        {"tool", 20}, {"weapon", 21}, {"attack_range", 22}, {"enchantable", 3},
        {"equippable", 23}, {"repairable", 8}, {"glider", 1}, {"tooltip_style", 5},
        {"death_protection", 15}, {"piercing_weapon", 24}, {"attack_animation", 25}, {"interact_animation", 25},
        {"additional_trade_cost", 3}, {"villager_food", 3}, {"stored_enchantments", 37}, {"dye", 3},
        {"dyed_color", 26}, {"map_id", 3}, {"map_post_processing", 3}, {"charged_projectiles", 18},
        {"bundle_contents", 17}, {"potion_contents", 27}, {"potion_duration_scale", 2}, {"suspicious_stew_effects", 28},
        {"writable_book_content", 29}, {"written_book_content", 30}, {"entity_data", 31}, {"bucket_entity_data", 32},
        {"block_entity_data", 31}, {"ominous_bottle_amplifier", 3}, {"lodestone_tracker", 41}, {"profile", 33},
        {"note_block_sound", 5}, {"banner_patterns", 34}, {"base_color", 3}, {"pot_decorations", 36},
        {"container", 17}, {"block_state", 35}, {"break_sound", 9}, {"waxed", 1},
    };
    return table;
}

// Both "dust" and "zuriredev:dust" give 3 from the particle table. A name with another namespace
// keeps its prefix and so finds nothing. No row may use kind 0, since that is the answer for an
// unknown name.
int kindOf(const KindTable& table, std::string_view name) {
    constexpr std::string_view prefix = "zuriredev:";
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

// The protocol id of an entry; false when it has none that is a whole number.
bool protocolId(const json& entry, int64_t& id) {
    if (!entry.is_object()) return false;
    auto it = entry.find("protocol_id");
    if (it == entry.end() || !it->is_number_integer()) return false;
    id = it->get<int64_t>();
    // The range check is what makes the later cast to int32_t lossless.
    return id >= INT32_MIN && id <= INT32_MAX;
}

// Calls `each` with (name, id) for every entry of a registry with an id of 0 or more.
template <class Each>
void forEachEntry(const json& root, const char* registry, Each each) {
    // The ids sit at registry, "entries", name, "protocol_id". A registry that is absent or of
    // another shape yields no calls and no error, so the tables fed from it simply stay empty.
    auto r = root.find(registry);
    if (r == root.end() || !r->is_object()) return;
    auto entries = r->find("entries");
    if (entries == r->end() || !entries->is_object()) return;
    for (const auto& [name, entry] : entries->items()) {
        int64_t id = 0;
        if (protocolId(entry, id) && id >= 0) each(name, static_cast<int32_t>(id));
    }
}

}  // namespace

int particleKindOf(const std::string& name) { return kindOf(particleTable(), name); }

int componentKindOf(const std::string& name) { return kindOf(componentTable(), name); }

bool loadRegistryTables(const std::filesystem::path& dataFolder, RegistryTables& out, std::string& error) {
    // Reset before anything can fail, so a failed load does not leave an earlier load's ids
    // behind.
    out = RegistryTables{};
    const auto bytes = datacache::readWholeFile(dataFolder / "registries.json", kMaxRegistriesFile);
    if (!bytes) {
        error = "cannot read " + (dataFolder / "registries.json").string();
        return false;
    }
    // With exceptions turned off, malformed text gives a discarded value. That is not an object
    // either, so the one check below covers both cases.
    const json root = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!root.is_object()) {
        error = "registries.json is not a JSON object";
        return false;
    }
    ComponentKinds& kinds = out.componentKinds;
    // Components that are also needed individually get their id in a field of their own. These
    // names carry the namespace because they are compared whole with the registry's.
    const std::pair<const char*, int32_t*> fixed[] = {
        {"zuriredev:damage", &kinds.damage},
        {"zuriredev:repair_cost", &kinds.repairCost},
        {"zuriredev:max_stack_size", &kinds.maxStackSize},
        {"zuriredev:max_damage", &kinds.maxDamage},
        {"zuriredev:unbreakable", &kinds.unbreakable},
        {"zuriredev:custom_name", &kinds.customName},
        {"zuriredev:item_name", &kinds.itemName},
        {"zuriredev:enchantments", &kinds.enchantments},
        {"zuriredev:enchantment_glint_override", &kinds.glintOverride},
        {"zuriredev:tooltip_display", &kinds.tooltipDisplay},
        {"zuriredev:custom_data", &kinds.customData},
    };
    forEachEntry(root, "zuriredev:data_component_type", [&](const std::string& name, int32_t id) {
        for (const auto& [fixedName, field] : fixed)
            if (name == fixedName) *field = id;
        // A component with no known kind gets no entry, though its id may still have gone into a
        // fixed field above.
        if (const int kind = componentKindOf(name)) kinds.kinds[id] = static_cast<uint8_t>(kind);
    });
    forEachEntry(root, "zuriredev:particle_type", [&](const std::string& name, int32_t id) {
        if (const int kind = particleKindOf(name)) out.particleKinds[id] = static_cast<uint8_t>(kind);
    });
    forEachEntry(root, "zuriredev:sound_event", [&](const std::string& name, int32_t id) {
        // Since the table is as long as its highest id, this bound keeps one huge id from
        // demanding a huge allocation.
        if (id >= kMaxSoundId) return;
        // Ids need not come in rising order. Id 5 in an empty table makes six slots, and slots 0
        // to 4 stay empty until their own entries turn up.
        if (out.soundEventNames.size() <= static_cast<size_t>(id)) out.soundEventNames.resize(static_cast<size_t>(id) + 1);
        out.soundEventNames[static_cast<size_t>(id)] = name;
    });
    return true;
}

// Fields are read strictly in wire order. After a false result the reader may stand in the middle
// of an offer, so the caller cannot go on to the next one.
bool Reader::readTradeOffer(const ComponentKinds& kinds, TradeOffer& out) {
    if (!readItemCost(kinds, out.firstCost)) return false;
    bool understood = true;
    out.result = readItemStack(kinds, understood);
    // A stack that was not understood leaves the start of the following fields unknown, so the
    // offer fails even if the reader itself is still ok.
    if (!ok || !understood) return false;
    // A bool says whether a second cost follows; without one, out.secondCost stays as the caller
    // passed it.
    if (readBool() && !readItemCost(kinds, out.secondCost)) return false;
    out.outOfStock = readBool();
    out.uses = static_cast<int32_t>(readInt());
    out.maxUses = static_cast<int32_t>(readInt());
    out.experience = static_cast<int32_t>(readInt());
    out.specialPrice = static_cast<int32_t>(readInt());
    // The multiplier comes before the demand on the wire.
    out.priceMultiplier = readFloat();
    out.demand = static_cast<int32_t>(readInt());
    // The numbers above are read unchecked, and a short read among them shows here.
    return ok;
}

}  // namespace drovik::net
