/*
 * Lays out ten spikes on a ring of radius 42 around the origin from a seed, and writes the parts
 * of them that fall in a given chunk. endSpikes fills the table once per seed; placeEndSpikes uses
 * endSpikesTouch to leave early for chunks out of reach, then asks spikeCell for each cell of the
 * sections it covers. Positions don't depend on the seed, which only decides the size that stands
 * at each place.
 */
#include "client/worldgen/end_spikes.h"

#include <cmath>
#include <utility>

#include "client/world/section.h"
#include "client/world/world.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

namespace {

// Added to the shuffle state after each draw; the arithmetic is unsigned, so it wraps.
constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// floor of a double known to lie well inside the int32 range (|v| <= 42 here).
int32_t floorSmall(double v) { return static_cast<int32_t>(std::floor(v)); }

}  // namespace

void endSpikes(EndSpikes& out, int64_t seed) {
    int order[10];
    for (int k = 0; k < 10; ++k) order[k] = k;
    uint64_t s = (static_cast<uint64_t>(seed) ^ 0xe4d5f0a1ull) + 0x3c6ef372fe94f82aull;
    // Shuffles from the top down: the first round draws r from 0 to 9 and swaps it into slot 9. It
    // ends at i = 2, since a single remaining entry has no choice left.
    for (int i = 10; i >= 2; --i) {
        const auto r = static_cast<int>(mix64(s) % static_cast<uint64_t>(i));
        std::swap(order[i - 1], order[r]);
        s += kGolden;
    }
    for (int j = 0; j < 10; ++j) {
        const int n = order[j];
        EndSpike& spike = out[static_cast<size_t>(j)];
        // n is a permutation of 0 to 9, so each size occurs once: n = 0 gives radius 2 and height
        // 76, n = 9 gives radius 5 and height 103.
        spike.radius = n / 3 + 2;
        spike.height = 76 + 3 * n;
        spike.caged = n == 1 || n == 2;
        if (j == 0) {
            spike.x = 42;
            spike.z = 0;
        } else {
            // For j = 2 the cosine and sine are about 0.309 and 0.951, so the products 12.98 and
            // 39.94 are floored to (12, 39).
            const double theta = 2.0 * (static_cast<double>(j) * 0.3141592653589793 - 3.141592653589793);
            spike.x = floorSmall(42.0 * std::cos(theta));
            spike.z = floorSmall(42.0 * std::sin(theta));
        }
    }
}

bool endSpikesTouch(const EndSpikes& spikes, int32_t cx, int32_t cz) {
    const int64_t x0 = int64_t{cx} * 16, z0 = int64_t{cz} * 16;
    for (const EndSpike& s : spikes) {
        // The cage extends to radius + 2, so this square test leaves one block to spare; it may
        // accept a chunk that gets no blocks.
        const int64_t reach = int64_t{s.radius} + 3;
        if (s.x + reach >= x0 && s.x - reach <= x0 + 15 && s.z + reach >= z0 && s.z - reach <= z0 + 15) return true;
    }
    return false;
}

namespace {

// The state a spike puts at one cell, or 0 for none.
Block spikeCell(const EndSpike& s, const EndSpikeStates& st, int64_t d2, int32_t y) {
    const int64_t r = s.radius;
    if (d2 <= r * r + 1) {
        if (y < s.height) return st.obsidian;
        if (y == s.height) return d2 == 0 ? st.bedrock : st.obsidian;
        if (y == s.height + 1 && d2 == 0) return st.fire;
    }
    // Cells above the pillar that got no block arrive here too. For radius 2 and height 79, bars
    // form a ring where d2 is 10 to 16 at y 79 to 82, with a roof at 82.
    if (!s.caged || y < s.height) return 0;
    if (y > s.height + 3 || d2 > (r + 2) * (r + 2)) return 0;
    if (d2 > (r + 1) * (r + 1)) return st.ironBars;
    return y == s.height + 3 ? st.ironBars : Block(0);
}

}  // namespace

void placeEndSpikes(Chunk& chunk, int32_t cx, int32_t cz, const EndSpikes& spikes, const EndSpikeStates& states) {
    if (!endSpikesTouch(spikes, cx, cz)) return;
    const int64_t x0 = int64_t{cx} * 16, z0 = int64_t{cz} * 16;
    DenseSection dense;
    // Covers y 0 to 191, above the highest block endSpikes can lead to, the fire at 104.
    for (int bottom = 0; bottom <= 176; bottom += 16) {
        const int index = sectionIndexOf(bottom);
        SectionPtr& slot = chunk.sections[static_cast<size_t>(index)];
        unpackSection(dense, slot);
        bool wrote = false;
        for (const EndSpike& s : spikes) {
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    const int64_t dx = x0 + x - s.x, dz = z0 + z - s.z;
                    const int64_t d2 = dx * dx + dz * dz;
                    for (int y = 0; y < 16; ++y) {
                        const Block b = spikeCell(s, states, d2, bottom + y);
                        // 0 means the spike has nothing here, so the existing block stays.
                        if (b == 0) continue;
                        dense[static_cast<size_t>(sectionCellIndex(x, y, z))] = b;
                        wrote = true;
                    }
                }
            }
        }
        // Sections without a spike block keep their current slot and are not repacked.
        if (wrote) slot = DenseSection::pack(dense);
    }
}

}  // namespace drovik::worldgen
