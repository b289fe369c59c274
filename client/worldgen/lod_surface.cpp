/*
 * Turns terrain heights and biomes into coarse surface samples: a ground height, a top, a surface
 * kind, a colour, and any water, ice or tree crown. lodSurfaceEntries first reduces each biome to
 * a style, stored in registry order, because sampleAt looks styles up by biome id. buildTile fills
 * a scratch table of heights for the wanted rows by one of its height modes, then passes each
 * column through sampleAt; sampleColumn does the same for one column without trees. The two free
 * height searches work on a caller's solid test.
 */
#include "client/worldgen/lod_surface.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "client/app/core/text.h"

namespace drovik::worldgen {

namespace {

bool contains(std::string_view name, std::string_view text) { return name.find(text) != std::string_view::npos; }

// Adds 0.5, clamps to 0 ... 255 and truncates (NaN gives 0).
uint8_t roundChannel(float c) {
    const float v = c + 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;  // NaN as 0
    return v < 1.0f ? v : 1.0f;
}

struct Channels {
    float r, g, b;
};

Channels channelsOf(int32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 255), static_cast<float>((rgb >> 8) & 255), static_cast<float>(rgb & 255)};
}

// The built-in climate blend: three corner colours weighted by 1 - T, T - D and D.
Channels blend(float temperature, float downfall, const int (&cold)[3], const int (&warm)[3], const int (&wet)[3]) {
    const float t = clamp01(temperature);
    // Scaling downfall by t keeps D at or below T, so the three weights are never negative and add
    // up to 1. T 0.8 with downfall 0.4 gives D 0.32 and weights 0.2, 0.48 and 0.32; the grass red
    // is then 25.6 + 91.68 + 28.48 = 145.76, rounded to 146.
    const float d = clamp01(downfall) * t;
    auto one = [&](int k) {
        return static_cast<float>(cold[k]) * (1.0f - t) + static_cast<float>(warm[k]) * (t - d) +
               static_cast<float>(wet[k]) * d;
    };
    return {one(0), one(1), one(2)};
}

Rgb rounded(const Channels& c) { return {roundChannel(c.r), roundChannel(c.g), roundChannel(c.b)}; }

int32_t saturate32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t roundHalfAway(float v) { return saturate32(std::round(v)); }

int16_t clampShort(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

LodSurfaceKind lodSurfaceKind(std::string_view full) {
    const std::string_view name = stripZuriredevPrefix(full);
    // The first match wins, so the order decides names that fit twice: frozen_ocean is Water and
    // snowy_beach is Sand, although both also match the Snow test.
    if (contains(name, "ocean") || contains(name, "river")) return LodSurfaceKind::Water;
    if (contains(name, "desert") || contains(name, "beach")) return LodSurfaceKind::Sand;
    if (contains(name, "badlands")) return LodSurfaceKind::Badlands;
    if (contains(name, "mushroom")) return LodSurfaceKind::Mushroom;
    if (contains(name, "ice_spikes") || contains(name, "snowy") || contains(name, "frozen")) return LodSurfaceKind::Snow;
    if (contains(name, "grove") || contains(name, "jagged_peaks")) return LodSurfaceKind::Snow;
    if (contains(name, "stony") || contains(name, "windswept_gravelly")) return LodSurfaceKind::Stone;
    return LodSurfaceKind::Grass;
}

LodSurfaceEntry lodSurfaceEntry(const Biome& biome, const LodColourFunctions& colours) {
    static constexpr int kGrassCold[3] = {128, 180, 151}, kGrassWarm[3] = {191, 183, 85}, kGrassWet[3] = {89, 201, 60};
    static constexpr int kLeafCold[3] = {96, 161, 123}, kLeafWarm[3] = {174, 164, 42}, kLeafWet[3] = {72, 181, 24};
    const std::string_view name = stripZuriredevPrefix(std::string_view(biome.name));
    LodSurfaceEntry e;
    e.kind = static_cast<uint8_t>(lodSurfaceKind(name));
    e.temperature = biome.temperature;
    if (e.kind == static_cast<uint8_t>(LodSurfaceKind::Grass)) {
        Channels c;
        if (biome.grassColour.present) c = channelsOf(biome.grassColour.rgb);
        else if (colours.grass) c = channelsOf(colours.grass(biome.temperature, biome.downfall));
        else c = blend(biome.temperature, biome.downfall, kGrassCold, kGrassWarm, kGrassWet);
        // The modifier acts on whichever colour was chosen, an explicit one included. Swamp
        // replaces it; DarkForest halves it and adds an offset, so a red of 100 becomes 70.
        switch (biome.grassColourModifier) {
        case GrassColourModifier::Swamp: c = {106.0f, 112.0f, 57.0f}; break;
        case GrassColourModifier::DarkForest: c = {c.r / 2.0f + 20.0f, c.g / 2.0f + 26.0f, c.b / 2.0f + 5.0f}; break;
        case GrassColourModifier::None: break;
        }
        e.grass = rounded(c);
    }
    e.water = rounded(channelsOf(biome.waterColour.present ? biome.waterColour.rgb : 0x3F76E4));
    if (biome.foliageColour.present) e.foliage = rounded(channelsOf(biome.foliageColour.rgb));
    else if (colours.foliage) e.foliage = rounded(channelsOf(colours.foliage(biome.temperature, biome.downfall)));
    else e.foliage = rounded(blend(biome.temperature, biome.downfall, kLeafCold, kLeafWarm, kLeafWet));
    e.frozen = contains(name, "frozen");
    return e;
}

std::vector<LodSurfaceEntry> lodSurfaceEntries(const BiomeRegistry& biomes, const LodColourFunctions& colours) {
    std::vector<LodSurfaceEntry> out;
    out.reserve(biomes.size());
    for (const Biome& b : biomes.biomes) out.push_back(lodSurfaceEntry(b, colours));
    return out;
}

int32_t exactSurfaceHeightFrom(const std::function<bool(int32_t)>& solid, int32_t estimate, int32_t minY, int32_t top) {
    // minY must not exceed top, as std::clamp requires. Working in 64 bits keeps top + 1 and the
    // growing steps from overflowing.
    const int64_t e = std::clamp(estimate, minY, top);
    if (!solid(static_cast<int32_t>(e))) {
        // Steps down one block at a time, so the first solid block below the estimate is found
        // even if it is thin. With none, minY is the answer although it is not solid.
        for (int64_t y = e - 1; y >= minY; --y)
            if (solid(static_cast<int32_t>(y))) return static_cast<int32_t>(y);
        return minY;
    }
    int64_t lo = e, hi = int64_t{top} + 1;
    // Gallops up at offsets 1, 3, 7, 15, then bisects. From 60 with ground solid up to 70, the
    // probes 61, 63 and 67 are solid and 75 is not; 71, 69 and 70 then settle on 70. Where solid
    // and open blocks alternate, the answer need not be the highest solid block.
    for (int64_t step = 1;; step = step * 2 + 1) {
        const int64_t p = std::min(e + step, int64_t{top} + 1);
        if (p > top) break;
        if (!solid(static_cast<int32_t>(p))) {
            hi = p;
            break;
        }
        lo = p;
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (solid(static_cast<int32_t>(mid)) ? lo : hi) = mid;
    }
    return static_cast<int32_t>(lo);
}

int32_t surfaceHeightNearFrom(const std::function<bool(int32_t)>& solid, int32_t guess, int32_t minY, int32_t top) {
    const int64_t e = std::clamp(guess, minY, top);
    if (solid(static_cast<int32_t>(e))) return exactSurfaceHeightFrom(solid, static_cast<int32_t>(e), minY, top);
    // The downward probes are capped at minY, as the upward ones are at top + 1: a gallop that
    // overshoots the floor still bisects back up to a surface above it, and only a non-solid
    // floor answers minY.
    int64_t hi = e, lo = 0;  // hi: the last non-solid probe, lo: the first solid one
    // Mirrors the upward gallop. From 70 with ground at 61, the probes 69, 67 and 63 are open and
    // 55 is solid; bisecting tries 59, 61 and 62 and returns 61. Unlike the one-block descent in
    // exactSurfaceHeightFrom, this can step over a thin layer between two probes.
    for (int64_t step = 1;; step = step * 2 + 1) {
        const int64_t p = std::max<int64_t>(e - step, minY);
        // True only when the search starts on the floor, already known to be non-solid.
        if (p == hi) return minY;
        if (solid(static_cast<int32_t>(p))) {
            lo = p;
            break;
        }
        if (p == minY) return minY;
        hi = p;
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (solid(static_cast<int32_t>(mid)) ? lo : hi) = mid;
    }
    return static_cast<int32_t>(lo);
}

uint32_t lodTreeHash(int32_t cellX, int32_t cellZ) {
    // Unsigned arithmetic makes negative cells wrap in a defined way. The hash depends on the cell
    // alone, so neighbouring columns and tiles agree on where a tree would stand.
    const auto X = static_cast<uint32_t>(cellX), Z = static_cast<uint32_t>(cellZ);
    uint32_t h = (Z * 0x84EF1BA9u + 0x1FF1CE9Bu) ^ (X * 0xE4AAFACBu - 0x4BB8004Bu);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

LodSurface::LodSurface(std::shared_ptr<const LodTerrain> terrain, std::vector<LodSurfaceEntry> entries,
                       std::vector<LodTrees> trees)
    : terrain_(std::move(terrain)), entries_(std::move(entries)), trees_(std::move(trees)) {}

LodSample LodSurface::sampleAt(int32_t x, int32_t z, int32_t c, bool withTrees) const {
    static const LodSurfaceEntry kNoEntry;
    static constexpr Rgb kWhite{255, 255, 255};
    LodSample s;
    s.kind = 7;
    s.ground = clampShort(c);
    const uint16_t id = terrain_->biomeAt(x, c, z);
    // An id past the end falls back to the first entry, or to a default one when there are none.
    const LodSurfaceEntry& style = id < entries_.size() ? entries_[id] : entries_.empty() ? kNoEntry : entries_[0];
    const LodTrees trees = id < trees_.size() ? trees_[id] : LodTrees{};
    if (c <= 62) {
        s.water = 1;
        s.top = 63;
        if (style.frozen) {
            s.ice = 1;
            s.colour = kWhite;
        } else {
            // Depth darkening reaches its full strength 32 blocks down. At c = 31 depth is 1 and g
            // is 0.85 * 0.78 = 0.663, so a water channel of 228 becomes 151.
            float depth = static_cast<float>(63 - int64_t{c}) * 0.03125f;
            depth = std::clamp(depth, 0.0f, 1.0f);
            const float g = (1.0f - depth * 0.15f) * 0.78f;
            for (int k = 0; k < 3; ++k) s.colour[k] = roundChannel(static_cast<float>(style.water[k]) * g);
        }
        return s;
    }
    s.top = clampShort(c);
    s.colour = style.grass;
    if (style.kind == 7) {
        s.kind = 1;
        return s;
    }
    s.kind = style.kind;
    // Temperature drops by 0.00125 per block above 80. A base of 0.2 is 0.175 at height 100 and
    // stays bare, but 0.1375 at 130 and turns white.
    if (style.temperature - static_cast<float>(std::max<int64_t>(0, int64_t{c} - 80)) * 0.00125f < 0.15f) {
        s.kind = 3;
        s.snowFlag = style.kind != 0 && style.kind != 5;
        s.colour = kWhite;
    } else if (style.kind == 0 && c > 155) {
        s.kind = 4;
        s.colour = kWhite;
    }
    // The first kind tests read style.kind, so a column just whitened as kind 3 can still carry
    // trees.
    if (!withTrees || trees.kind == 0 || c < 64 || style.kind == 1 || style.kind == 2 || style.kind == 4 || s.kind == 4)
        return s;
    const int32_t cx = x >> 2, cz = z >> 2;  // floor(x / 4)
    // Picks the neighbour cells on the nearer side. A tree in a skipped cell is at least 3 columns
    // away on one axis, and 9 exceeds the limit of 5 below, so four cells suffice. For x = -3, cx
    // is -1, the offset is 1 and dx is -1.
    const int32_t dx = x - cx * 4 < 2 ? -1 : 1, dz = z - cz * 4 < 2 ? -1 : 1;
    // A cell holds 16 of 256 columns, hence the factor 16/256: density 10 gives a chance of 0.625,
    // and from 14.72 the cap of 0.92 holds.
    const float chance = std::min(16.0f * trees.density * (1.0f / 256.0f), 0.92f);
    int64_t crown = 0;
    bool covered = false;
    const int32_t cells[4][2] = {{cx, cz}, {cx + dx, cz}, {cx, cz + dz}, {cx + dx, cz + dz}};
    for (const auto& cell : cells) {
        const uint32_t h = lodTreeHash(cell[0], cell[1]);
        if (!(chance > static_cast<float>(h & 0xFFFF) * (1.0f / 65536.0f))) continue;
        // The hash is split into separate bits: 0 to 15 decide whether the cell has a tree, 16 to
        // 19 place it within the cell, and bit 20 adds a block of height.
        const int64_t tx = int64_t{cell[0]} * 4 + ((h >> 16) & 3), tz = int64_t{cell[1]} * 4 + ((h >> 18) & 3);
        const int64_t ddx = tx - x, ddz = tz - z;
        if (ddx * ddx + ddz * ddz > 5) continue;
        covered = true;
        // Overlapping crowns take the tallest. Height, chance and kind come from the sampled
        // column's biome, not from that of the tree's own column.
        crown = std::max<int64_t>(crown, int64_t{trees.height} + ((h >> 20) & 1));
    }
    if (!covered) return s;
    crown = std::max<int64_t>(crown, 1);
    switch (trees.kind) {
    case 3: s.colour = {97, 153, 97}; break;
    case 6: s.colour = kWhite; break;
    case 2: s.colour = {128, 167, 85}; break;
    default: s.colour = style.foliage; break;
    }
    s.treeKind = static_cast<uint8_t>(trees.kind);
    s.top = clampShort(int64_t{c} + crown);
    s.treeHeight = static_cast<uint8_t>(std::min<int64_t>(crown, 255));
    return s;
}

LodSample LodSurface::sampleColumn(int32_t x, int32_t z, bool exact) const {
    const int32_t c = exact ? terrain_->exactSurfaceHeight(x, z) : terrain_->surfaceLevelEstimate(x, z);
    return sampleAt(x, z, c, false);
}

namespace {

// The lattice of modes 1 and 2: every fourth index and the last one, with each index's segment
// and weight.
struct Lattice {
    std::vector<int32_t> at;       // lattice indices
    std::vector<int32_t> segment;  // per index: k with at[k] <= m < at[k + 1] (k at most size - 2)
    std::vector<float> weight;
    std::vector<int32_t> slotOf;   // per index: its lattice slot, or -1

    // Needs a side of at least 2, since each weight divides by the gap to the next lattice index;
    // buildTile passes 3 or more. A side of 11 gives indices 0, 4, 8 and 10: index 5 has segment 1
    // and weight 0.25, and index 10 has segment 2 and weight 1.
    explicit Lattice(int32_t side) {
        for (int32_t m = 0; m < side; m += 4) at.push_back(m);
        if (at.back() != side - 1) at.push_back(side - 1);
        segment.resize(static_cast<size_t>(side));
        weight.resize(static_cast<size_t>(side));
        slotOf.assign(static_cast<size_t>(side), -1);
        for (size_t k = 0; k < at.size(); ++k) slotOf[static_cast<size_t>(at[k])] = static_cast<int32_t>(k);
        size_t k = 0;
        for (int32_t m = 0; m < side; ++m) {
            while (k + 2 < at.size() && at[k + 1] <= m) ++k;
            segment[static_cast<size_t>(m)] = static_cast<int32_t>(k);
            weight[static_cast<size_t>(m)] =
                static_cast<float>(m - at[k]) / static_cast<float>(at[k + 1] - at[k]);
        }
    }
};

}  // namespace

void LodSurface::buildTile(int32_t originX, int32_t originZ, int32_t spacing, int32_t cells, uint8_t heightMode,
                           LodTile& tile, int32_t firstRow, int32_t rowCount) const {
    if (cells < 0) return;
    // Leaves room for one sample before the cells and two after: with origin 0 and spacing 4,
    // indices 0, 1 and 2 fall at -2, 2 and 6.
    const int32_t side = cells + 3;
    const size_t count = static_cast<size_t>(side) * static_cast<size_t>(side);
    // Only a size mismatch clears the tile, so rows filled by earlier calls survive. Calls that
    // fill different rows at the same time need the tile sized beforehand, because assign replaces
    // the samples.
    if (tile.side != side || tile.samples.size() != count) {
        tile.side = side;
        tile.samples.assign(count, LodSample{});
    }
    const int32_t first = std::max(firstRow, 0);
    if (first >= side) return;
    const int32_t rows = std::min(rowCount, side - first);
    if (rows < 1) return;
    const auto coordinate = [&](int32_t origin, int32_t index) {
        return static_cast<int32_t>(static_cast<uint32_t>(origin) +
                                    static_cast<uint32_t>(spacing) * static_cast<uint32_t>(index - 1) +
                                    static_cast<uint32_t>(spacing / 2));
    };
    std::vector<int32_t> heights(static_cast<size_t>(rows) * static_cast<size_t>(side));
    auto height = [&](int32_t row, int32_t col) -> int32_t& {
        return heights[static_cast<size_t>(row - first) * static_cast<size_t>(side) + static_cast<size_t>(col)];
    };
    if (heightMode == 3) {
        std::unordered_map<uint64_t, std::array<int16_t, 256>> chunks;
        for (int32_t row = first; row < first + rows; ++row) {
            const int32_t z = coordinate(originZ, row);
            for (int32_t col = 0; col < side; ++col) {
                const int32_t x = coordinate(originX, col);
                // Caches each chunk for the length of the call. Shifts and masks floor negative
                // coordinates: x = -1 is column 15 of chunk -1, and with z = 2 its slot is 2 * 16
                // + 15 = 47.
                const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(x >> 4)) << 32 |
                                     static_cast<uint32_t>(z >> 4);
                auto [it, fresh] = chunks.try_emplace(key);
                if (fresh) terrain_->chunkTopHeights(x >> 4, z >> 4, it->second.data());
                height(row, col) = it->second[static_cast<size_t>((z & 15) * 16 + (x & 15))];
            }
        }
    } else if (heightMode == 1 || heightMode == 2) {
        const Lattice lattice(side);
        const size_t width = lattice.at.size();
        // Lattice values by lattice row, computed when first needed: exact heights (mode 2) or
        // the corrections exact - estimate (mode 1).
        std::vector<std::vector<float>> values(width);
        // values gets its full size up front, so the references lo and hi stay valid while later
        // calls fill other rows.
        auto latticeRow = [&](size_t k) -> const std::vector<float>& {
            if (values[k].empty()) {
                const int32_t z = coordinate(originZ, lattice.at[k]);
                values[k].resize(width);
                for (size_t j = 0; j < width; ++j) {
                    const int32_t x = coordinate(originX, lattice.at[j]);
                    int64_t v = terrain_->exactSurfaceHeight(x, z);
                    if (heightMode == 1) v -= terrain_->surfaceLevelEstimate(x, z);
                    values[k][j] = static_cast<float>(v);
                }
            }
            return values[k];
        };
        for (int32_t row = first; row < first + rows; ++row) {
            const int32_t z = coordinate(originZ, row);
            const auto kr = static_cast<size_t>(lattice.segment[static_cast<size_t>(row)]);
            const float wr = lattice.weight[static_cast<size_t>(row)];
            const std::vector<float>& lo = latticeRow(kr);
            const std::vector<float>& hi = latticeRow(kr + 1);
            // The prediction state restarts on each row, so a row does not depend on which band of
            // rows it is built in.
            int32_t previousHeight = 0;
            float previousBilinear = 0.0f;
            for (int32_t col = 0; col < side; ++col) {
                const int32_t x = coordinate(originX, col);
                const auto kc = static_cast<size_t>(lattice.segment[static_cast<size_t>(col)]);
                const float wc = lattice.weight[static_cast<size_t>(col)];
                const float a = lo[kc] + (lo[kc + 1] - lo[kc]) * wc;
                const float b = hi[kc] + (hi[kc + 1] - hi[kc]) * wc;
                const float bilinear = a + (b - a) * wr;
                int32_t h;
                if (heightMode == 1) {
                    // Interpolates the correction but takes the estimate at the column itself, so
                    // its local detail remains; on lattice columns the sum gives back the exact
                    // height.
                    h = static_cast<int32_t>(std::clamp<int64_t>(
                        int64_t{terrain_->surfaceLevelEstimate(x, z)} + roundHalfAway(bilinear), INT32_MIN, INT32_MAX));
                } else {
                    const int32_t rowSlot = lattice.slotOf[static_cast<size_t>(row)];
                    const int32_t colSlot = lattice.slotOf[static_cast<size_t>(col)];
                    if (rowSlot >= 0 && colSlot >= 0) {
                        h = static_cast<int32_t>(latticeRow(static_cast<size_t>(rowSlot))[static_cast<size_t>(colSlot)]);
                    } else {
                        // Carries over the previous column's deviation from its bilinear value: a
                        // height of 70 over a bilinear 66, then a new bilinear of 67, gives 71 as
                        // the guess handed to surfaceHeightNear.
                        const float predicted =
                            col == 0 ? bilinear : static_cast<float>(previousHeight) - previousBilinear + bilinear;
                        h = terrain_->surfaceHeightNear(x, z, roundHalfAway(predicted));
                    }
                }
                height(row, col) = h;
                previousHeight = h;
                previousBilinear = bilinear;
            }
        }
    } else {
        for (int32_t row = first; row < first + rows; ++row)
            for (int32_t col = 0; col < side; ++col)
                height(row, col) = terrain_->surfaceLevelEstimate(coordinate(originX, col), coordinate(originZ, row));
    }
    for (int32_t row = first; row < first + rows; ++row) {
        const int32_t z = coordinate(originZ, row);
        for (int32_t col = 0; col < side; ++col)
            tile.samples[static_cast<size_t>(row) * static_cast<size_t>(side) + static_cast<size_t>(col)] =
                sampleAt(coordinate(originX, col), z, height(row, col), true);
    }
}

LodTile LodSurface::makeTile(int32_t originX, int32_t originZ, int32_t spacing, int32_t cells, uint8_t heightMode) const {
    LodTile tile;
    // A row count of cells + 3 covers the whole side. A negative cell count returns the default
    // tile.
    buildTile(originX, originZ, spacing, cells, heightMode, tile, 0, cells + 3);
    return tile;
}

}  // namespace drovik::worldgen
