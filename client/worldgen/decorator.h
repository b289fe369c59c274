#pragma once
// The overworld decorator: what a freshly generated chunk gets on top of its terrain (ice and
// snow in cold biomes, seagrass and kelp, lily pads, patches of grass, flowers, cacti and dead
// bushes, and trees). Every decision depends only on the world seed, the chunk's position, its
// own blocks and column data and the terrain's answers for neighbouring columns, so a chunk
// decorates the same way every time and features that cross a chunk border continue seamlessly.
// Immutable after construction: any number of pool jobs may use one decorator at once.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/biome_source.h"
#include "client/worldgen/lod_surface.h"

namespace drovik {
struct Chunk;
}

namespace drovik::worldgen {

// Tree kinds; 0 is no tree.
enum TreeKind : uint8_t { kNoTree = 0, kOak, kBirch, kSpruce, kAcacia, kJungle, kCherry, kDarkOak };

// The smallest trunk (blocks of log) a tree kind grows; 0 for no tree.
int32_t minimumTrunkHeight(uint8_t kind);

// What decoration asks the terrain generator about columns outside the chunk being decorated.
class DecorationTerrain {
public:
    virtual ~DecorationTerrain() = default;
    // The y of the highest block of the column whose final density is positive (a ground block).
    virtual int32_t surfaceHeight(int32_t x, int32_t z) const = 0;
    virtual uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const = 0;
};

// The generated chunk's own column data that decoration reads (the generator's chunk extras).
struct DecorationColumns {
    std::span<const uint8_t, kChunkQuartBiomes> biomes;
    std::span<const int16_t, 256> surfaceHeight;  // index z * 16 + x: one above the highest non-air block
    std::span<const int16_t, 256> floorHeight;    // one above the highest solid block
};

class Decorator {
public:
    // One block to write. onlyIntoAir 1 writes only where the block is air, or replaceable and
    // not a liquid; 2 (water plants) only where the block is water (a liquid that holds water).
    struct Placement {
        uint8_t x = 0, z = 0;
        int16_t y = 0;
        Block state = 0;
        uint8_t onlyIntoAir = 0;
    };

    struct BlockPalette {
        Block oakLog = 0, oakLeaves = 0, birchLog = 0, birchLeaves = 0, spruceLog = 0, spruceLeaves = 0, acaciaLog = 0,
              acaciaLeaves = 0, jungleLog = 0, jungleLeaves = 0, cherryLog = 0, cherryLeaves = 0, darkOakLog = 0,
              darkOakLeaves = 0, shortGrass = 0, tallGrassLower = 0, tallGrassUpper = 0, fern = 0, deadBush = 0,
              cactus = 0, snowLayer = 0, ice = 0, seagrass = 0, kelp = 0, kelpPlant = 0, sugarCane = 0,
              grassBlock = 0, dirt = 0, podzol = 0, sand = 0, redSand = 0, water = 0, packedIce = 0, snowBlock = 0,
              mossBlock = 0;
        std::vector<Block> plainsFlowers, forestFlowers, meadowFlowers, flowerForestFlowers, swampFlowers;
        Block sunflowerLower = 0, sunflowerUpper = 0, roseBushLower = 0, roseBushUpper = 0, lilacLower = 0,
              lilacUpper = 0, peonyLower = 0, peonyUpper = 0;
        Block lilyPad = 0;
    };

    // The patch features, in the order they are made.
    enum Patch : int { kGrass = 0, kFerns, kTallGrass, kFlowers, kSunflowers, kCacti, kDeadBushes, kPatchKinds };

    struct BiomeProfile {
        float trees = 0.0f;
        std::array<uint8_t, 3> treeKinds{};
        std::array<float, kPatchKinds> counts{};  // grass, ferns, tallGrass, flowers, sunflowers, cacti, deadBushes
        bool snowy = false;
        bool watery = false;
        const char* flowerGroup = "plains";
    };

    // biomes: the generator's biome registry; terrain: its answers for outside columns. All
    // three are borrowed and must outlive the decorator.
    Decorator(const BiomeRegistry& biomes, const BlockRegistry* registry, int64_t seed, const DecorationTerrain* terrain);

    // The profile of a biome by its identifier (snowy left false).
    BiomeProfile profileForBiome(const Biome& biome) const;
    // The state a text names, 0 when it names no known block.
    Block stateFromText(std::string_view text) const;

    // Decorates chunk (cx, cz) in place. Sections are replaced only once every placement is
    // known, each touched section unpacked and packed once.
    void decorate(Chunk& chunk, int32_t cx, int32_t cz, const DecorationColumns& columns) const;
    // Appends the placements of one tree for chunk (cx, cz); every random step is taken even for
    // blocks outside the chunk.
    void placeTree(std::vector<Placement>& out, uint8_t kind, int32_t cx, int32_t cz, int32_t x, int32_t y, int32_t z,
                   uint64_t g) const;

    const BlockPalette& palette() const { return palette_; }
    const std::vector<BiomeProfile>& profiles() const { return profiles_; }
    const BiomeProfile& profileOf(uint32_t id) const;

private:
    struct Work;
    void surface(Work& w) const;
    void patches(Work& w) const;
    void trees(Work& w) const;

    const BlockRegistry* registry_;
    const DecorationTerrain* terrain_;
    int64_t seed_;
    std::vector<BiomeProfile> profiles_;
    BlockPalette palette_;
    std::vector<uint16_t> soilKinds_;  // block kinds of the dead bushes' soil set, sorted
    int32_t grassKind_ = -1, podzolKind_ = -1, sandKind_ = -1, redSandKind_ = -1, mossKind_ = -1;
};

// The flower a patch try of kind "flowers" places for its draw r (0 ... 1023), by the flower group of
// the try column's profile: the lower state, and the upper one for a two-block flower (else 0).
// An empty list gives {0, 0}: the try is dropped.
std::pair<Block, Block> flowerOf(const Decorator::BlockPalette& palette, std::string_view group, uint32_t r);

// The far-terrain trees of a biome profile: its density, its first tree kind and that kind's
// smallest trunk.
LodTrees lodTreesOf(const Decorator::BiomeProfile& profile);

}  // namespace drovik::worldgen
