// Far terrain in the world renderer's frame: the kit's worldgen world at noon, the chunks within
// view distance 2 generated and meshed, far terrain out to 64 chunks built, the sky and (when
// asked) the clouds over it. Used by the world renderer's tests and by the Vulkan back end's
// scenes, which draw it on both back ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/image.h"
#include "client/app/core/task_pool.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::frametest {

// The views: where far terrain meets the sky, and where the clouds lie between the camera and
// far terrain (0.3 above their tops, so that a cloud's depth in the sections' projection is
// nearer than far terrain's in its own).
struct FarTerrainView {
    const char* name;
    double y;
    float yaw, pitch;
};
inline const FarTerrainView kFarTerrainViews[] = {
    {"over the ground towards the horizon", 140, 0, 8},
    {"looking up past the hills", 110, 90, -25},
    {"just above the clouds, down onto far terrain", 192.3, 45, 35},
};

inline std::shared_ptr<const worldgen::OverworldGenerator> kitOverworld() {
    static const std::filesystem::path folder = [] {
        const auto f = kit::freshFolder("far_terrain_scene_data");
        kit::writeWorldgenFolder(f);
        return f;
    }();
    std::string error;
    auto generator = worldgen::OverworldGenerator::create(folder, modeltest::kitRegistry(), 5, error, {});
    EXPECT_NE(generator, nullptr) << error;
    return generator;
}

// The world, made while the GL table is filled and destroyed before it goes.
class FarTerrainWorld {
public:
    static constexpr int kDistance = 2, kSize = 64;

    FarTerrainWorld() {
        meshtest::demoModels();  // publishes the kit registry before any chunk is made
        models_ = ownDemoModels();
        renderer_ = std::make_unique<WorldRenderer>(*models_, 5, kFallbackNormal, 4, kitOverworld());
        WorldRenderer& r = *renderer_;
        r.drawPathTrial.stop();
        r.configureLods({true, 64, 0});
        r.chunkFadeSeconds = 0;
        r.frameClock = [] { return 100.0; };
        const daycycle::SkyState noon = daycycle::approximateSky(6000);
        std::memcpy(r.skyState.data(), &noon, sizeof noon);
        Image cloudPicture{4, 4, {}};
        for (int i = 0; i < 16; ++i) cloudPicture.pixels.insert(cloudPicture.pixels.end(), {240, 200, 160, 170});
        r.cloudsTexture = Texture(cloudPicture, false);
        r.fancyClouds = true;
        r.cloudChunks = 12;
        start_.x = 8, start_.y = 140, start_.z = 8;
    }
    ~FarTerrainWorld() {
        renderer_.reset();
        models_.reset();
    }
    FarTerrainWorld(const FarTerrainWorld&) = delete;
    FarTerrainWorld& operator=(const FarTerrainWorld&) = delete;

    WorldRenderer& renderer() { return *renderer_; }

    // Frames until the chunks are meshed and far terrain is built (false if that takes over 90
    // seconds), then one more update, so that every built tile is uploaded.
    bool settle() {
        WorldRenderer& r = *renderer_;
        if (!r.lods) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < until) {
            r.update(start_.x, start_.z, kDistance, 5.0);
            draw(start_);
            settled = r.lods->selectionBuilt() && r.pool->queuedJobs() == 0 &&
                      r.readyRadius(kDistance) == kDistance * kDistance;
            if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.update(start_.x, start_.z, kDistance, 5.0);
        return settled;
    }

    Camera camera(const FarTerrainView& view) const {
        Camera c = start_;
        c.y = view.y, c.yaw = view.yaw, c.pitch = view.pitch;
        return c;
    }

    // The frame into framebuffer 0 (kSize x kSize unless asked), cleared to black first.
    void draw(const Camera& camera, int width = kSize, int height = kSize) {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer_->render(camera, width, height, kDistance);
        renderer_->resetGlState();
    }
    std::vector<uint8_t> frame(const Camera& camera) {
        draw(camera);
        return gltest::readPixels(0, 0, kSize, kSize);
    }

private:
    std::unique_ptr<BlockModels> models_;
    std::unique_ptr<WorldRenderer> renderer_;
    Camera start_;
};

}  // namespace drovik::frametest
