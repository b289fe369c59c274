#include "client/world/chunk_light.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DROVIK_LIGHT_SHUFFLES 1
#else
#define DROVIK_LIGHT_SHUFFLES 0
#endif

#include "client/data/block_registry.h"

namespace drovik {

namespace {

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
// has its own bytes, zero between calls (a call clears the cells it lit). The volume is filled
// from the top down, the open sky and the columns' heights with it, one section level at a time
// and only where light can reach: the levels below are left as an earlier call left them, and
// neither the flood nor the output reads them.
constexpr uint32_t kRow = 50;
constexpr uint32_t kLayer = 50 * 50;
constexpr uint32_t kVolumeBytes = kLayer * (kWorldHeight + 2);
constexpr int kTop = kWorldHeight - 1;  // 383
constexpr uint8_t kOpaque = 0x0F;       // dampening 15, no sky light
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

constexpr uint32_t cellOf(int X, int Y, int Z) {
    return uint32_t(Y + 1) * kLayer + uint32_t(Z + 1) * kRow + uint32_t(X + 1);
}

// How far (0: inside) column X or Z lies outside the centre chunk's 16..31.
constexpr int outside(int v) { return v < 16 ? 16 - v : v > 31 ? v - 31 : 0; }
constexpr bool columnUsed(int X, int Z) { return outside(X) + outside(Z) <= 14; }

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

constexpr RowSpans kSpans;

// The layer above the volume: open sky (dampening 0, sky 15) in the columns that take part,
// opaque in the others.
struct SkyCap {
    uint8_t bytes[kLayer] = {};
    constexpr SkyCap() {
        for (uint32_t i = 0; i < kLayer; ++i) bytes[i] = kOpaque;
        for (int Z = 0; Z < 48; ++Z)
            for (int X = 0; X < 48; ++X)
                if (columnUsed(X, Z)) bytes[cellOf(X, -1, Z)] = 0xF0;
    }
};

constexpr SkyCap kSkyCap;

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

bool spanHas(const RowSpan& span, int x) { return ((span.bits >> x) & 1) != 0; }

// Bit i set where byte i of v, a level 0..15, is not 0.
uint32_t nonzeroBytes(uint64_t v) {
    const uint64_t high = (v + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull;
    return static_cast<uint32_t>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

// Byte i 0xF0 (sky level 15) where bit i of the index is set.
struct SkyBytes {
    uint64_t of[256] = {};
    constexpr SkyBytes() {
        for (int bits = 0; bits < 256; ++bits)
            for (int i = 0; i < 8; ++i)
                if ((bits >> i) & 1) of[bits] |= uint64_t(0xF0) << (i * 8);
    }
};

constexpr SkyBytes kSkyBytes;

// The columns of one chunk's 16 rows still under open sky while the volume is filled from the top
// down: a column stays open down to its first dampening cell, whose Y is the column's height.
struct OpenRows {
    uint16_t bits[16] = {};
    // Row z's highest and lowest column height so far (-1: none yet).
    int16_t top[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t bottom[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int* open = nullptr;    // the open columns of the whole volume
    int* lowest = nullptr;  // the lowest height found so far
    int* highest = nullptr;  // the highest height found so far
};

// Row z at layer Y: its 16 dampening levels (lo, hi) with the sky level 15 above the open
// columns, the columns whose first dampening cell this is closed.
inline uint64_t closeRow(OpenRows& rows, int z, int Y, uint64_t lo, uint64_t hi, uint64_t* skyHi) {
    uint16_t& open = rows.bits[z];
    const uint32_t nz = nonzeroBytes(lo) | nonzeroBytes(hi) << 8;
    uint32_t closed = open & nz;
    open = static_cast<uint16_t>(open & ~nz);
    *skyHi = kSkyBytes.of[open >> 8];
    if (closed != 0) {
        // From the top down: the row's first height is its highest, each later one its lowest.
        *rows.lowest = std::min(*rows.lowest, Y);
        *rows.highest = std::max(*rows.highest, Y);
        if (rows.top[z] < 0) rows.top[z] = static_cast<int16_t>(Y);
        rows.bottom[z] = static_cast<int16_t>(Y);
        for (; closed != 0; closed &= closed - 1) --*rows.open;
    }
    return kSkyBytes.of[open & 0xFF];
}

// A row of 16 dampening levels written into the volume, opaque where the columns take no part,
// with the sky above the row's open columns.
void storeSkyRow(uint8_t* cell, uint64_t lo, uint64_t hi, const RowSpan& span, OpenRows& rows, int z, int Y) {
    uint64_t skyLo = 0, skyHi = 0;
    if (rows.bits[z] != 0) skyLo = closeRow(rows, z, Y, lo, hi, &skyHi);
    store64(cell, (lo & span.mask[0]) | (kLowNibbles & ~span.mask[0]) | skyLo);
    store64(cell + 8, (hi & span.mask[1]) | (kLowNibbles & ~span.mask[1]) | skyHi);
}

}  // namespace

struct LightScratch {
    std::unique_ptr<uint8_t[]> cells{new uint8_t[kVolumeBytes]};     // dampening | sky << 4
    std::unique_ptr<uint8_t[]> block{new uint8_t[kVolumeBytes]()};  // zero between calls
    bool blockDirty = false;  // a call ended early and may have left block light behind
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
void spreadLight(Levels level, const uint8_t* cells, LevelQueues& queues) {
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
uint32_t pairNibbles(uint64_t v) {
    v = (v | v >> 4) & 0x00FF00FF00FF00FFull;
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | v >> 16);
}

// The centre's 16 x 16 x 16 slab of section s, levels at bit `shift` of each byte: a nibble
// array, or empty with *uniform set.
std::shared_ptr<const NibbleArray> packSlab(const uint8_t* volume, int section, int shift, uint8_t* uniform) {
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
    bool emits = false;  // some cell may emit light
};

SectionLight classify(const SectionData* section, const BlockRegistry& registry) {
    SectionLight out;
    if (!section) return out;
    if (section->mode == SectionData::Single) {
        const BlockStateInfo& info = registry.stateInfo(section->value);
        out.emission = info.emission;
        out.dampening = std::min<uint8_t>(info.dampening, 15);
        if (out.emission != 0 || out.dampening != 0) out.kind = SectionLight::Uniform;
        out.emits = out.emission != 0;
        return out;
    }
    if (section->mode == SectionData::Direct) {
        out.kind = SectionLight::Mixed;
        out.emits = true;
        return out;
    }
    for (Block b : section->palette) {
        const BlockStateInfo& info = registry.stateInfo(b);
        if (info.emission != 0 || info.dampening != 0) out.kind = SectionLight::Mixed;
        if (info.emission != 0) out.emits = true;
    }
    return out;
}

std::atomic<bool> byteShuffles{true};

#if DROVIK_LIGHT_SHUFFLES
bool shufflesAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

// A 4-bit section's rows through byte shuffles of its palette's dampening and emission (16
// entries each, 0 past the palette): dampening into the volume (opaque where the columns take no
// part) with the sky above the open columns, emitting cells of the used columns into the block
// light and the sources. Two rows at a time (one 16-byte load of indices), each pair from the
// section's top layer down, so the rows' masks stay in registers; a row whose columns all take no
// part is written opaque, as it already is.
__attribute__((target("ssse3"))) void fillIndex4Shuffled(const uint8_t* indices, const uint8_t* dampening16,
                                                         const uint8_t* emission16, bool emits, uint32_t base, int Y0,
                                                         const RowSpan* spans, OpenRows& rows, uint8_t* cells,
                                                         uint8_t* blk, std::vector<uint32_t>& sources) {
    const __m128i dampening = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dampening16));
    const __m128i emission = _mm_loadu_si128(reinterpret_cast<const __m128i*>(emission16));
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i zero = _mm_setzero_si128();
    for (int z = 0; z < 16; z += 2) {
        const RowSpan& span0 = spans[z * 3];
        const RowSpan& span1 = spans[(z + 1) * 3];
        if (!span0.any && !span1.any) continue;
        const __m128i keep[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(span0.mask)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(span1.mask))};
        const __m128i opaque0 = _mm_andnot_si128(keep[0], low);
        const __m128i opaque1 = _mm_andnot_si128(keep[1], low);
        const uint8_t* in = indices + z * 8;          // layer y's two rows at in + y * 128
        const uint32_t at = base + uint32_t(z) * kRow;  // layer y's first row at at + y * kLayer
        for (int y = 15; y >= 0; --y) {
            // Two rows of 8 bytes, each byte two cells (the first in the low nibble).
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + y * 128));
            const __m128i lo = _mm_and_si128(v, low);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
            const __m128i row[2] = {_mm_unpacklo_epi8(lo, hi), _mm_unpackhi_epi8(lo, hi)};
            const __m128i D0 = _mm_shuffle_epi8(dampening, row[0]);
            const __m128i D1 = _mm_shuffle_epi8(dampening, row[1]);
            __m128i out0 = _mm_or_si128(_mm_and_si128(D0, keep[0]), opaque0);
            __m128i out1 = _mm_or_si128(_mm_and_si128(D1, keep[1]), opaque1);
            if ((rows.bits[z] | rows.bits[z + 1]) != 0) {
                alignas(16) uint64_t d[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(d), D0);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + 2), D1);
                uint64_t skyHi;
                if (rows.bits[z] != 0) {
                    const uint64_t skyLo = closeRow(rows, z, Y0 + y, d[0], d[1], &skyHi);
                    out0 = _mm_or_si128(out0, _mm_set_epi64x(int64_t(skyHi), int64_t(skyLo)));
                }
                if (rows.bits[z + 1] != 0) {
                    const uint64_t skyLo = closeRow(rows, z + 1, Y0 + y, d[2], d[3], &skyHi);
                    out1 = _mm_or_si128(out1, _mm_set_epi64x(int64_t(skyHi), int64_t(skyLo)));
                }
            }
            const uint32_t c = at + uint32_t(y) * kLayer;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + c), out0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + c + kRow), out1);
            if (!emits) continue;
            // Whether any of the 32 cells emits, before the rows are told apart.
            const __m128i any = _mm_or_si128(_mm_shuffle_epi8(emission, lo), _mm_shuffle_epi8(emission, hi));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
            for (int k = 0; k < 2; ++k) {
                const __m128i E = _mm_and_si128(_mm_shuffle_epi8(emission, row[k]), keep[k]);
                uint32_t lit = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(E, zero))) & 0xFFFF;
                if (lit == 0) continue;
                alignas(16) uint8_t e[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(e), E);
                const uint32_t r = c + uint32_t(k) * kRow;
                for (; lit != 0; lit &= lit - 1) {
                    const int x = std::countr_zero(lit);
                    sources.push_back(r + uint32_t(x));
                    blk[r + uint32_t(x)] = e[x];
                }
            }
        }
    }
}
#endif

// The sky flood starts in the shade (cells neither open sky nor opaque) beside the open sky: such
// a cell takes level 15 less its dampening (at least 1) from the open cell beside or above it,
// and is queued at that level. A cell of open sky is below no cell in the shade (a column is open
// only down to its height), and every cell beside it is open, opaque or one of these, so the open
// cells need not spread themselves. Before the flood a cell in the shade has a byte below 0x0F,
// open sky is 0xF0.
//
// Row z of a chunk holds cells in the shade only up to its highest column height, and beside open
// sky only down to the lowest height of its own row and of the rows around it (the columns beside
// it lie in those).
struct SeedRows {
    int16_t from[9][16], to[9][16];  // the layers to look at, from > to: none
};

SeedRows seedRows(const OpenRows* open, int highest) {
    SeedRows r;
    for (int chunk = 0; chunk < 9; ++chunk)
        for (int z = 0; z < 16; ++z) {
            const OpenRows& rows = open[chunk];
            // A row with columns still open has its open cells reach down to the volume's bottom.
            auto lowest = [&](int ch, int zz) {
                const OpenRows& o = open[ch];
                if (o.bits[zz] != 0) return 0;
                return o.bottom[zz] < 0 ? highest + 1 : int(o.bottom[zz]);
            };
            int low = highest + 1;
            const int cx = chunk % 3, cz = chunk / 3;
            for (int dz = -1; dz <= 1; ++dz) {
                int Z = cz * 16 + z + dz;
                if (Z < 0 || Z >= 48) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    if (cx + dx < 0 || cx + dx > 2) continue;
                    low = std::min(low, lowest((Z / 16) * 3 + cx + dx, Z % 16));
                }
            }
            r.from[chunk][z] = static_cast<int16_t>(rows.top[z] < 0 ? 0 : low);
            r.to[chunk][z] = rows.top[z];
        }
    return r;
}

void queueSeed(LevelQueues& queues, uint32_t c, uint8_t level) {
    if (level >= 2) queues[level].push_back(c);
}

// One row of 16 cells at c: the cells in the shade beside open sky take their level.
inline void seedRowPlain(uint8_t* cells, uint32_t c, LevelQueues& queues) {
    for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t n = c + x;
        const uint8_t b = cells[n];
        if (b >= kOpaque) continue;
        if (cells[n + kLayer] != 0xF0 && cells[n - 1] != 0xF0 && cells[n + 1] != 0xF0 && cells[n - kRow] != 0xF0 &&
            cells[n + kRow] != 0xF0)
            continue;
        const uint8_t level = static_cast<uint8_t>(15 - std::max<uint8_t>(b, 1));
        cells[n] = static_cast<uint8_t>(b | level << 4);
        queueSeed(queues, n, level);
    }
}

#if DROVIK_LIGHT_SHUFFLES
// The same, 16 cells at once.
__attribute__((target("ssse3"))) inline void seedRowVector(uint8_t* cells, uint32_t c, LevelQueues& queues) {
    auto at = [&](uint32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i)); };
    const __m128i open = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i v = at(c);
    // Bytes below 0x0F: the unsigned minimum with 0x0E leaves them as they are.
    const __m128i shade = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x0E)), v);
    const __m128i nextToOpen = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(at(c + kLayer), open), _mm_cmpeq_epi8(at(c - 1), open)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(at(c + 1), open), _mm_cmpeq_epi8(at(c - kRow), open)),
                     _mm_cmpeq_epi8(at(c + kRow), open)));
    const __m128i seeds = _mm_and_si128(shade, nextToOpen);
    uint32_t bits = uint32_t(_mm_movemask_epi8(seeds));
    if (bits == 0) return;
    // Level 15 less the dampening, at least 1, into the high nibble.
    const __m128i level = _mm_sub_epi8(_mm_set1_epi8(15), _mm_max_epu8(v, _mm_set1_epi8(1)));
    const __m128i raised = _mm_or_si128(v, _mm_and_si128(_mm_slli_epi16(level, 4), open));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + c), _mm_or_si128(_mm_and_si128(seeds, raised),
                                                                         _mm_andnot_si128(seeds, v)));
    // Dampening 0 or 1 (level 14) nearly always.
    const uint32_t clear = bits & uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(1)), v)));
    for (uint32_t b = clear; b != 0; b &= b - 1) queues[14].push_back(c + uint32_t(std::countr_zero(b)));
    for (uint32_t b = bits & ~clear; b != 0; b &= b - 1) {
        const uint32_t n = c + uint32_t(std::countr_zero(b));
        queueSeed(queues, n, static_cast<uint8_t>(cells[n] >> 4));
    }
}
#endif

void seedSky(uint8_t* cells, const OpenRows* open, int highest, LevelQueues& queues) {
    if (highest < 0) return;  // no column has a height: there is no shade
    const SeedRows rows = seedRows(open, highest);
#if DROVIK_LIGHT_SHUFFLES
    const bool vector = byteShuffles.load(std::memory_order_relaxed) && shufflesAvailable();
#endif
    for (int chunk = 0; chunk < 9; ++chunk)
        for (int z = 0; z < 16; ++z) {
            const uint32_t row = cellOf((chunk % 3) * 16, 0, (chunk / 3) * 16 + z);
            for (int Y = rows.from[chunk][z]; Y <= rows.to[chunk][z]; ++Y) {
                const uint32_t c = row + uint32_t(Y) * kLayer;
#if DROVIK_LIGHT_SHUFFLES
                if (vector) {
                    seedRowVector(cells, c, queues);
                    continue;
                }
#endif
                seedRowPlain(cells, c, queues);
            }
        }
}

}  // namespace

void setLightByteShuffles(bool on) { byteShuffles.store(on); }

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
    bool emitsAt[kSectionsPerChunk] = {};
    for (int i = 0; i < 9 * kSectionsPerChunk; ++i) {
        kinds[i] = classify(input.sections[i].get(), registry);
        if (kinds[i].kind != SectionLight::Nothing) topSection = std::max(topSection, i % kSectionsPerChunk);
        if (kinds[i].emits) emitsAt[i % kSectionsPerChunk] = true;
    }
    // Above the highest such section the sky is open and there is no block light but what a
    // source in that section sends at most 14 cells up, inside the next section: every section
    // above those has open sky and no block light.
    const int sectionsUsed =
        topSection < 0 ? 0 : std::min(kSectionsPerChunk, topSection + (emitsAt[topSection] ? 2 : 1));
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
    // Above the volume: a layer of open sky (where the sky is seen, and the columns take part)
    // under which the flood starts in columns whose top is the volume's top, then the border.
    if (H < kWorldHeight) {
        if (input.hasSky) std::memcpy(cells + uint32_t(H + 1) * kLayer, kSkyCap.bytes, kLayer);
        else std::memset(cells + uint32_t(H + 1) * kLayer, kOpaque, kLayer);
        std::memset(cells + uint32_t(H + 2) * kLayer, kOpaque, kLayer);
    } else {
        std::memset(cells + uint32_t(H + 1) * kLayer, kOpaque, kLayer);
    }
    w.sources.clear();
    // A call that ends early leaves its block light for the next one to clear.
    w.blockDirty = true;

    // Each used column's highest dampening cell, its height, is found while the volume is filled
    // from the top down; each row of 16 columns keeps its highest and lowest.
    int openColumns = 0;
    int lowestHeight = H;
    int highestHeight = -1;
    OpenRows open[9];
    for (int chunk = 0; chunk < 9; ++chunk) {
        const int Z0 = (chunk / 3) * 16;
        open[chunk].open = &openColumns;
        open[chunk].lowest = &lowestHeight;
        open[chunk].highest = &highestHeight;
        if (!input.hasSky) continue;
        for (int z = 0; z < 16; ++z) {
            open[chunk].bits[z] = kSpans.span[Z0 + z][chunk % 3].bits;
            for (uint32_t b = open[chunk].bits[z]; b != 0; b &= b - 1) ++openColumns;
        }
    }

    auto addSource = [&](uint32_t c, uint8_t emission) {
        w.sources.push_back(c);
        blk[c] = emission;
    };

    // Sky light below the columns' heights comes from a cell of open sky at most 14 steps away,
    // block light from a source at most 14 steps away, so a section level is filled only where
    // some column is still open above it, the lowest height found is at most 14 cells above it,
    // or a source may lie in it or next to it; the flood never reaches the sections below.
    uint8_t paletteEmission[256] = {}, paletteDampening[256] = {};
    int lowestFilled = sectionsUsed;
    for (int s = sectionsUsed - 1; s >= 0; --s) {
        const int Y0 = s * 16;
        const bool nearSource = emitsAt[s] || (s > 0 && emitsAt[s - 1]) || (s + 1 < sectionsUsed && emitsAt[s + 1]);
        if (!nearSource && openColumns == 0 && Y0 + 15 < lowestHeight - 14) {
            bool sourceBelow = false;
            for (int t = 0; t < s; ++t) sourceBelow |= emitsAt[t];
            if (!sourceBelow) break;
            continue;
        }
        lowestFilled = s;
        for (int chunk = 0; chunk < 9; ++chunk) {
            const int X0 = (chunk % 3) * 16;
            const int Z0 = (chunk / 3) * 16;
            const RowSpan* spans = &kSpans.span[Z0][chunk % 3];  // row z at spans[z * 3]
            OpenRows& rows = open[chunk];
            const SectionLight kind = kinds[chunk * kSectionsPerChunk + s];
            const SectionData* section = input.sections[chunk * kSectionsPerChunk + s].get();
            if (kind.kind != SectionLight::Mixed) {
                const uint64_t D = 0x0101010101010101ull * kind.dampening;
                for (int y = 15; y >= 0; --y)
                    for (int z = 0; z < 16; ++z) {
                        const RowSpan& span = spans[z * 3];
                        if (!span.any) continue;
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        storeSkyRow(cells + c, D, D, span, rows, z, Y0 + y);
                        if (kind.emission != 0)
                            for (int x = 0; x < 16; ++x)
                                if (spanHas(span, x)) addSource(c + uint32_t(x), kind.emission);
                    }
                continue;
            }
            // Row by row (16 cells along x) from the top layer down: the row's dampening into
            // the volume, then the emitting cells.
            auto fill = [&](auto rowLevels) {
                alignas(8) uint8_t D[16];
                uint8_t E[16];
                for (int y = 15; y >= 0; --y)
                    for (int z = 0; z < 16; ++z) {
                        const RowSpan& span = spans[z * 3];
                        if (!span.any) continue;
                        const uint32_t c = cellOf(X0, Y0 + y, Z0 + z);
                        const bool emits = rowLevels(y * 16 + z, D, E);
                        storeSkyRow(cells + c, load64(D), load64(D + 8), span, rows, z, Y0 + y);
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
#if DROVIK_LIGHT_SHUFFLES
            if (section->mode == SectionData::Index4 && byteShuffles.load(std::memory_order_relaxed) &&
                shufflesAvailable()) {
                // Entries past the palette read as air.
                alignas(16) uint8_t dampening16[16] = {}, emission16[16] = {};
                std::memcpy(dampening16, paletteDampening, std::min<size_t>(entries, 16));
                std::memcpy(emission16, paletteEmission, std::min<size_t>(entries, 16));
                fillIndex4Shuffled(indices, dampening16, emission16, anyEmission != 0, cellOf(X0, Y0, Z0), Y0, spans,
                                   rows, cells, blk, w.sources);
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

    // No sky light reaches more than 14 steps below the lowest column height.
    const int lowestHeightOfAll = openColumns > 0 ? -1 : lowestHeight;

    if (input.hasSky) {
        seedSky(cells, open, highestHeight, w.queues);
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
        if (input.hasSky && s >= lowestFilled && s * 16 + 15 >= lowestHeightOfAll - 14)
            light->sky[s] = packSlab(cells, s, 4, &light->skyUniform[s]);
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

void ChunkLightPatch::applyTo(ChunkLightPatch& target) const {
    auto apply = [](const auto& arrays, const auto& flags, auto& targetArrays, auto& targetFlags) {
        for (size_t s = 0; s < flags.size(); ++s) {
            if (flags[s] == 0) continue;
            if (flags[s] == 1) targetArrays[s] = arrays[s];
            else targetArrays[s].reset();
            targetFlags[s] = 0;
        }
    };
    apply(sky, skyFlags, target.sky, target.skyFlags);
    apply(block, blockFlags, target.block, target.blockFlags);
}

}  // namespace drovik
