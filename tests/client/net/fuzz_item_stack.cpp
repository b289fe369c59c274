// Item stacks, particles and entity-data values from any bytes, with the kit's full tables: the
// first byte picks the reader (0 a stack, 1 a particle, 2 an entity-data value whose type is the
// second byte), and reading goes on while the bytes last.
#include <cstddef>
#include <cstdint>

#include "client/net/component_tables.h"
#include "client/net/item_payload.h"
#include "tests/kit/kit.h"

namespace {

// The kit's tables, as a join derives them from its registries.json.
const drovik::net::ComponentKinds& kinds() {
    static const drovik::net::ComponentKinds k = [] {
        drovik::net::ComponentKinds out;
        const std::pair<const char*, int32_t*> fixed[] = {
            {"damage", &out.damage},           {"repair_cost", &out.repairCost},
            {"max_stack_size", &out.maxStackSize}, {"max_damage", &out.maxDamage},
            {"unbreakable", &out.unbreakable}, {"custom_name", &out.customName},
            {"item_name", &out.itemName},      {"enchantments", &out.enchantments},
            {"enchantment_glint_override", &out.glintOverride}, {"tooltip_display", &out.tooltipDisplay},
            {"custom_data", &out.customData}};
        for (const auto& [name, id] : drovik::kit::kitDataComponentTypes()) {
            if (id < 0) continue;
            for (const auto& [fixedName, field] : fixed)
                if (name == fixedName) *field = id;
            if (const int kind = drovik::net::componentKindOf(name)) out.kinds[id] = static_cast<uint8_t>(kind);
        }
        return out;
    }();
    return k;
}

const drovik::net::ParticleKinds& particles() {
    static const drovik::net::ParticleKinds p = [] {
        drovik::net::ParticleKinds out;
        for (const auto& [name, id] : drovik::kit::kitParticleTypes())
            if (const int kind = drovik::net::particleKindOf(name); kind && id >= 0) out[id] = static_cast<uint8_t>(kind);
        return out;
    }();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    drovik::net::Reader reader(data + 1, size - 1);
    for (int rounds = 0; rounds < 64 && reader.ok && !reader.atEnd(); ++rounds) {
        switch (data[0] % 3) {
        case 0: {
            bool understood = true;
            (void)reader.readItemStack(kinds(), understood);
            if (!understood) return 0;
            break;
        }
        case 1:
            if (!reader.skipParticle(particles(), kinds())) return 0;
            break;
        default: {
            const uint8_t type = reader.readByte();
            if (!reader.skipEntityDataValue(type)) return 0;
            break;
        }
        }
    }
    return 0;
}
