#pragma once
// Chunk columns and the world map of loaded chunks. Used on the main thread; job threads get
// copies of section pointers instead (sections are immutable).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/world/section.h"

namespace drovik {

struct ChunkLight;
struct BlockRegistry;

// A chunk column: block coordinate >> 4 on x and z.
struct ChunkPos {
    int32_t x = 0;
    int32_t z = 0;

    friend bool operator==(const ChunkPos&, const ChunkPos&) = default;

    // The one 64-bit form used everywhere: x in the high half, z in the low half.
    uint64_t packed() const { return uint64_t(uint32_t(x)) << 32 | uint32_t(z); }
    static ChunkPos fromPacked(uint64_t v) {
        return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)), static_cast<int32_t>(static_cast<uint32_t>(v))};
    }
    static ChunkPos ofBlock(int bx, int bz) { return {bx >> 4, bz >> 4}; }
};

struct ChunkPosHash {
    size_t operator()(const ChunkPos& p) const { return static_cast<size_t>(p.packed()); }
};

struct Chunk {
    std::array<SectionPtr, kSectionsPerChunk> sections;
    std::shared_ptr<const BiomeGrid> biomes;
    std::shared_ptr<const ChunkLight> light;

    // x and z local (0..15, not masked), y a world y; air outside -64..319 and in empty sections.
    Block getBlock(int x, int y, int z) const {
        if (!validWorldY(y)) return 0;
        const SectionData* s = sections[sectionIndexOf(y)].get();
        return s ? s->get(x, y & 15, z) : Block(0);
    }
    // 416 plus the non-uniform sections' own figures (uniform sections are interned and shared).
    uint64_t memoryBytes() const;
};

using ChunkPtr = std::shared_ptr<Chunk>;

struct World {
    std::unordered_map<ChunkPos, ChunkPtr, ChunkPosHash> chunks;

    Chunk* findChunk(ChunkPos pos) {
        auto it = chunks.find(pos);
        return it == chunks.end() ? nullptr : it->second.get();
    }
    const Chunk* findChunk(ChunkPos pos) const {
        auto it = chunks.find(pos);
        return it == chunks.end() ? nullptr : it->second.get();
    }

    // Air for unloaded chunks, y outside -64..319 and empty sections.
    Block getBlock(int x, int y, int z) const {
        if (!validWorldY(y)) return 0;
        const Chunk* c = findChunk(ChunkPos::ofBlock(x, z));
        if (!c) return 0;
        const SectionData* s = c->sections[sectionIndexOf(y)].get();
        return s ? s->get(x & 15, y & 15, z & 15) : Block(0);
    }
    // Copy-on-write write of one block; false (no change) outside -64..319 or in an unloaded chunk.
    // Outside a write batch every write packs a new section.
    bool setBlock(int x, int y, int z, Block state);
    bool hasChunkAt(int x, int z) const { return chunks.count(ChunkPos::ofBlock(x, z)) != 0; }
    uint64_t memoryBytes() const;

    // The light a source of `level` (clamped to 15) at (x, y, z) spreads through the cube of
    // size^3 blocks centred there (lowest corner (x, y, z) - size / 2): `out` becomes size^3
    // levels, index lx + size (ly + size lz), the source cell `level`. Entering a cell costs
    // max(its state's dampening, 1) levels; cells at level 1 spread no further; outside loaded
    // chunks and the build height the cells are air. All zero when size or level is not above 0.
    // `out` keeps its storage from call to call.
    void floodLight(int x, int y, int z, int level, int size, std::vector<uint8_t>& out) const;
    void floodLight(int x, int y, int z, int level, int size, std::vector<uint8_t>& out,
                    const BlockRegistry& registry) const;

    // A write batch (the block writes of one game tick). Between beginWrites and publishWrites a
    // section written to is replaced by a writable form of its own, written in place, and packed
    // once by publishWrites into exactly the section that writing block by block would have
    // made. Reads see every write at once. A section pointer copied meanwhile (a job's snapshot)
    // is never written again: the next write in that section copies it first.
    void beginWrites() { batch_ = true; }
    void publishWrites();
    bool inWriteBatch() const { return batch_; }

private:
    struct WritableSection {
        ChunkPtr chunk;
        int index;
        SectionPtr section;
    };
    bool batch_ = false;
    std::vector<WritableSection> writableSections_;
    std::unordered_set<const SectionData*> writable_;
};

}  // namespace drovik
