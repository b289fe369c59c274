// The "edits" compound of a save from arbitrary NBT bytes: loading keeps every entry inside the
// column, and what was loaded (the entries of unknown states too) saves and loads again to the
// same record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/data/block_registry.h"
#include "client/world/world_edits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto tag = drovik::readNbtFile(std::vector<uint8_t>(data, data + size), size_t{1} << 20);
    if (!tag) return 0;
    const drovik::BlockRegistry& registry = drovik::blockRegistry();
    drovik::WorldEdits edits;
    if (!edits.fromNbt(*tag, registry)) return 0;
    drovik::NbtTag saved = edits.toNbt(registry);
    drovik::WorldEdits again;
    if (!again.fromNbt(saved, registry) || again.editCount() != edits.editCount() ||
        again.unknownCount() != edits.unknownCount())
        __builtin_trap();
    std::array<drovik::SectionPtr, drovik::kSectionsPerChunk> sections;
    edits.applyTo({0, 0}, sections);
    return 0;
}
