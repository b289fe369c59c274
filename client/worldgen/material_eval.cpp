// The surface pass of the material system over one chunk: every column from its top down, the
// rule tree asked for a block at every solid block, badlands pillars before a column and icebergs
// after it, with the chunk's vein densities and per-condition caches in a per-thread workspace.
#include <algorithm>
#include <cmath>
#include <memory>

#include "client/app/core/saturate.h"
#include "client/worldgen/density_batch.h"
#include "client/worldgen/density_math.h"
#include "client/worldgen/material_system.h"

namespace drovik::worldgen {
namespace {

// Java's Math.min of doubles: a NaN operand is the result, -0 counts below +0.
double javaMin(double a, double b) {
    // The final comparison alone would return b when a is NaN and b for two zeros of unlike sign,
    // so these cases are settled before it.
    if (std::isnan(a)) return a;
    if (std::isnan(b)) return b;
    if (a == 0 && b == 0) return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

// Every per-column array of the chunk uses this order, z outside and x inside: x = 3, z = 2 is
// column 35. Swapping the two would read a neighbour's height, noise or blocks without failing.
int32_t columnOf(int32_t localX, int32_t localZ) { return localZ * 16 + localX; }

// The factory's source for a block position: in the xoroshiro family on the stack (`local`), the
// same source `forPosition` would make; a legacy one on the heap (`held`).
RandomSource& positionalSource(const DualPositionalFactory& factory, int32_t x, int32_t y, int32_t z,
                               XoroshiroRandomSource& local, std::unique_ptr<RandomSource>& held) {
    // The returned reference points into the caller's `held` or `local`, so both must outlive
    // every draw made through it.
    if (factory.legacy) {
        held = factory.forPosition(x, y, z);
        return *held;
    }
    // The position goes into the low half of the seed alone; the high half is the factory's own
    // for every block.
    local = XoroshiroRandomSource(static_cast<uint64_t>(coordinateSeed(x, y, z)) ^ factory.xoroshiro.seedLo,
                                  factory.xoroshiro.seedHi);
    return local;
}

// The block coordinate of a local coordinate in a chunk, wrapping like the rest of the lattice.
int32_t blockOfChunk(int32_t chunk, int32_t local) {
    // The sum is made unsigned, where overflow wraps instead of being undefined. Chunk -1 with
    // local 5 gives -16 + 5 = -11.
    return static_cast<int32_t>(static_cast<uint32_t>(chunk) * 16u + static_cast<uint32_t>(local));
}

// noise.sample(x, 0, z) at the chunk's 16 x 16 columns into out[z * 16 + x], the same bits.
void sampleLayer(const Noise& noise, NoiseBoxScratch& scratch, int32_t chunkX, int32_t chunkZ, std::vector<float>& out) {
    // The coordinates are whole blocks with no scale, so this serves only noises sampled at the
    // plain block position; the pillar and iceberg noises that scale x and z are sampled one at a
    // time elsewhere.
    double xs[16], zs[16];
    for (int32_t i = 0; i < 16; ++i) {
        xs[i] = static_cast<double>(blockOfChunk(chunkX, i));
        zs[i] = static_cast<double>(blockOfChunk(chunkZ, i));
    }
    const double y = 0.0;
    out.resize(256);
    noise.sampleBox(scratch, xs, 16, &y, 1, zs, 16, out.data());
}

}  // namespace

// With a draw from 0 up to 1 the last term adds less than a quarter block, which blurs the steps
// between depths. Noise 0.4 and draw 0.8 give 1.1 + 3.0 + 0.2 = 4.3, so 4; noise -1 with the same
// draw gives 0.45, so 0, which the Hole condition accepts.
int32_t surfaceDepthFrom(float surfaceNoise, double draw) {
    return truncToInt(static_cast<double>(surfaceNoise) * 2.75 + 3.0 + draw * 0.25);
}

// Moves noise from -1..1 onto 0..range before cutting the fraction: noise 0.5 with range 6 gives
// 0.75 * 6 = 4.5, so 4 more blocks.
int32_t stoneDepthExtra(double secondaryNoise, int32_t range) {
    if (range == 0) return 0;
    return truncToInt(((secondaryNoise + 1.0) * 0.5) * static_cast<double>(range));
}

// The offset is rounded to the nearest whole block and shifts the whole column's bands together.
// The sum is 64-bit, so a y near the int32 limits can't overflow, and floorMod keeps negative sums
// in 0..191. Example: y = 70 and noise 0.3 give 70 + 1 + 192 = 263, so band 71.
int32_t clayBandIndex(int32_t y, float offsetNoise) {
    const int64_t k = int64_t{y} + floorToInt(static_cast<double>(offsetNoise) * 4.0 + 0.5) + 192;
    return static_cast<int32_t>(floorMod(k, 192));
}

// The smaller of the two noises decides whether there is a pillar and how steeply it rises; the
// roof noise caps it. Pillar 0.5, surface 1.0 and roof 0.25 give e = 7.5 and r = 19, so the
// smaller of 43 and 140.6 is taken and top is 107. On false, `top` is left as it was.
bool pillarTop(float pillarNoise, float surfaceNoise, float roofNoise, int32_t& top) {
    const float pillar = 15.0f * pillarNoise;
    const double e = javaMin(pillar, std::fabs(static_cast<double>(surfaceNoise) * 8.25));
    if (e <= 0) return false;
    const double r = std::ceil(std::fabs(static_cast<double>(roofNoise) * 1.5) * 50.0);
    top = floorToInt(javaMin(r + 24.0, e * e * 2.5) + 64.0);
    return true;
}

// Works like pillarTop, but the height u is laid out around sea level, with the underside 7 blocks
// further from it. Surface 0.5, pillar 0.5, roof 0.25 and a cold column at sea level 63 give l =
// 4.125 and u = 20.4, so upper is 83 and lower is 35. On false, `shape` is not written.
bool icebergShape(float surfaceNoise, float pillarNoise, float roofNoise, float temperature, int32_t seaLevel,
                  IcebergShape& shape) {
    const float b = 15.0f * pillarNoise;
    const double l = javaMin(b, std::fabs(static_cast<double>(surfaceNoise) * 8.25));
    if (l <= 1.8) return false;
    const double o = std::ceil(std::fabs(static_cast<double>(roofNoise) * 1.5) * 40.0);
    double u = javaMin(o + 14.0, l * l * 1.2);
    // Warmer columns lose two blocks of height, and small bergs vanish altogether: an l just over
    // 1.8 gives u of about 3.89, which drops to 1.89 and is refused.
    if (temperature > 0.1f) {
        u -= 2.0;
        if (u <= 2.0) return false;
    }
    const double upper = seaLevel + u;
    const double lower = seaLevel - u - 7.0;
    shape.radius = u;
    shape.upper = truncToInt(upper);
    shape.lower = truncToInt(lower);
    // The int32 bounds can't tell a value at their limit from one beyond it, so the flags are
    // taken from the doubles. iceberg() reads them to choose its starting height and to rule out
    // ice in water.
    shape.upperTooHigh = upper >= 2147483647.0;
    shape.lowerTooHigh = lower >= 2147483647.0;
    return true;
}

// The lookup uses worldX, y and worldZ as they stand at the first call, so whoever moves the
// context to another block must clear biomeCached, as apply does before it runs the rules.
uint16_t MaterialContext::biome() {
    if (!biomeCached) {
        cachedBiome = chunk->lookup->biome(worldX, y, worldZ);
        biomeCached = true;
    }
    return cachedBiome;
}

// The search result is shared by a whole run of solid blocks. With y = 40 and the first air or
// water at 36, runBottom becomes 37 and the depth is 4; at y = 39 the same bottom gives 3 with no
// new search.
int32_t MaterialContext::stoneDepthBelow() {
    if (y <= runBottom) {
        // Any block of a run finds the same bottom; the block the last search stopped above (or
        // one below it) is a new run.
        int32_t below = y - 1;
        while (below >= system->minY - 1 && (system->flagsOf(system->blockAt(*chunk, localX, localZ, below)) & 3) == 0)
            --below;
        // A search that passes minY - 1 without meeting air or water has no bottom, and the far
        // negative value makes the depth larger than the world's stone can be.
        runBottom = below >= system->minY - 1 ? below + 1 : -32512;
    }
    return y - runBottom + 1;
}

// Blocks lie column by column, each from minY upward: with minY -64 and height 384, x = 3, z = 2,
// y = 10 is 35 * 384 + 74 = 13514. Heights outside the world and columns past the end of a short
// buffer read as block 0, so the callers may step one block beyond either end.
Block MaterialSystem::blockAt(const SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t y) const {
    if (y < minY || y >= minY + height) return 0;
    const size_t index = static_cast<size_t>(columnOf(localX, localZ)) * static_cast<size_t>(height) +
                         static_cast<size_t>(y - minY);
    return index < chunk.blocks.size() ? chunk.blocks[index] : Block{0};
}

// Drops the state's properties and leaves the block's index, so a comparison with waterBlockIndex
// or defaultBlockIndex holds for every state of that block.
int32_t MaterialSystem::typeOf(Block state) const { return blockRegistry->stateInfo(state).block; }

// One layer of a density is 256 columns of four-byte floats, hence 1024 bytes per y. Every use is
// counted, though apply fills an array just for the boxed ones.
int64_t MaterialSystem::veinBytes() const {
    int64_t bytes = 0;
    for (const DensityUse& use : densityUses) bytes += int64_t{std::max(0, use.count)} * 1024;
    return bytes;
}

// The single-column form of what apply works out from its surface layer. Both seed the draw at y =
// 0, so the depth belongs to the column and not to a block; a change to one formula must be made
// to the other.
int32_t MaterialSystem::surfaceDepth(int32_t x, int32_t z) const {
    const float n = noises[kSurfaceNoise]->sample(static_cast<double>(x), 0.0, static_cast<double>(z));
    XoroshiroRandomSource local;
    std::unique_ptr<RandomSource> held;
    return surfaceDepthFrom(n, positionalSource(dualFactory, x, 0, z, local, held).nextDouble());
}

// stoneDepthLimit takes the same noise from a layer of the whole chunk; this samples a single
// column.
double MaterialSystem::secondaryNoiseAt(int32_t x, int32_t z) const {
    return noises[kSurfaceSecondaryNoise]->sample(static_cast<double>(x), 0.0, static_cast<double>(z));
}

// The offset noise is sampled at y = 0, so every block of a column gets the same shift and the
// bands stay level within it. clayBandIndex can return any of 0..191, so clayBands must hold 192
// entries.
Block MaterialSystem::bandAt(int32_t x, int32_t y, int32_t z) const {
    const float offset = noises[kClayBandsOffsetNoise]->sample(static_cast<double>(x), 0.0, static_cast<double>(z));
    return clayBands[static_cast<size_t>(clayBandIndex(y, offset))];
}

// An index past the biome table falls back to record 0, so the table must not be empty. The frozen
// variation comes first because the height adjustment starts from its result.
float MaterialSystem::biomeTemperature(uint16_t biome, int32_t x, int32_t y, int32_t z) const {
    const Biome& record = biome < biomes->biomes.size() ? biomes->biomes[biome] : biomes->biomes[0];
    float t = record.temperature;
    const ClimateNoises& climate = climateNoises();
    if (record.frozen) t = climate.frozenTemperature(x, z, t);
    return climate.heightAdjustedTemperature(t, x, y, z, seaLevel);
}

// Keeps `heights` true to the blocks: each entry is one above the column's highest block that is
// not air, or minY when there is none. With top 70, stone set at 72 makes it 73, air at 69 starts
// a search from 68 down, and a change at 68 or lower leaves it alone. A y outside the world is
// ignored.
void MaterialSystem::setSurfaceBlock(SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t y, Block state) const {
    if (y < minY || y >= minY + height) return;
    const int32_t c = columnOf(localX, localZ);
    chunk.blocks[static_cast<size_t>(c) * static_cast<size_t>(height) + static_cast<size_t>(y - minY)] = state;
    const int32_t top = chunk.heights[static_cast<size_t>(c)];
    if (y < top - 1) return;
    if ((flagsOf(state) & 1) == 0) {
        if (y >= top) chunk.heights[static_cast<size_t>(c)] = static_cast<int16_t>(y + 1);
        return;
    }
    // Air set at or above the recorded height removes nothing, so only the loss of the highest
    // block calls for the search below.
    if (y != top - 1) return;
    int32_t below = y - 1;
    while (below >= minY && (flagsOf(blockAt(chunk, localX, localZ, below)) & 1) != 0) --below;
    chunk.heights[static_cast<size_t>(c)] = static_cast<int16_t>(below >= minY ? below + 1 : minY);
}

// Walks the tree for one block and returns the first block a rule gives, or kNoMaterial to leave
// the block as it is. Conditions go on in the loop instead of recursing, so the call depth grows
// with nested sequences alone.
Block MaterialSystem::evaluateRule(int32_t rule, MaterialContext& context) const {
    for (;;) {
        // An index outside the table counts as a rule that gives nothing, so a condition without a
        // usable child is harmless to the sequence around it.
        if (rule < 0 || static_cast<size_t>(rule) >= rules.size()) return kNoMaterial;
        const MaterialRuleNode& node = rules[static_cast<size_t>(rule)];
        switch (node.kind) {
            case MaterialRuleKind::Sequence:
                // The order of the children is their priority: later ones aren't asked once one
                // gives a block.
                for (int32_t k = 0; k < node.b; ++k) {
                    const Block result = evaluateRule(children[static_cast<size_t>(node.a + k)], context);
                    if (result != kNoMaterial) return result;
                }
                return kNoMaterial;
            case MaterialRuleKind::Condition:
                if (!testCondition(node.a, context)) return kNoMaterial;
                rule = node.b;
                continue;
            case MaterialRuleKind::Block:
                return node.state;
            case MaterialRuleKind::Bandlands:
                return bandAt(context.worldX, context.y, context.worldZ);
            case MaterialRuleKind::OreVein:
                // The column form continues each block's draws from the two halves of a xoroshiro
                // state, which a legacy source does not have, so legacy veins are evaluated block
                // by block.
                if (veinColumns && !oreVeins[static_cast<size_t>(node.a)].random.legacy)
                    return veinFromColumn(node.a, context);
                return evaluateVein(oreVeins[static_cast<size_t>(node.a)], context);
        }
        return kNoMaterial;
    }
}

// The greatest stone depth that still passes the condition. Surface depth 4, i1 = 0, i2 = 6 and
// secondary noise 0.5 give 4 + 0 + 4 + 1 = 9, so the ninth block passes and the tenth fails. The
// sum is 64-bit because i1 comes from the rules and may be large.
int64_t MaterialSystem::stoneDepthLimit(const MaterialCondition& c, MaterialContext& context) const {
    int64_t extra = 0;
    if (c.i2 != 0) {
        // Two caches with different lives: the layer is made once per chunk, at the first
        // condition that wants it, and the context's copy holds for one column until apply clears
        // secondaryCached.
        if (!context.secondaryCached) {
            MaterialSystem::Workspace::Impl& ws = *context.workspace;
            if (!ws.secondaryLayerMade) {
                sampleLayer(*noises[kSurfaceSecondaryNoise], ws.layerScratch, context.chunk->cx, context.chunk->cz,
                            ws.secondaryLayer);
                ws.secondaryLayerMade = true;
            }
            context.secondaryNoise = ws.secondaryLayer[static_cast<size_t>(columnOf(context.localX, context.localZ))];
            context.secondaryCached = true;
        }
        extra = stoneDepthExtra(context.secondaryNoise, c.i2);
    }
    return (c.flagA ? int64_t{context.surfaceDepth} : 0) + c.i1 + extra + 1;
}

// Tests one condition at the context's block. Its answers must agree with knownCondition, which
// decides the same conditions for whole ranges of y, or the planned and the plain walk would place
// different blocks.
bool MaterialSystem::testCondition(int32_t index, MaterialContext& context) const {
    const MaterialCondition& c = conditions[static_cast<size_t>(index)];
    const int64_t y = context.y;
    switch (c.kind) {
        case MaterialConditionKind::BiomeIs: {
            // apply has already checked whether the chunk's biomes contain any the condition
            // names, so a condition that can't hold here costs no biome lookup.
            if (!context.workspace->biomePossible[static_cast<size_t>(index)]) return false;
            const uint16_t biome = context.biome();
            // The set is a bit field of 64-bit words: biome 70 is bit 6 of word 1. Indices above
            // 255 have no bit and fail.
            return biome <= 255 && ((c.biomes[biome >> 6] >> (biome & 63)) & 1) != 0;
        }
        case MaterialConditionKind::StoneDepth:
            return stoneDepthLimit(c, context) >= (c.flagB ? context.stoneDepthBelow() : context.stoneDepthAbove);
        case MaterialConditionKind::YAbove:
            // With flagA the depth is added back to y, which gives the same number all down an
            // unbroken run: a run whose top is 62 gives 62 + 1, 61 + 2 and so on, all 63. The test
            // then judges where the run starts and not the block itself.
            return y + (c.flagA ? context.stoneDepthAbove : 0) >= int64_t{context.surfaceDepth} * c.i2 + c.i1;
        case MaterialConditionKind::Water:
            // With no water over the block, the condition holds at any height.
            if (context.waterHeight == kNoWater) return true;
            return y + (c.flagA ? context.stoneDepthAbove : 0) >=
                   int64_t{context.surfaceDepth} * c.i2 + context.waterHeight + c.i1;
        case MaterialConditionKind::VerticalGradient: {
            // Certain up to i1, impossible from i2 on, and a falling chance between: with i1 = 0
            // and i2 = 5, y = 2 passes when the draw is below 0.6. The draw is seeded by the
            // block's position, so skipping other blocks does not change it.
            if (y <= c.i1) return true;
            if (y >= c.i2) return false;
            XoroshiroRandomSource local;
            std::unique_ptr<RandomSource> held;
            const double f = positionalSource(c.random, context.worldX, context.y, context.worldZ, local, held).nextFloat();
            return 1.0 - static_cast<double>(y - c.i1) / static_cast<double>(int64_t{c.i2} - c.i1) > f;
        }
        case MaterialConditionKind::NoiseThreshold: {
            // A stored value counts as current while its stamp matches: per block for noise
            // sampled in three dimensions, per column for noise sampled at y = 0.
            const int32_t stamp = c.flagA ? context.pointStamp : context.columnStamp;
            auto& stamps = context.workspace->stamps;
            auto& values = context.workspace->noiseValues;
            if (stamps[static_cast<size_t>(index)] != stamp) {
                if (c.flagA) {
                    values[static_cast<size_t>(index)] = c.noise->sample(
                        static_cast<double>(context.worldX), static_cast<double>(context.y), static_cast<double>(context.worldZ));
                } else {
                    MaterialSystem::Workspace::Impl& ws = *context.workspace;
                    // The flat noise is sampled for all 256 columns at its first use in the chunk,
                    // and later columns just copy their entry from the layer.
                    if (!ws.conditionLayerMade[static_cast<size_t>(index)]) {
                        sampleLayer(*c.noise, ws.layerScratch, context.chunk->cx, context.chunk->cz,
                                    ws.conditionLayers[static_cast<size_t>(index)]);
                        ws.conditionLayerMade[static_cast<size_t>(index)] = 1;
                    }
                    values[static_cast<size_t>(index)] =
                        ws.conditionLayers[static_cast<size_t>(index)][static_cast<size_t>(columnOf(context.localX, context.localZ))];
                }
                stamps[static_cast<size_t>(index)] = stamp;
            }
            const double v = values[static_cast<size_t>(index)];
            // Both thresholds belong to the accepted range, and a NaN value fails.
            return c.minThreshold <= v && v <= c.maxThreshold;
        }
        case MaterialConditionKind::Not:
            return !testCondition(c.inverted, context);
        case MaterialConditionKind::Steep:
            // Only two of the four directions count: ground falling by more than 3 towards +x, or
            // rising by more than 3 towards +z. A slope the other way is not steep here.
            return context.slopeX < -3 || context.slopeZ > 3;
        case MaterialConditionKind::Hole:
            return context.surfaceDepth <= 0;
        case MaterialConditionKind::AbovePreliminarySurface:
            return context.y >= context.minSurfaceLevel;
        case MaterialConditionKind::Temperature:
            // A NaN temperature counts as cold.
            return !(biomeTemperature(context.biome(), context.worldX, context.y, context.worldZ) >= 0.15f);
    }
    return false;
}

// Answers a condition for every y from low to high at once: 1 holds throughout, 0 fails
// throughout, -1 must be tested at each block. When unsure it has to say -1, since a wrong 0 or 1
// would make the plan drop a rule or a test that matters.
int MaterialSystem::knownCondition(int32_t index, int64_t low, int64_t high, const MaterialContext& context) const {
    if (index < 0 || static_cast<size_t>(index) >= conditions.size()) return -1;
    const MaterialCondition& c = conditions[static_cast<size_t>(index)];
    switch (c.kind) {
        case MaterialConditionKind::BiomeIs:
            return context.workspace->biomePossible[static_cast<size_t>(index)] ? -1 : 0;
        case MaterialConditionKind::StoneDepth:
            // deepInStone means the stone above exceeds the largest limit of all stone depth tests
            // from above in this column. Tests from below depend on the run's bottom and are left
            // open.
            return !c.flagB && context.deepInStone ? 0 : -1;
        case MaterialConditionKind::YAbove: {
            if (c.flagA) return -1;
            // With a threshold of 60, the range 60..80 gives 1, 40..59 gives 0 and 50..70 gives
            // -1. apply puts this threshold among its breaks, so its ranges don't straddle it.
            const int64_t threshold = int64_t{context.surfaceDepth} * c.i2 + c.i1;
            if (low >= threshold) return 1;
            if (high < threshold) return 0;
            return -1;
        }
        // The check against i1 in the second test keeps testCondition's order: there y <= i1 wins
        // even if i2 lies at or below i1. Ranges where the chance is drawn stay undecided.
        case MaterialConditionKind::VerticalGradient:
            if (high <= c.i1) return 1;
            if (low > c.i1 && low >= c.i2) return 0;
            return -1;
        case MaterialConditionKind::Not: {
            const int inner = knownCondition(c.inverted, low, high, context);
            // Swaps 0 and 1, while an undecided inner condition stays undecided.
            return inner < 0 ? -1 : 1 - inner;
        }
        // Slope and surface depth are fixed for the column, so this condition and Hole are decided
        // for any range.
        case MaterialConditionKind::Steep:
            return context.slopeX < -3 || context.slopeZ > 3 ? 1 : 0;
        case MaterialConditionKind::Hole:
            return context.surfaceDepth <= 0 ? 1 : 0;
        case MaterialConditionKind::AbovePreliminarySurface:
            if (low >= context.minSurfaceLevel) return 1;
            if (high < context.minSurfaceLevel) return 0;
            return -1;
        // Water, noise and temperature are not settled by a range of y alone, so they are left for
        // testCondition.
        default:
            return -1;
    }
}

// Cuts the tree down to what can still give a block for y in low..high in this column. For each
// block in that range, with the same deepInStone, evaluatePlan must return what evaluateRule gives
// from the same rule.
MaterialSystem::RulePlan MaterialSystem::planRule(int32_t rule, int64_t low, int64_t high,
                                                  const MaterialContext& context) const {
    for (;;) {
        if (rule < 0 || static_cast<size_t>(rule) >= rules.size()) return {};
        const MaterialRuleNode& node = rules[static_cast<size_t>(rule)];
        switch (node.kind) {
            case MaterialRuleKind::Sequence: {
                // Dead children give nothing: the sequence's answer is its first live child's,
                // or, past it, the rest's in turn.
                RulePlan first;
                int32_t firstChild = -1;
                for (int32_t k = 0; k < node.b; ++k) {
                    const RulePlan child = planRule(children[static_cast<size_t>(node.a + k)], low, high, context);
                    if (child.kind == RulePlan::Dead) continue;
                    // A second live child settles the matter, so the rest are not looked at.
                    // Children dead, live, live give the sequence from child 1; dead, live, dead
                    // give the plan of the live child itself, which skips the sequence altogether.
                    if (firstChild >= 0) return {RulePlan::SequenceFrom, rule, firstChild};
                    first = child;
                    firstChild = k;
                }
                return first;
            }
            case MaterialRuleKind::Condition: {
                // A condition that holds throughout is dropped and its child planned in its place.
                // An undecided one is kept as the plan's rule, so evaluateRule tests it at each
                // block.
                const int known = knownCondition(node.a, low, high, context);
                if (known == 0) return {};
                if (known < 0) return {RulePlan::Rule, rule, 0};
                rule = node.b;
                continue;
            }
            case MaterialRuleKind::Block:
            case MaterialRuleKind::Bandlands:
                return {RulePlan::Rule, rule, 0};
            case MaterialRuleKind::OreVein: {
                const OreVeinRule& vein = oreVeins[static_cast<size_t>(node.a)];
                // Without overlap with the vein's heights the rule can't give a block; a partial
                // overlap is left to the vein's own height check.
                if (high < vein.lowY || low > vein.highY) return {};
                return {RulePlan::Rule, rule, 0};
            }
        }
        return {};
    }
}

// Undecided conditions and vein draws are still made here for each block; the plan saves only the
// parts that were settled for the range.
Block MaterialSystem::evaluatePlan(const RulePlan& plan, MaterialContext& context) const {
    switch (plan.kind) {
        case RulePlan::Dead:
            return kNoMaterial;
        case RulePlan::Rule:
            return evaluateRule(plan.rule, context);
        case RulePlan::SequenceFrom: {
            const MaterialRuleNode& node = rules[static_cast<size_t>(plan.rule)];
            for (int32_t k = plan.from; k < node.b; ++k) {
                const Block result = evaluateRule(children[static_cast<size_t>(node.a + k)], context);
                if (result != kNoMaterial) return result;
            }
            return kNoMaterial;
        }
    }
    return kNoMaterial;
}

// The draws come from one source per block in a fixed order: the first against the density, the
// second against the richness, the third for raw ore. fillVeinColumn must draw in the same order
// and with the same comparisons, or the two forms would give different ore.
Block MaterialSystem::evaluateVein(const OreVeinRule& vein, MaterialContext& context) const {
    const int32_t y = context.y;
    if (y < vein.lowY || y > vein.highY) return kNoMaterial;
    const auto valueOf = [&](int32_t entry, float& out) {
        const DensityUse& use = densityUses[static_cast<size_t>(entry)];
        // A block outside the heights for which a density exists has no value, and the vein then
        // gives nothing there.
        if (y < use.startY || y >= use.startY + use.count) return false;
        if (!boxed(use)) {
            // A density that does not vary with y is evaluated at its startY, whatever the block's
            // height.
            out = use.handle.evaluateAt(context.worldX, use.alongY ? y : use.startY, context.worldZ);
            return true;
        }
        const auto& values = context.workspace->veinValues[static_cast<size_t>(entry)];
        out = values[static_cast<size_t>(columnOf(context.localX, context.localZ)) * static_cast<size_t>(use.count) +
                     static_cast<size_t>(y - use.startY)];
        return true;
    };
    float d = 0;
    // Written as a negation so that a NaN density also ends the vein here.
    if (!valueOf(vein.densityUse, d) || !(d > 0)) return kNoMaterial;
    XoroshiroRandomSource local;
    std::unique_ptr<RandomSource> held;
    RandomSource& random = positionalSource(vein.random, context.worldX, y, context.worldZ, local, held);
    // The density acts as a chance: 0.3 lets about three blocks in ten go on.
    if (d < random.nextFloat()) return kNoMaterial;
    float richness = 0;
    if (!valueOf(vein.richnessUse, richness)) return kNoMaterial;
    // The gap noise is evaluated only for blocks that pass the richness draw. Failing that draw,
    // or a gap of 0 or more, leaves filler.
    if (richness > random.nextFloat()) {
        const float gap = vein.fillerGap.evaluateAt(context.worldX, y, context.worldZ);
        if (gap < 0) return random.nextFloat() < vein.rawOreChance ? vein.rawOreBlock : vein.oreBlock;
    }
    return vein.fillerBlock;
}

// One fill serves the rest of a column as long as the walk goes down. A new column stamp, or a
// block above the one the last fill began at, makes it anew.
Block MaterialSystem::veinFromColumn(int32_t vein, MaterialContext& context) const {
    auto& column = context.workspace->veinColumns[static_cast<size_t>(vein)];
    if (column.stamp != context.columnStamp || context.y > column.top) fillVeinColumn(vein, context);
    return column.results[static_cast<size_t>(context.y - minY)];
}

namespace {

// A chain's values at (x, ys[r], z) into out[r]: its noise down the column from the inputs the
// density evaluation forms (block coordinate times the scale), then its steps.
void chainColumn(const DensityNoiseChain& chain, NoiseColumnCache& cache, std::vector<double>& inputs, int32_t x,
                 int32_t z, const int32_t* ys, size_t count, float* out) {
    // The inputs are formed in double and in the same order as the density evaluation forms them,
    // because another rounding of the product could change the sampled value.
    inputs.resize(count);
    for (size_t r = 0; r < count; ++r) inputs[r] = static_cast<double>(ys[r]) * chain.yScale;
    chain.noise->sampleColumn(cache, static_cast<double>(x) * chain.xzScale, static_cast<double>(z) * chain.xzScale,
                              inputs.data(), count, out);
    for (size_t r = 0; r < count; ++r) out[r] = chain.apply(out[r]);
}

}  // namespace

// evaluateVein at every solid block from the context's block down, a step at a time over the
// blocks still undecided: the density, the first draw, the richness, the second draw, the gap,
// the third draw. Each block's draws come from its own source, so the order of the blocks does
// not change them.
void MaterialSystem::fillVeinColumn(int32_t index, MaterialContext& context) const {
    // Expects a vein with a xoroshiro source, as both callers check, and leaves kNoMaterial
    // wherever a block drops out along the way.
    const OreVeinRule& vein = oreVeins[static_cast<size_t>(index)];
    MaterialSystem::Workspace::Impl& ws = *context.workspace;
    auto& column = ws.veinColumns[static_cast<size_t>(index)];
    // The stamp and top are set before any early return, so a column where the vein gives nothing
    // is not filled again for each block.
    column.stamp = context.columnStamp;
    column.top = context.y;
    column.results.assign(static_cast<size_t>(height), kNoMaterial);
    const int32_t low = std::max(vein.lowY, minY);
    const int32_t high = std::min(vein.highY, context.y);
    auto& rows = ws.rows;
    rows.clear();
    const SurfaceChunk& chunk = *context.chunk;
    // Reading in place needs a buffer holding all 256 columns and a top inside the world;
    // otherwise blockAt supplies block 0 for what lies outside.
    if (chunk.blocks.size() >= static_cast<size_t>(256) * static_cast<size_t>(height) && high < minY + height) {
        // The column read in place, its solid rows kept without branching on each block.
        const Block* column =
            chunk.blocks.data() + static_cast<size_t>(columnOf(context.localX, context.localZ)) * static_cast<size_t>(height);
        // Room for the whole range is made first, as each y is written before it is known to be
        // kept. The next y overwrites it unless the block was solid and moved `solid` on.
        rows.resize(static_cast<size_t>(std::max(0, high - low + 1)));
        size_t solid = 0;
        for (int32_t y = high; y >= low; --y) {
            rows[solid] = y;
            solid += static_cast<size_t>((flagsOf(column[y - minY]) & 3) == 0);
        }
        rows.resize(solid);
    } else {
        for (int32_t y = high; y >= low; --y)
            if ((flagsOf(blockAt(chunk, context.localX, context.localZ, y)) & 3) == 0) rows.push_back(y);
    }
    // Keeps the rows whose density of `entry` exists, with their values; false when none is left.
    const auto valuesOf = [&](int32_t entry) {
        const DensityUse& use = densityUses[static_cast<size_t>(entry)];
        // Rows are packed to the front in their order, from the top down; the matching of sources
        // to rows further on relies on that order.
        size_t kept = 0;
        for (const int32_t y : rows)
            if (y >= use.startY && y < use.startY + use.count) rows[kept++] = y;
        rows.resize(kept);
        ws.rowValues.resize(kept);
        if (kept == 0) return false;
        if (boxed(use)) {
            const auto& values = ws.veinValues[static_cast<size_t>(entry)];
            const size_t base = static_cast<size_t>(columnOf(context.localX, context.localZ)) * static_cast<size_t>(use.count);
            for (size_t r = 0; r < kept; ++r)
                ws.rowValues[r] = values[base + static_cast<size_t>(rows[r] - use.startY)];
        } else if (!use.alongY) {
            // The density is the same at every height, so it is evaluated once and copied to all
            // rows.
            std::fill(ws.rowValues.begin(), ws.rowValues.end(),
                      use.handle.evaluateAt(context.worldX, use.startY, context.worldZ));
        } else if (veinDensityBoxes && entry == vein.densityUse) {
            use.handle.evaluateColumnByChunk(context.worldX, context.worldZ, rows.data(), kept, ws.rowValues.data());
        } else if (veinNoiseChains && entry == vein.richnessUse && vein.richnessChain.noise) {
            chainColumn(vein.richnessChain, ws.richnessColumn, ws.rowInputs, context.worldX, context.worldZ, rows.data(),
                        kept, ws.rowValues.data());
        } else {
            use.handle.evaluateColumn(context.worldX, context.worldZ, rows.data(), kept, ws.rowValues.data());
        }
        return true;
    };
    const auto result = [&](int32_t y) -> Block& { return column.results[static_cast<size_t>(y - minY)]; };
    if (!valuesOf(vein.densityUse)) return;
    // The first draw: the block goes on where d > 0 and d >= the draw. The rows with d > 0 are
    // kept, their draws made at once, and the rows kept again, without branching on either test
    // (half of the rows go either way).
    size_t positive = 0;
    // The write place never passes the read place, so packing in the same arrays loses no unread
    // row. Densities 0.2, -0.1, 0.4 leave the first and third, with `positive` at 2; a NaN density
    // is dropped too.
    for (size_t r = 0; r < rows.size(); ++r) {
        const float d = ws.rowValues[r];
        rows[positive] = rows[r];
        ws.rowValues[positive] = d;
        positive += static_cast<size_t>(d > 0);
    }
    ws.rowRandoms.resize(positive);
    ws.rowDraws.resize(positive);
    // Besides the first draw, each source's state after it is kept in rowRandoms, so the second
    // draw can go on from there as it does in evaluateVein.
    firstFloatDraws(coordinateSeedColumn(context.worldX, context.worldZ), vein.random.xoroshiro.seedLo,
                    vein.random.xoroshiro.seedHi, rows.data(), positive, ws.rowDraws.data(), ws.rowRandoms.data());
    size_t kept = 0;
    // The densities are not moved along with the rows and sources, because they are done with: the
    // richness overwrites rowValues next.
    for (size_t r = 0; r < positive; ++r) {
        rows[kept] = rows[r];
        ws.rowRandoms[kept] = ws.rowRandoms[r];
        kept += static_cast<size_t>(ws.rowValues[r] >= ws.rowDraws[r]);
    }
    rows.resize(kept);
    // The richness: its rows may be fewer (out of its range), so the sources follow them. A row
    // whose draw fails is filler; the others are decided by the gap below.
    {
        // valuesOf shrinks `rows` in place while rowRandoms keeps its old places, so the old list
        // is needed to find each source again.
        std::vector<int32_t>& before = ws.subRows;
        before = rows;
        if (!valuesOf(vein.richnessUse)) return;
        // Where the richness kept every row, each row's source is at its own place.
        const bool allKept = rows.size() == before.size();
        size_t from = 0;
        size_t gaps = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t y = rows[r];
            // Both lists run downward in the same order, so one pass finds every match: before 50,
            // 49, 48 and rows 50, 48 take sources 0 and 2.
            if (allKept) from = r;
            else
                while (before[from] != y) ++from;
            XoroshiroRandomSource random;
            random.lo = ws.rowRandoms[from].lo;
            random.hi = ws.rowRandoms[from].hi;
            const float draw = random.nextFloat();
            result(y) = vein.fillerBlock;
            // `gaps` is never ahead of `from`, so storing the advanced state here can't overwrite
            // a source that is still to be read.
            ws.rowRandoms[gaps] = {random.lo, random.hi};
            rows[gaps] = y;
            gaps += static_cast<size_t>(ws.rowValues[r] > draw);
        }
        rows.resize(gaps);
    }
    ws.rowValues.resize(rows.size());
    if (rows.empty()) return;
    // The gap is needed just for the rows that passed the richness draw, which is why it comes
    // last and why the others already hold filler.
    if (veinNoiseChains && vein.gapChain.noise)
        chainColumn(vein.gapChain, ws.gapColumn, ws.rowInputs, context.worldX, context.worldZ, rows.data(), rows.size(),
                    ws.rowValues.data());
    else
        vein.fillerGap.evaluateColumn(context.worldX, context.worldZ, rows.data(), rows.size(), ws.rowValues.data());
    // The third draw is made only where the gap is negative, from the state left by the second.
    for (size_t r = 0; r < rows.size(); ++r) {
        if (ws.rowValues[r] < 0) {
            XoroshiroRandomSource random;
            random.lo = ws.rowRandoms[r].lo;
            random.hi = ws.rowRandoms[r].hi;
            result(rows[r]) = random.nextFloat() < vein.rawOreChance ? vein.rawOreBlock : vein.oreBlock;
        } else {
            result(rows[r]) = vein.fillerBlock;
        }
    }
}

// Raises a pillar of the default block over the column's ground. It goes through setSurfaceBlock
// and so raises the column's height, and for that reason apply runs it before it reads slopes and
// the top of the walk.
void MaterialSystem::erodedPillar(SurfaceChunk& chunk, int32_t localX, int32_t localZ, int32_t worldX, int32_t worldZ,
                                  int32_t columnHeight) const {
    const double x = worldX;
    const double z = worldZ;
    int32_t top = 0;
    if (!pillarTop(noises[kBadlandsPillarNoise]->sample(0.2 * x, 0.0, 0.2 * z), noises[kBadlandsSurfaceNoise]->sample(x, 0.0, z),
                   noises[kBadlandsPillarRoofNoise]->sample(0.75 * x, 0.0, 0.75 * z), top))
        return;
    // A pillar that ends below the existing ground would add nothing.
    if (top < columnHeight || top < minY) return;
    const int32_t worldTop = minY + height - 1;
    const int32_t first = std::min(top, worldTop);
    // This pass only looks: water met before the first default block means no pillar at all. It
    // has to finish before the filling starts, or a flooded column would be left with half a
    // pillar.
    for (int32_t y = first; y >= minY; --y) {
        const int32_t type = typeOf(blockAt(chunk, localX, localZ, y));
        if (type == defaultBlockIndex) break;
        if (type == waterBlockIndex) return;
    }
    // Fills the air from the pillar's top down and stops at the first block that is not air, so
    // caves beneath the surface stay open.
    for (int32_t y = first; y >= minY; --y) {
        if ((flagsOf(blockAt(chunk, localX, localZ, y)) & 1) == 0) break;
        setSurfaceBlock(chunk, localX, localZ, y, defaultBlock);
    }
}

// Builds the berg from the top down after the rules have run. All draws come from one source for
// the column and are made only at blocks that qualify, so the order of the loop and of its tests
// decides which blocks become ice.
void MaterialSystem::iceberg(SurfaceChunk& chunk, int32_t minSurfaceLevel, uint16_t biome, int32_t localX,
                             int32_t localZ, int32_t worldX, int32_t worldZ, int32_t columnHeight) const {
    const double x = worldX;
    const double z = worldZ;
    const Biome& record = biome < biomes->biomes.size() ? biomes->biomes[biome] : biomes->biomes[0];
    const ClimateNoises& climate = climateNoises();
    float t = record.temperature;
    if (record.frozen) t = climate.frozenTemperature(worldX, worldZ, t);
    // The temperature is taken at sea level and not at the column's ground, so the berg's size
    // does not depend on the sea floor.
    t = climate.heightAdjustedTemperature(t, worldX, seaLevel, worldZ, seaLevel);
    IcebergShape shape;
    if (!icebergShape(noises[kIcebergSurfaceNoise]->sample(x, 0.0, z),
                      noises[kIcebergPillarNoise]->sample(1.28 * x, 0.0, 1.28 * z),
                      noises[kIcebergPillarRoofNoise]->sample(1.17 * x, 0.0, 1.17 * z), t, seaLevel, shape))
        return;
    const auto random = dualFactory.forPosition(worldX, 0, worldZ);
    // These two draws come before the loop's and must stay in this order. They give 2..5 for the
    // limit and, at sea level 63, 81..90 for the floor.
    const int32_t capLimit = random->nextInt(4) + 2;
    const int64_t capFloor = int64_t{random->nextInt(10)} + seaLevel + 18;
    const int32_t upperInt = shape.upper;
    const int32_t lowerInt = shape.lower;
    const bool lowerTooHigh = shape.lowerTooHigh;
    // Starts above whichever is higher, the ground or the berg, in 64 bits because upper + 1 may
    // not fit an int32. Heights above the world are still visited though nothing is set there,
    // since any draw made there shifts those for the blocks below.
    const int64_t start =
        shape.upperTooHigh ? columnHeight : std::max<int64_t>(columnHeight, int64_t{upperInt} + 1);
    if (start < minSurfaceLevel) return;
    // Nothing below the world changes, and no draw there reaches a block inside it.
    const int64_t last = std::max<int64_t>(minSurfaceLevel, minY);
    int32_t placed = 0;
    for (int64_t yy = start; yy >= last; --yy) {
        const auto y = static_cast<int32_t>(yy);
        const Block state = blockAt(chunk, localX, localZ, y);
        bool place = false;
        // Above water, ice replaces air below the berg's top in about 99 of 100 blocks. Under the
        // sea's surface it replaces water above the berg's lower end in about 85 of 100, which
        // leaves holes.
        if ((flagsOf(state) & 1) != 0 && y < upperInt) {
            place = random->nextDouble() > 0.01;
        } else if (typeOf(state) == waterBlockIndex && !lowerTooHigh && y > lowerInt && y < seaLevel) {
            place = random->nextDouble() > 0.15;
        }
        if (!place) continue;
        // The highest ice blocks become a snow cap while they lie above capFloor. Since the count
        // is tested before it is raised, a limit of 2 allows three snow blocks.
        if (placed <= capLimit && y > capFloor) {
            setSurfaceBlock(chunk, localX, localZ, y, snowBlock);
            ++placed;
        } else {
            setSurfaceBlock(chunk, localX, localZ, y, packedIce);
        }
    }
}

// Changes the chunk's blocks and heights in place. The workspace may be kept from chunk to chunk
// to reuse its memory, but must not be shared by two calls running at once, as every cache in it
// is overwritten.
void MaterialSystem::apply(Workspace& workspace, SurfaceChunk& chunk) const {
    // The arrays are sized by this system's conditions, veins and densities, so a workspace last
    // used with another system is built anew.
    if (!workspace.impl || workspace.impl->systemId != serial) {
        auto impl = std::make_shared<Workspace::Impl>();
        impl->systemId = serial;
        impl->veinValues.resize(densityUses.size());
        impl->biomePossible.assign(conditions.size(), 1);
        impl->stamps.assign(conditions.size(), 0);
        impl->noiseValues.assign(conditions.size(), 0.0);
        impl->veinColumns.resize(oreVeins.size());
        impl->conditionLayers.resize(conditions.size());
        impl->conditionLayerMade.assign(conditions.size(), 0);
        workspace.impl = std::move(impl);
    }
    Workspace::Impl& impl = *workspace.impl;
    // Column stamps run through the same values in every chunk, so a stamp left from the chunk
    // before would make its noise pass for this one's. The layers hold values of one chunk and are
    // dropped for the same reason.
    std::fill(impl.stamps.begin(), impl.stamps.end(), 0);
    std::fill(impl.conditionLayerMade.begin(), impl.conditionLayerMade.end(), 0);
    impl.secondaryLayerMade = false;
    sampleLayer(*noises[kSurfaceNoise], impl.layerScratch, chunk.cx, chunk.cz, impl.surfaceLayer);
    for (auto& column : impl.veinColumns) column.stamp = 0;
    for (size_t k = 0; k < conditions.size(); ++k)
        if (conditions[k].kind == MaterialConditionKind::BiomeIs)
            impl.biomePossible[k] = chunk.lookup->containsAny(conditions[k].biomes) ? 1 : 0;
    // The heights where some condition or vein can change its answer, each being the first y of a
    // new range. Between two breaks planRule's answers stay the same.
    auto& breaks = impl.ruleBreaks;
    breaks.clear();
    for (const MaterialCondition& c : conditions)
        if (c.kind == MaterialConditionKind::VerticalGradient) {
            // i1 + 1 is the first y where the gradient is no longer certain, and i2 the first
            // where it is impossible.
            breaks.push_back(int64_t{c.i1} + 1);
            breaks.push_back(c.i2);
        }
    for (const OreVeinRule& vein : oreVeins) {
        breaks.push_back(vein.lowY);
        breaks.push_back(int64_t{vein.highY} + 1);
    }
    // Marks the end of the breaks shared by all columns, so each column can cut the list back to
    // here and add its own.
    impl.chunkRuleBreaks = breaks.size();
    for (size_t k = 0; k < densityUses.size(); ++k) {
        const DensityUse& use = densityUses[k];
        if (use.count <= 0 || !boxed(use)) continue;
        impl.veinValues[k].resize(static_cast<size_t>(use.count) * 256);
        // Boxed densities are worked out for all 16 x count x 16 blocks beforehand; the vein code
        // reads them as one run of `count` values per column, starting at startY.
        use.handle.evaluateBox({16, use.count, 16, blockOfChunk(chunk.cx, 0), use.startY, blockOfChunk(chunk.cz, 0), 1, 1, 1},
                               impl.veinValues[k].data());
    }

    MaterialContext context;
    context.system = this;
    context.workspace = &impl;
    context.chunk = &chunk;
    // Neighbours outside the chunk are replaced by the edge column itself, so a slope at the
    // border compares two adjacent columns where inner ones compare columns two apart.
    const auto heightAt = [&](int32_t lx, int32_t lz) {
        return int32_t{chunk.heights[static_cast<size_t>(columnOf(std::clamp(lx, 0, 15), std::clamp(lz, 0, 15)))]};
    };
    // The order of the columns matters: pillars, rules and icebergs change heights as they go, and
    // the slopes of later columns see the changed heights of earlier ones.
    for (int32_t localX = 0; localX < 16; ++localX) {
        for (int32_t localZ = 0; localZ < 16; ++localZ) {
            const int32_t c = columnOf(localX, localZ);
            const int32_t worldX = blockOfChunk(chunk.cx, localX);
            const int32_t worldZ = blockOfChunk(chunk.cz, localZ);
            // Read before the pillar is raised; the biome chosen here, and later the iceberg, go
            // by this earlier height.
            const int32_t columnHeight = chunk.heights[static_cast<size_t>(c)];
            const uint16_t biome = chunk.lookup->biome(worldX, columnHeight, worldZ);
            if (biome == erodedBadlands) erodedPillar(chunk, localX, localZ, worldX, worldZ, columnHeight);

            context.localX = localX;
            context.localZ = localZ;
            context.worldX = worldX;
            context.worldZ = worldZ;
            context.slopeX = heightAt(localX + 1, localZ) - heightAt(localX - 1, localZ);
            context.slopeZ = heightAt(localX, localZ + 1) - heightAt(localX, localZ - 1);
            {
                XoroshiroRandomSource local;
                std::unique_ptr<RandomSource> held;
                context.surfaceDepth = surfaceDepthFrom(impl.surfaceLayer[static_cast<size_t>(c)],
                                                        positionalSource(dualFactory, worldX, 0, worldZ, local, held).nextDouble());
            }
            // Summed in 64 bits and then clamped, so extreme surface levels can't wrap. A level of
            // 70.6 and a depth of 4 give 4 + 70 - 8 = 66.
            context.minSurfaceLevel = static_cast<int32_t>(std::clamp<int64_t>(
                int64_t{context.surfaceDepth} + floorToInt(chunk.surfaceLevels[static_cast<size_t>(c)]) - 8, INT32_MIN,
                INT32_MAX));
            // Runs from 1 to 256 within a chunk and is never 0, which is the value the stamps are
            // reset to.
            context.columnStamp = localX * 16 + localZ + 1;
            context.secondaryCached = false;

            // Read again because the pillar may have raised the column.
            const int32_t top = chunk.heights[static_cast<size_t>(c)];
            if (top >= minY) {
                int32_t stone = 0;
                int32_t water = kNoWater;
                // Larger than any y, so the first stoneDepthBelow of the column has to search and
                // can't use the last column's run.
                context.runBottom = INT32_MAX;
                // The plan of the range of y holding the current block; remade below `planLow`.
                RulePlan plan;
                // Lies above every int32 y, so the first solid block makes the first plan.
                int64_t planLow = int64_t{INT32_MAX} + 1;
                // The ore vein when it is all the plan holds (and its blocks come from its column), else -1.
                int32_t planVein = -1;
                // Deeper in the stone above than this, every stone depth test from above fails.
                int64_t deepestPassing = INT64_MAX;
                bool planDeep = false;
                if (rulePlans) {
                    bool any = false;
                    // Takes the largest limit: with limits 1, 5 and 9, all such tests fail from
                    // depth 10 on. With no such condition the value stays at INT64_MAX and the
                    // walk never counts as deep.
                    for (const MaterialCondition& condition : conditions) {
                        if (condition.kind != MaterialConditionKind::StoneDepth || condition.flagB) continue;
                        const int64_t limit = stoneDepthLimit(condition, context);
                        deepestPassing = any ? std::max(deepestPassing, limit) : limit;
                        any = true;
                    }
                    // Drops the last column's breaks; those added next depend on this column's
                    // surface depth and preliminary surface.
                    breaks.resize(impl.chunkRuleBreaks);
                    breaks.push_back(context.minSurfaceLevel);
                    for (const MaterialCondition& condition : conditions)
                        if (condition.kind == MaterialConditionKind::YAbove && !condition.flagA)
                            breaks.push_back(int64_t{context.surfaceDepth} * condition.i2 + condition.i1);
                }
                // The column read in place when the buffer holds every column, else through blockAt.
                const bool whole = chunk.blocks.size() >= static_cast<size_t>(256) * static_cast<size_t>(height);
                Block* column = whole ? chunk.blocks.data() + static_cast<size_t>(c) * static_cast<size_t>(height) : nullptr;
                const int32_t worldTop = minY + height;
                // Air ends the stone above and the water over it, water's top is its height, and
                // anything else is one block deeper in the stone: whether the block at y is that.
                const auto intoStone = [&](Block block, int32_t y) {
                    const uint8_t flags = flagsOf(block);
                    if (flags & 1) {
                        stone = 0;
                        water = kNoWater;
                        return false;
                    }
                    if (flags & 2) {
                        // Only the first water block met sets the height, so lower water and the
                        // ground beneath it still see the water's top. Air alone clears it.
                        if (water == kNoWater) water = y + 1;
                        return false;
                    }
                    ++stone;
                    return true;
                };
                // Goes from the top down because the depth and water counts build up that way. A
                // block is counted as it was before the rules replace it, so placed blocks never
                // affect the counts below them.
                for (int32_t y = top; y >= minY; --y) {
                    const Block here = !whole ? blockAt(chunk, localX, localZ, y) : y < worldTop ? column[y - minY] : Block{0};
                    if (!intoStone(here, y)) continue;
                    // Ends the life of the per-block caches, noise and biome, before any rule is
                    // asked about the new block.
                    ++context.pointStamp;
                    context.biomeCached = false;
                    context.y = y;
                    context.stoneDepthAbove = stone;
                    context.waterHeight = water;
                    if (!rulePlans) {
                        const Block state = evaluateRule(root, context);
                        if (state != kNoMaterial) setSurfaceBlock(chunk, localX, localZ, y, state);
                        continue;
                    }
                    const bool deep = stone > deepestPassing;
                    // A plan is dropped when y leaves its range at the bottom or when the stone
                    // passes between shallow and deep, since either can change what planRule
                    // decided.
                    if (y < planLow || deep != planDeep) {
                        // The range around y that no break splits.
                        int64_t low = INT64_MIN, high = INT64_MAX;
                        // With breaks -8, 0 and 5, y = 3 lies in the range 0..4: a break belongs
                        // to the range above it.
                        for (const int64_t b : breaks) {
                            if (b <= y) low = std::max(low, b);
                            else high = std::min(high, b - 1);
                        }
                        // Must be set before planRule, since knownCondition reads it.
                        context.deepInStone = deep;
                        plan = planRule(root, low, high, context);
                        planLow = low;
                        planDeep = deep;
                        planVein = -1;
                        if (plan.kind == RulePlan::Rule && veinColumns && veinRanges) {
                            const MaterialRuleNode& node = rules[static_cast<size_t>(plan.rule)];
                            if (node.kind == MaterialRuleKind::OreVein &&
                                !oreVeins[static_cast<size_t>(node.a)].random.legacy)
                                planVein = node.a;
                        }
                    }
                    if (plan.kind == RulePlan::Dead) {
                        // Down to the range's end no rule gives a block: only the stone and water
                        // counts are kept.
                        const int64_t last = std::max<int64_t>(planLow, minY);
                        // Leaves y at the last block dealt with, and the outer loop steps below
                        // it. A plan made while shallow needs no check when the stone gets deep,
                        // as it settled no depth test and stays true.
                        for (; y - 1 >= last; --y) {
                            const int32_t next = y - 1;
                            const Block below = whole ? column[next - minY] : blockAt(chunk, localX, localZ, next);
                            // Below air the stone above starts again, where a plan made deep in
                            // it no longer holds: the walk goes on from there.
                            if (!intoStone(below, next) && planDeep && stone == 0) break;
                        }
                        continue;
                    }
                    if (planVein >= 0) {
                        // Down to the range's end only the vein can give a block, and its column
                        // holds them: the blocks are read from there, keeping no more of the walk
                        // than the stone and water counts.
                        const Block first = veinFromColumn(planVein, context);
                        // This block may be the column's top, so it goes through setSurfaceBlock.
                        // The height is read after it, for the run below.
                        if (first != kNoMaterial) setSurfaceBlock(chunk, localX, localZ, y, first);
                        const std::vector<Block>& results = impl.veinColumns[static_cast<size_t>(planVein)].results;
                        const int64_t last = std::max<int64_t>(planLow, minY);
                        const int32_t heightTop = chunk.heights[static_cast<size_t>(c)] - 1;
                        for (; y - 1 >= last; --y) {
                            const int32_t next = y - 1;
                            if (whole && next < heightTop) {
                                // A run of solid blocks below the height map's top: each one is one
                                // deeper in the stone and takes the vein's block where it has one.
                                const auto lowest = static_cast<int32_t>(last);
                                // Finds the lowest block of the run. With next = 40 and the first
                                // other block at 35, the run is 36..40 and the count is 40 - 35 =
                                // 5; a run of none falls through to the single-block path.
                                int32_t end = next;
                                while (end >= lowest && (flagsOf(column[end - minY]) & 3) == 0) --end;
                                if (end < next) {
                                    Block* blocks = column + (end + 1 - minY);
                                    const Block* veins = results.data() + (end + 1 - minY);
                                    const auto count = static_cast<size_t>(next - end);
                                    // Without branching: the vein's blocks fall where they fall.
                                    for (size_t k = 0; k < count; ++k) {
                                        // All bits set where the vein has no block, which keeps
                                        // the old one, and all clear where it has, which takes the
                                        // vein's.
                                        const auto keep = static_cast<Block>(-static_cast<int32_t>(veins[k] == kNoMaterial));
                                        blocks[k] = static_cast<Block>((blocks[k] & keep) | (veins[k] & ~keep));
                                    }
                                    // Counts the whole run at once, as intoStone would have done
                                    // block by block; solid blocks leave the water height alone.
                                    stone += next - end;
                                    // The loop goes on at the block below the run.
                                    y = end + 2;
                                    continue;
                                }
                            }
                            const Block below = whole ? column[next - minY] : blockAt(chunk, localX, localZ, next);
                            if (!intoStone(below, next)) {
                                // Air has ended the deep stone, so the plan no longer fits; the
                                // outer loop reads this block again, which changes nothing, and
                                // plans anew at the next solid one.
                                if (planDeep && stone == 0) break;
                                continue;
                            }
                            const Block state = results[static_cast<size_t>(next - minY)];
                            // Below the height map's top block nothing but the block changes: the
                            // block or the vein's is stored without branching on which.
                            if (whole && next < chunk.heights[static_cast<size_t>(c)] - 1)
                                column[next - minY] = state == kNoMaterial ? below : state;
                            else if (state != kNoMaterial)
                                setSurfaceBlock(chunk, localX, localZ, next, state);
                        }
                        continue;
                    }
                    const Block state = evaluatePlan(plan, context);
                    if (state != kNoMaterial) setSurfaceBlock(chunk, localX, localZ, y, state);
                }
            }
            // Comes after the rules, so the ice is not itself taken for ground to be covered, and
            // uses the biome and height taken before the column was changed.
            if (biome == frozenOcean || biome == deepFrozenOcean)
                iceberg(chunk, context.minSurfaceLevel, biome, localX, localZ, worldX, worldZ, columnHeight);
        }
    }
}

}  // namespace drovik::worldgen
