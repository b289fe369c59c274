// A save file from arbitrary bytes, as readSaveFile takes it after reading the file: never
// crashes, and what it accepts reaches a fixed point after one store and load; its block storages
// too, loaded into the collection and written back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/world/block_storages.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const drovik::BlockRegistry& registry = drovik::blockRegistry();
    drovik::SaveData save;
    drovik::WorldEdits edits;
    if (!drovik::readSaveBytes(std::vector<uint8_t>(data, data + size), save, edits, registry)) return 0;
    const auto first = drovik::serializeNbt(drovik::saveToNbt(save, edits, registry), "");
    drovik::SaveData again;
    drovik::WorldEdits againEdits;
    if (!drovik::readSaveBytes(drovik::gzipEncode(first), again, againEdits, registry)) __builtin_trap();
    if (drovik::serializeNbt(drovik::saveToNbt(again, againEdits, registry), "") != first) __builtin_trap();

    drovik::BlockStorages storages;
    storages.load(save.containers);
    const drovik::NbtTag written = storages.toNbt();
    if (written.type != drovik::NbtType::List) __builtin_trap();
    drovik::BlockStorages reloaded;
    reloaded.load(written);
    if (drovik::serializeNbt(reloaded.toNbt(), "") != drovik::serializeNbt(written, "")) __builtin_trap();
    return 0;
}
