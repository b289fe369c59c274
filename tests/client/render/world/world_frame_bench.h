#pragma once
// The world frame benchmarks' scene: a 12-chunk view of fallback terrain over the demo tree's
// models, textures, sun and moon, drawn by a WorldRenderer of 8 workers at noon, with the camera
// placed above the ground; the main thread's CPU clock and the test of a fully meshed view.
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_sky.h"
#include "tools/demo/demo_textures.h"

namespace drovik::benchscene {

constexpr int kView = 12;
constexpr unsigned kWorkers = 8;

// The main thread's CPU time in milliseconds (the driver's own threads not counted).
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

inline bool allMeshed(const WorldRenderer& r) {
    for (const ChunkOffset& e : chunkOrderTable()) {
        if (e.distance2 > kView * kView) break;
        if (!r.isChunkMeshed(ChunkPos{r.centerChunkX + e.dx, r.centerChunkZ + e.dz})) return false;
    }
    return true;
}
inline bool viewReady(const WorldRenderer& r) {
    return r.loadedFraction(kView) == 1.0f && allMeshed(r) && r.meshResults.empty() && r.meshJobsInFlight == 0;
}

// The median and the maximum of a figure over the frames.
struct Spread {
    double median = 0, max = 0;
};
template <class Frame, class Get>
Spread spread(const std::vector<Frame>& frames, Get get) {
    std::vector<double> v;
    for (const Frame& f : frames) v.push_back(get(f));
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// The scene; made while the GL table is filled (on either back end) and destroyed before it goes.
class WorldFrameScene {
public:
    explicit WorldFrameScene(const char* folderName) : folder_(kit::freshFolder(folderName)) {
        for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder_ / "assets" / path, text);
        for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(folder_ / "assets" / path, bytes);
        for (const auto& [path, bytes] : demo::demoCelestialFiles()) kit::writeTextFile(folder_ / "assets" / path, bytes);
        resources_ = std::make_unique<ResourceManager>(folder_ / "assets", ResourceSourceList{});
        // Publishes the kit registry before any chunk is made.
        models_ = std::make_unique<BlockModels>(*resources_, modeltest::kitRegistry());
        renderer_ = std::make_unique<WorldRenderer>(*models_, 12345, kFallbackNormal, kWorkers);
        // The benchmarks measure the draw path they were started on, not the trial's choice.
        renderer_->drawPathTrial.stop();
        const daycycle::SkyState noon = daycycle::approximateSky(6000);
        std::memcpy(renderer_->skyState.data(), &noon, sizeof noon);
        camera.yaw = -90;  // towards +x
        camera.pitch = 20;
    }
    ~WorldFrameScene() {
        renderer_.reset();
        models_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    WorldFrameScene(const WorldFrameScene&) = delete;
    WorldFrameScene& operator=(const WorldFrameScene&) = delete;

    WorldRenderer& renderer() { return *renderer_; }
    // The camera 24 blocks above the ground at (x, z).
    void placeCamera(double x, double z) {
        camera.x = x;
        camera.z = z;
        camera.y = renderer_->surfaceHeight(int(std::floor(x)), int(std::floor(z))) + 24.0;
    }
    std::array<double, 3> spawn() { return renderer_->spawnPoint(); }

    Camera camera;

private:
    std::filesystem::path folder_;
    std::unique_ptr<ResourceManager> resources_;
    std::unique_ptr<BlockModels> models_;
    std::unique_ptr<WorldRenderer> renderer_;
};

}  // namespace drovik::benchscene
