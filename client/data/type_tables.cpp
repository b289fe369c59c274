/*
 * Turns registries.json into tables of protocol ids and advances a projectile by one tick. Each
 * loader parses the file into a local JSON root, takes a pointer to one registry's entries inside
 * it, and resolves names through protocolId. That pointer is good only while the root lives, so
 * results are copied out. An unreadable file or a missing registry ends as -1 or an empty table,
 * while an entry that is no object throws.
 */
#include "client/data/type_tables.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/data/data_cache.h"

namespace drovik {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr uint64_t kMaxRegistriesFile = uint64_t{512} << 20;

struct ProjectileRow {
    const char* name;
    ProjectileMotion motion;
};
// The pairs follow the member order of ProjectileMotion: gravity, then drag. The names are bare
// because loadProjectileTypeIds puts the namespace in front.
const ProjectileRow kProjectiles[] = {
    {"arrow", {0.05f, 0.99f}},    {"spectral_arrow", {0.05f, 0.99f}}, {"ender_pearl", {0.03f, 0.99f}},
    {"snowball", {0.03f, 0.99f}}, {"egg", {0.03f, 0.99f}},            {"experience_bottle", {0.07f, 0.99f}},
};

// The whole file; a discarded value when it cannot be read or is not JSON.
json readRegistries(const fs::path& dataFolder) {
    auto bytes = datacache::readWholeFile(dataFolder / "registries.json", kMaxRegistriesFile);
    if (!bytes) return json(json::value_t::discarded);
    // The view points into the bytes without copying them, so the buffer has to stay alive until
    // the parse returns.
    std::optional<json> root =
        parseJsonWithin(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), kDataTableJsonBudget);
    return root ? std::move(*root) : json(json::value_t::discarded);
}

// The "entries" of one registry; null when the root, the registry or its entries are missing.
const json* registryEntries(const json& root, const char* registry) {
    // A discarded root is no object either, so a failed read also leaves here as null.
    if (!root.is_object()) return nullptr;
    auto r = root.find(registry);
    if (r == root.end() || !r->is_object()) return nullptr;
    auto e = r->find("entries");
    if (e == r->end()) return nullptr;
    return &*e;
}

// An entry's protocol id; -1 without one. An entry that is no object, or a protocol id that is no
// number, throws the library's type error.
int protocolId(const json& entry) {
    if (!entry.is_object()) return entry.at("protocol_id").get<int>();
    auto it = entry.find("protocol_id");
    if (it == entry.end()) return -1;
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. So 7.9 gives 7, and 3e9 gives INT32_MAX.
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (std::isnan(v)) return 0;
        return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int>(v);
    }
    if (it->is_number()) return static_cast<int>(it->get<int64_t>());
    return it->get<int>();
}

// Null entries, an unknown name and an entry without an id all give -1, so callers need one test.
int lookup(const json* entries, const std::string& fullName) {
    if (!entries || !entries->is_object()) return -1;
    auto it = entries->find(fullName);
    return it == entries->end() ? -1 : protocolId(*it);
}

}  // namespace

int entityTypeId(const fs::path& dataFolder, const char* fullName) {
    const json root = readRegistries(dataFolder);
    return lookup(registryEntries(root, "zuriredev:entity_type"), fullName);
}

std::map<int, std::string> loadEntityTypeIds(const fs::path& dataFolder,
                                             const std::vector<std::string>& rendererEntityIds) {
    std::map<int, std::string> ids;
    const json root = readRegistries(dataFolder);
    const json* entries = registryEntries(root, "zuriredev:entity_type");
    if (!entries) return ids;
    std::vector<std::string> names = rendererEntityIds;
    for (const char* extra : {"painting", "item_frame", "glow_item_frame", "ender_pearl", "snowball", "egg",
                              "experience_bottle", "eye_of_ender", "small_fireball", "fireball", "wind_charge"})
        names.emplace_back(extra);
    // The table is keyed by id, so a name present in both lists just writes the same pair twice.
    for (const std::string& name : names) {
        if (!entries->is_object()) break;
        auto it = entries->find("zuriredev:" + name);
        if (it == entries->end()) continue;
        ids[protocolId(*it)] = name;
    }
    return ids;
}

std::vector<std::string> loadMenuTypeIds(const fs::path& dataFolder) {
    std::vector<std::string> menus;
    const json root = readRegistries(dataFolder);
    const json* entries = registryEntries(root, "zuriredev:menu");
    if (!entries) return menus;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const std::string& key = it.key();  // the library's iterator error for a value that is no object
        const int id = protocolId(it.value());
        // The upper bound keeps one large id from blowing up the vector, which never exceeds 1001
        // slots.
        if (id < 0 || id > 1000) continue;
        // Entries need not arrive in id order. Id 5 arriving at a vector of 3 grows it to 6, and
        // the gaps stay empty.
        if (menus.size() < static_cast<size_t>(id) + 1) menus.resize(static_cast<size_t>(id) + 1);
        menus[static_cast<size_t>(id)] = key.rfind("zuriredev:", 0) == 0 ? key.substr(10) : key;
    }
    return menus;
}

std::map<int, ProjectileMotion> loadProjectileTypeIds(const fs::path& dataFolder) {
    std::map<int, ProjectileMotion> table;
    const json root = readRegistries(dataFolder);
    const json* entries = registryEntries(root, "zuriredev:entity_type");
    for (const ProjectileRow& row : kProjectiles) {
        const int id = lookup(entries, std::string("zuriredev:") + row.name);
        if (id >= 0) table[id] = row.motion;
    }
    return table;
}

void stepProjectile(const ProjectileMotion& motion, double position[3], double velocity[3]) {
    for (int i = 0; i < 3; ++i) position[i] += velocity[i];
    for (int i = 0; i < 3; ++i) velocity[i] *= motion.drag;
    velocity[1] -= motion.gravity;
}

}  // namespace drovik
