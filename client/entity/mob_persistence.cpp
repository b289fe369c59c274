// The mobs of a dimension and its populated chunks as one NBT compound. Saves are outside input:
// entries with unusable positions are dropped and unusable numbers take their fallbacks.
#include <cmath>
#include <limits>

#include "client/entity/mobs.h"

namespace drovik {
namespace {

// A coordinate whose block lies inside the int32 range.
bool usableCoordinate(double v) {
    return std::isfinite(v) && v >= -2147483648.0 && v < 2147483648.0;
}

// The value as a float, or the fallback when it is not finite as a float.
float finiteFloatOr(double v, float fallback) {
    if (!std::isfinite(v) || std::abs(v) > static_cast<double>(std::numeric_limits<float>::max())) return fallback;
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : fallback;
}

NbtTag doubleTag(double v) {
    NbtTag t;
    t.type = NbtType::Double;
    t.realValue = v;
    return t;
}

NbtTag floatTag(float v) {
    NbtTag t;
    t.type = NbtType::Float;
    t.realValue = v;
    return t;
}

}  // namespace

NbtTag Mobs::save() const {
    NbtTag root = NbtTag::compound();
    std::vector<NbtTag> list;
    for (const Mob& m : mobs) {
        if (!m.alive()) continue;
        NbtTag c = NbtTag::compound();
        c.compoundEntries.reserve(9);  // the nine entries below, without the growth's spare room
        c.put("id", NbtTag(std::string(m.definition->id)));
        c.put("x", doubleTag(m.x));
        c.put("y", doubleTag(m.y));
        c.put("z", doubleTag(m.z));
        c.put("yaw", floatTag(m.yaw));
        c.put("health", floatTag(m.health));
        c.put("persistent", NbtTag(NbtType::Byte, m.persistent ? 1 : 0));
        c.put("burn", NbtTag(NbtType::Int, m.burnTicks));
        c.put("angry", NbtTag(NbtType::Int, m.angryTicks));
        list.push_back(std::move(c));
    }
    if (!list.empty()) root.put("mobs", NbtTag(std::move(list)));
    NbtTag cells;
    cells.type = NbtType::IntArray;
    for (const auto& [x, z] : populated) {
        cells.arrayValues.push_back(x);
        cells.arrayValues.push_back(z);
    }
    root.put("populated", std::move(cells));
    return root;
}

void Mobs::load(const NbtTag& compound) {
    mobs.clear();
    populated.clear();
    if (const NbtTag* list = compound.find("mobs"); list && list->type == NbtType::List) {
        for (const NbtTag& e : list->listItems) {
            const bool persistent = e.getBool("persistent", false);
            const double z = e.getDouble("z", 0.0);
            const double y = e.getDouble("y", 0.0);
            const double x = e.getDouble("x", 0.0);
            const std::string id = e.getString("id", "");
            if (!usableCoordinate(x) || !usableCoordinate(y) || !usableCoordinate(z)) continue;
            Mob* m = spawn(id, x, y, z, persistent);
            if (!m) continue;
            m->yaw = m->prevYaw = finiteFloatOr(e.getDouble("yaw", 0.0), 0.0f);
            const float maxHealth = m->definition->maxHealth;
            m->health = std::min(maxHealth, finiteFloatOr(e.getDouble("health", maxHealth), maxHealth));
            m->burnTicks = clampToInt32(e.getLong("burn", 0));
            m->angryTicks = clampToInt32(e.getLong("angry", 0));
        }
    }
    if (const NbtTag* cells = compound.find("populated");
        cells && (cells->type == NbtType::IntArray || cells->type == NbtType::LongArray)) {
        const std::vector<int64_t>& v = cells->arrayValues;
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            // A long array may hold values no chunk position can have.
            if (v[i] != clampToInt32(v[i]) || v[i + 1] != clampToInt32(v[i + 1])) continue;
            populated.insert({static_cast<int32_t>(v[i]), static_cast<int32_t>(v[i + 1])});
        }
    }
}

}  // namespace drovik
