// Section biome tints: each block column's grass, foliage, dry-foliage and water colour is the
// mean over the 5 x 5 columns around it, so colours blend across biome borders.
#include <algorithm>
#include <cstdint>

#include "client/render/blocks/block_models.h"

namespace drovik {

namespace {

// Samples reach two blocks past the section on every side.
constexpr int kReach = 2;
// Samples cover 20 x 20 columns, and 25 of them are averaged for each block column.
constexpr int kSpan = 16 + 2 * kReach;
constexpr int kSamples = (2 * kReach + 1) * (2 * kReach + 1);

constexpr uint32_t kSwampDark = 0x4C3A0A;
constexpr uint32_t kSwampLight = 0x6A7039;

// Halves each channel, then adds a fixed colour. The mask drops the bit each channel would shift
// into the one below, and the sum cannot carry between channels: the largest is 127 + 26 = 153.
uint32_t darkForest(uint32_t grass) { return ((grass >> 1) & 0x7F7F7F) + 0x141A05; }

}  // namespace

// The pointer leads into this object, so it is good only as long as the tints are. Null means the
// kind has no biome table here.
const std::array<uint32_t, 256>* SectionTints::forKind(uint8_t tintKind) const {
    switch (tintKind) {
    case TintKind::Grass: return &tables[Grass];
    case TintKind::Foliage: return &tables[Foliage];
    case TintKind::DryFoliage: return &tables[DryFoliage];
    case TintKind::Water: return &tables[Water];
    default: return nullptr;
    }
}

// One weighted choice with quads is enough to count as drawn, since the choice a position will get
// is not known here. Kinds other than None and Model count as drawn without a look at their parts.
bool drawsNothing(const StateRenderInfo& info) {
    if (info.kind == RenderKind::None) return true;
    if (info.kind != RenderKind::Model) return false;
    for (const RenderPart& part : info.parts)
        for (const WeightedQuads& choice : part.choices)
            if (choice.quads && !choice.quads->empty()) return false;
    return true;
}

BlockRenderProvider::~BlockRenderProvider() = default;

uint32_t BlockRenderProvider::defaultTint(const StateRenderInfo&) const { return 0xFFFFFF; }

bool BlockRenderProvider::sectionTints(const BiomeNeighbourhood&, int, int, int, SectionTints&) const { return false; }

// Samples the biome colours per column, sums them along x, then sums those along z and divides.
// When it returns false, out is untouched.
bool BlockModels::sectionTints(const BiomeNeighbourhood& biomes, int x0, int y0, int z0, SectionTints& out) const {
    const std::shared_ptr<const TintTable> table = tintTable();
    if (!table || table->tints.empty() || !biomes[4]) return false;
    const std::vector<BiomeTint>& tints = table->tints;
    // The quart cell at the section's middle height.
    const int qy = int(std::clamp<int64_t>(((int64_t(y0) + 8) >> 2) + 16, 0, 95));

    // The four colours of every sample column, -2..17 on both axes: one byte triple each.
    struct Sample {
        uint32_t colour[4];  // grass, foliage, dry foliage, water
    };
    Sample samples[kSpan][kSpan];
    for (int sz = -kReach; sz < 16 + kReach; ++sz)
        for (int sx = -kReach; sx < 16 + kReach; ++sx) {
            // The shifts give -1, 0 or 1: sx = -1, sz = 17 reads index 3 * 1 - 1 + 4 = 6.
            const std::shared_ptr<const BiomeGrid>& neighbour = biomes[size_t(3 * (sz >> 4) + (sx >> 4) + 4)];
            // Without the neighbour, the centre grid stands in, read at the neighbour's wrapped
            // cell.
            const BiomeGrid& grid = neighbour ? *neighbour : *biomes[4];
            // The & 3 wraps a column into its own grid: sx = -2 is quart -1, which becomes 3.
            const size_t cell = size_t(4 * ((sz >> 2) & 3) + ((sx >> 2) & 3)) * 96 + size_t(qy);
            const uint8_t biome = grid.cells[cell];
            const BiomeTint& tint = biome < tints.size() ? tints[biome] : tints[0];
            uint32_t grass = tint.grass;
            if (tint.grassModifier == 1) {
                grass = darkForest(grass);
            } else if (tint.grassModifier == 2) {
                // The noise is taken at world coordinates, so adjoining sections agree on the
                // columns both sample. With no noise function, 0.0 picks the light colour.
                const double noise = table->swampNoise
                                         ? table->swampNoise((double(x0) + sx) * 0.0225, (double(z0) + sz) * 0.0225)
                                         : 0.0;
                grass = noise < -0.1 ? kSwampDark : kSwampLight;
            }
            Sample& s = samples[sz + kReach][sx + kReach];
            s.colour[SectionTints::Grass] = grass;
            s.colour[SectionTints::Foliage] = tint.foliage;
            s.colour[SectionTints::DryFoliage] = tint.dryFoliage;
            s.colour[SectionTints::Water] = tint.water;
        }

    // Sums over five columns along x, then five rows along z, per channel.
    uint32_t rowSums[kSpan][16][4][3];
    for (int r = 0; r < kSpan; ++r)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c) {
                    uint32_t sum = 0;
                    // Sample indices are shifted by kReach, so x + i covers columns x - 2 to x +
                    // 2.
                    for (int i = 0; i < 2 * kReach + 1; ++i) sum += (samples[r][x + i].colour[k] >> (16 - 8 * c)) & 0xFF;
                    rowSums[r][x][k][c] = sum;
                }
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 4; ++k) {
                uint32_t colour = 0;
                for (int c = 0; c < 3; ++c) {
                    uint32_t sum = 0;
                    for (int i = 0; i < 2 * kReach + 1; ++i) sum += rowSums[z + i][x][k][c];
                    // The division rounds down: ten samples of 128 and fifteen of 64 sum to 2240
                    // and give 89. A mean never exceeds 255, so it stays within its channel.
                    colour |= (sum / kSamples) << (16 - 8 * c);
                }
                out.tables[size_t(k)][size_t(z * 16 + x)] = colour;
            }
    return true;
}

}  // namespace drovik
