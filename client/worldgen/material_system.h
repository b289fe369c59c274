#pragma once
// The material system: which block the overworld generator places at and below the surface
// (grass, sand, terracotta bands, snow, ore veins ...). Its behaviour is data: a tree of material
// rules and conditions read from the worldgen folder ("material_rule", "material_condition", biome
// tags), compiled once per generator into the immutable tables below, then evaluated for every
// solid block of a chunk by `apply` on any number of threads, each with its own Workspace.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_lookup.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/density_program.h"
#include "client/worldgen/noise.h"
#include "client/worldgen/random_state.h"

namespace drovik::worldgen {

struct NoiseRouter;

// Per block state, bits: 1 air, 2 fluid ("water" and "lava"), 4 solid or fluid, 8 solid render or
// full collision. One entry per state of the registry.
std::vector<uint8_t> stateMaterialBits(const BlockRegistry& registry);

enum class MaterialRuleKind : uint8_t { Sequence = 0, Condition = 1, Block = 2, Bandlands = 3, OreVein = 4 };

enum class MaterialConditionKind : uint8_t {
    BiomeIs = 0,
    StoneDepth = 1,
    YAbove = 2,
    Water = 3,
    VerticalGradient = 4,
    NoiseThreshold = 5,
    Not = 6,
    Steep = 7,
    Hole = 8,
    AbovePreliminarySurface = 9,
    Temperature = 10,
};

// Bit n % 64 of word n / 64 for biome id n.
using BiomeSet = BiomeIdSet;

struct MaterialRuleNode {
    MaterialRuleKind kind = MaterialRuleKind::Sequence;
    int32_t a = 0;  // Sequence: first position in children; Condition: condition; OreVein: vein
    int32_t b = 0;  // Sequence: child count; Condition: the rule run when it holds
    Block state = 0;
};

struct MaterialCondition {
    MaterialConditionKind kind = MaterialConditionKind::Steep;
    bool flagA = false;
    bool flagB = false;
    int32_t i1 = 0;
    int32_t i2 = 0;
    double minThreshold = 0;
    double maxThreshold = 0;
    const Noise* noise = nullptr;
    DualPositionalFactory random;
    BiomeSet biomes{};
    int32_t inverted = -1;
};

// One density function that ore veins read at y = startY .. startY + count - 1. A function with
// no interpolated node below it (`pointwise`) is evaluated only at the blocks a vein asks about,
// which gives the values of the whole box (that box runs the same point evaluation row by row);
// any other is precomputed per chunk over the whole box.
struct DensityUse {
    DensityHandle handle;
    int32_t lowY = 0;
    int32_t highY = 0;
    int32_t startY = 0;
    int32_t count = 0;
    bool pointwise = false;
    bool alongY = true;  // false: the value does not vary with y, read at startY like the box does
};

struct OreVeinRule {
    int32_t densityUse = -1;
    int32_t richnessUse = -1;
    int32_t lowY = 0;
    int32_t highY = 0;
    DensityHandle fillerGap;
    Block oreBlock = 0;
    Block rawOreBlock = 0;
    Block fillerBlock = 0;
    float rawOreChance = 0;
    DualPositionalFactory random;
    // The richness and the filler gap as chains over one noise where they are (see
    // DensityHandle::noiseChain): their rows are then sampled from the noise itself.
    DensityNoiseChain richnessChain;
    DensityNoiseChain gapChain;
};

// What the surface stage hands in: the chunk's blocks after the terrain fill, column-major
// (column z * 16 + x holds `height` states from minY up), the height map (y of the topmost
// non-air block + 1), the chunk surface levels and the chunk's biome lookup.
struct SurfaceChunk {
    int32_t cx = 0;
    int32_t cz = 0;
    std::span<Block> blocks;
    std::array<int16_t, 256> heights{};
    std::array<float, 256> surfaceLevels{};
    BiomeLookup* lookup = nullptr;
};

inline constexpr Block kNoMaterial = 0xFFFF;
inline constexpr int32_t kNoWater = INT32_MIN;
inline constexpr size_t kClayBandCount = 192;

// The names of the nine noises the system holds, in the order of `noises`.
extern const std::array<const char*, 9> kMaterialNoiseNames;
enum MaterialNoise : int {
    kSurfaceNoise = 0,
    kSurfaceSecondaryNoise,
    kClayBandsOffsetNoise,
    kBadlandsSurfaceNoise,
    kBadlandsPillarNoise,
    kBadlandsPillarRoofNoise,
    kIcebergSurfaceNoise,
    kIcebergPillarNoise,
    kIcebergPillarRoofNoise,
};

struct MaterialContext;

struct MaterialSystem {
    int32_t minY = -64;
    int32_t height = 384;
    int32_t seaLevel = 63;
    const NoiseRouter* router = nullptr;
    const BlockRegistry* blockRegistry = nullptr;
    const std::vector<uint8_t>* stateTable = nullptr;
    std::shared_ptr<const BiomeRegistry> biomes;
    uint64_t serial = 0;
    std::filesystem::path worldgenFolder;
    DualPositionalFactory dualFactory;
    XoroshiroPositionalRandomFactory plainFactory{0, 0};
    std::array<const Noise*, 9> noises{};
    std::array<Block, kClayBandCount> clayBands{};
    Block defaultBlock = 0;
    Block snowBlock = 0;
    Block packedIce = 0;
    int32_t defaultBlockIndex = 0;
    int32_t waterBlockIndex = -1;
    uint16_t erodedBadlands = kNoBiome;
    uint16_t frozenOcean = kNoBiome;
    uint16_t deepFrozenOcean = kNoBiome;
    std::vector<MaterialRuleNode> rules;
    std::vector<MaterialCondition> conditions;
    std::vector<int32_t> children;
    std::vector<OreVeinRule> oreVeins;
    std::vector<DensityUse> densityUses;
    int32_t root = -1;
    // Bits 0 (air-like) and 1 (fluid) of the state table, one byte per state.
    std::vector<uint8_t> blockFlags;
    // Every vein density over its whole box before the pass, also the pointwise ones: the former
    // way, kept for the benchmark's comparison (set it before any pass runs).
    bool boxAllVeinDensities = false;
    // A vein reached in a column is worked out at once for every solid block below (its densities
    // down the column through DensityHandle::evaluateColumn); false asks each block on its own,
    // the former way, kept for the benchmark's comparison.
    bool veinColumns = true;
    // The rule tree specialised for each range of y of a column where the conditions that y, the
    // column or the chunk decide do not change (`RulePlan`): the blocks of a range where no rule
    // can give a block are skipped, the others start at the first rule that still can. False
    // walks the whole tree at every solid block, the former way, kept for the benchmark's
    // comparison.
    bool rulePlans = true;
    // Where a range's plan is the ore vein alone, its blocks are read from the vein's column
    // without the rest of the walk; false walks them block by block (kept for the benchmarks).
    bool veinRanges = true;
    // The vein's density (asked for at nearly every solid block of its range) with its noises
    // sampled over the chunk's box at once and read column by column; false samples them down
    // each column (kept for the benchmarks).
    bool veinDensityBoxes = true;
    // The vein's richness and filler gap, where each is one noise under constant steps, sampled
    // down the column from that noise with the steps after it rather than through the density
    // evaluation's walk (the same bits); false goes through the walk (kept for the benchmarks).
    bool veinNoiseChains = true;

    // Per-thread scratch of `apply`: the chunk's vein densities and the per-condition caches. It
    // is remade when it was prepared for another system.
    class Workspace {
    public:
        struct Impl {
            uint64_t systemId = 0;
            std::vector<std::vector<float>> veinValues;
            std::vector<uint8_t> biomePossible;
            std::vector<int32_t> stamps;
            std::vector<double> noiseValues;
            // Noises at y 0 over the chunk's columns (z * 16 + x), sampled for all of them at
            // once: the surface noise up front, a condition's noise and the secondary surface
            // noise when a column first asks.
            NoiseBoxScratch layerScratch;
            std::vector<float> surfaceLayer, secondaryLayer;
            bool secondaryLayerMade = false;
            std::vector<std::vector<float>> conditionLayers;
            std::vector<uint8_t> conditionLayerMade;
            // Per ore vein: the blocks it gives down the current column (kNoMaterial where none),
            // by y - minY, for the solid blocks at and below `top`, valid while `stamp` is the
            // column's.
            struct VeinColumn {
                int32_t stamp = 0;
                int32_t top = 0;
                std::vector<Block> results;
            };
            std::vector<VeinColumn> veinColumns;
            // The scratch of one column's vein: rows, their values, their first draws and the
            // states of their random sources after it.
            std::vector<int32_t> rows, subRows;
            std::vector<float> rowValues, rowDraws;
            std::vector<Seed128> rowRandoms;
            // The richness's and the gap's noise columns and their rows' inputs, for the chains.
            NoiseColumnCache richnessColumn, gapColumn;
            std::vector<double> rowInputs;
            // The y values where a condition that y decides may change its answer: the chunk's
            // (vertical gradients, vein ranges) and, after them, the current column's.
            std::vector<int64_t> ruleBreaks;
            size_t chunkRuleBreaks = 0;
        };
        std::shared_ptr<Impl> impl;
    };

    // The surface pass over all 256 columns of the chunk.
    void apply(Workspace& workspace, SurfaceChunk& chunk) const;

    // trunc(surface noise * 2.75 + 3 + nextDouble * 0.25) at a column.
    int32_t surfaceDepth(int32_t x, int32_t z) const;
    // Writes a state inside the world and keeps the height map current.
    void setSurfaceBlock(SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t y, Block state) const;
    // Bytes of the per-chunk vein arrays when every density is boxed.
    int64_t veinBytes() const;
    // Whether the pass precomputes this density's box.
    bool boxed(const DensityUse& use) const { return boxAllVeinDensities || !use.pointwise; }

    // What the rule tree can still give for every solid block from y = low to high of the
    // context's column: nothing (dead), one rule, or a sequence from one of its children on.
    struct RulePlan {
        enum Kind : uint8_t { Dead, Rule, SequenceFrom } kind = Dead;
        int32_t rule = -1;
        int32_t from = 0;
    };
    RulePlan planRule(int32_t rule, int64_t low, int64_t high, const MaterialContext& context) const;
    // 1 when the condition holds at every block from low to high of the context's column, 0
    // when it holds at none, -1 when that depends on more than y and the column (and, with the
    // context's `deepInStone`, how deep in the stone above the blocks are).
    int knownCondition(int32_t condition, int64_t low, int64_t high, const MaterialContext& context) const;
    Block evaluatePlan(const RulePlan& plan, MaterialContext& context) const;

    Block evaluateRule(int32_t rule, MaterialContext& context) const;
    bool testCondition(int32_t condition, MaterialContext& context) const;
    // The largest depth in the stone a stone depth test lets pass at the context's column.
    int64_t stoneDepthLimit(const MaterialCondition& condition, MaterialContext& context) const;
    Block evaluateVein(const OreVeinRule& vein, MaterialContext& context) const;
    // The vein's block at the context's block from its column's results, working them out first
    // when the column has none down to this block.
    Block veinFromColumn(int32_t vein, MaterialContext& context) const;
    void fillVeinColumn(int32_t vein, MaterialContext& context) const;
    Block bandAt(int32_t x, int32_t y, int32_t z) const;
    float biomeTemperature(uint16_t biome, int32_t x, int32_t y, int32_t z) const;
    double secondaryNoiseAt(int32_t x, int32_t z) const;

    void erodedPillar(SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t worldX, int32_t worldZ,
                      int32_t columnHeight) const;
    void iceberg(SurfaceChunk& chunk, int32_t minSurfaceLevel, uint16_t biome, int32_t localX, int32_t localZ,
                 int32_t worldX, int32_t worldZ, int32_t columnHeight) const;

    // Reading the chunk: state 0 outside minY .. minY + height - 1.
    Block blockAt(const SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t y) const;
    uint8_t flagsOf(Block state) const { return state < blockFlags.size() ? blockFlags[state] : blockFlags[0]; }
    int32_t typeOf(Block state) const;
};

// The per-block state of one surface pass that conditions read.
struct MaterialContext {
    const MaterialSystem* system = nullptr;
    MaterialSystem::Workspace::Impl* workspace = nullptr;
    SurfaceChunk* chunk = nullptr;
    int32_t localX = 0, localZ = 0, worldX = 0, worldZ = 0;
    int32_t surfaceDepth = 0;
    int32_t slopeX = 0, slopeZ = 0;
    int32_t minSurfaceLevel = 0;
    double secondaryNoise = 0;
    bool secondaryCached = false;
    // Planning for blocks deeper in the stone above than any stone depth test (from above) of
    // the column lets pass: those tests are known to fail.
    bool deepInStone = false;
    int32_t columnStamp = 0;
    int32_t y = 0, stoneDepthAbove = 0, waterHeight = kNoWater;
    // The lowest block of the run of solid blocks last asked about (a block at or below it
    // starts the search again); INT32_MAX before the column's first.
    int32_t runBottom = INT32_MAX;
    uint16_t cachedBiome = 0;
    bool biomeCached = false;
    int32_t pointStamp = 0;

    uint16_t biome();
    // The solid blocks from y down to the bottom of its run, counting y; worked out only when a
    // condition asks, since few rule trees do.
    int32_t stoneDepthBelow();
};

struct MaterialSystemParams {
    std::filesystem::path worldgenFolder;
    std::string rootRule = "zuriredev:overworld";
    const NoiseRouter* router = nullptr;
    std::shared_ptr<const BiomeRegistry> biomes;
    const BlockRegistry* blockRegistry = nullptr;
    const std::vector<uint8_t>* stateTable = nullptr;
};

// Appends to `names` every density function an ore_vein rule reachable from the root rule names
// ("density", "richness", "filler_gap"), each once, in order of first appearance; false with the
// reason when a rule file cannot be read or rules nest deeper than 64.
bool collectDensityRefs(const std::filesystem::path& worldgenFolder, std::string_view rootRule,
                        std::vector<std::string>& names, std::string& error);

// Builds the system of one generator; null with one message in `error` on failure.
std::unique_ptr<MaterialSystem> buildMaterialSystem(const MaterialSystemParams& params, std::string& error);

// The single-column formulas of the surface pass, on noise values and draws already made.
// trunc(noise * 2.75 + 3 + draw * 0.25), saturating.
int32_t surfaceDepthFrom(float surfaceNoise, double draw);
// The extra depth of a stone_depth test: trunc((secondary + 1) / 2 * range), saturating.
int32_t stoneDepthExtra(double secondaryNoise, int32_t range);
// The clay band entry (0..191) at height y for a clay_bands_offset noise value.
int32_t clayBandIndex(int32_t y, float offsetNoise);
// The top of an eroded badlands pillar from its three noises (at 0.2x, x and 0.75x), or false
// when the column has none.
bool pillarTop(float pillarNoise, float surfaceNoise, float roofNoise, int32_t& top);
// The reach of an iceberg from its three noises (surface at x, pillar at 1.28x, roof at 1.17x)
// and the column's height-adjusted temperature: false when there is none; else its radius u,
// the truncated upper and lower bounds, and whether each reached 2^31 - 1.
struct IcebergShape {
    double radius = 0;
    int32_t upper = 0;
    int32_t lower = 0;
    bool upperTooHigh = false;
    bool lowerTooHigh = false;
};
bool icebergShape(float surfaceNoise, float pillarNoise, float roofNoise, float temperature, int32_t seaLevel,
                  IcebergShape& shape);

// The badlands band table of a world: orange singles, yellow, brown and red runs, then white with
// light gray neighbours, drawn from `random` in that order.
struct ClayBandBlocks {
    Block terracotta, orange, yellow, brown, red, white, lightGray;
};
void generateClayBands(XoroshiroRandomSource& random, const ClayBandBlocks& blocks,
                       std::array<Block, kClayBandCount>& bands);
// One band pass: 6..15 runs of `block`, each minWidth + 0..2 wide from a start in 0..191,
// cut at the end of the table.
void paintBands(XoroshiroRandomSource& random, std::array<Block, kClayBandCount>& bands, int32_t minWidth,
                Block block);

}  // namespace drovik::worldgen
