/*
 * Keeps the list of mobs and the table their definitions point into. The constructor installs the
 * table and seeds the generator; spawn then looks up a row by id, fills a Mob from it and appends
 * it, and the finders, the ray test and the count scan that list front to back. Random values here
 * come from one generator through draw, so the number and order of draws decide what later calls
 * get for a given seed. Zero health does not by itself unlist a mob, hence the alive() tests in
 * raycast and countAlive.
 */
#include "client/entity/mobs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>

#include "client/app/core/entity_box_sizes.h"

namespace drovik {
namespace {

using C = MobCategory;
namespace F = MobFlag;

constexpr uint64_t kSeedMix = 0x6d6f62734d6f6273ull;

// Mob::definition points straight at these rows, so they need static storage. Drop slots left out
// of a row keep a null item, which ends its drop list.
const MobDefinition kDefinitions[] = {
    {"pig", C::Passive, 10, 0.25f, 0, 16, 0x0, 1, {{"porkchop", 1, 3, 1.0f}}},
    {"cow", C::Passive, 10, 0.2f, 0, 16, 0x0, 1, {{"beef", 1, 3, 1.0f}, {"leather", 0, 2, 1.0f}}},
    {"sheep", C::Passive, 8, 0.23f, 0, 16, 0x0, 1, {{"mutton", 1, 2, 1.0f}, {"white_wool", 1, 1, 1.0f}}},
    {"chicken", C::Passive, 4, 0.25f, 0, 16, F::NoFallDamage | F::LaysEggs | F::SlowFall, 1,
     {{"chicken", 1, 1, 1.0f}, {"feather", 0, 2, 1.0f}}},
    {"zombie", C::Hostile, 20, 0.23f, 3, 35, F::BurnsInDaylight, 5,
     {{"rotten_flesh", 0, 2, 1.0f}, {"iron_ingot", 1, 1, 0.025f}}},
    {"husk", C::Hostile, 20, 0.23f, 3, 35, 0x0, 5, {{"rotten_flesh", 0, 2, 1.0f}, {"iron_ingot", 1, 1, 0.025f}}},
    {"skeleton", C::Hostile, 20, 0.25f, 2, 16, F::BurnsInDaylight | F::Ranged, 5,
     {{"arrow", 0, 2, 1.0f}, {"bone", 0, 2, 1.0f}}},
    {"creeper", C::Hostile, 20, 0.25f, 0, 16, F::Fuse, 5, {{"gunpowder", 0, 2, 1.0f}}},
    {"spider", C::Hostile, 16, 0.3f, 2, 16, F::LightNeutral | F::Leaps | F::ClimbsWalls, 5,
     {{"string", 0, 2, 1.0f}, {"spider_eye", 1, 1, 0.33f}}},
    {"enderman", C::Neutral, 40, 0.3f, 7, 64, F::Teleports | F::StareProvoked | F::HurtByWater, 5,
     {{"ender_pearl", 0, 1, 1.0f}}},
    {"zombified_piglin", C::Neutral, 20, 0.23f, 5, 35, F::FireImmune | F::GroupAnger, 5,
     {{"rotten_flesh", 0, 1, 1.0f}, {"gold_nugget", 0, 1, 1.0f}}},
    {"blaze", C::Hostile, 20, 0.23f, 6, 48, F::Flies | F::FireImmune | F::NoMelee | F::NoFallDamage, 10,
     {{"blaze_rod", 0, 1, 1.0f}}},
    {"ender_dragon", C::Hostile, 200, 0.4f, 10, 150, F::Flies | F::FireImmune | F::NoFallDamage | F::Dragon, 12000,
     {{"dragon_egg", 0, 0, 1.0f}}},
    {"end_crystal", C::Passive, 1, 0, 0, 0, F::FireImmune | F::NoFallDamage | F::Inert, 0, {}},
    {"ghast", C::Hostile, 10, 0.1f, 0, 100, F::Flies | F::FireImmune | F::NoMelee | F::NoFallDamage, 5,
     {{"ghast_tear", 0, 1, 1.0f}, {"gunpowder", 0, 2, 1.0f}}},
};

}  // namespace

std::span<const MobDefinition> mobDefinitions() {
    static std::once_flag once;
    std::call_once(once, [] { setMobDefinitions(std::span<const MobDefinition>(kDefinitions)); });
    return kDefinitions;
}

const MobDefinition* lookupMobDefinition(const std::string& id) {
    mobDefinitions();
    return findMobDefinition(id);
}

float unitFloatFromBits(uint64_t bits) {
    if (bits == 0) return 0.0f;
    const int top = 63 - std::countl_zero(bits);  // index of the highest set bit
    uint64_t mantissa = bits;
    int exponent = -64;
    // Keeps the top 24 bits, all a float can hold, and moves the rest into the exponent. For 2^63,
    // top is 63 and shift 40, so mantissa 2^23 with exponent -24 gives 0.5. Smaller inputs already
    // fit exactly.
    if (top > 23) {
        const int shift = top - 23;
        mantissa = bits >> shift;
        const uint64_t rest = bits & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (mantissa & 1))) ++mantissa;  // may reach 2^24: still exact
        exponent += shift;
    }
    const float value = std::ldexp(static_cast<float>(mantissa), exponent);
    // With all 64 bits set the mantissa rounds up to 2^24, and 2^24 * 2^-24 is exactly 1.
    return value >= 1.0f ? kLargestBelowOne : value;
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t headroomCells(float height) {
    // The small slack stops a height a hair above a whole number from costing another cell:
    // 2.0000002 needs 2, while 2.9 needs 3.
    return std::max<int32_t>(2, ceilToInt(static_cast<double>(height) - 1e-6));
}

Mobs::Mobs(MobHooks&& h, int64_t seed)
    : hooks(std::move(h)), random(static_cast<uint64_t>(seed) ^ kSeedMix) {
    mobDefinitions();
}

float Mobs::draw() { return unitFloatFromBits(random()); }

int32_t Mobs::randInt(int32_t n) {
    // Drawn before n is checked, so the generator advances by one step even when the result is
    // fixed at 0.
    const float r = draw();
    if (n <= 0) return 0;
    return static_cast<int32_t>(r * static_cast<float>(n)) % n;
}

int32_t Mobs::groupSize(const SpawnEntry& entry) {
    // Widened to 64 bits so that extreme limits cannot overflow. Limits 2 and 4 give a span of 3
    // and a size of 2 to 4; a reversed pair clamps to 0 and yields minGroup.
    const int64_t span = int64_t{entry.maxGroup} - entry.minGroup + 1;
    return entry.minGroup + randInt(static_cast<int32_t>(std::clamp<int64_t>(span, 0, INT32_MAX)));
}

int32_t Mobs::takeId() {
    const int32_t id = nextId;
    // Adding as unsigned makes the step past INT32_MAX wrap to INT32_MIN instead of being
    // undefined signed overflow.
    nextId = static_cast<int32_t>(static_cast<uint32_t>(nextId) + 1u);
    return id;
}

Mob* Mobs::spawn(const std::string& id, double x, double y, double z, bool persistent) {
    const MobDefinition* definition = lookupMobDefinition(id);
    // An unknown id leaves before an id or a random draw is used up.
    if (!definition) return nullptr;
    Mob m;
    m.id = takeId();
    m.definition = definition;
    m.width = kDefaultEntityWidth;
    m.height = kDefaultEntityHeight;
    entityBoxSize(id, m.width, m.height);
    // Yaw, ambientTimer (-79 to 0), eggTimer (6000 to 11999) and angle take one draw each, in this
    // order; reordering them changes the mobs a seed produces.
    m.yaw = draw() * 360.0f - 180.0f;
    m.ambientTimer = -randInt(80);
    m.eggTimer = randInt(6000) + 6000;
    m.angle = draw() * 6.28318f;
    m.x = m.prevX = x;
    m.y = m.prevY = y;
    m.z = m.prevZ = z;
    m.prevYaw = m.yaw;
    m.health = definition->maxHealth;
    m.persistent = persistent;
    mobs.push_back(std::move(m));
    return &mobs.back();
}

Mob* Mobs::find(int32_t id) {
    for (Mob& m : mobs)
        if (m.id == id) return &m;
    return nullptr;
}

const Mob* Mobs::find(int32_t id) const {
    for (const Mob& m : mobs)
        if (m.id == id) return &m;
    return nullptr;
}

void Mobs::clear() {
    mobs.clear();
    shots.clear();
}

size_t Mobs::removeIf(const std::function<bool(const Mob&)>& predicate) {
    // Kept mobs move to the front in their old order, and the predicate runs once per mob. It must
    // not change the list.
    const auto end = std::stable_partition(mobs.begin(), mobs.end(), [&](const Mob& m) { return !predicate(m); });
    const size_t removed = static_cast<size_t>(mobs.end() - end);
    mobs.erase(end, mobs.end());
    return removed;
}

int32_t Mobs::raycast(double ox, double oy, double oz, double dx, double dy, double dz, double maxDistance,
                      double* distance) const {
    double best = maxDistance;
    int32_t result = -1;
    const double origin[3] = {ox, oy, oz}, dir[3] = {dx, dy, dz};
    for (const Mob& m : mobs) {
        if (!m.alive()) continue;
        const double halfW = m.width / 2.0;
        const double lo[3] = {m.x - halfW, m.y, m.z - halfW}, hi[3] = {m.x + halfW, m.y + m.height, m.z + halfW};
        // Starting at 0 rules out boxes behind the origin and gives distance 0 from inside a box;
        // starting tFar at best drops boxes beyond the nearest hit so far.
        double tNear = 0.0, tFar = best;
        bool hit = true;
        for (int a = 0; a < 3 && hit; ++a) {
            // A ray parallel to this axis never crosses its two planes, so it can only hit if it
            // starts between them. This also avoids dividing by zero.
            if (std::abs(dir[a]) < 1e-9) {
                hit = origin[a] >= lo[a] && origin[a] <= hi[a];
                continue;
            }
            const double t1 = (lo[a] - origin[a]) / dir[a], t2 = (hi[a] - origin[a]) / dir[a];
            tNear = std::max(tNear, std::min(t1, t2));
            tFar = std::min(tFar, std::max(t1, t2));
            hit = !(tNear > tFar);
        }
        // On a tie the earlier mob wins, and a box met exactly at maxDistance does not count.
        // Distances are in lengths of the direction vector, so they are blocks only when it has
        // length 1.
        if (hit && tNear < best) {
            best = tNear;
            result = m.id;
        }
    }
    if (result >= 0 && distance) *distance = best;
    return result;
}

int32_t Mobs::countAlive(MobCategory category) const {
    int32_t n = 0;
    for (const Mob& m : mobs)
        if (m.alive() && m.definition->category == category) ++n;
    return n;
}

Mob* findEnderDragon(Mobs& list) {
    // The string_view compares the characters; comparing the two pointers would not.
    for (Mob& m : list.mobs)
        if (std::string_view(m.definition->id) == "ender_dragon") return &m;
    return nullptr;
}

const Mob* findEnderDragon(const Mobs& list) {
    for (const Mob& m : list.mobs)
        if (std::string_view(m.definition->id) == "ender_dragon") return &m;
    return nullptr;
}

void Mobs::playMobSound(const Mob& mob, const char* event) {
    if (!hooks.playSound) return;
    // Two draws give a pitch between 0.8 and 1.2, most often near 1. Without a sound hook neither
    // is taken.
    const float r1 = draw(), r2 = draw();
    hooks.playSound(std::string("entity.") + mob.definition->id + "." + event, mob.x, mob.y + 0.5, mob.z, 1.0f,
                    (r1 - r2) * 0.2f + 1.0f, mob.hostileSound());
}

}  // namespace drovik
