// Saving and loading a local world: the session's state into the save files beside level.dat and
// back, and the dropped items' records.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "client/app/core/log.h"
#include "client/data/block_data.h"
#include "client/entity/mobs.h"
#include "client/session/game_session.h"
#include "client/session/session_save.h"
#include "client/world/new_world.h"
#include "client/world/save_file.h"

namespace drovik {

namespace {

// The farthest a saved position may lie from the origin on x and z, and on y.
constexpr double kSavedHorizontalLimit = 29999984.0;
constexpr double kSavedVerticalLimit = 1048576.0;

void appendTag(NbtTag& compound, const char* name, NbtTag value) {
    compound.compoundEntries.push_back(NbtEntry{name, std::move(value)});
}

NbtTag numberTag(int type, double value) {
    NbtTag t;
    t.type = type;
    if (type == NbtType::Double || type == NbtType::Float)
        t.realValue = value;
    else
        t.intValue = static_cast<int64_t>(value);
    return t;
}

bool finite3(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// DROVIK_SAVE, read once per process.
bool saveForced() {
    static const bool forced = std::getenv("DROVIK_SAVE") != nullptr;
    return forced;
}

}  // namespace

NbtTag itemEntityRecord(const ItemEntity& item) {
    NbtTag record = itemStackToNbt(item.stack);
    appendTag(record, "x", numberTag(NbtType::Double, item.position.x));
    appendTag(record, "y", numberTag(NbtType::Double, item.position.y));
    appendTag(record, "z", numberTag(NbtType::Double, item.position.z));
    appendTag(record, "vx", numberTag(NbtType::Double, item.motion.x));
    appendTag(record, "vy", numberTag(NbtType::Double, item.motion.y));
    appendTag(record, "vz", numberTag(NbtType::Double, item.motion.z));
    appendTag(record, "age", numberTag(NbtType::Int, item.age));
    appendTag(record, "pickupDelay", numberTag(NbtType::Int, item.pickupDelay));
    appendTag(record, "bob", numberTag(NbtType::Float, item.spin));
    return record;
}

bool restoreItemEntity(const NbtTag& record, ItemEntities& items) {
    ItemStack stack = itemStackFromNbt(record);
    if (stack.isEmpty()) return false;
    const double x = record.getDouble("x", 0), y = record.getDouble("y", 0), z = record.getDouble("z", 0);
    const double vx = record.getDouble("vx", 0), vy = record.getDouble("vy", 0), vz = record.getDouble("vz", 0);
    // A damaged save must not hand a mover an infinite position or motion.
    if (!finite3(x, y, z) || !finite3(vx, vy, vz)) return false;
    const float spin = static_cast<float>(record.getDouble("bob", 0));
    ItemEntity* item = items.spawn(std::move(stack), x, y, z, vx, vy, vz,
                                   static_cast<int32_t>(std::clamp<int64_t>(record.getLong("pickupDelay", 0), INT32_MIN, INT32_MAX)),
                                   std::isfinite(spin) ? spin : 0.0f);
    item->age = static_cast<int32_t>(std::clamp<int64_t>(record.getLong("age", 0), INT32_MIN, INT32_MAX));
    return true;
}

RestoredPlayer restoredPlayer(const SaveData& data, const std::array<double, 3>& spawn, const RestoredPlayer& fresh,
                              float maxHealth) {
    RestoredPlayer p = fresh;
    const bool inside = finite3(data.x, data.y, data.z) && std::fabs(data.x) <= kSavedHorizontalLimit &&
                        std::fabs(data.z) <= kSavedHorizontalLimit && std::fabs(data.y) <= kSavedVerticalLimit;
    p.x = inside ? data.x : spawn[0];
    p.y = inside ? data.y : spawn[1];
    p.z = inside ? data.z : spawn[2];
    p.yaw = std::isfinite(data.yaw) ? data.yaw : 0.0f;
    p.pitch = std::isfinite(data.pitch) ? data.pitch : 0.0f;
    p.flying = data.flying;
    if (std::isfinite(data.health)) p.health = std::min(maxHealth, std::max(1.0f, data.health));
    p.food = std::clamp(data.food, 0, 20);
    if (std::isfinite(data.saturation)) p.saturation = data.saturation;
    p.saturation = std::clamp(p.saturation, 0.0f, float(p.food));
    p.level = std::max(0, data.level);
    if (std::isfinite(data.progress)) p.progress = data.progress;
    p.selected = ((data.selected % kHotbarSlots) + kHotbarSlots) % kHotbarSlots;
    return p;
}

std::filesystem::path GameSession::dimensionSaveFile(int32_t dim) const {
    return drovik::dimensionSaveFile(saveFile, dim);
}

void GameSession::stashDimension() {
    DimensionState& record = dims[static_cast<size_t>(std::clamp(dimension, 0, 2))];
    record.items.clear();
    for (const ItemEntity& item : itemEntities.items())
        if (!item.stack.isEmpty()) record.items.push_back(item);
    record.blockStorages = blockStorages.toNbt();
    record.mobs = mobs ? mobs->save() : NbtTag{};
    record.edits = worldEdits;
    record.stashed = true;
}

bool GameSession::saveWorld() {
    // 1. Only a world of this program that was ready once, with saving on (or forced).
    if (!readyOnce || !levelInfo.hasClientData || isRemote()) return true;
    if (!saveForced() && (!saveEnabled || scriptedCamera)) return true;

    // 2, 3. The player; a dead one is stored at the spawn, healed and fed.
    SaveData data;
    data.hasPlayer = true;
    if (dead) {
        data.x = spawnX;
        data.y = spawnY;
        data.z = spawnZ;
        data.health = maxHealth;
        data.food = 20;
    } else {
        data.x = player.position.x;
        data.y = player.position.y;
        data.z = player.position.z;
        data.health = health;
        data.food = foodLevel;
    }
    data.yaw = player.yaw;
    data.pitch = player.pitch;
    data.flying = player.flying;
    data.saturation = saturation;
    data.level = xpLevel;
    data.progress = xpProgress;
    data.selected = inventory.selected;
    data.gameType = gameMode();

    // 4. The inventory's stacks.
    for (int slot = 0; slot < inventory.size() && slot < kInventorySlots; ++slot)
        if (!inventory.item(slot).isEmpty()) data.inventory.push_back({slot, inventory.item(slot)});

    // 5, 6. The live dimension into its record, then the overworld's and the world's own state.
    stashDimension();
    const DimensionState& overworld = dims[0];
    for (const ItemEntity& item : overworld.items) data.items.push_back(itemEntityRecord(item));
    data.containers = overworld.blockStorages;
    // The live dimension's record is made again by every stash: its mobs are moved, not copied.
    if (dimension == 0) data.mobs = std::move(dims[0].mobs);
    else data.mobs = overworld.mobs;
    for (int slot = 0; slot < enderChest.size(); ++slot)
        if (!enderChest.item(slot).isEmpty()) data.enderChest.push_back({slot, enderChest.item(slot)});
    data.gameRules = gameRules;
    data.difficulty = difficulty;
    data.stats = statistics;
    data.advancements.assign(completedAdvancements.begin(), completedAdvancements.end());
    data.dayTime = dayTime;
    data.gameTime = gameTime;
    data.dimension = dead ? 0 : dimension;
    data.dragonState = dragonDefeated ? 2 : dragonFightStarted ? 1 : 0;

    // 7. The main file with the overworld's edits.
    const std::string mainError =
        overworld.edits ? writeSave(saveFile, data, *overworld.edits, *blockRegistry, sessionLock.get(), overworld.saveRead)
                        : std::string("the overworld has no edit record");
    if (mainError.empty()) dims[0].saveRead = SaveSource::Main;

    // 8. The nether's and the end's, from their records.
    bool saved = true;
    for (int32_t d = 1; d <= 2; ++d) {
        DimensionState& record = dims[static_cast<size_t>(d)];
        if (!record.stashed || !record.edits) continue;
        SaveData part;
        for (const ItemEntity& item : record.items) part.items.push_back(itemEntityRecord(item));
        part.containers = record.blockStorages;
        if (d == dimension) part.mobs = std::move(record.mobs);
        else part.mobs = record.mobs;
        const std::string error =
            writeSave(dimensionSaveFile(d), part, *record.edits, *blockRegistry, sessionLock.get(), record.saveRead);
        if (!error.empty()) {
            log::logMessage("could not save the %s: %s\n", d == 1 ? "Nether" : "End", error.c_str());
            if (saved && mainError.empty()) saveFailure = error;
            saved = false;
        } else {
            record.saveRead = SaveSource::Main;
        }
    }

    // 9. The main file's outcome.
    if (!mainError.empty()) {
        log::logMessage("could not save the world: %s\n", mainError.c_str());
        saveFailure = mainError;
        return false;
    }
    if (saved) saveFailure.clear();
    lastSaveTick = tickCount;
    log::logMessage("saved the world: %zu edited blocks in %zu chunks\n", worldEdits->editCount(),
                    worldEdits->chunkCount());
    return saved;
}

void GameSession::loadWorld() {
    // 1, 2. The main file (or its previous copy); no file keeps the new world's state. A file
    // that exists but cannot be read refuses the world: playing on would save over it.
    SaveData data;
    std::string error;
    dims[0].saveRead = openSave(saveFile, data, *worldEdits, *blockRegistry, error);
    if (dims[0].saveRead == SaveSource::Unreadable) throw std::runtime_error(error);
    // The nether's and the end's files are checked now, so that a damaged one refuses the world
    // before anything is played; their edits and records are kept for their first visit.
    if (levelInfo.hasClientData)
        for (int32_t d = 1; d <= 2; ++d) {
            DimensionState& record = dims[static_cast<size_t>(d)];
            auto edits = std::make_shared<WorldEdits>();
            SaveData part;
            std::string partError;
            record.saveRead = openSave(dimensionSaveFile(d), part, *edits, *blockRegistry, partError);
            if (record.saveRead == SaveSource::Unreadable) throw std::runtime_error(partError);
            if (record.saveRead == SaveSource::None) continue;
            record.edits = std::move(edits);
            record.savedItems = std::move(part.items);
            record.blockStorages = std::move(part.containers);
            record.mobs = std::move(part.mobs);
            record.saveLoaded = true;
        }
    if (dims[0].saveRead == SaveSource::None) return;
    log::logMessage("loaded the save: %zu edited blocks in %zu chunks, %zu items lying about\n", worldEdits->editCount(),
                    worldEdits->chunkCount(), data.items.size());

    // 3.1 The player, checked (see restoredPlayer); flying only where the mode allows it.
    if (data.hasPlayer) {
        // The mode given for this run wins over the saved one.
        if (!levelInfo.gameTypeGiven && data.gameType >= 0 && std::clamp(data.gameType, 0, 3) != gameMode())
            setGameMode(data.gameType);
        RestoredPlayer fresh;
        fresh.health = health;
        fresh.food = foodLevel;
        fresh.saturation = saturation;
        fresh.level = xpLevel;
        fresh.progress = xpProgress;
        const RestoredPlayer p = restoredPlayer(data, {spawnX, spawnY, spawnZ}, fresh, maxHealth);
        player.setPos(p.x, p.y, p.z);
        player.yaw = player.previousYaw = p.yaw;
        player.pitch = player.previousPitch = p.pitch;
        player.flying = p.flying && player.mayFly;
        health = p.health;
        foodLevel = p.food;
        saturation = p.saturation;
        xpLevel = p.level;
        xpProgress = p.progress;
        for (const SavedSlot& saved : data.inventory)
            if (saved.slot >= 0 && saved.slot < kInventorySlots && saved.slot < inventory.size())
                inventory.item(saved.slot) = saved.stack;
        inventory.selected = p.selected;
    }

    // 3.2 - 3.4 Dropped items, block storages, the ender chest.
    for (const NbtTag& record : data.items) restoreItemEntity(record, itemEntities);
    if (data.containers.type == NbtType::List) blockStorages.load(data.containers);
    for (const SavedSlot& saved : data.enderChest)
        if (saved.slot >= 0 && saved.slot < enderChest.size()) enderChest.item(saved.slot) = saved.stack;

    // 3.5 The rules, in name order (the map's order).
    for (const auto& [name, value] : data.gameRules) {
        gameRules[name] = value;
        applyGameRule(name, value);
    }

    // 3.6 - 3.10 Difficulty, records, mobs, the clock and the dragon.
    if (data.difficulty >= 0 && data.difficulty <= 3) difficulty = data.difficulty;
    statistics = data.stats;
    completedAdvancements.insert(data.advancements.begin(), data.advancements.end());
    if (mobs && data.mobs.type == NbtType::Compound) mobs->load(data.mobs);
    dayTime = data.dayTime < 0 ? 6000 : data.dayTime;
    gameTime = data.gameTime;
    dragonFightStarted = data.dragonState > 0;
    dragonDefeated = data.dragonState > 1;

    // 3.11 A player saved in the nether or the end goes back there (its own file is read then).
    if (data.hasPlayer && (data.dimension == 1 || data.dimension == 2))
        travelTo(data.dimension, player.position.x, player.position.y, player.position.z, false);
}

}  // namespace drovik
