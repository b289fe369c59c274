/*
 * Turns the kit's lists of names and ids into tables looked up by id, in the form the packet
 * readers take. Each table is built on the first call of its function and kept in a local static,
 * so callers share one constant object and may ask in any order. Entries with a negative id are
 * left out of all of them.
 */
#pragma once
// The component and particle tables a join derives from the kit's registries.json, and its sound
// event names, for the fuzz targets.
#include <string>
#include <vector>

#include "client/net/component_tables.h"
#include "client/net/item_payload.h"
#include "tests/kit/kit.h"

namespace drovik::net::testing {

// The kit's tables, as a join derives them from its registries.json.
inline const ComponentKinds& kitComponentKinds() {
    static const ComponentKinds k = [] {
        ComponentKinds out;
        const std::pair<const char*, int32_t*> fixed[] = {
            {"damage", &out.damage},           {"repair_cost", &out.repairCost},
            {"max_stack_size", &out.maxStackSize}, {"max_damage", &out.maxDamage},
            {"unbreakable", &out.unbreakable}, {"custom_name", &out.customName},
            {"item_name", &out.itemName},      {"enchantments", &out.enchantments},
            {"enchantment_glint_override", &out.glintOverride}, {"tooltip_display", &out.tooltipDisplay},
            {"custom_data", &out.customData}};
        for (const auto& [name, id] : kit::kitDataComponentTypes()) {
            if (id < 0) continue;
            // A component can match a fixed field and also have a value kind; the two are filled
            // independently. The pointers lead into `out`, so the matching has to happen before it
            // is returned.
            for (const auto& [fixedName, field] : fixed)
                if (name == fixedName) *field = id;
            if (const int kind = componentKindOf(name)) out.kinds[id] = static_cast<uint8_t>(kind);
        }
        return out;
    }();
    return k;
}

inline const ParticleKinds& kitParticleKinds() {
    static const ParticleKinds p = [] {
        ParticleKinds out;
        for (const auto& [name, id] : kit::kitParticleTypes())
            if (const int kind = particleKindOf(name); kind && id >= 0) out[id] = static_cast<uint8_t>(kind);
        return out;
    }();
    return p;
}

inline const std::vector<std::string>& kitSoundEventNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, id] : kit::kitSoundEvents()) {
            if (id < 0) continue;
            // Ids may come in any order, so the list grows to the highest seen. If id 5 comes
            // first, six entries exist and 0 to 4 stay empty until their names arrive.
            if (out.size() <= static_cast<size_t>(id)) out.resize(static_cast<size_t>(id) + 1);
            out[static_cast<size_t>(id)] = name;
        }
        return out;
    }();
    return names;
}

}  // namespace drovik::net::testing
