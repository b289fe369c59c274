/*
 * Answers the far-terrain height and biome queries from a router's density functions, taking a
 * block as solid where its final density is above 0. The two single-column searches hand a
 * solidity test to the helpers of lod_surface.h, while chunkTopHeights scans a whole chunk of
 * precomputed columns.
 */
#include "client/worldgen/lod_terrain.h"

#include <algorithm>
#include <cmath>

namespace drovik::worldgen {

namespace {

int32_t floorSaturated(float v) {
    // NaN is the one value unequal to itself; it and floats outside the int32_t range are caught
    // here because casting them is undefined.
    if (!(v == v)) return 0;
    const float f = std::floor(v);
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

}  // namespace

int32_t RouterLodTerrain::surfaceLevelEstimate(int32_t x, int32_t z) const {
    if (router_->barrier.empty()) return top();
    return std::clamp(floorSaturated(router_->surfaceLevel.evaluateAt(x, 0, z)), router_->minY, top());
}

int32_t RouterLodTerrain::exactSurfaceHeight(int32_t x, int32_t z) const {
    const auto solid = [&](int32_t y) { return router_->finalDensity.positiveAt(x, y, z); };
    return exactSurfaceHeightFrom(solid, surfaceLevelEstimate(x, z), router_->minY, top());
}

int32_t RouterLodTerrain::surfaceHeightNear(int32_t x, int32_t z, int32_t guess) const {
    const auto solid = [&](int32_t y) { return router_->finalDensity.positiveAt(x, y, z); };
    return surfaceHeightNearFrom(solid, guess, router_->minY, top());
}

void RouterLodTerrain::chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const {
    const float* columns = router_->densityColumnsScratch(cx, cz);
    const int32_t height = router_->height;
    for (int column = 0; column < 256; ++column) {
        const float* c = columns + static_cast<size_t>(column) * static_cast<size_t>(height);
        int32_t row = height - 1;
        while (row >= 0 && !(c[row] > 0.0f)) --row;
        // A column with nothing solid ends at row -1 and gives minY, the same as one solid at its
        // lowest row alone.
        out[column] = static_cast<int16_t>(router_->minY + std::max(row, 0));
    }
}

uint16_t RouterLodTerrain::biomeAt(int32_t x, int32_t y, int32_t z) const {
    return biomes_ ? biomes_->biomeAt(x, y, z) : uint16_t{0};
}

}  // namespace drovik::worldgen
