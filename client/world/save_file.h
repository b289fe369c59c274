#pragma once
// The client's save files beside level.dat: the player, game rules, statistics, time, dropped
// items, block storages, mobs and world edits of one dimension, as gzip-framed NBT.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/data/item_stack.h"

namespace drovik {

struct BlockRegistry;
class SessionLock;
class WorldEdits;

struct SavedSlot {
    int32_t slot = 0;
    ItemStack stack;
};

// The player inventory's slot numbers are 0 to 40, the ender chest's 0 to 26.
inline constexpr int32_t kInventorySlots = 41;
inline constexpr int32_t kEnderChestSlots = 27;
// The selected slot is a hotbar slot, 0 to 8.
inline constexpr int32_t kHotbarSlots = 9;

struct SaveData {
    bool hasPlayer = false;
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    bool flying = false;
    float health = 20;
    int32_t food = 20;
    float saturation = 5;
    int32_t level = 0;
    float progress = 0;
    int32_t selected = 0;
    int32_t gameType = -1;  // -1: none stored
    std::vector<SavedSlot> inventory;
    // Dropped items, each the item list's compound: the item's keys, then "x", "y", "z", "vx",
    // "vy", "vz" (Double), "age", "pickupDelay" (Int) and "bob" (Float).
    std::vector<NbtTag> items;
    std::map<std::string, std::string> gameRules;
    int32_t difficulty = -1;  // -1: none stored
    std::map<std::string, int64_t> stats;
    std::vector<std::string> advancements;
    NbtTag mobs;  // the mob list's compound; type 0 when there is none
    int32_t dragonState = 0;  // 0 no fight yet, 1 spawned, 2 dead
    int32_t dimension = 0;    // 0 overworld, 1 nether, 2 end
    int64_t dayTime = -1;     // -1: none stored
    int64_t gameTime = 0;
    NbtTag containers;  // the block storages' list form; type 0 when there is none
    std::vector<SavedSlot> enderChest;
};

inline constexpr const char* kMainSaveFileName = "drovik_save.dat";
// The main save file of a world folder.
std::filesystem::path mainSaveFile(const std::filesystem::path& worldFolder);
// The nether's file for dimension 1, the end's for any other, beside the main save file.
std::filesystem::path dimensionSaveFile(const std::filesystem::path& mainSave, int32_t dimension);

// The root compound of a save.
NbtTag saveToNbt(const SaveData& data, WorldEdits& edits, const BlockRegistry& registry);

// What a load found in a save's place: no file at all, the file itself, its "_old" copy (the file
// exists but could not be read), or neither readable.
enum class SaveSource : uint8_t { None, Main, Previous, Unreadable };

// Writes the save through "<file>.tmp", keeps the previous file as "<file>_old" and renames the
// new one in place. Empty on success, else the reason. The edits are marked saved only when the
// file was replaced. Refused while another program (or a SessionLock that is not `lock`) holds
// the world's "session.lock".
//
// `read` is what the load of this file found; a file the program did not read is never written
// over or rotated away: after a load from the "_old" copy (Previous) the unread file is first
// renamed to "<file>_damaged" (or "<file>_damaged2" ... when that name is taken) and the "_old"
// copy is kept; a file neither of whose copies could be read (Unreadable) is not written at all.
std::string writeSave(const std::filesystem::path& file, const SaveData& data, WorldEdits& edits,
                      const BlockRegistry& registry, const SessionLock* lock = nullptr,
                      SaveSource read = SaveSource::Main);

// Reads one save file; `opened` tells whether the file could be opened. The edits are read into
// `edits`; `data` is replaced only on success.
bool readSaveFile(const std::filesystem::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry,
                  bool& opened);
// The same over bytes in memory (gzip or plain NBT).
bool readSaveBytes(const std::vector<uint8_t>& bytes, SaveData& data, WorldEdits& edits, const BlockRegistry& registry);

// The save file, else its "_old" copy. `error` is set only when one of them exists but neither
// could be read; false with an empty error for a world never saved.
bool loadSave(const std::filesystem::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry,
              std::string& error);
// The same, telling which file was read (Unreadable with `error` set, None for no file at all).
SaveSource openSave(const std::filesystem::path& file, SaveData& data, WorldEdits& edits, const BlockRegistry& registry,
                    std::string& error);

}  // namespace drovik
