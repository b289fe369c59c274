#pragma once
// Chunk sections: 16 x 16 x 16 block states in the smallest immutable form that fits.
// A published SectionData is never changed; a block write packs a new one (copy on write), so
// job threads read their own copies of section pointers without locks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

inline constexpr int kSectionVolume = 4096;
inline constexpr int kSectionsPerChunk = 24;
inline constexpr int kWorldMinY = -64;
inline constexpr int kWorldMaxY = 319;
inline constexpr int kWorldHeight = 384;

// True for y in -64..319 (computed on unsigned values, so every int y is defined).
inline constexpr bool validWorldY(int y) { return static_cast<uint32_t>(y) + 64u <= 383u; }
inline constexpr int sectionIndexOf(int y) { return (y + 64) >> 4; }
inline constexpr int sectionCellIndex(int x, int y, int z) { return x | z << 4 | y << 8; }

struct SectionData {
    enum Mode : uint8_t { Single = 0, Index4 = 1, Index8 = 2, Direct = 3 };

    Block value = 0;          // the whole section's state in Single mode
    uint8_t mode = Single;
    std::vector<Block> palette;  // Index4 (2..16 entries) and Index8 (17..256 entries)
    std::unique_ptr<uint8_t[]> data;  // 2048, 4096 or 8192 bytes; absent in Single mode

    static constexpr size_t dataBytes(uint8_t mode) {
        return mode == Index4 ? 2048 : mode == Index8 ? 4096 : mode == Direct ? 8192 : 0;
    }

    // Local index i = x | z << 4 | y << 8.
    Block get(int i) const {
        switch (mode) {
        case Single: return value;
        case Index4: return palette[(data[i >> 1] >> ((i & 1) * 4)) & 15];
        case Index8: return palette[data[i]];
        default: return static_cast<Block>(data[2 * i] | data[2 * i + 1] << 8);
        }
    }
    Block get(int x, int y, int z) const { return get(sectionCellIndex(x, y, z)); }

    uint64_t memoryBytes() const;
    void unpack(Block* out) const;  // 4096 states in index order
    // count consecutive states starting at x | z << 4 | y << 8; the run stays inside the section.
    void readRun(int x, int y, int z, int count, Block* out) const;
};

using SectionPtr = std::shared_ptr<const SectionData>;

// The working form of one section: 4096 states in index order x | z << 4 | y << 8.
struct DenseSection {
    std::array<Block, kSectionVolume> blocks{};

    Block& operator[](size_t i) { return blocks[i]; }
    Block operator[](size_t i) const { return blocks[i]; }
    Block* data() { return blocks.data(); }
    const Block* data() const { return blocks.data(); }

    // Empty pointer for all air, the interned section for one state, else a palette or direct form.
    static SectionPtr pack(const DenseSection& dense);
};

// The interned section of one state (empty pointer for air); the same object for every call.
SectionPtr uniformSection(Block state);
// The section's states into out, all air for an empty pointer.
void unpackSection(DenseSection& out, const SectionPtr& section);
// Sets the 16 x 16 layers max(from, 0) .. min(to, 16) - 1 to state.
void fillSectionLayers(DenseSection& dense, int from, int to, Block state);
// A new section: the old one (air when empty) with one block replaced, packed again.
SectionPtr sectionWithBlock(const SectionPtr& old, int x, int y, int z, Block state);

// The biomes of a chunk column: one byte per 4 x 4 x 4 cell, 24 sections x 64 cells.
struct BiomeGrid {
    std::array<uint8_t, 1536> cells{};
};

}  // namespace drovik
