#pragma once
// The record of blocks changed in a local world: replayed over regenerated chunks and saved
// with the world as an NBT compound. Shared between the main thread and chunk jobs (one mutex).
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/world/world.h"

namespace drovik {

struct BlockRegistry;

class WorldEdits {
public:
    // Block index inside a column: x | z << 4 | (y + 64) << 8, local x and z; below 98 304.
    static constexpr uint32_t kColumnBlocks = 98304;
    static uint32_t columnIndex(int x, int y, int z) { return uint32_t(x & 15) | uint32_t(z & 15) << 4 | uint32_t(y + 64) << 8; }

    // Ignored outside y -64..319; a later record of the same block replaces the earlier one
    // (a kept entry of an unknown state too).
    void record(int x, int y, int z, Block state);
    // Replays the chunk's entries over its sections; each edited section is repacked once.
    void applyTo(ChunkPos pos, std::array<SectionPtr, kSectionsPerChunk>& sections) const;
    // Chunks and blocks with an edit of a known state.
    size_t chunkCount() const;
    size_t editCount() const;
    // The loaded entries whose state text the registry cannot read (a block of a mod that is not
    // there): never applied, written back unchanged by toNbt until a record replaces them.
    size_t unknownCount() const;
    // Their distinct state texts, sorted.
    std::vector<std::string> unknownStates() const;
    bool isDirty() const;
    // Marks the record unsaved again (a save that failed after toNbt).
    void markDirty();

    // "palette" (state texts) and "chunks" (x, z, blocks: index / palette position pairs), in
    // chunk order x then z and block index order, the kept unknown entries among them; clears
    // the dirty flag.
    NbtTag toNbt(const BlockRegistry& registry);
    // False, leaving the record unchanged, when "palette" or "chunks" is missing or no List.
    // Entries of a state text the registry cannot read are kept aside (see unknownCount); those
    // of a palette entry that is no text, a palette position out of range or a block index
    // outside the column are dropped one by one.
    bool fromNbt(const NbtTag& tag, const BlockRegistry& registry);

    // A copy of one chunk's entries (block index to state).
    std::unordered_map<uint32_t, Block> chunkEntries(ChunkPos pos) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<ChunkPos, std::unordered_map<uint32_t, Block>, ChunkPosHash> chunks_;
    // The kept entries of unknown states: block index to a position in unknownTexts_.
    std::unordered_map<ChunkPos, std::unordered_map<uint32_t, uint32_t>, ChunkPosHash> unknown_;
    std::vector<std::string> unknownTexts_;
    bool dirty_ = false;
};

}  // namespace drovik
