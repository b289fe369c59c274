#pragma once
// The contents of storage blocks (chests, barrels, shulker boxes, hoppers, dispensers, droppers
// and the furnaces) by block position, and their NBT list form in the save file.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "client/app/core/nbt.h"
#include "client/app/core/storage_kind.h"
#include "client/data/container.h"

namespace drovik {

struct BlockStorage {
    StorageKind kind = StorageKind::None;
    SimpleContainer container;  // furnaces: 0 input, 1 fuel, 2 output
    int32_t lit = 0;
    int32_t litTotal = 0;
    int32_t cook = 0;
    int32_t cookTotal = 0;
    std::map<std::string, int32_t> used;  // recipe id to results made since the experience was taken
    int32_t lastInput = -1;               // item id in the input at the last furnace tick

    explicit BlockStorage(StorageKind k);
};

bool isFurnaceKind(StorageKind kind);

struct StoragePos {
    int32_t x = 0, y = 0, z = 0;
    auto operator<=>(const StoragePos&) const = default;
};

class BlockStorages {
public:
    BlockStorage* find(StoragePos pos);
    const BlockStorage* find(StoragePos pos) const;
    // Removes the entry and hands the storage over; null when there is none.
    std::unique_ptr<BlockStorage> take(StoragePos pos);
    // The storage of that kind at the position; a storage of another kind there is replaced by a
    // fresh one (its items are lost).
    BlockStorage* getOrCreate(StoragePos pos, StorageKind kind);
    size_t size() const { return storages_.size(); }
    void clear() { storages_.clear(); }

    // Replaces the collection by the NBT list form; anything but a List gives an empty collection.
    void load(const NbtTag& tag);
    // Always a List: storages with items, and every furnace-like storage, in x, y, z order.
    NbtTag toNbt() const;

    const std::map<StoragePos, std::unique_ptr<BlockStorage>>& entries() const { return storages_; }

private:
    std::map<StoragePos, std::unique_ptr<BlockStorage>> storages_;
};

}  // namespace drovik
