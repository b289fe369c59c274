#pragma once
// The chunk light as it was before the work volume was filled from the top down with the sky
// (a copy kept for the benchmark, which times it beside the current code in the same run and
// checks that both give the same light).
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DROVIK_LIGHT_BEFORE_SHUFFLES 1
#else
#define DROVIK_LIGHT_BEFORE_SHUFFLES 0
#endif

#include "client/data/block_registry.h"
#include "client/world/chunk_light.h"

namespace drovik::lightbefore {


// The work volume: layers of 50 x 50 cells (the 48 x 48 columns of the neighbourhood inside a
// one-cell border), layer Y + 1 for neighbourhood height Y = y + 64, so cell (X, Y, Z) is at
// (Y + 1) * kLayer + (Z + 1) * kRow + X + 1. A section's 16 x 16 layer is 16 runs of 16 bytes, in
// the section's own order.
//
// Light loses at least one level with every step across x or z, so a cell whose taxicab distance
// across x and z from the centre chunk is 15 or more cannot change the centre's light, neither as
// a source nor as a way through. Those cells, like the border, stay opaque (dampening 15) and are
// never written: the flood never reaches them and needs no bounds checks.
//
// One byte a cell holds the dampening (low nibble) and the sky level (high nibble); block light
// has its own bytes, zero between calls (a call clears the cells it lit).
constexpr uint32_t kRow = 50;
constexpr uint32_t kLayer = 50 * 50;
constexpr uint32_t kVolumeBytes = kLayer * (kWorldHeight + 2);
constexpr int kTop = kWorldHeight - 1;  // 383
constexpr uint8_t kOpaque = 0x0F;       // dampening 15, no sky light
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

inline constexpr uint32_t cellOf(int X, int Y, int Z) {
    return uint32_t(Y + 1) * kLayer + uint32_t(Z + 1) * kRow + uint32_t(X + 1);
}

// How far (0: inside) column X or Z lies outside the centre chunk's 16..31.
inline constexpr int outside(int v) { return v < 16 ? 16 - v : v > 31 ? v - 31 : 0; }
inline constexpr bool columnUsed(int X, int Z) { return outside(X) + outside(Z) <= 14; }

// The columns of row Z in chunk column cx (0..2) that take part: byte x of the 16-byte run is
// 0xFF in the masks when column cx * 16 + x does.
struct RowSpan {
    uint64_t mask[2] = {0, 0};
    uint16_t bits = 0;  // bit x for column cx * 16 + x
    bool any = false;
};

struct RowSpans {
    RowSpan span[48][3];
    constexpr RowSpans() {
        for (int Z = 0; Z < 48; ++Z)
            for (int cx = 0; cx < 3; ++cx)
                for (int x = 0; x < 16; ++x)
                    if (columnUsed(cx * 16 + x, Z)) {
                        span[Z][cx].mask[x >> 3] |= uint64_t(0xFF) << ((x & 7) * 8);
                        span[Z][cx].bits = static_cast<uint16_t>(span[Z][cx].bits | 1u << x);
                        span[Z][cx].any = true;
                    }
    }
};

inline constexpr RowSpans kSpans;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// A row of 16 dampening levels written into the volume, opaque where the columns take no part.
inline void storeRow(uint8_t* cell, uint64_t lo, uint64_t hi, const RowSpan& span) {
    store64(cell, (lo & span.mask[0]) | (kLowNibbles & ~span.mask[0]));
    store64(cell + 8, (hi & span.mask[1]) | (kLowNibbles & ~span.mask[1]));
}

inline bool spanHas(const RowSpan& span, int x) { return ((span.bits >> x) & 1) != 0; }

// Bit i set where byte i of v, a level 0..15, is not 0.
inline uint32_t nonzeroBytes(uint64_t v) {
    const uint64_t high = (v + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
    return static_cast<uint32_t>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

struct LightScratch {
    std::unique_ptr<uint8_t[]> cells{new uint8_t[kVolumeBytes]};     // dampening | sky << 4
    std::unique_ptr<uint8_t[]> block{new uint8_t[kVolumeBytes]()};  // zero between calls
    bool blockDirty = false;  // a call ended early and may have left block light behind
    int16_t heights[48 * 48] = {};
    std::array<std::vector<uint32_t>, 16> queues;  // by level
    std::vector<uint32_t> sources;
    DenseSection dense;

    LightScratch() {
        // The border and the columns that take no part stay opaque; the others' cells in the
        // layers in use are written by each call.
        std::memset(cells.get(), kOpaque, kVolumeBytes);
        for (auto& queue : queues) queue.reserve(1 << 14);
        sources.reserve(4096);
    }
};

inline LightScratch& threadScratch() {
    // Built on the thread's first call, freed when the thread ends. A failed allocation leaves
    // nothing behind, so the next call tries again.
    thread_local std::unique_ptr<LightScratch> scratch;
    if (!scratch) scratch = std::make_unique<LightScratch>();
    return *scratch;
}

// One queue per level: the cells still to spread from, each at the level it had when it was
// queued (a cell raised later is queued again and its older entry skipped).
using LevelQueues = std::array<std::vector<uint32_t>, 16>;

// Sky light lives in the high nibble of the cells' bytes, block light in bytes of its own. Block
// light keeps every queue (cells raised to 1 go to queue 1) so the call can clear what it lit.
struct SkyLevels {
    uint8_t* cells;
    static constexpr bool kSky = true;
    uint8_t get(uint32_t c) const { return cells[c] >> 4; }
    void set(uint32_t c, uint8_t level) { cells[c] = static_cast<uint8_t>((cells[c] & 15) | level << 4); }
};

struct BlockLevels {
    uint8_t* levels;
    static constexpr bool kSky = false;
    uint8_t get(uint32_t c) const { return levels[c]; }
    void set(uint32_t c, uint8_t level) { levels[c] = level; }
};

template <class Levels>
inline void spreadLight(Levels level, const uint8_t* cells, LevelQueues& queues) {
    // Light only falls along each path, so the levels reached do not depend on the visiting order;
    // taken from the brightest level down, every cell spreads once, from its final level.
    for (int L = 15; L >= 2; --L) {
        std::vector<uint32_t>& queue = queues[size_t(L)];
        // Full sky light falls freely through clear cells, so level 15 can grow while it is read.
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t c = queue[q];
            if (level.get(c) != L) continue;
            auto visit = [&](uint32_t n, bool freeFall) __attribute__((always_inline)) {
                const uint8_t D = cells[n] & 15;
                if (D >= 15) return;
                const int A = D != 0 ? D : freeFall ? 0 : 1;
                const int next = L - A;
                if (next <= 0 || level.get(n) >= next) return;
                // Queued before it is raised: a cell that is lit is always on a queue.
                if (next >= 2 || !Levels::kSky) queues[size_t(next)].push_back(n);
                level.set(n, static_cast<uint8_t>(next));
            };
            visit(c - kLayer, Levels::kSky && L == 15);
            visit(c + kLayer, false);
            visit(c - 1, false);
            visit(c + 1, false);
            visit(c - kRow, false);
            visit(c + kRow, false);
        }
        if (Levels::kSky) queue.clear();
    }
    if (Levels::kSky) {
        queues[0].clear();
        queues[1].clear();
    }
}

// Levels 0..15 of 8 cells, in bytes, as 4 bytes of nibble pairs (the first cell low).
inline uint32_t pairNibbles(uint64_t v) {
    v = (v | v >> 4) & 0x00FF00FF00FF00FFull;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | v >> 16);
}

// The centre's 16 x 16 x 16 slab of section s, levels at bit `shift` of each byte: a nibble
// array, or empty with *uniform set.
inline std::shared_ptr<const NibbleArray> packSlab(const uint8_t* volume, int section, int shift, uint8_t* uniform) {
    static_assert(std::endian::native == std::endian::little, "levels are packed from little-endian words");
    const int Y0 = section * 16;
    const uint8_t first = (volume[cellOf(16, Y0, 16)] >> shift) & 15;
    const uint64_t same = 0x0101010101010101ull * first;
    bool mixed = false;
    for (int y = 0; y < 16 && !mixed; ++y)
        for (int z = 0; z < 16; ++z) {
            const uint8_t* run = volume + cellOf(16, Y0 + y, 16 + z);
            if ((((load64(run) >> shift & kLowNibbles) ^ same) | ((load64(run + 8) >> shift & kLowNibbles) ^ same)) != 0) {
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
            const uint64_t packed = pairNibbles(load64(run) >> shift & kLowNibbles) |
                                    uint64_t(pairNibbles(load64(run + 8) >> shift & kLowNibbles)) << 32;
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

inline SectionLight classify(const SectionData* section, const BlockRegistry& registry) {
    SectionLight out;
    if (!section) return out;
    if (section->mode == SectionData::Single) {
        const BlockStateInfo& info = registry.stateInfo(section->value);
        out.emission = info.emission;
        out.dampening = std::min<uint8_t>(info.dampening, 15);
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

inline std::atomic<bool> byteShuffles{true};

#if DROVIK_LIGHT_BEFORE_SHUFFLES
inline bool shufflesAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

// A 4-bit section's rows through byte shuffles of its palette's dampening and emission (16
// entries each, 0 past the palette): dampening into the volume (opaque where the columns take
// no part), emitting cells of the used columns into the block light and the sources.
__attribute__((target("ssse3"))) inline void fillIndex4Shuffled(const uint8_t* indices, const uint8_t* dampening16,
                                                         const uint8_t* emission16, bool emits, uint32_t base,
                                                         const RowSpan* spans, uint8_t* cells, uint8_t* blk,
                                                         std::vector<uint32_t>& sources) {
    const __m128i dampening = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dampening16));
    const __m128i emission = _mm_loadu_si128(reinterpret_cast<const __m128i*>(emission16));
    const __m128i low = _mm_set1_epi8(0x0F);
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; z += 2) {
            // Two rows of 8 bytes, each byte two cells (the first in the low nibble).
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + (y * 16 + z) * 8));
            const __m128i lo = _mm_and_si128(v, low);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
            const __m128i rows[2] = {_mm_unpacklo_epi8(lo, hi), _mm_unpackhi_epi8(lo, hi)};
            for (int k = 0; k < 2; ++k) {
                const RowSpan& span = spans[(z + k) * 3];
                if (!span.any) continue;
                const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span.mask));
                const uint32_t c = base + uint32_t(y) * kLayer + uint32_t(z + k) * kRow;
                const __m128i D = _mm_shuffle_epi8(dampening, rows[k]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + c),
                                 _mm_or_si128(_mm_and_si128(D, keep), _mm_andnot_si128(keep, low)));
                if (!emits) continue;
                const __m128i E = _mm_and_si128(_mm_shuffle_epi8(emission, rows[k]), keep);
                uint32_t lit = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(E, _mm_setzero_si128()))) & 0xFFFF;
                if (lit == 0) continue;
                alignas(16) uint8_t e[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(e), E);
                for (; lit != 0; lit &= lit - 1) {
                    const int x = std::countr_zero(lit);
                    sources.push_back(c + uint32_t(x));
                    blk[c + uint32_t(x)] = e[x];
                }
            }
        }
}
#endif


inline std::shared_ptr<const ChunkLight> computeChunkLightBefore(const LightInput& input, const BlockRegistry& registry) {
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
    uint8_t* cells = w.cells.get();
    uint8_t* blk = w.block.get();
    if (w.blockDirty) {
        std::memset(blk, 0, kVolumeBytes);
        w.blockDirty = false;
    }
    for (auto& queue : w.queues) queue.clear();
    std::memset(cells + uint32_t(H + 1) * kLayer, kOpaque, kLayer);  // the border above the volume
    w.sources.clear();
    // A call that ends early leaves its block light for the next one to clear.
    w.blockDirty = true;

    auto addSource = [&](uint32_t c, uint8_t emission) {
        w.sources.push_back(c);
        blk[c] = emission;
    };

    uint8_t paletteEmission[256] = {}, paletteDampening[256] = {};
    for (int chunk = 0; chunk < 9; ++chunk) {
        const int X0 = (chunk % 3) * 16;
        const int Z0 = (chunk / 3) * 16;
        const RowSpan* spans = &kSpans.span[Z0][chunk % 3];  // row z at spans[z * 3]
        bool anyRow = false;
        for (int z = 0; z < 16; ++z) anyRow |= spans[z * 3].any;
        if (!anyRow) continue;
        for (int s = 0; s < sectionsUsed; ++s) {
            const SectionLight kind = kinds[chunk * kSectionsPerChunk + s];
            const SectionData* section = input.sections[chunk * kSectionsPerChunk + s].get();
            const int Y0 = s * 16;
            if (kind.kind != SectionLight::Mixed) {
                const uint64_t D = 0x0101010101010101ull * kind.dampening;
                for (int y = 0; y < 16; ++y)
                    for (int z = 0; z < 16; ++z) {
                        const RowSpan& span = spans[z * 3];
                        if (!span.any) continue;
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        storeRow(cells + c, D, D, span);
                        if (kind.emission != 0)
                            for (int x = 0; x < 16; ++x)
                                if (spanHas(span, x)) addSource(c + uint32_t(x), kind.emission);
                    }
                continue;
            }
            // Row by row (16 cells along x): the row's dampening into the volume, then the
            // emitting cells.
            auto fill = [&](auto rowLevels) {
                alignas(8) uint8_t D[16];
                uint8_t E[16];
                for (int y = 0; y < 16; ++y)
                    for (int z = 0; z < 16; ++z) {
                        const RowSpan& span = spans[z * 3];
                        if (!span.any) continue;
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        const bool emits = rowLevels(y * 16 + z, D, E);
                        storeRow(cells + c, load64(D), load64(D + 8), span);
                        if (emits)
                            for (int x = 0; x < 16; ++x)
                                if (E[x] != 0 && spanHas(span, x)) addSource(c + uint32_t(x), E[x]);
                    }
            };
            if (section->mode == SectionData::Direct) {
                section->unpack(w.dense.data());
                fill([&](int row, uint8_t* D, uint8_t* E) {
                    uint8_t any = 0;
                    for (int x = 0; x < 16; ++x) {
                        const BlockStateInfo& info = registry.stateInfo(w.dense[size_t(row * 16 + x)]);
                        D[x] = std::min<uint8_t>(info.dampening, 15);
                        E[x] = info.emission;
                        any |= E[x];
                    }
                    return any != 0;
                });
                continue;
            }
            uint8_t anyEmission = 0;
            const size_t entries = std::min<size_t>(section->palette.size(), 256);
            for (size_t k = 0; k < entries; ++k) {
                const BlockStateInfo& info = registry.stateInfo(section->palette[k]);
                paletteEmission[k] = info.emission;
                paletteDampening[k] = std::min<uint8_t>(info.dampening, 15);
                anyEmission |= info.emission;
            }
            const uint8_t* indices = section->data.get();
#if DROVIK_LIGHT_BEFORE_SHUFFLES
            if (section->mode == SectionData::Index4 && byteShuffles.load(std::memory_order_relaxed) &&
                shufflesAvailable()) {
                // Entries past the palette read as air.
                alignas(16) uint8_t dampening16[16] = {}, emission16[16] = {};
                std::memcpy(dampening16, paletteDampening, std::min<size_t>(entries, 16));
                std::memcpy(emission16, paletteEmission, std::min<size_t>(entries, 16));
                fillIndex4Shuffled(indices, dampening16, emission16, anyEmission != 0, cellOf(X0, Y0, Z0), spans,
                                   cells, blk, w.sources);
                continue;
            }
#endif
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
                // Bytes naming an entry past the palette read as air.
                std::memset(paletteEmission + entries, 0, 256 - entries);
                std::memset(paletteDampening + entries, 0, 256 - entries);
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
        // Each used column's highest dampening cell (-1: none; -2 marks the columns that take no
        // part), found layer by layer from the top of its chunk's highest section that dampens.
        for (int Z = 0; Z < 48; ++Z)
            for (int X = 0; X < 48; ++X) w.heights[Z * 48 + X] = columnUsed(X, Z) ? -1 : -2;
        int openColumns = 0;
        for (int chunk = 0; chunk < 9; ++chunk) {
            const int X0 = (chunk % 3) * 16;
            const int Z0 = (chunk / 3) * 16;
            int top = -1;
            for (int s = 0; s < sectionsUsed; ++s)
                if (kinds[chunk * kSectionsPerChunk + s].kind == SectionLight::Mixed ||
                    kinds[chunk * kSectionsPerChunk + s].dampening != 0)
                    top = s;
            // Per row, the columns whose height is still to be found.
            uint16_t unfound[16];
            int open = 0;
            for (int z = 0; z < 16; ++z) {
                unfound[z] = kSpans.span[Z0 + z][chunk % 3].bits;
                open += std::popcount(unfound[z]);
            }
            openColumns += open;
            for (int Y = top * 16 + 15; Y >= 0 && open > 0; --Y)
                for (int z = 0; z < 16; ++z) {
                    if (unfound[z] == 0) continue;
                    const uint8_t* run = cells + cellOf(X0, Y, Z0 + z);
                    uint32_t found = (nonzeroBytes(load64(run)) | nonzeroBytes(load64(run + 8)) << 8) & unfound[z];
                    if (found == 0) continue;
                    unfound[z] = static_cast<uint16_t>(unfound[z] & ~found);
                    open -= std::popcount(found);
                    int16_t* h = w.heights + (Z0 + z) * 48 + X0;
                    for (; found != 0; found &= found - 1) h[std::countr_zero(found)] = static_cast<int16_t>(Y);
                }
        }
        // Open sky above each column's highest dampening cell (whose bytes there hold dampening
        // 0), dark below it: the layers from the top down, each column turning dark at its height,
        // until no column is open.
        int16_t firstAt[kWorldHeight];
        int16_t nextAt[48 * 48];
        std::fill(firstAt, firstAt + H, int16_t(-1));
        for (int col = 0; col < 48 * 48; ++col)
            if (w.heights[col] >= 0) {
                nextAt[col] = firstAt[w.heights[col]];
                firstAt[w.heights[col]] = static_cast<int16_t>(col);
            }
        alignas(8) uint8_t layer[48 * 48];
        for (int col = 0; col < 48 * 48; ++col) layer[col] = w.heights[col] == -2 ? 0 : 0xF0;
        for (int Y = H - 1; Y >= 0 && openColumns > 0; --Y) {
            for (int col = firstAt[Y]; col >= 0; col = nextAt[col]) {
                layer[col] = 0;
                --openColumns;
            }
            for (int Z = 2; Z < 46; ++Z) {
                uint8_t* row = cells + cellOf(0, Y, Z);
                const uint8_t* open = layer + Z * 48;
                for (int x = 0; x < 48; ++x) row[x] |= open[x];
            }
        }
        // The flood starts under each column's top and beside every neighbour's higher one.
        for (int Z = 2; Z < 46; ++Z)
            for (int X = 2; X < 46; ++X) {
                const int col = Z * 48 + X;
                const int h = w.heights[col];
                if (h == -2) continue;
                if (h >= 0 && h <= kTop - 1 && (cells[cellOf(X, h, Z)] & 15) < 15)
                    w.queues[15].push_back(cellOf(X, h + 1, Z));
                int d = h;
                d = std::max<int>(d, w.heights[col - 1]);
                d = std::max<int>(d, w.heights[col + 1]);
                d = std::max<int>(d, w.heights[col - 48]);
                d = std::max<int>(d, w.heights[col + 48]);
                for (int Y = h + 1; Y <= std::min(d, kTop); ++Y) w.queues[15].push_back(cellOf(X, Y, Z));
            }
        spreadLight(SkyLevels{cells}, cells, w.queues);
    }

    // Block light can reach the centre's slab of a section only from a source within 14 cells
    // of its layers.
    bool blockLit[kSectionsPerChunk] = {};
    for (uint32_t c : w.sources) {
        const int Y = int(c / kLayer) - 1;
        for (int s = std::max(0, (Y - 14) >> 4); s <= std::min(sectionsUsed - 1, (Y + 14) >> 4); ++s) blockLit[s] = true;
        if (blk[c] >= 2) w.queues[blk[c]].push_back(c);
    }
    if (!w.sources.empty()) spreadLight(BlockLevels{blk}, cells, w.queues);

    for (int s = 0; s < sectionsUsed; ++s) {
        if (input.hasSky) light->sky[s] = packSlab(cells, s, 4, &light->skyUniform[s]);
        else light->skyUniform[s] = 0;
        if (blockLit[s]) light->block[s] = packSlab(blk, s, 0, &light->blockUniform[s]);
        else light->blockUniform[s] = 0;
    }

    // Every lit cell is a source or on a queue: clear them for the next call.
    for (uint32_t c : w.sources) blk[c] = 0;
    for (auto& queue : w.queues) {
        for (uint32_t c : queue) blk[c] = 0;
        queue.clear();
    }
    w.blockDirty = false;
    return light;
}


}  // namespace drovik::lightbefore
