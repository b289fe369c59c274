// Damage, knockback and death of mobs: the invulnerability window, the hurt and death sounds, the
// mob's reaction, drops and experience.
#include <algorithm>
#include <cmath>

#include "client/data/item_registry.h"
#include "client/entity/mobs.h"

namespace drovik {

// An id that find does not know counts as a hit without effect, so callers get false and need no
// lookup of their own.
bool Mobs::hurt(int32_t id, float amount, double sourceX, double sourceZ, float knockback, bool byPlayer) {
    Mob* found = find(id);
    return found && hurt(*found, amount, sourceX, sourceZ, knockback, byPlayer);
}

// Returns true only when health was taken. The negated comparison also turns away a NaN amount,
// which would otherwise spoil the health for good.
bool Mobs::hurt(Mob& m, float amount, double sourceX, double sourceZ, float knockback, bool byPlayer) {
    if (!m.alive() || !(amount > 0.0f)) return false;
    float applied = amount;
    // With 11 or more ticks of the window left, only the excess over the last hit counts, and the
    // window is not renewed. After a hit of 4, a hit of 6 takes 2 more and raises lastDamage to 6;
    // a following 5 is refused.
    if (m.invulnerableTime < 11) {
        m.lastDamage = amount;
        m.hurtTime = 10;
        m.invulnerableTime = 20;
    } else {
        if (!(amount > m.lastDamage)) return false;
        applied = amount - m.lastDamage;
        m.lastDamage = amount;
    }
    m.health -= applied;
    // The direction runs from the mob to the source; knockBack subtracts it, so the mob flies away
    // from the source.
    if (knockback > 0.0f) knockBack(m.id, knockback, sourceX - m.x, sourceZ - m.z);
    if (m.alive()) playMobSound(m, "hurt");

    const MobDefinition& def = *m.definition;
    if (def.category != MobCategory::Passive) {
        m.hasTarget = 1;
        if (def.has(MobFlag::StareProvoked | MobFlag::LightNeutral | MobFlag::GroupAnger) && byPlayer)
            m.angryTicks = randInt(400) + 600;
        if (def.has(MobFlag::GroupAnger)) {
            for (Mob& other : mobs) {
                // Others of the same definition join in, each drawing its own anger of 600 to 999
                // ticks.
                if (&other == &m || other.definition != m.definition) continue;
                if (std::abs(other.x - m.x) < 16 && std::abs(other.z - m.z) < 16 && std::abs(other.y - m.y) < 10) {
                    other.hasTarget = 1;
                    other.angryTicks = randInt(400) + 600;
                }
            }
        }
    } else {
        m.panicTicks = 100;
        // Without the old path, tickPassive picks a flight goal instead of finishing the stroll.
        m.path.clear();
    }
    if (!m.alive()) {
        // A negative lastDamage tells die that the player made the kill; no accepted hit can leave
        // such a value, since amounts are above zero.
        if (byPlayer) m.lastDamage = -1.0f;
        die(m);
    }
    return true;
}

void Mobs::knockBack(int32_t id, float strength, double dx, double dz) {
    Mob* m = find(id);
    if (!m || !(strength > 0.0f)) return;
    const double len = std::sqrt(dx * dx + dz * dz);
    if (!(len > 1e-4)) return;
    m->motionX = m->motionX * 0.5 - dx / len * strength;
    m->motionZ = m->motionZ * 0.5 - dz / len * strength;
    if (m->onGround) m->motionY = std::min(0.4, m->motionY * 0.5 + strength);
}

void Mobs::die(Mob& m) {
    const float lastDamage = m.lastDamage;
    m.health = 0;
    m.deathTime = 0;
    m.path.clear();
    const MobDefinition& def = *m.definition;
    // Inert mobs explode and return here, so they leave no death sound, drops or experience.
    if (def.has(MobFlag::Inert)) {
        if (hooks.explode) hooks.explode(m.x, m.y + 0.5, m.z, 6.0f);
        m.deathTime = 100;
        return;
    }
    playMobSound(m, "death");
    if (hooks.dropItem) {
        for (const MobDrop& drop : def.drops) {
            // The first entry without an item ends the drop list.
            if (!drop.item) break;
            const float r = draw();
            if (!(r < drop.chance)) continue;
            int32_t count = drop.minCount;
            // The count is even over both bounds: 0 to 2 draws randInt(3), and a result of 0 drops
            // nothing.
            if (drop.minCount < drop.maxCount) count += randInt(drop.maxCount - drop.minCount + 1);
            const std::optional<uint16_t> item = itemRegistry().findItem(drop.item);
            if (count > 0 && item) hooks.dropItem(ItemStack(*item, count), m.x, m.y + 0.3, m.z);
        }
    }
    if (lastDamage < 0 && hooks.giveExperience)
        hooks.giveExperience(def.experience < 2 ? randInt(3) + 1 : def.experience);
}

}  // namespace drovik
