#pragma once
// Far-terrain heights and biomes from a noise router's final density and a biome source: the
// terrain queries the tile builder asks, answered by density evaluation alone.
#include "client/worldgen/biome_source.h"
#include "client/worldgen/lod_surface.h"
#include "client/worldgen/noise_router.h"

namespace drovik::worldgen {

class RouterLodTerrain final : public LodTerrain {
public:
    // Both borrowed; they must outlive this object. A solid block has final density above 0.
    RouterLodTerrain(const NoiseRouter* router, const BiomeSource* biomes) : router_(router), biomes_(biomes) {}

    // The top y when the router has no aquifers; else floor of its surface level at y 0,
    // clamped to the router's heights.
    int32_t surfaceLevelEstimate(int32_t x, int32_t z) const override;
    int32_t exactSurfaceHeight(int32_t x, int32_t z) const override;
    int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t guess) const override;
    void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const override;
    uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const override;

    int32_t top() const { return router_->minY + router_->height - 1; }

private:
    const NoiseRouter* router_;
    const BiomeSource* biomes_;
};

}  // namespace drovik::worldgen
