#include "client/world/chunk_light.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

struct LightScratch {
    std::unique_ptr<uint8_t[]> dampening{new uint8_t[kLightVolumeBytes]()};
    std::unique_ptr<uint8_t[]> sky{new uint8_t[kLightVolumeBytes]()};
    std::unique_ptr<uint8_t[]> block{new uint8_t[kLightVolumeBytes]()};
    int16_t heights[48 * 48] = {};
    std::vector<uint32_t> queue;
    std::vector<uint32_t> sources;
    DenseSection dense;

    LightScratch() {
        queue.reserve(65536);
        sources.reserve(4096);
    }
};

namespace {

constexpr int kTop = kWorldHeight - 1;  // 383

// Column index (Z * 48 + X) to X and Z.
struct ColumnTables {
    uint8_t x[48 * 48];
    uint8_t z[48 * 48];
    constexpr ColumnTables() : x(), z() {
        for (int c = 0; c < 48 * 48; ++c) {
            x[c] = static_cast<uint8_t>(c % 48);
            z[c] = static_cast<uint8_t>(c / 48);
        }
    }
};
constexpr ColumnTables kColumns;

inline uint32_t cellOf(int X, int Y, int Z) { return uint32_t(Z) * kLightRowBytes + uint32_t(X) * kLightColumnBytes + uint32_t(Y); }

LightScratch& threadScratch() {
    // Built on the thread's first call, freed when the thread ends. A failed allocation leaves
    // nothing behind, so the next call tries again.
    thread_local std::unique_ptr<LightScratch> scratch;
    if (!scratch) scratch = std::make_unique<LightScratch>();
    return *scratch;
}

void spreadLight(uint8_t* level, const uint8_t* dampening, std::vector<uint32_t>& queue, bool isSky) {
    for (size_t q = 0; q < queue.size(); ++q) {
        uint32_t c = queue[q];
        uint8_t L = level[c];
        if (L <= 1) continue;
        uint32_t Y = c & (kLightColumnBytes - 1);
        uint32_t Z = c / kLightRowBytes;
        uint32_t X = (c >> 9) - Z * 48;
        auto visit = [&](uint32_t n, bool down) {
            uint8_t D = dampening[n];
            if (D >= 15) return;
            uint8_t A = D;
            if (D == 0 && !(isSky && down && L == 15)) A = 1;
            if (L <= A) return;
            uint8_t next = static_cast<uint8_t>(L - A);
            if (level[n] < next) {
                level[n] = next;
                queue.push_back(n);
            }
        };
        if (Y > 0) visit(c - 1, true);
        if (Y < uint32_t(kTop)) visit(c + 1, false);
        if (X > 0) visit(c - kLightColumnBytes, false);
        if (X < 47) visit(c + kLightColumnBytes, false);
        if (Z > 0) visit(c - kLightRowBytes, false);
        if (Z < 47) visit(c + kLightRowBytes, false);
    }
    queue.clear();
}

}  // namespace

uint64_t ChunkLight::memoryBytes() const {
    uint64_t total = 816;
    for (int s = 0; s < kSectionsPerChunk; ++s) total += (sky[s] ? 2048 : 0) + (block[s] ? 2048 : 0);
    return total;
}

std::shared_ptr<const NibbleArray> scanLightSlab(const uint8_t* volume, int section, uint8_t* uniform) {
    const uint32_t y0 = uint32_t(section) * 16;
    uint8_t lo = 255, hi = 0;
    for (int Z = 16; Z < 32; ++Z)
        for (int X = 16; X < 32; ++X) {
            const uint8_t* run = volume + cellOf(X, int(y0), Z);
            for (int y = 0; y < 16; ++y) {
                lo = std::min(lo, run[y]);
                hi = std::max(hi, run[y]);
            }
        }
    if (lo == hi) {
        *uniform = lo;
        return {};
    }
    *uniform = 0;
    auto nibbles = std::make_shared<NibbleArray>();
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* run = volume + cellOf(16 + x, int(y0), 16 + z);
            for (int y = 0; y < 16; ++y) nibbles->set(sectionCellIndex(x, y, z), run[y]);
        }
    return nibbles;
}

std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input) {
    return computeChunkLight(input, blockRegistry());
}

std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input, const BlockRegistry& registry) {
    LightScratch& w = threadScratch();
    uint8_t* damp = w.dampening.get();
    uint8_t* sky = w.sky.get();
    uint8_t* blk = w.block.get();
    std::memset(damp, 0, kLightVolumeBytes);
    std::memset(sky, 0, kLightVolumeBytes);
    std::memset(blk, 0, kLightVolumeBytes);
    w.sources.clear();
    w.queue.clear();

    // Highest section per chunk that wrote any dampening (-1: none), to start the column scans.
    int topSection[9];
    for (int chunk = 0; chunk < 9; ++chunk) {
        topSection[chunk] = -1;
        const int X0 = (chunk % 3) * 16;
        const int Z0 = (chunk / 3) * 16;
        for (int s = 0; s < kSectionsPerChunk; ++s) {
            const SectionData* section = input.sections[chunk * kSectionsPerChunk + s].get();
            if (!section) continue;
            const int Y0 = s * 16;
            if (section->mode == SectionData::Single) {
                const BlockStateInfo& info = registry.stateInfo(section->value);
                uint8_t E = info.emission, D = info.dampening;
                if (E == 0 && D == 0) continue;
                if (D != 0) topSection[chunk] = s;
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) {
                        uint32_t c = cellOf(X0 + x, Y0, Z0 + z);
                        std::memset(damp + c, D, 16);
                        if (E > 0) {
                            std::memset(blk + c, E, 16);
                            for (int y = 0; y < 16; ++y) w.sources.push_back(c + y);
                        }
                    }
                continue;
            }
            section->unpack(w.dense.data());
            Block last = w.dense[0];
            const BlockStateInfo* info = &registry.stateInfo(last);
            bool anyDamp = false;
            for (int i = 0; i < kSectionVolume; ++i) {
                Block b = w.dense[i];
                if (b != last) {
                    last = b;
                    info = &registry.stateInfo(b);
                }
                uint8_t E = info->emission, D = info->dampening;
                if (E == 0 && D == 0) continue;
                uint32_t c = cellOf(X0 + (i & 15), Y0 + (i >> 8), Z0 + ((i >> 4) & 15));
                damp[c] = D;
                anyDamp |= D != 0;
                if (E > 0) {
                    blk[c] = E;
                    w.sources.push_back(c);
                }
            }
            if (anyDamp) topSection[chunk] = s;
        }
    }

    if (input.hasSky) {
        for (int col = 0; col < 48 * 48; ++col) {
            int X = kColumns.x[col], Z = kColumns.z[col];
            int chunk = (Z / 16) * 3 + X / 16;
            uint32_t base = cellOf(X, 0, Z);
            int h = -1;
            for (int Y = topSection[chunk] * 16 + 15; Y >= 0; --Y)
                if (damp[base + Y] != 0) {
                    h = Y;
                    break;
                }
            w.heights[col] = static_cast<int16_t>(h);
            if (h < kTop) std::memset(sky + base + (h + 1), 15, size_t(kTop - h));
        }
        for (int col = 0; col < 48 * 48; ++col) {
            int X = kColumns.x[col], Z = kColumns.z[col];
            int h = w.heights[col];
            uint32_t base = cellOf(X, 0, Z);
            if (h >= 0 && h <= kTop - 1 && damp[base + h] < 15) w.queue.push_back(base + uint32_t(h + 1));
            int d = h;
            if (X > 0) d = std::max<int>(d, w.heights[col - 1]);
            if (X < 47) d = std::max<int>(d, w.heights[col + 1]);
            if (Z > 0) d = std::max<int>(d, w.heights[col - 48]);
            if (Z < 47) d = std::max<int>(d, w.heights[col + 48]);
            for (int Y = h + 1; Y <= std::min(d, kTop); ++Y) w.queue.push_back(base + uint32_t(Y));
        }
        spreadLight(sky, damp, w.queue, true);
    }

    w.queue.assign(w.sources.begin(), w.sources.end());
    spreadLight(blk, damp, w.queue, false);

    auto light = std::make_shared<ChunkLight>();
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        light->sky[s] = scanLightSlab(sky, s, &light->skyUniform[s]);
        light->block[s] = scanLightSlab(blk, s, &light->blockUniform[s]);
    }
    return light;
}

}  // namespace drovik
