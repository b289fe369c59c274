#pragma once
// The parts of saving and loading a local world that need no session: the dropped items' records
// and the checked reading of a saved player. A save is outside input: every value that reaches
// the game from it is finite and within the world.
#include <array>
#include <cstdint>

#include "client/app/core/nbt.h"
#include "client/entity/item_entities.h"
#include "client/world/save_file.h"

namespace drovik {

// A dropped item as the save keeps it: the stack's keys, then "x".."vz", "age", "pickupDelay"
// and "bob" (the spin).
NbtTag itemEntityRecord(const ItemEntity& item);
// Spawns the item of a record; false (nothing spawned) for an empty stack or a position or motion
// that is not finite.
bool restoreItemEntity(const NbtTag& record, ItemEntities& items);

// The player's state that a save restores.
struct RestoredPlayer {
    double x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0;
    bool flying = false;
    float health = 20;
    int32_t food = 20;
    float saturation = 5;
    int32_t level = 0;
    float progress = 0;
    int32_t selected = 0;  // 0..8
};

// The saved player over the new world's values `fresh`: a position that is not finite or lies
// past 29999984 on x or z (2^20 on y) is the spawn; an angle that is not finite is 0; health,
// saturation and progress that are not finite keep the fresh values, and health lies within
// 1..maxHealth; food lies within 0..20, saturation within 0..food, the level is not negative;
// the hotbar slot is taken modulo 9.
RestoredPlayer restoredPlayer(const SaveData& data, const std::array<double, 3>& spawn, const RestoredPlayer& fresh,
                              float maxHealth);

}  // namespace drovik
