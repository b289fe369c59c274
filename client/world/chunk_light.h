#pragma once
// Sky and block light (0..15) of one chunk column, computed from the 3 x 3 chunks around it with
// a breadth-first flood fill in a per-thread work volume that reaches only as high, and as far
// from the centre, as light can change it. A pure function of its input: any number of threads
// may compute at once.
#include <array>
#include <cstdint>
#include <memory>

#include "client/world/section.h"

namespace drovik {

struct BlockRegistry;

// 4096 levels of one section, level i (x | z << 4 | y << 8) in the low nibble of byte i >> 1 when
// i is even, the high nibble when odd.
struct NibbleArray {
    std::array<uint8_t, 2048> bytes{};
    uint8_t get(int i) const { return (bytes[i >> 1] >> ((i & 1) * 4)) & 15; }
    void set(int i, uint8_t level) {
        uint8_t& b = bytes[i >> 1];
        b = (i & 1) ? static_cast<uint8_t>((b & 0x0F) | level << 4) : static_cast<uint8_t>((b & 0xF0) | level);
    }
};

struct ChunkLight {
    std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk> sky;    // empty: uniform
    std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk> block;  // empty: uniform
    std::array<uint8_t, kSectionsPerChunk> skyUniform{};
    std::array<uint8_t, kSectionsPerChunk> blockUniform{};

    // Local x and z (0..15), world y (-64..319; other y read 0).
    uint8_t skyAt(int x, int y, int z) const { return levelAt(sky, skyUniform, x, y, z); }
    uint8_t blockAt(int x, int y, int z) const { return levelAt(block, blockUniform, x, y, z); }
    // 816 plus 2048 per nibble array.
    uint64_t memoryBytes() const;

private:
    static uint8_t levelAt(const std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk>& arrays,
                           const std::array<uint8_t, kSectionsPerChunk>& uniform, int x, int y, int z) {
        if (!validWorldY(y)) return 0;
        int s = sectionIndexOf(y);
        return arrays[s] ? arrays[s]->get(sectionCellIndex(x, y & 15, z)) : uniform[s];
    }
};

// Filled on the main thread, then owned by the light job.
struct LightInput {
    // Chunk (dx, dz) around the centre at (dz + 1) * 3 + (dx + 1), its 24 sections in order.
    std::array<SectionPtr, 9 * kSectionsPerChunk> sections;
    bool hasSky = true;

    SectionPtr& at(int dx, int dz, int section) { return sections[((dz + 1) * 3 + (dx + 1)) * kSectionsPerChunk + section]; }
};

// Light sections received from a server: for each section a sky and a block array (empty: none)
// and a flag each (0 keep the chunk's, 1 take the patch's array, any other value clear it).
struct ChunkLightPatch {
    std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk> sky;
    std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk> block;
    std::array<uint8_t, kSectionsPerChunk> skyFlags{};
    std::array<uint8_t, kSectionsPerChunk> blockFlags{};

    // For each section, sky and block apart: flag 1 puts this patch's array (shared) into the
    // target's slot, flag 2 empties the target's slot, and either resets the target's flag; flag
    // 0 leaves the target alone.
    void applyTo(ChunkLightPatch& target) const;
};

// The light of the centre chunk, using the published block registry's emission and dampening.
std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input);
std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input, const BlockRegistry& registry);

// Whether 4-bit sections are read with the processor's byte shuffles where it has them (the
// default); off, every processor's path is taken. Tests check both.
void setLightByteShuffles(bool on);

}  // namespace drovik
