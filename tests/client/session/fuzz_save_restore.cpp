// A save file from arbitrary bytes, read and restored as a session restores it: whatever the file
// holds, the player's position, angles and bars come out finite and within the world, the hotbar
// slot within 0..8, and every dropped item spawned lies and moves at finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/data/block_registry.h"
#include "client/entity/item_entities.h"
#include "client/session/session_save.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::SaveData save;
    drovik::WorldEdits edits;
    if (!drovik::readSaveBytes(std::vector<uint8_t>(data, data + size), save, edits, drovik::blockRegistry())) return 0;

    const drovik::RestoredPlayer p = drovik::restoredPlayer(save, {8.5, 70, 8.5}, drovik::RestoredPlayer{}, 20.0f);
    const double place[] = {p.x, p.y, p.z, p.yaw, p.pitch, p.health, p.saturation, p.progress};
    for (double v : place)
        if (!std::isfinite(v)) __builtin_trap();
    if (std::fabs(p.x) > 29999984.0 || std::fabs(p.z) > 29999984.0 || std::fabs(p.y) > 1048576.0) __builtin_trap();
    if (p.health < 1.0f || p.health > 20.0f || p.selected < 0 || p.selected > 8) __builtin_trap();

    drovik::ItemEntities items(1);
    size_t spawned = 0;
    for (const drovik::NbtTag& record : save.items) spawned += drovik::restoreItemEntity(record, items);
    if (spawned > save.items.size()) __builtin_trap();
    for (const drovik::ItemEntity& item : items.items()) {
        const double v[] = {item.position.x, item.position.y, item.position.z, item.motion.x, item.motion.y, item.motion.z};
        for (double d : v)
            if (!std::isfinite(d)) __builtin_trap();
    }
    return 0;
}
