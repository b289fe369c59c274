#pragma once
// Far-terrain test helpers: a terrain of fixed heights (and a log of the rows its sampler asked
// for), block models whose far-terrain pictures are flat colours, and a job sink that records
// priorities and runs the parts when asked.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/task_pool.h"
#include "client/render/blocks/block_models.h"
#include "client/render/lod/lod_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"

namespace drovik::lodtest {

// Heights from a function of the block column; the biome from another (0 everywhere without one).
class FixedTerrain final : public worldgen::LodTerrain {
public:
    // Without `keepRows` nothing is recorded for takeRows: a tile's build asks for the biomes of
    // thousands of columns, and the record was most of the time of the picture tests' builds.
    explicit FixedTerrain(std::function<int(int, int)> height, std::function<uint16_t(int, int)> biome = {},
                          bool keepRows = true)
        : height_(std::move(height)), biome_(std::move(biome)), keepRows_(keepRows) {}
    int32_t surfaceLevelEstimate(int32_t x, int32_t z) const override { return height_(x, z); }
    int32_t exactSurfaceHeight(int32_t x, int32_t z) const override { return height_(x, z); }
    int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t) const override { return height_(x, z); }
    void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const override {
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) out[z * 16 + x] = int16_t(height_(cx * 16 + x, cz * 16 + z));
    }
    uint16_t biomeAt(int32_t x, int32_t, int32_t z) const override {
        if (keepRows_) {
            std::lock_guard<std::mutex> lock(mutex_);
            zs_.insert(z);
        }
        return biome_ ? biome_(x, z) : 0;
    }
    // The z of every column whose biome was asked for since the last call.
    std::set<int> takeRows() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(zs_, {});
    }

private:
    std::function<int(int, int)> height_;
    std::function<uint16_t(int, int)> biome_;
    bool keepRows_ = true;
    mutable std::mutex mutex_;
    mutable std::set<int> zs_;
};

// Grass of one tint (no snow: warm), no trees.
inline std::shared_ptr<const worldgen::LodSurface> surfaceOver(std::shared_ptr<const worldgen::LodTerrain> terrain,
                                                               worldgen::Rgb grass = {120, 200, 80}) {
    worldgen::LodSurfaceEntry entry;
    entry.kind = 0;
    entry.temperature = 0.8f;
    entry.grass = grass;
    entry.water = {40, 80, 200};
    return std::make_shared<const worldgen::LodSurface>(std::move(terrain), std::vector<worldgen::LodSurfaceEntry>{entry},
                                                        std::vector<worldgen::LodTrees>{});
}

// The flat colour of each far-terrain material in flatModels: distinct, opaque, water half
// transparent.
inline std::array<uint8_t, 4> materialColour(size_t i) {
    if (i == kLodWaterStill) return {60, 90, 200, 160};
    return {uint8_t(40 + 9 * i), uint8_t(200 - 7 * i), uint8_t(90 + 5 * i), 255};
}

// Block models over a folder holding the 23 far-terrain pictures, 16 x 16 of one colour each.
// Their texture array lives in the current context: destroy them before it.
inline std::unique_ptr<BlockModels> flatModels() {
    static const std::filesystem::path assets = [] {
        const auto folder = kit::freshFolder("lod-flat-models") / "assets";
        kit::TextureFixture textures(folder);
        const auto& names = lodMaterialNames();
        for (size_t i = 0; i < names.size(); ++i) {
            const size_t slot = i >= kLodLeaves ? kLodLeaves : i;  // one leaves colour for every kind
            textures.texture(std::string("block/") + names[i], kit::solidImage(16, 16, materialColour(slot)));
        }
        return folder;
    }();
    static ResourceManager resources(assets, {});
    return std::make_unique<BlockModels>(resources, modeltest::kitRegistry());
}

// Jobs kept with their priorities; run() runs and forgets them (all, or those a test picks).
struct JobRecorder {
    struct Job {
        float priority = 0;
        std::function<void()> run;
    };
    std::vector<Job> jobs;

    LodRenderer::JobSink sink() {
        return [this](float priority, std::function<void()> job) { jobs.push_back({priority, std::move(job)}); };
    }
    void runAll() {
        std::vector<Job> taken = std::exchange(jobs, {});
        for (Job& job : taken) job.run();
    }
};

}  // namespace drovik::lodtest
