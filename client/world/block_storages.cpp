/*
 * Maps each position to one heap-owned storage and converts the whole map to and from an NBT list.
 * New entries come from getOrCreate, which load also uses, so each container is sized for its
 * kind. Since the map holds unique_ptrs, a pointer from find or getOrCreate survives changes to
 * other entries, but not load, clear or a replacement by another kind; take hands ownership to the
 * caller instead. toNbt and load must agree on tag names and on which kinds carry furnace fields.
 */
#include "client/world/block_storages.h"

#include "client/app/core/text.h"

namespace drovik {

BlockStorage::BlockStorage(StorageKind k) : kind(k), container(storageSlotCount(k)) {}

bool isFurnaceKind(StorageKind kind) {
    return kind == StorageKind::Furnace || kind == StorageKind::BlastFurnace || kind == StorageKind::Smoker;
}

BlockStorage* BlockStorages::find(StoragePos pos) {
    auto it = storages_.find(pos);
    return it == storages_.end() ? nullptr : it->second.get();
}

const BlockStorage* BlockStorages::find(StoragePos pos) const {
    auto it = storages_.find(pos);
    return it == storages_.end() ? nullptr : it->second.get();
}

std::unique_ptr<BlockStorage> BlockStorages::take(StoragePos pos) {
    auto it = storages_.find(pos);
    if (it == storages_.end()) return nullptr;
    auto storage = std::move(it->second);
    storages_.erase(it);
    return storage;
}

BlockStorage* BlockStorages::getOrCreate(StoragePos pos, StorageKind kind) {
    // A new position first gets a null pointer, which the next line fills at once. toNbt depends
    // on this, as it dereferences every entry without a check.
    auto& entry = storages_[pos];
    if (!entry || entry->kind != kind) entry = std::make_unique<BlockStorage>(kind);
    return entry.get();
}

void BlockStorages::load(const NbtTag& tag) {
    storages_.clear();
    if (tag.type != NbtType::List) return;
    for (const NbtTag& element : tag.listItems) {
        const int64_t kindValue = element.getLong("kind", 0);
        // Tested before the cast, so an unknown kind, or a missing one read as 0, skips the
        // element.
        if (kindValue < 1 || kindValue > 9) continue;
        const auto kind = static_cast<StorageKind>(kindValue);
        const StoragePos pos{static_cast<int32_t>(element.getLong("x", 0)), static_cast<int32_t>(element.getLong("y", 0)),
                             static_cast<int32_t>(element.getLong("z", 0))};
        // Two elements with the same position and kind fill one storage, later slots overwriting
        // earlier ones; if the kinds differ, the later element replaces the first.
        BlockStorage* storage = getOrCreate(pos, kind);
        if (const NbtTag* items = element.find("items")) {
            for (const NbtTag& item : items->listItems) {
                ItemStack stack = itemStackFromNbt(item);
                const int64_t slot = item.getLong("slot", -1);
                // A missing slot reads as -1 and is dropped, as is an index past this kind's
                // container, which keeps the write below in bounds.
                if (stack.isEmpty() || slot < 0 || slot >= static_cast<int64_t>(storage->container.size())) continue;
                storage->container.items[static_cast<size_t>(slot)] = std::move(stack);
            }
        }
        if (isFurnaceKind(kind)) {
            storage->lit = static_cast<int32_t>(element.getLong("lit", 0));
            storage->litTotal = static_cast<int32_t>(element.getLong("litTotal", 0));
            storage->cook = static_cast<int32_t>(element.getLong("cook", 0));
            storage->cookTotal = static_cast<int32_t>(element.getLong("cookTotal", 0));
            if (const NbtTag* used = element.find("used"))
                for (const NbtEntry& entry : used->compoundEntries)
                    storage->used[entry.name] = static_cast<int32_t>(entry.value.intValue);
        }
    }
}

NbtTag BlockStorages::toNbt() const {
    NbtTag list(std::vector<NbtTag>{});
    for (const auto& [pos, storage] : storages_) {
        std::vector<NbtTag> items;
        for (size_t i = 0; i < storage->container.items.size(); ++i) {
            const ItemStack& stack = storage->container.items[i];
            // Empty slots are left out, so each item carries its index: stacks in slots 0 and 2
            // give two elements, with slot 0 and slot 2.
            if (stack.isEmpty()) continue;
            NbtTag item = itemStackToNbt(stack);
            item.put("slot", NbtTag(NbtType::Int, static_cast<int64_t>(i)));
            items.push_back(std::move(item));
        }
        const bool furnace = isFurnaceKind(storage->kind);
        // An empty furnace is still written, because its burn and cook progress and used counts
        // would be lost otherwise.
        if (items.empty() && !furnace) continue;
        NbtTag c = NbtTag::compound();
        c.put("x", NbtTag(NbtType::Int, pos.x));
        c.put("y", NbtTag(NbtType::Int, pos.y));
        c.put("z", NbtTag(NbtType::Int, pos.z));
        c.put("kind", NbtTag(NbtType::Int, static_cast<int64_t>(storage->kind)));
        c.put("items", NbtTag(std::move(items)));
        if (furnace) {
            c.put("lit", NbtTag(NbtType::Int, storage->lit));
            c.put("litTotal", NbtTag(NbtType::Int, storage->litTotal));
            c.put("cook", NbtTag(NbtType::Int, storage->cook));
            c.put("cookTotal", NbtTag(NbtType::Int, storage->cookTotal));
            NbtTag used = NbtTag::compound();
            for (const auto& [id, count] : storage->used) used.put(id, NbtTag(NbtType::Int, count));
            c.put("used", std::move(used));
        }
        list.listItems.push_back(std::move(c));
    }
    return list;
}

}  // namespace drovik
