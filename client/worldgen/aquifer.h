#pragma once
// Underground water and lava. The world is cut into aquifer cells 16 x 12 x 16 blocks, each with
// one jittered centre carrying a fluid level and type; a block with no positive density takes the
// status of its nearest centre, and where two statuses meet a pressure term with a barrier noise
// turns the boundary into walls. `AquiferShared` is made once per generator from its noise router
// and read by every generation thread; each thread's generator workspace holds one `Aquifer`,
// reset per chunk and asked per block.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/worldgen/density_program.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

struct NoiseRouter;

// A lock-free, direct-mapped cache from a column (x, z) to a small integer (-2047..2046). Entries
// are single 64-bit words carrying their own key, written and read whole with relaxed atomics,
// so any number of threads may store and find at once; a collision overwrites, and a lost entry
// only costs its caller a recomputation.
class QuartColumnCache {
public:
    QuartColumnCache() = default;
    explicit QuartColumnCache(unsigned k) { reset(k); }

    // 2^(k mod 64) empty entries; above 2^60 entries throws std::bad_array_new_length.
    void reset(unsigned k);
    // Overwrites the column's slot; a value outside -2047..2046 is not stored.
    void store(int32_t x, int32_t z, int32_t value);
    // The value stored for the column, if its slot still holds it.
    bool find(int32_t x, int32_t z, int32_t& value) const;

    // The low 26 bits of x above the low 26 bits of z.
    static uint64_t keyOf(int32_t x, int32_t z);
    size_t slotOf(uint64_t key) const;
    uint64_t mask() const { return mask_; }
    size_t entries() const { return table_ ? static_cast<size_t>(mask_) + 1 : 0; }

private:
    std::unique_ptr<std::atomic<uint64_t>[]> table_;
    uint64_t mask_ = 0;
};

// The fluid kinds, as the aquifer's statuses and its default fluid use them.
enum class AquiferFluid : uint8_t { Air = 0, Water = 1, Lava = 2 };

// What `Aquifer::computeSubstance` decides for a block.
enum AquiferSubstance : uint8_t { kSubstanceSolid = 0, kSubstanceAir = 1, kSubstanceWater = 2, kSubstanceLava = 3 };

// The level standing for "far below the world": a status that holds no fluid anywhere.
inline constexpr int32_t kAquiferNoLevel = -32512;
// The top of the lava sea under every aquifer.
inline constexpr int32_t kAquiferLavaLevel = -54;

// A fluid level and type: the type below the level, air at and above it.
struct FluidStatus {
    int32_t level = 0;
    AquiferFluid type = AquiferFluid::Air;

    AquiferFluid at(int64_t y) const { return y < level ? type : AquiferFluid::Air; }
    friend bool operator==(const FluidStatus&, const FluidStatus&) = default;
};

// Made once per generator from its router (which must outlive it); read-only afterwards except
// for the surface cache, which every thread fills without a lock.
struct AquiferShared {
    // The router's six aquifer functions, all empty when it has none.
    DensityHandle barrier;
    DensityHandle fluidLevelFloodedness;
    DensityHandle fluidLevelSpread;
    DensityHandle lava;
    DensityHandle exclusion;
    DensityHandle surfaceLevel;
    XoroshiroPositionalRandomFactory aquiferRandom{0, 0};
    int32_t seaLevel = 63;
    AquiferFluid fluidKind = AquiferFluid::Water;
    int32_t minY = -64;
    int32_t height = 384;
    bool enabled = false;
    // The preliminary surface level of each quart column (4 x 4 blocks), 2^17 entries.
    mutable QuartColumnCache cellTable{17};

    // The preliminary surface height at block column (x, z), memoised per quart column.
    int32_t preliminarySurface(int32_t x, int32_t z) const;
    // The fluid every aquifer falls back on at y: the lava sea below min(sea level, -54), the
    // sea of the default fluid above it.
    FluidStatus globalFluid(int64_t y) const;
};

// The shared aquifer data of a router; null with `error` set when the router has no aquifer
// functions and its default fluid is none of water, lava and air.
std::shared_ptr<AquiferShared> makeAquiferShared(const NoiseRouter& router, std::string& error);

// The per-thread aquifer state of one chunk at a time.
class Aquifer {
public:
    Aquifer(std::shared_ptr<const AquiferShared> shared, bool recordFluidUpdates);

    // Set up for chunk (cx, cz): clears the cells and finds the height above which no sampling
    // is needed. Call before the chunk's first computeSubstance.
    void reset(int32_t chunkX, int32_t chunkZ);
    // The substance of block (x, y, z) of the current chunk with that final density: an
    // AquiferSubstance. Also sets shouldScheduleFluidUpdate.
    uint8_t computeSubstance(int32_t x, int32_t y, int32_t z, double density);
    // Whether the last computeSubstance asked for a fluid update at its block.
    bool shouldScheduleFluidUpdate() const { return schedule_; }

    // The jittered centre of grid cell (gx, gy, gz) and the status of a cell index, each
    // computed once per chunk. Grid coordinates outside the chunk's grid are clamped to it.
    struct Centre {
        int32_t x, y, z;
    };
    Centre cellLocation(int32_t gx, int32_t gy, int32_t gz);
    FluidStatus cellStatus(size_t index);
    size_t cellIndex(int32_t gx, int32_t gy, int32_t gz) const;

    int32_t skipAboveY() const { return skipAboveY_; }
    const AquiferShared& shared() const { return *shared_; }
    // The heap bytes this state holds.
    size_t bytes() const { return cells_.capacity() * sizeof(Cell); }

private:
    struct Cell {
        int32_t x = 0, y = 0, z = 0;
        FluidStatus status;
        uint8_t flags = 0;  // bit 0: centre known, bit 1: status known
    };

    Cell& centreOf(size_t index);
    FluidStatus computeFluid(int32_t x, int32_t y, int32_t z) const;

    std::shared_ptr<const AquiferShared> shared_;
    bool recordFluidUpdates_ = false;
    bool schedule_ = false;
    int32_t skipAboveY_ = INT32_MAX;
    int32_t gridMinX_ = 0, gridMinY_ = 0, gridMinZ_ = 0;
    int32_t sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
    std::vector<Cell> cells_;
    // The twelve cells around the last (x, z, y band) asked about, in the search's order, with
    // their centres: the blocks of one band of a column share them.
    struct Around {
        bool valid = false;
        int32_t x = 0, z = 0, band = 0;
        size_t index[12] = {};
        int32_t cx[12] = {}, cy[12] = {}, cz[12] = {};
        uint64_t dxz[12] = {};  // the squared distance along x plus that along z
    };
    Around around_;
};

// Whether computeSubstance keeps the twelve cells around a column's band for its next block (the
// same answers); on unless turned off. The benchmarks turn it off to measure the former way.
void setAquiferCellReuse(bool on);

// The pure steps of the aquifer, on values the density functions already gave (shared by the
// members and checked against Java arithmetic).
namespace aquifer_math {
// floorDiv(maxSurface + 20, 12) * 12 + 22, saturated to int32.
int32_t skipAboveY(int32_t maxSurface);
// The saturating floor of a surface value: NaN gives 0.
int32_t surfaceFloor(float value);
// 1 - (b - a) / 25 in double, of squared distances: the difference is taken modulo 2^64 and read
// as signed.
double similarity(uint64_t a, uint64_t b);
// Which level a cell's floodedness v gives (after the exclusion test): 0 none (kAquiferNoLevel),
// 1 the global fluid's level, 2 the randomised level.
int floodedBranch(double floodedness, bool nearSurface, int32_t minSurface, int32_t y);
// min(surface, floorDiv(y, 40) * 40 + 20 + 3 * floor(spread * 10 / 3)), saturated to int32.
int32_t randomizedLevel(int32_t y, int32_t surface, float spread);
// The wall pressure between statuses a and b at y. `barrier()` gives the barrier value; it is
// called only when the pressure is within -2..2 before it.
template <class Barrier>
double pressure(int32_t y, const FluidStatus& a, const FluidStatus& b, Barrier&& barrier);
}  // namespace aquifer_math

template <class Barrier>
double aquifer_math::pressure(int32_t y, const FluidStatus& a, const FluidStatus& b, Barrier&& barrier) {
    const AquiferFluid ta = a.at(y), tb = b.at(y);
    if ((ta == AquiferFluid::Water && tb == AquiferFluid::Lava) || (ta == AquiferFluid::Lava && tb == AquiferFluid::Water))
        return 2.0;
    if (a.level == b.level) return 0.0;
    const double mid = (static_cast<double>(a.level) + static_cast<double>(b.level)) * 0.5;
    const double d = static_cast<double>(y) + 0.5 - mid;
    const int64_t gap = static_cast<int64_t>(b.level) - static_cast<int64_t>(a.level);
    const double k = static_cast<double>(gap < 0 ? -gap : gap) * 0.5 - (d < 0 ? -d : d);
    double g;
    if (d > 0) {
        g = k > 0 ? k / 1.5 : k / 2.5;
    } else {
        const double q = k + 3.0;
        g = q > 0 ? q / 3.0 : q / 10.0;
    }
    if (g > 2.0 || g < -2.0) return 2.0 * g;
    return 2.0 * (static_cast<double>(barrier()) + g);
}

}  // namespace drovik::worldgen
