/*
 * Decides for each block without positive density whether it is air, water, lava or a solid wall
 * between fluids. makeAquiferShared prepares the seed, sea settings and density functions once;
 * Aquifer::reset lays a small grid of cells over one chunk, and computeSubstance ranks the cell
 * centres around a block, takes the nearest one's fluid and weighs the others against it. Centres
 * and fluids are filled in on first use and kept until the next reset, which therefore has to come
 * before a chunk's first query. Surface heights pass through a lock-free cache shared by the
 * threads.
 */
#include "client/worldgen/aquifer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "client/worldgen/density_math.h"
#include "client/worldgen/digest.h"
#include "client/worldgen/noise.h"
#include "client/worldgen/noise_router.h"
#include "client/worldgen/random_state.h"

namespace drovik::worldgen {

namespace {

constexpr uint64_t kSlotMultiplier = 0x9E3779B97F4A7C15ull;
// Biased by 2048, a stored value lies in 1..4094: it fits twelve bits and is never 0, so an
// all-zero word can mean an empty slot.
constexpr int32_t kLowestStored = -2047;
constexpr int32_t kHighestStored = 2046;
constexpr int32_t kValueBias = 2048;
// The similarity at which two cells still count as touching for fluid updates.
constexpr double kUpdateSimilarity = -0.76;

int32_t saturate32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// x >> 4 of x - 5 with wrap-around: the grid column whose cell centre may be nearest.
int32_t gridXZ(int32_t block) { return wrapAdd(block, -5) >> 4; }

uint8_t substanceOf(AquiferFluid fluid) {
    switch (fluid) {
        case AquiferFluid::Water: return kSubstanceWater;
        case AquiferFluid::Lava: return kSubstanceLava;
        case AquiferFluid::Air: break;
    }
    return kSubstanceAir;
}

// The chunk offsets whose preliminary surfaces a cell's fluid looks at, the cell's own first.
constexpr int8_t kSurfaceOffsets[13][2] = {{0, 0},  {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {-3, 0}, {-2, 0},
                                           {-1, 0}, {1, 0},   {-2, 1},  {-1, 1}, {0, 1},  {1, 1}};

}  // namespace

// ---- QuartColumnCache ----

void QuartColumnCache::reset(unsigned k) {
    k %= 64;
    if (k > 60) throw std::bad_array_new_length();
    const size_t count = size_t{1} << k;
    // The table is replaced without synchronisation, so no other thread may use the cache during a
    // reset.
    table_ = std::make_unique<std::atomic<uint64_t>[]>(count);
    for (size_t i = 0; i < count; ++i) table_[i].store(0, std::memory_order_relaxed);
    mask_ = count - 1;
}

// The key takes 52 bits, which leaves exactly twelve of the word for the value. Column (1, 2)
// gives 2^26 + 2 = 67108866.
uint64_t QuartColumnCache::keyOf(int32_t x, int32_t z) {
    return ((static_cast<uint64_t>(static_cast<uint32_t>(x)) & 0x3FFFFFFu) << 26) |
           (static_cast<uint64_t>(static_cast<uint32_t>(z)) & 0x3FFFFFFu);
}

size_t QuartColumnCache::slotOf(uint64_t key) const { return static_cast<size_t>(((key * kSlotMultiplier) >> 20) & mask_); }

void QuartColumnCache::store(int32_t x, int32_t z, int32_t value) {
    if (!table_ || value < kLowestStored || value > kHighestStored) return;
    const uint64_t key = keyOf(x, z);
    // Key and value share one word, so a reader cannot pair one column's key with another's value.
    // Key 1 with value 63 gives 4096 + 2111 = 6207.
    const uint64_t entry = (key << 12) | static_cast<uint64_t>(value + kValueBias);
    table_[slotOf(key)].store(entry, std::memory_order_relaxed);
}

bool QuartColumnCache::find(int32_t x, int32_t z, int32_t& value) const {
    if (!table_) return false;
    const uint64_t key = keyOf(x, z);
    const uint64_t entry = table_[slotOf(key)].load(std::memory_order_relaxed);
    // Column (0, 0) has key 0, so without the zero test an empty slot would pass as a hit with
    // value -2048.
    if (entry == 0 || (entry >> 12) != key) return false;
    value = static_cast<int32_t>(entry & 0xFFFu) - kValueBias;
    return true;
}

// ---- The pure steps ----

namespace aquifer_math {

int32_t skipAboveY(int32_t maxSurface) {
    return saturate32(floorDiv(static_cast<int64_t>(maxSurface) + 20, 12) * 12 + 22);
}

int32_t surfaceFloor(float value) { return floorInt(static_cast<double>(value)); }

// Falls from 1 at equal distances to 0 when the second squared distance is 25 larger; 100 and 110
// give 0.6.
double similarity(uint64_t a, uint64_t b) { return 1.0 - static_cast<double>(static_cast<int64_t>(b - a)) / 25.0; }

// With nearSurface set, f rises from 0 at 64 blocks or more below minSurface + 8 to 1 at that
// height and above, lowering the two limits from 0.8 and 0.4 to -0.3 and -0.8. A floodedness of
// 0.5 thus gives branch 2 deep down but branch 1 at the top.
int floodedBranch(double floodedness, bool nearSurface, int32_t minSurface, int32_t y) {
    double f = 0.0;
    if (nearSurface) {
        const double distance = static_cast<double>(static_cast<int64_t>(minSurface) + 8 - y);
        f = std::clamp(1.0 - distance / 64.0, 0.0, 1.0);
    }
    double v = floodedness;
    if (v < -1.0) return 0;
    if (v > 1.0) v = 1.0;  // a NaN stays, and fails both tests below
    if (v - (1.1 * (1.0 - f) - 0.3) > 0.0) return 1;
    if (v - ((1.0 - f) * 1.2000000000000002 - 0.8) > 0.0) return 2;
    return 0;
}

// Levels start from the middle of 40-block bands and move in steps of 3. For y = -30 and spread
// 0.5 the band is -1, its middle -20 and the shift 3 * floor(1.67) = 3, so the level is -17 unless
// the surface is lower.
int32_t randomizedLevel(int32_t y, int32_t surface, float spread) {
    const int64_t gy = floorDiv(y, 40);
    const double s = static_cast<double>(spread) * 10.0 / 3.0;
    const int64_t level = gy * 40 + 20 + 3 * static_cast<int64_t>(floorInt(s));
    return std::min(surface, saturate32(level));
}

}  // namespace aquifer_math

// ---- AquiferShared ----

int32_t AquiferShared::preliminarySurface(int32_t x, int32_t z) const {
    const int32_t qx = x >> 2, qz = z >> 2;
    int32_t level = 0;
    if (cellTable.find(qx, qz, level)) return level;
    // Sampling at the quart's corner gives its sixteen columns one answer, whichever of them asks
    // first. For x = -5 the key is -2 and the corner -8.
    level = aquifer_math::surfaceFloor(surfaceLevel.evaluateAt(x & ~3, 0, z & ~3));
    cellTable.store(qx, qz, level);
    return level;
}

FluidStatus AquiferShared::globalFluid(int64_t y) const {
    if (y < std::min(seaLevel, kAquiferLavaLevel)) return {kAquiferLavaLevel, AquiferFluid::Lava};
    return {seaLevel, fluidKind};
}

std::shared_ptr<AquiferShared> makeAquiferShared(const NoiseRouter& router, std::string& error) {
    auto shared = std::make_shared<AquiferShared>();
    shared->seaLevel = router.seaLevel;
    shared->minY = router.minY;
    shared->height = router.height;
    if (router.defaultFluid == "zuriredev:lava")
        shared->fluidKind = AquiferFluid::Lava;
    else if (router.defaultFluid == "zuriredev:air")
        shared->fluidKind = AquiferFluid::Air;
    else
        shared->fluidKind = AquiferFluid::Water;

    // The factory is seeded from the first two outputs of a source on the world's pair with the
    // aquifer's name mixed in, in legacy mode as well.
    const Seed128 name = md5Seed("zuriredev:aquifer");
    const XoroshiroPositionalRandomFactory& world = router.randomState->plainFactory;
    XoroshiroRandomSource source(world.seedLo ^ name.lo, world.seedHi ^ name.hi);
    const auto lo = static_cast<uint64_t>(source.nextLong());
    const auto hi = static_cast<uint64_t>(source.nextLong());
    shared->aquiferRandom = XoroshiroPositionalRandomFactory(lo, hi);

    // The barrier function alone stands for the whole set of six. Without it `enabled` stays
    // false, and computeSubstance works from the sea level and the lava sea only.
    if (!router.barrier.empty()) {
        shared->barrier = router.barrier;
        shared->fluidLevelFloodedness = router.fluidLevelFloodedness;
        shared->fluidLevelSpread = router.fluidLevelSpread;
        shared->lava = router.lava;
        shared->exclusion = router.exclusion;
        shared->surfaceLevel = router.surfaceLevel;
        shared->enabled = true;
        return shared;
    }
    if (router.defaultFluid == "zuriredev:water" || router.defaultFluid == "zuriredev:lava" ||
        router.defaultFluid == "zuriredev:air")
        return shared;
    error = "aquifer: unsupported default fluid " + router.defaultFluid;
    return nullptr;
}

// ---- Aquifer ----

Aquifer::Aquifer(std::shared_ptr<const AquiferShared> shared, bool recordFluidUpdates)
    : shared_(std::move(shared)), recordFluidUpdates_(recordFluidUpdates) {}

void Aquifer::reset(int32_t chunkX, int32_t chunkZ) {
    const AquiferShared& s = *shared_;
    const int32_t blockX = wrapMul(chunkX, 16), blockZ = wrapMul(chunkZ, 16);
    // Blocks 0 to 15 of chunk 0 fall in columns -1 and 0, and the search adds the next one up,
    // hence three columns a side: -1, 0 and 1.
    gridMinX_ = gridXZ(blockX);
    gridMinZ_ = gridXZ(blockZ);
    // The search looks one layer below and above a block's own band, so the grid needs both spare
    // layers. For minY -64 and height 384 they run from -7 to 27, which makes 35.
    gridMinY_ = saturate32(floorDiv(static_cast<int64_t>(s.minY) + 1, 12) - 1);
    sizeX_ = sizeZ_ = 3;
    const int64_t top = floorDiv(static_cast<int64_t>(s.minY) + s.height, 12) + 1;
    sizeY_ = static_cast<int32_t>(std::max<int64_t>(1, top - gridMinY_ + 1));
    cells_.assign(static_cast<size_t>(sizeX_) * static_cast<size_t>(sizeY_) * static_cast<size_t>(sizeZ_), Cell{});
    around_.valid = false;

    skipAboveY_ = INT32_MAX;
    if (!s.enabled) return;
    int32_t highest = INT32_MIN;
    const int32_t qx0 = wrapMul(chunkX, 4), qz0 = wrapMul(chunkZ, 4);
    // Looks past the chunk's own quarts 0 to 3, from 16 blocks before its corner to 24 after it;
    // the highest surface found sets the cut-off.
    for (int32_t i = -4; i <= 6; ++i)
        for (int32_t j = -4; j <= 6; ++j)
            highest = std::max(highest, s.preliminarySurface(wrapMul(wrapAdd(qx0, i), 4), wrapMul(wrapAdd(qz0, j), 4)));
    skipAboveY_ = aquifer_math::skipAboveY(highest);
}

size_t Aquifer::cellIndex(int32_t gx, int32_t gy, int32_t gz) const {
    auto primed = [](int32_t g, int32_t min, int32_t size) {
        const int64_t p = static_cast<int64_t>(g) - min;
        return static_cast<size_t>(std::clamp<int64_t>(p, 0, size - 1));
    };
    // y runs fastest, then z, then x, and centreOf undoes this order. With sizes 3, 35, 3 the
    // offsets (1, 2, 0) give (1 * 3 + 0) * 35 + 2 = 107.
    const size_t x = primed(gx, gridMinX_, sizeX_), y = primed(gy, gridMinY_, sizeY_), z = primed(gz, gridMinZ_, sizeZ_);
    return (x * static_cast<size_t>(sizeZ_) + z) * static_cast<size_t>(sizeY_) + y;
}

Aquifer::Cell& Aquifer::centreOf(size_t index) {
    Cell& cell = cells_[index];
    if (cell.flags & 1u) return cell;
    // The grid coordinates of the index itself, so a clamped request fills the cell it lands on.
    const auto sy = static_cast<size_t>(sizeY_), sz = static_cast<size_t>(sizeZ_);
    const int32_t gy = gridMinY_ + static_cast<int32_t>(index % sy);
    const int32_t gz = gridMinZ_ + static_cast<int32_t>((index / sy) % sz);
    const int32_t gx = gridMinX_ + static_cast<int32_t>(index / sy / sz);
    const XoroshiroPositionalRandomFactory& f = shared_->aquiferRandom;
    // Seeded from the cell's own coordinates, so a neighbouring chunk that shares the cell gets
    // the same centre. The draws must stay in the order x, y, z.
    XoroshiroRandomSource r(static_cast<uint64_t>(coordinateSeed(gx, gy, gz)) ^ f.seedLo, f.seedHi);
    cell.x = wrapAdd(wrapMul(gx, 16), r.nextIntBelow(10));
    cell.y = wrapAdd(wrapMul(gy, 12), r.nextIntBelow(9));
    cell.z = wrapAdd(wrapMul(gz, 16), r.nextIntBelow(10));
    cell.flags |= 1u;
    return cell;
}

Aquifer::Centre Aquifer::cellLocation(int32_t gx, int32_t gy, int32_t gz) {
    const Cell& cell = centreOf(cellIndex(gx, gy, gz));
    return {cell.x, cell.y, cell.z};
}

FluidStatus Aquifer::cellStatus(size_t index) {
    Cell& cell = centreOf(index);
    if (!(cell.flags & 2u)) {
        cell.status = computeFluid(cell.x, cell.y, cell.z);
        cell.flags |= 2u;
    }
    return cell.status;
}

FluidStatus Aquifer::computeFluid(int32_t x, int32_t y, int32_t z) const {
    const AquiferShared& s = *shared_;
    const FluidStatus global = s.globalFluid(y);
    int32_t minSurface = INT32_MAX;
    bool nearSurface = false;
    for (const auto& offset : kSurfaceOffsets) {
        const int32_t surface = s.preliminarySurface(wrapAdd(x, 16 * offset[0]), wrapAdd(z, 16 * offset[1]));
        const int64_t p = static_cast<int64_t>(surface) + 8;
        const bool origin = offset[0] == 0 && offset[1] == 0;
        // The cell's own column can settle the matter alone: with surface 64 and centre y = 90, 72
        // lies below 78 and the global fluid is returned.
        if (origin && p < static_cast<int64_t>(y) - 12) return global;
        const bool above = p < static_cast<int64_t>(y) + 12;
        // If the point 8 above a surface is itself in fluid, the cell's own column sets
        // nearSurface, and the first column whose point is under y + 12 passes its status straight
        // on. With sea level 63, a surface of 40 makes such a point at 48.
        if (origin || above) {
            const FluidStatus atSurface = s.globalFluid(p);
            if (atSurface.at(p) != AquiferFluid::Air) {
                if (origin) nearSurface = true;
                if (above) return atSurface;
            }
        }
        minSurface = std::min(minSurface, surface);
    }

    int32_t level = kAquiferNoLevel;
    if (!(s.exclusion.evaluateAt(x, y, z) > 0.0f)) {
        const double v = s.fluidLevelFloodedness.evaluateAt(x, y, z);
        switch (aquifer_math::floodedBranch(v, nearSurface, minSurface, y)) {
            case 1: level = global.level; break;
            case 2: {
                const int32_t gy = static_cast<int32_t>(floorDiv(y, 40));
                const float spread = s.fluidLevelSpread.evaluateAt(static_cast<int32_t>(floorDiv(x, 16)), gy,
                                                                   static_cast<int32_t>(floorDiv(z, 16)));
                level = aquifer_math::randomizedLevel(y, minSurface, spread);
                break;
            }
            default: break;
        }
    }

    AquiferFluid type = global.type;
    // kAquiferNoLevel is also below -10 and has to be ruled out explicitly, or dry cells would go
    // through the lava lookup too.
    if (level <= -10 && level != kAquiferNoLevel) {
        if (global.type == AquiferFluid::Lava) {
            type = AquiferFluid::Lava;
        } else {
            const float lava = s.lava.evaluateAt(static_cast<int32_t>(floorDiv(x, 64)), static_cast<int32_t>(floorDiv(y, 40)),
                                                 static_cast<int32_t>(floorDiv(z, 64)));
            if (std::fabs(static_cast<double>(lava)) > 0.3) type = AquiferFluid::Lava;
        }
    }
    return {level, type};
}

namespace {
std::atomic<bool> cellReuse{true};
}  // namespace

void setAquiferCellReuse(bool on) { cellReuse.store(on); }

// Call after reset for the block's chunk. Cheap answers come first, then the ranking of centres;
// the fluids of farther cells are computed only when a test reaches them. schedule_ is cleared up
// front so that the cheap exits report no update.
uint8_t Aquifer::computeSubstance(int32_t x, int32_t y, int32_t z, double density) {
    schedule_ = false;
    if (density > 0.0) return kSubstanceSolid;
    const AquiferShared& s = *shared_;
    const int64_t lavaTop = std::min(s.seaLevel, kAquiferLavaLevel);
    if (y < lavaTop) return kSubstanceLava;
    if (!s.enabled || y > skipAboveY_) return y >= s.seaLevel ? uint8_t(kSubstanceAir) : substanceOf(s.fluidKind);
    if (y < s.seaLevel && s.fluidKind == AquiferFluid::Lava) return kSubstanceLava;

    // The four nearest of the twelve surrounding cell centres; on equal distance the later cell
    // ranks first.
    const int32_t gx0 = gridXZ(x), gz0 = gridXZ(z);
    // Band g covers y from 12g - 1 to 12g + 10, so y = 10 is in band 0 and y = 11 in band 1.
    const auto gy0 = static_cast<int32_t>(floorDiv(static_cast<int64_t>(y) + 1, 12));
    // Squared distances on unsigned values: at the int32 edge a wrapped centre lies 2^32 away.
    uint64_t dist[4] = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
    size_t near[4] = {0, 0, 0, 0};
    // The twelve cells and their horizontal distances depend on x, z and the band alone, so moving
    // within a band recomputes just the vertical part.
    if (!around_.valid || around_.x != x || around_.z != z || around_.band != gy0 ||
        !cellReuse.load(std::memory_order_relaxed)) {
        around_.valid = true;
        around_.x = x;
        around_.z = z;
        around_.band = gy0;
        int n = 0;
        // This order also breaks ties, since the later of two equally near cells wins; reordering
        // the loops can change the result.
        for (int32_t gx = gx0; gx <= gx0 + 1; ++gx) {
            for (int32_t gy = gy0 - 1; gy <= gy0 + 1; ++gy) {
                for (int32_t gz = gz0; gz <= gz0 + 1; ++gz, ++n) {
                    around_.index[n] = cellIndex(gx, gy, gz);
                    const Cell& c = centreOf(around_.index[n]);
                    around_.cx[n] = c.x;
                    around_.cy[n] = c.y;
                    around_.cz[n] = c.z;
                    const auto dx = static_cast<uint64_t>(static_cast<int64_t>(c.x) - x);
                    const auto dz = static_cast<uint64_t>(static_cast<int64_t>(c.z) - z);
                    around_.dxz[n] = dx * dx + dz * dz;
                }
            }
        }
    }
    // The two nearest first: a block whose two nearest cells are not alike (most of them) reads
    // no more, and the first two of the four are these two (the same ranking).
    for (int n = 0; n < 12; ++n) {
        const auto dy = static_cast<uint64_t>(static_cast<int64_t>(around_.cy[n]) - y);
        const uint64_t d = around_.dxz[n] + dy * dy;
        const bool at0 = !(dist[0] < d), at1 = !(dist[1] < d);
        const size_t cell = around_.index[n];
        const uint64_t d0 = dist[0];
        const size_t n0 = near[0];
        dist[1] = at0 ? d0 : at1 ? d : dist[1];
        near[1] = at0 ? n0 : at1 ? cell : near[1];
        dist[0] = at0 ? d : d0;
        near[0] = at0 ? cell : n0;
    }
    if (!(aquifer_math::similarity(dist[0], dist[1]) <= 0.0)) {
        // Starts over from empty: keeping the two already found would enter their cells twice.
        std::fill(std::begin(dist), std::end(dist), UINT64_MAX);
        std::fill(std::begin(near), std::end(near), size_t{0});
        for (int n = 0; n < 12; ++n) {
            const auto dy = static_cast<uint64_t>(static_cast<int64_t>(around_.cy[n]) - y);
            // The sum wraps, so x and z's part kept for the band adds the same bits.
            const uint64_t d = around_.dxz[n] + dy * dy;
            // Into the sorted four before the first that is not nearer: place k takes the new one
            // where it is the first not nearer, the one before it where an earlier one is already
            // not nearer (each is not nearer than the ones after it), and keeps its own otherwise.
            const bool at0 = !(dist[0] < d), at1 = !(dist[1] < d), at2 = !(dist[2] < d), at3 = !(dist[3] < d);
            const size_t cell = around_.index[n];
            const uint64_t d0 = dist[0], d1 = dist[1], d2 = dist[2];
            const size_t n0 = near[0], n1 = near[1], n2 = near[2];
            dist[3] = at2 ? d2 : at3 ? d : dist[3];
            near[3] = at2 ? n2 : at3 ? cell : near[3];
            dist[2] = at1 ? d1 : at2 ? d : d2;
            near[2] = at1 ? n1 : at2 ? cell : n2;
            dist[1] = at0 ? d0 : at1 ? d : d1;
            near[1] = at0 ? n0 : at1 ? cell : n1;
            dist[0] = at0 ? d : d0;
            near[0] = at0 ? cell : n0;
        }
    }

    const FluidStatus s1 = cellStatus(near[0]);
    const double s12 = aquifer_math::similarity(dist[0], dist[1]);
    const uint8_t here = substanceOf(s1.at(y));
    // With a squared gap of 25 or more there is no wall to test. The third and fourth places are
    // unset here, so nothing on this path may read them.
    if (s12 <= 0.0) {
        // Where the fluids differ, a gap of 43 still asks for an update and 45 does not. The
        // second cell's fluid is looked up last, after the cheaper tests.
        schedule_ = recordFluidUpdates_ && s12 >= kUpdateSimilarity && cellStatus(near[1]) != s1;
        return here;
    }
    // Water resting on the lava sea stays open, with no wall, and asks for an update even when
    // recordFluidUpdates_ is off. With sea level 63 this happens at y = -54.
    if (here == kSubstanceWater && s.globalFluid(static_cast<int64_t>(y) - 1).at(static_cast<int64_t>(y) - 1) == AquiferFluid::Lava) {
        schedule_ = true;
        return kSubstanceWater;
    }

    // One barrier value per block, read only by a pressure that needs it.
    double barrier = 0.0;
    bool barrierRead = false;
    auto barrierAt = [&] {
        if (!barrierRead) {
            barrier = s.barrier.evaluateAt(x, y, z);
            barrierRead = true;
        }
        return barrier;
    };
    const FluidStatus s2 = cellStatus(near[1]);
    // The pressure is weighted by closeness and has to outweigh the density, which is not positive
    // here. Water against lava gives 2; at s12 = 0.6 and density -0.5 the sum is 0.7, so the block
    // is solid.
    if (s12 * aquifer_math::pressure(y, s1, s2, barrierAt) + density > 0.0) return kSubstanceSolid;
    const FluidStatus s3 = cellStatus(near[2]);
    const double s13 = aquifer_math::similarity(dist[0], dist[2]);
    if (s13 > 0.0 && s12 * s13 * aquifer_math::pressure(y, s1, s3, barrierAt) + density > 0.0) return kSubstanceSolid;
    // The second and third cells can raise a wall too, though neither is the nearest; s12 still
    // scales it.
    const double s23 = aquifer_math::similarity(dist[1], dist[2]);
    if (s23 > 0.0 && s12 * s23 * aquifer_math::pressure(y, s2, s3, barrierAt) + density > 0.0) return kSubstanceSolid;

    // Reached only by blocks left open. s1 and s2 need no closeness test, as s12 is above 0 here.
    // The fourth cell comes last, so its fluid is looked up only if the earlier comparisons asked
    // for no update.
    schedule_ = recordFluidUpdates_ &&
                (s1 != s2 || (s23 >= kUpdateSimilarity && s2 != s3) || (s13 >= kUpdateSimilarity && s1 != s3) ||
                 (s13 >= kUpdateSimilarity && aquifer_math::similarity(dist[0], dist[3]) >= kUpdateSimilarity &&
                  s1 != cellStatus(near[3])));
    return here;
}

}  // namespace drovik::worldgen
