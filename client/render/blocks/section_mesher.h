#pragma once
// The section mesher: one 16 x 16 x 16 section of the world, with the cells around it, turned
// into the quads of its three render layers and its face connectivity. It reads only an
// immutable snapshot of shared section, biome and light pointers and the block models provider,
// so any number of pool threads mesh at once; each keeps its own scratch memory, reused by
// every call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/render/blocks/block_render_provider.h"
#include "client/render/blocks/section_vertex.h"
#include "client/world/section.h"

namespace drovik {

struct ChunkLight;
struct World;

// The sides of a section as the face connectivity mask numbers them. Not the Face order: a
// distinct type, so the two numberings are never mixed by accident.
enum class SectionSide : uint8_t { West = 0, East = 1, Down = 2, Up = 3, North = 4, South = 5 };

// The connectivity bit of "side a sees side b".
inline constexpr uint64_t connectivityBit(SectionSide a, SectionSide b) {
    return uint64_t(1) << (unsigned(a) * 6 + unsigned(b));
}
// Every pair of distinct sides: the mask of an empty or unmeshed section.
inline constexpr uint64_t kAllSidesConnected = 0x7EFDFBF7EULL;
// The side a Face points through (east is +X: SectionSide::East).
SectionSide sectionSideOf(int face);

// What a mesh job reads, captured on the main thread.
struct MeshSnapshot {
    // The 3 x 3 x 3 sections around the meshed one, index 9 * dz + 3 * dy + dx with 0, 1, 2 for
    // the offsets -1, 0, +1 in chunk x, section index and chunk z; null reads as all air.
    // Index 13 is the meshed section.
    std::array<SectionPtr, 27> sections;
    // The 3 x 3 chunk columns' biome grids and light, index 3 * dz + dx; null when not loaded.
    BiomeNeighbourhood biomes;
    std::array<std::shared_ptr<const ChunkLight>, 9> light;
};

// The snapshot of section `sectionIndex` (0..23) of chunk (chunkX, chunkZ). Below the world the
// sections are bedrock (loaded chunk or not); above it, and in chunks that are not loaded, null.
MeshSnapshot snapshotSections(const World& world, int chunkX, int sectionIndex, int chunkZ);

struct MeshOptions {
    bool ambientOcclusion = true;  // smooth light and corner occlusion
    bool cutoutLeaves = true;      // leaves are cut out (else opaque, drawn in layer 0)
    bool far = false;              // the section is more than 6 chunks from the centre
};

// The geometry of the snapshot's centre section, whose lowest corner is world block (originX,
// baseY, originZ). Block flags come from the published block registry. Never more than
// kSectionQuadBudget quads are kept per render layer and facing group (layer 2: per layer):
// packing takes no more, so the packed upload is the same as without the limit.
SectionGeometry meshSection(const MeshSnapshot& snapshot, BlockRenderProvider& provider, int originX, int baseY,
                            int originZ, const MeshOptions& options);

// Gives a result's lists back to the calling thread's mesher, whose next result fills them (their
// memory is kept by the thread, as large as the largest given back) instead of growing new ones.
void recycleSectionGeometry(SectionGeometry&& geometry);

// The position hash of random offsets and weighted model choices.
int64_t blockPositionHash(int x, int y, int z);

// The horizontal shift (dx, dz), each within -0.25..0.25, of a block at column (x, z) whose state
// has the random-offset flag: the mesher moves its model by it, and the outline and the cracks
// drawn over it follow.
std::array<double, 2> randomBlockOffset(int x, int z);

// Whether the 4-bit sections' rows may be read through byte shuffles where the processor has
// them (the default); off, every row is read a cell at a time, for tests that compare the two.
void setMesherByteShuffles(bool on);

// The quads of a merged face whose edges pass other faces' corners: the outline of `count`
// points (5 to 64) in drawing order, its four corners at `corners` (corners[0] = 0, increasing),
// is cut into count - 2 triangles none of which has its three corners on one line, so every
// point on an edge is a corner of triangles on both sides of it and the face meets its
// neighbours edge for edge. From a corner with no points on its two edges the cut is a fan from
// it; else a strip from corner 0 to corner 2, the points of both sides taken in turn. Two
// triangles in a row share an edge and make one quad (a, b, c, d), drawn as (a, b, c) and
// (a, c, d); an odd last triangle repeats its last point. Writes the quads' point indices and
// returns how many there are.
int splitFaceQuads(int count, const int (&corners)[4], uint8_t (*quads)[4]);

// Whether merged faces are cut by a fan from corner 0 whatever lies on its edges (off by
// default): the cut of before, whose triangles along corner 0's edges have no area, for the
// benchmarks that compare the two.
void setMesherCornerFans(bool on);

// The calling thread's scratch memory of the mesher, in bytes (the same for every thread).
size_t meshScratchBytes();

}  // namespace drovik
