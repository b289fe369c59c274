#include "client/world/chunk_light.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

namespace {

// The work volume: layers of 50 x 50 cells (the 48 x 48 columns of the neighbourhood inside a
// one-cell border), layer Y + 1 for neighbourhood height Y = y + 64, so cell (X, Y, Z) is at
// (Y + 1) * kLayer + (Z + 1) * kRow + X + 1. The border's dampening is 15, so the flood never
// leaves the volume and needs no bounds checks; a section's 16 x 16 layer is 16 runs of 16
// bytes, in the section's own order.
constexpr uint32_t kRow = 50;
constexpr uint32_t kLayer = 50 * 50;
constexpr uint32_t kVolumeBytes = kLayer * (kWorldHeight + 2);
constexpr int kTop = kWorldHeight - 1;  // 383

constexpr uint32_t cellOf(int X, int Y, int Z) {
    return uint32_t(Y + 1) * kLayer + uint32_t(Z + 1) * kRow + uint32_t(X + 1);
}

}  // namespace

struct LightScratch {
    std::unique_ptr<uint8_t[]> dampening{new uint8_t[kVolumeBytes]};
    std::unique_ptr<uint8_t[]> sky{new uint8_t[kVolumeBytes]()};
    std::unique_ptr<uint8_t[]> block{new uint8_t[kVolumeBytes]()};
    int16_t heights[48 * 48] = {};
    std::array<std::vector<uint32_t>, 16> queues;  // by level
    std::vector<uint32_t> sources;
    DenseSection dense;

    LightScratch() {
        // Every border cell stays 15; the interior of the layers in use is written by each call.
        std::memset(dampening.get(), 15, kVolumeBytes);
        for (auto& queue : queues) queue.reserve(1 << 14);
        sources.reserve(4096);
    }
};

namespace {

LightScratch& threadScratch() {
    // Built on the thread's first call, freed when the thread ends. A failed allocation leaves
    // nothing behind, so the next call tries again.
    thread_local std::unique_ptr<LightScratch> scratch;
    if (!scratch) scratch = std::make_unique<LightScratch>();
    return *scratch;
}

// One queue per level: the cells still to spread from, each at the level it had when it was
// queued (a cell raised later is queued again and its older entry skipped).
using LevelQueues = std::array<std::vector<uint32_t>, 16>;

void queueCell(LevelQueues& queues, const uint8_t* level, uint32_t c) {
    if (level[c] >= 2) queues[level[c]].push_back(c);
}

void spreadLight(uint8_t* level, const uint8_t* dampening, LevelQueues& queues, bool isSky) {
    // Light only falls along each path, so the levels reached do not depend on the visiting order;
    // taken from the brightest level down, every cell spreads once, from its final level.
    for (int L = 15; L >= 2; --L) {
        std::vector<uint32_t>& queue = queues[size_t(L)];
        // Full sky light falls freely through clear cells, so level 15 can grow while it is read.
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t c = queue[q];
            if (level[c] != L) continue;
            auto visit = [&](uint32_t n, bool freeFall) {
                const uint8_t D = dampening[n];
                if (D >= 15) return;
                const int A = D != 0 ? D : freeFall ? 0 : 1;
                const int next = L - A;
                if (next <= 0 || level[n] >= next) return;
                level[n] = static_cast<uint8_t>(next);
                if (next >= 2) queues[size_t(next)].push_back(n);
            };
            visit(c - kLayer, isSky && L == 15);
            visit(c + kLayer, false);
            visit(c - 1, false);
            visit(c + 1, false);
            visit(c - kRow, false);
            visit(c + kRow, false);
        }
        queue.clear();
    }
    queues[0].clear();
    queues[1].clear();
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Levels 0..15 of 8 cells, in bytes, as 4 bytes of nibble pairs (the first cell low).
uint32_t pairNibbles(uint64_t v) {
    v = (v | v >> 4) & 0x00FF00FF00FF00FFull;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | v >> 16);
}

// The centre's 16 x 16 x 16 slab of section s: a nibble array, or empty with *uniform set.
std::shared_ptr<const NibbleArray> packSlab(const uint8_t* volume, int section, uint8_t* uniform) {
    static_assert(std::endian::native == std::endian::little, "levels are packed from little-endian words");
    const int Y0 = section * 16;
    const uint8_t first = volume[cellOf(16, Y0, 16)];
    const uint64_t same = 0x0101010101010101ull * first;
    bool mixed = false;
    for (int y = 0; y < 16 && !mixed; ++y)
        for (int z = 0; z < 16; ++z) {
            const uint8_t* run = volume + cellOf(16, Y0 + y, 16 + z);
            if (((load64(run) ^ same) | (load64(run + 8) ^ same)) != 0) {
                mixed = true;
                break;
            }
        }
    if (!mixed) {
        *uniform = first;
        return {};
    }
    *uniform = 0;
    auto nibbles = std::make_shared<NibbleArray>();
    uint8_t* out = nibbles->bytes.data();
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z) {
            const uint8_t* run = volume + cellOf(16, Y0 + y, 16 + z);
            const uint64_t packed = pairNibbles(load64(run)) | uint64_t(pairNibbles(load64(run + 8))) << 32;
            std::memcpy(out, &packed, 8);
            out += 8;
        }
    return nibbles;
}

// What one section brings to the light: nothing, one emission and dampening everywhere, or
// levels that differ from cell to cell.
struct SectionLight {
    enum Kind : uint8_t { Nothing, Uniform, Mixed } kind = Nothing;
    uint8_t emission = 0, dampening = 0;
};

SectionLight classify(const SectionData* section, const BlockRegistry& registry) {
    SectionLight out;
    if (!section) return out;
    if (section->mode == SectionData::Single) {
        const BlockStateInfo& info = registry.stateInfo(section->value);
        out.emission = info.emission;
        out.dampening = info.dampening;
        if (out.emission != 0 || out.dampening != 0) out.kind = SectionLight::Uniform;
        return out;
    }
    if (section->mode == SectionData::Direct) {
        out.kind = SectionLight::Mixed;
        return out;
    }
    for (Block b : section->palette) {
        const BlockStateInfo& info = registry.stateInfo(b);
        if (info.emission != 0 || info.dampening != 0) {
            out.kind = SectionLight::Mixed;
            break;
        }
    }
    return out;
}

}  // namespace

uint64_t ChunkLight::memoryBytes() const {
    uint64_t total = 816;
    for (int s = 0; s < kSectionsPerChunk; ++s) total += (sky[s] ? 2048 : 0) + (block[s] ? 2048 : 0);
    return total;
}

std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input) {
    return computeChunkLight(input, blockRegistry());
}

std::shared_ptr<const ChunkLight> computeChunkLight(const LightInput& input, const BlockRegistry& registry) {
    auto light = std::make_shared<ChunkLight>();
    const uint8_t openSky = input.hasSky ? 15 : 0;

    SectionLight kinds[9 * kSectionsPerChunk];
    int topSection = -1;  // the highest section of any chunk that emits or dampens
    for (int i = 0; i < 9 * kSectionsPerChunk; ++i) {
        kinds[i] = classify(input.sections[i].get(), registry);
        if (kinds[i].kind != SectionLight::Nothing) topSection = std::max(topSection, i % kSectionsPerChunk);
    }
    // Above the highest such section the sky is open and block light reaches at most 14 cells
    // up, inside the next section: every section above that one has open sky and no block light.
    const int sectionsUsed = topSection < 0 ? 0 : std::min(kSectionsPerChunk, topSection + 2);
    for (int s = sectionsUsed; s < kSectionsPerChunk; ++s) {
        light->skyUniform[s] = openSky;
        light->blockUniform[s] = 0;
    }
    if (sectionsUsed == 0) return light;
    const int H = sectionsUsed * 16;  // cells 0 .. H - 1 of every column are in the volume

    LightScratch& w = threadScratch();
    uint8_t* damp = w.dampening.get();
    uint8_t* sky = w.sky.get();
    uint8_t* blk = w.block.get();
    std::memset(damp + uint32_t(H + 1) * kLayer, 15, kLayer);  // the border above the volume
    std::memset(blk + kLayer, 0, size_t(H) * kLayer);
    std::fill(std::begin(w.heights), std::end(w.heights), int16_t(-1));
    w.sources.clear();

    uint8_t paletteEmission[256], paletteDampening[256];
    for (int chunk = 0; chunk < 9; ++chunk) {
        const int X0 = (chunk % 3) * 16;
        const int Z0 = (chunk / 3) * 16;
        for (int s = 0; s < sectionsUsed; ++s) {
            const SectionLight kind = kinds[chunk * kSectionsPerChunk + s];
            const SectionData* section = input.sections[chunk * kSectionsPerChunk + s].get();
            const int Y0 = s * 16;
            if (kind.kind != SectionLight::Mixed) {
                for (int y = 0; y < 16; ++y)
                    for (int z = 0; z < 16; ++z) {
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        std::memset(damp + c, kind.dampening, 16);
                        if (kind.emission != 0) {
                            std::memset(blk + c, kind.emission, 16);
                            for (uint32_t x = 0; x < 16; ++x) w.sources.push_back(c + x);
                        }
                    }
                continue;
            }
            // Row by row (16 cells along x): the row's dampening straight into the volume, then the
            // emitting cells.
            auto fill = [&](auto rowLevels) {
                uint8_t E[16];
                for (int y = 0; y < 16; ++y)
                    for (int z = 0; z < 16; ++z) {
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        if (rowLevels(y * 16 + z, damp + c, E)) {
                            for (uint32_t x = 0; x < 16; ++x)
                                if (E[x] != 0) {
                                    blk[c + x] = E[x];
                                    w.sources.push_back(c + x);
                                }
                        }
                    }
            };
            if (section->mode == SectionData::Direct) {
                section->unpack(w.dense.data());
                fill([&](int row, uint8_t* D, uint8_t* E) {
                    uint8_t any = 0;
                    for (int x = 0; x < 16; ++x) {
                        const BlockStateInfo& info = registry.stateInfo(w.dense[size_t(row * 16 + x)]);
                        D[x] = info.dampening;
                        E[x] = info.emission;
                        any |= E[x];
                    }
                    return any != 0;
                });
                continue;
            }
            uint8_t anyEmission = 0;
            for (size_t k = 0; k < section->palette.size(); ++k) {
                const BlockStateInfo& info = registry.stateInfo(section->palette[k]);
                paletteEmission[k] = info.emission;
                paletteDampening[k] = info.dampening;
                anyEmission |= info.emission;
            }
            const uint8_t* indices = section->data.get();
            if (section->mode == SectionData::Index4) {
                // Both cells of a byte at once.
                // Bytes naming an entry past the palette read as air.
                uint16_t pairDampening[256] = {}, pairEmission[256];
                const size_t n = std::min<size_t>(section->palette.size(), 16);
                for (size_t hi = 0; hi < n; ++hi)
                    for (size_t lo = 0; lo < n; ++lo)
                        pairDampening[hi << 4 | lo] = uint16_t(paletteDampening[lo] | paletteDampening[hi] << 8);
                if (anyEmission != 0) {
                    std::memset(pairEmission, 0, sizeof pairEmission);
                    for (size_t hi = 0; hi < n; ++hi)
                        for (size_t lo = 0; lo < n; ++lo)
                            pairEmission[hi << 4 | lo] = uint16_t(paletteEmission[lo] | paletteEmission[hi] << 8);
                }
                fill([&](int row, uint8_t* D, uint8_t* E) {
                    const uint8_t* in = indices + row * 8;
                    for (int half = 0; half < 2; ++half) {
                        const uint8_t* p = in + half * 4;
                        const uint64_t word = uint64_t(pairDampening[p[0]]) | uint64_t(pairDampening[p[1]]) << 16 |
                                              uint64_t(pairDampening[p[2]]) << 32 | uint64_t(pairDampening[p[3]]) << 48;
                        std::memcpy(D + half * 8, &word, 8);
                    }
                    if (anyEmission == 0) return false;
                    uint16_t any = 0;
                    for (int k = 0; k < 8; ++k) any |= pairEmission[in[k]];
                    if (any == 0) return false;
                    for (int k = 0; k < 8; ++k) {
                        E[2 * k] = uint8_t(pairEmission[in[k]]);
                        E[2 * k + 1] = uint8_t(pairEmission[in[k]] >> 8);
                    }
                    return true;
                });
            } else {
                fill([&](int row, uint8_t* D, uint8_t* E) {
                    const uint8_t* in = indices + row * 16;
                    for (int x = 0; x < 16; ++x) D[x] = paletteDampening[in[x]];
                    if (anyEmission == 0) return false;
                    uint8_t any = 0;
                    for (int x = 0; x < 16; ++x) {
                        E[x] = paletteEmission[in[x]];
                        any |= E[x];
                    }
                    return any != 0;
                });
            }
        }
    }

    if (input.hasSky) {
        // Each column's highest dampening cell (-1: none), found layer by layer from the top of
        // its chunk's highest section that dampens.
        for (int chunk = 0; chunk < 9; ++chunk) {
            const int X0 = (chunk % 3) * 16;
            const int Z0 = (chunk / 3) * 16;
            int top = -1;
            for (int s = 0; s < sectionsUsed; ++s)
                if (kinds[chunk * kSectionsPerChunk + s].kind == SectionLight::Mixed ||
                    kinds[chunk * kSectionsPerChunk + s].dampening != 0)
                    top = s;
            int open = 256;
            for (int Y = top * 16 + 15; Y >= 0 && open > 0; --Y)
                for (int z = 0; z < 16; ++z) {
                    const uint8_t* run = damp + cellOf(X0, Y, Z0 + z);
                    int16_t* h = w.heights + (Z0 + z) * 48 + X0;
                    for (int x = 0; x < 16; ++x) {
                        const bool found = (h[x] < 0) & (run[x] != 0);
                        h[x] = found ? static_cast<int16_t>(Y) : h[x];
                        open -= found;
                    }
                }
        }
        // Open sky above each column's highest dampening cell, dark below it: the layers from the
        // top down, each column turning dark at its height.
        int16_t firstAt[kWorldHeight];
        int16_t nextAt[48 * 48];
        std::fill(firstAt, firstAt + H, int16_t(-1));
        for (int col = 0; col < 48 * 48; ++col)
            if (w.heights[col] >= 0) {
                nextAt[col] = firstAt[w.heights[col]];
                firstAt[w.heights[col]] = static_cast<int16_t>(col);
            }
        uint8_t layer[48 * 48];
        std::memset(layer, 15, sizeof layer);
        for (int Y = H - 1; Y >= 0; --Y) {
            for (int col = firstAt[Y]; col >= 0; col = nextAt[col]) layer[col] = 0;
            for (int Z = 0; Z < 48; ++Z) std::memcpy(sky + cellOf(0, Y, Z), layer + Z * 48, 48);
        }
        // The flood starts under each column's top and beside every neighbour's higher one.
        for (int Z = 0; Z < 48; ++Z)
            for (int X = 0; X < 48; ++X) {
                const int col = Z * 48 + X;
                const int h = w.heights[col];
                if (h >= 0 && h <= kTop - 1 && damp[cellOf(X, h, Z)] < 15) w.queues[15].push_back(cellOf(X, h + 1, Z));
                int d = h;
                if (X > 0) d = std::max<int>(d, w.heights[col - 1]);
                if (X < 47) d = std::max<int>(d, w.heights[col + 1]);
                if (Z > 0) d = std::max<int>(d, w.heights[col - 48]);
                if (Z < 47) d = std::max<int>(d, w.heights[col + 48]);
                for (int Y = h + 1; Y <= std::min(d, kTop); ++Y) w.queues[15].push_back(cellOf(X, Y, Z));
            }
        spreadLight(sky, damp, w.queues, true);
    }

    for (uint32_t c : w.sources) queueCell(w.queues, blk, c);
    spreadLight(blk, damp, w.queues, false);

    for (int s = 0; s < sectionsUsed; ++s) {
        if (input.hasSky) light->sky[s] = packSlab(sky, s, &light->skyUniform[s]);
        else light->skyUniform[s] = 0;
        light->block[s] = packSlab(blk, s, &light->blockUniform[s]);
    }
    return light;
}

}  // namespace drovik
