#include "client/world/save_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/world/new_world.h"
#include "client/world/world_edits.h"
#include "client/world/world_names.h"

namespace drovik {
namespace fs = std::filesystem;

namespace {

// A save file is read whole (readFileBytes, at most 256 MiB); its NBT may inflate to this much.
constexpr size_t kMaxSaveInflate = size_t{256} << 20;

NbtTag intTag(int64_t v) { return NbtTag(NbtType::Int, v); }
NbtTag longTag(int64_t v) { return NbtTag(NbtType::Long, v); }
NbtTag byteTag(bool v) { return NbtTag(NbtType::Byte, v ? 1 : 0); }
NbtTag realTag(int type, double v) {
    NbtTag t;
    t.type = type;
    t.realValue = v;
    return t;
}
NbtTag floatTag(float v) { return realTag(NbtType::Float, v); }
NbtTag doubleTag(double v) { return realTag(NbtType::Double, v); }

// Appends an entry whose name is known to be new (the writer's own keys, map keys).
void append(NbtTag& compound, std::string name, NbtTag value) {
    compound.compoundEntries.push_back(NbtEntry{std::move(name), std::move(value)});
}

NbtTag slotList(const std::vector<SavedSlot>& slots) {
    std::vector<NbtTag> list;
    list.reserve(slots.size());
    for (const SavedSlot& s : slots) {
        NbtTag item = itemStackToNbt(s.stack);
        item.put("slot", intTag(s.slot));
        list.push_back(std::move(item));
    }
    return NbtTag(std::move(list));
}

// Non-empty stacks whose slot number the container has; the others are dropped.
std::vector<SavedSlot> readSlots(const NbtTag* list, int32_t slotCount) {
    std::vector<SavedSlot> slots;
    if (!list) return slots;
    for (const NbtTag& element : list->listItems) {
        ItemStack stack = itemStackFromNbt(element);
        if (stack.isEmpty()) continue;
        const int64_t slot = element.getLong("slot", 0);
        if (slot < 0 || slot >= slotCount) continue;
        slots.push_back(SavedSlot{static_cast<int32_t>(slot), std::move(stack)});
    }
    return slots;
}

// The previous save as "<file>_old", itself replaced whole; failures are ignored (the new save
// is what matters).
void keepPreviousCopy(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    fs::path old = file;
    old += "_old";
    auto bytes = readFileBytes(file);
    if (bytes) writeBytesToFile(old, *bytes);
}

// The first free name of "<file>_damaged", "<file>_damaged2" ... "<file>_damaged99"; empty when
// every one is taken.
fs::path damagedCopyName(const fs::path& file) {
    for (int n = 1; n < 100; ++n) {
        fs::path name = file;
        name += n == 1 ? std::string("_damaged") : "_damaged" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(name, ec))) return name;
    }
    return {};
}

// Moves a save file the program could not read out of the way of a new save, keeping its bytes.
// Empty on success (also when the file is gone), else the reason.
std::string setAsideUnread(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return {};
    const fs::path aside = damagedCopyName(file);
    if (aside.empty()) return "cannot write " + lossyUtf8(file.native()) + ": no free name to keep the unread save";
    fs::rename(file, aside, ec);
    if (ec) return "cannot keep the unread save " + lossyUtf8(file.native()) + ": " + ec.message();
    log::logMessage("kept the unread save as %s\n", lossyUtf8(aside.native()).c_str());
    return {};
}

}  // namespace

fs::path mainSaveFile(const fs::path& worldFolder) { return worldFolder / kMainSaveFileName; }

fs::path dimensionSaveFile(const fs::path& mainSave, int32_t dimension) {
    return mainSave.parent_path() / (dimension == 1 ? "drovik_save_nether.dat" : "drovik_save_end.dat");
}

NbtTag saveToNbt(const SaveData& d, WorldEdits& edits, const BlockRegistry& registry) {
    NbtTag root = NbtTag::compound();
    append(root, "version", intTag(1));
    if (d.hasPlayer) {
        NbtTag p = NbtTag::compound();
        append(p, "x", doubleTag(d.x));
        append(p, "y", doubleTag(d.y));
        append(p, "z", doubleTag(d.z));
        append(p, "yaw", floatTag(d.yaw));
        append(p, "pitch", floatTag(d.pitch));
        append(p, "flying", byteTag(d.flying));
        append(p, "health", floatTag(d.health));
        append(p, "food", intTag(d.food));
        append(p, "saturation", floatTag(d.saturation));
        append(p, "level", intTag(d.level));
        append(p, "progress", floatTag(d.progress));
        append(p, "selected", intTag(d.selected));
        append(p, "gameType", intTag(d.gameType));
        append(p, "inventory", slotList(d.inventory));
        append(root, "player", std::move(p));
    }
    append(root, "items", NbtTag(std::vector<NbtTag>(d.items)));
    if (d.containers.type == NbtType::List) append(root, "containers", d.containers);
    append(root, "enderChest", slotList(d.enderChest));
    NbtTag rules = NbtTag::compound();
    for (const auto& [name, value] : d.gameRules) append(rules, name, NbtTag(std::string(value)));
    append(root, "gameRules", std::move(rules));
    append(root, "difficulty", intTag(d.difficulty));
    NbtTag stats = NbtTag::compound();
    for (const auto& [name, value] : d.stats) append(stats, name, longTag(value));
    append(root, "stats", std::move(stats));
    NbtTag advancements = NbtTag::compound();
    for (const auto& id : d.advancements) advancements.put(id, intTag(1));
    append(root, "advancements", std::move(advancements));
    if (d.mobs.type == NbtType::Compound) append(root, "mobs", d.mobs);
    append(root, "dayTime", longTag(d.dayTime));
    append(root, "dimension", intTag(d.dimension));
    append(root, "dragonState", intTag(d.dragonState));
    append(root, "gameTime", longTag(d.gameTime));
    append(root, "edits", edits.toNbt(registry));
    return root;
}

std::string writeSave(const fs::path& file, const SaveData& data, WorldEdits& edits, const BlockRegistry& registry,
                      const SessionLock* lock, SaveSource read) {
    // Another holder of the world's lock has the world open and would save over us.
    if (!(lock && lock->covers(file)) && probeSessionLock(file.parent_path() / "session.lock") == 2)
        return "cannot write " + lossyUtf8(file.native()) + ": the world is open in another program";
    // Neither the file nor its copy was read: both stay as they are.
    if (read == SaveSource::Unreadable)
        return "cannot write " + lossyUtf8(file.native()) + ": the save there could not be read and is kept as it is";

    const bool wasDirty = edits.isDirty();
    std::string failure;
    {
        const std::vector<uint8_t> bytes = gzipEncode(serializeNbt(saveToNbt(data, edits, registry), ""));
        std::error_code ignored;
        fs::create_directories(file.parent_path(), ignored);
        fs::path temporary = file;
        temporary += ".tmp";
        if (!writeNewFile(temporary, bytes.data(), bytes.size())) {
            failure = "cannot write " + lossyUtf8(temporary.native());
        } else {
            // The copy comes once the new save is safely written; a failed rename leaves the new
            // content in the ".tmp" file. A file that was not read is set aside whole instead,
            // and the "_old" copy that was read stays.
            if (read == SaveSource::Previous) failure = setAsideUnread(file);
            else keepPreviousCopy(file);
            if (failure.empty()) renameSynced(temporary, file, &failure);
        }
    }
    // The edits were marked saved while the tree was built; a save that did not land keeps them
    // unsaved so that the next save writes them.
    if (!failure.empty() && wasDirty) edits.markDirty();
    return failure;
}

bool readSaveBytes(const std::vector<uint8_t>& bytes, SaveData& out, WorldEdits& edits, const BlockRegistry& registry) {
    auto parsed = readNbtFile(bytes, kMaxSaveInflate);
    if (!parsed || parsed->type != NbtType::Compound) return false;
    const NbtTag& root = *parsed;
    if (root.getLong("version", 0) >= 2) return false;

    SaveData d;
    if (const NbtTag* p = root.find("player"); p && p->type == NbtType::Compound) {
        d.hasPlayer = true;
        // A coordinate that is missing or no number is no position: the player starts at the
        // spawn (see restoredPlayer).
        constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();
        d.x = p->getDouble("x", kNoPosition);
        d.y = p->getDouble("y", kNoPosition);
        d.z = p->getDouble("z", kNoPosition);
        d.yaw = static_cast<float>(p->getDouble("yaw", 0));
        d.pitch = static_cast<float>(p->getDouble("pitch", 0));
        d.flying = p->getBool("flying", false);
        d.health = static_cast<float>(p->getDouble("health", 20));
        d.food = static_cast<int32_t>(std::clamp<int64_t>(p->getLong("food", 20), INT32_MIN, INT32_MAX));
        d.saturation = static_cast<float>(p->getDouble("saturation", 5));
        d.level = static_cast<int32_t>(std::clamp<int64_t>(p->getLong("level", 0), INT32_MIN, INT32_MAX));
        d.progress = static_cast<float>(p->getDouble("progress", 0));
        // The selected hotbar slot indexes the inventory: a value outside the hotbar is taken
        // modulo its size (-1 is the last slot).
        const int64_t selected = p->getLong("selected", 0);
        d.selected = static_cast<int32_t>((selected % kHotbarSlots + kHotbarSlots) % kHotbarSlots);
        d.gameType = static_cast<int32_t>(p->getLong("gameType", -1));
        d.inventory = readSlots(p->find("inventory"), kInventorySlots);
    }
    if (const NbtTag* rules = root.find("gameRules"); rules && rules->type == NbtType::Compound)
        for (const NbtEntry& e : rules->compoundEntries)
            d.gameRules[e.name] = e.value.type == NbtType::String ? e.value.stringValue : std::string();
    d.difficulty = static_cast<int32_t>(root.getLong("difficulty", -1));
    if (const NbtTag* stats = root.find("stats"); stats && stats->type == NbtType::Compound)
        for (const NbtEntry& e : stats->compoundEntries) d.stats[e.name] = e.value.intValue;
    if (const NbtTag* adv = root.find("advancements"); adv && adv->type == NbtType::Compound)
        for (const NbtEntry& e : adv->compoundEntries) d.advancements.push_back(e.name);
    d.dayTime = root.getLong("dayTime", -1);
    d.dimension = static_cast<int32_t>(root.getLong("dimension", 0));
    d.dragonState = static_cast<int32_t>(root.getLong("dragonState", 0));
    // Moved out of the tree read, not copied: a world's mobs may be a large part of it.
    for (NbtEntry& e : parsed->compoundEntries)
        if (e.name == "mobs") {
            d.mobs = std::move(e.value);
            break;
        }
    d.gameTime = root.getLong("gameTime", 0);
    if (const NbtTag* items = root.find("items"); items && items->type == NbtType::List) {
        for (const NbtTag& e : items->listItems) {
            ItemStack stack = itemStackFromNbt(e);
            if (stack.isEmpty()) continue;
            NbtTag item = itemStackToNbt(stack);
            for (const char* key : {"x", "y", "z", "vx", "vy", "vz"}) append(item, key, doubleTag(e.getDouble(key, 0)));
            append(item, "age", intTag(static_cast<int32_t>(e.getLong("age", 0))));
            append(item, "pickupDelay", intTag(static_cast<int32_t>(e.getLong("pickupDelay", 0))));
            append(item, "bob", floatTag(static_cast<float>(e.getDouble("bob", 0))));
            d.items.push_back(std::move(item));
        }
    }
    for (NbtEntry& e : parsed->compoundEntries)
        if (e.name == "containers") {
            if (e.value.type == NbtType::List) d.containers = std::move(e.value);
            break;
        }
    d.enderChest = readSlots(root.find("enderChest"), kEnderChestSlots);

    if (const NbtTag* saved = root.find("edits"))
        if (!edits.fromNbt(*saved, registry)) return false;
    out = std::move(d);
    return true;
}

bool readSaveFile(const fs::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry, bool& opened) {
    // A FIFO standing where the save should be is refused without waiting on it.
    FileReadFailure failure;
    auto bytes = readFileBytes(file, kMaxFileBytes, &failure);
    opened = bytes || failure.kind != FileReadFailure::CannotOpen;
    if (!bytes) return false;
    return readSaveBytes(*bytes, data, edits, registry);
}

namespace {

// Once per save read: which edited blocks this game cannot show and keeps for the next save.
void logUnknownStates(const fs::path& file, const WorldEdits& edits) {
    const std::vector<std::string> states = edits.unknownStates();
    if (states.empty()) return;
    constexpr size_t kNamed = 8, kNameBytes = 96;
    std::string names;
    for (size_t i = 0; i < states.size() && i < kNamed; ++i) {
        if (i) names += ", ";
        names += lossyUtf8(states[i].substr(0, kNameBytes));
    }
    if (states.size() > kNamed) names += " and " + std::to_string(states.size() - kNamed) + " more";
    log::logMessage("the save %s has %zu edited blocks of states this game does not know, kept as they are for the "
                    "next save: %s\n",
                    lossyUtf8(file.native()).c_str(), edits.unknownCount(), names.c_str());
}

}  // namespace

SaveSource openSave(const fs::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry,
                    std::string& error) {
    error.clear();
    bool openedMain = false;
    if (readSaveFile(file, data, edits, registry, openedMain)) {
        logUnknownStates(file, edits);
        return SaveSource::Main;
    }
    fs::path old = file;
    old += "_old";
    bool openedOld = false;
    if (readSaveFile(old, data, edits, registry, openedOld)) {
        if (openedMain)
            log::logMessage("the save %s could not be read: opened its previous copy\n", lossyUtf8(file.native()).c_str());
        logUnknownStates(old, edits);
        return SaveSource::Previous;
    }
    if (openedMain || openedOld) {
        error = "the save " + lossyUtf8(file.native()) + " is damaged";
        return SaveSource::Unreadable;
    }
    return SaveSource::None;
}

bool loadSave(const fs::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry, std::string& error) {
    const SaveSource source = openSave(file, data, edits, registry, error);
    return source == SaveSource::Main || source == SaveSource::Previous;
}

}  // namespace drovik
