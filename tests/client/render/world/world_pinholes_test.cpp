// Closed solids in open air whose faces merge beside faces that do not (terraces across chunk and
// section borders, lit spots in a slab), drawn by WorldRenderer::render from round about onto a
// clear colour no block has: a pixel of that colour with the solid on all four sides is the sky
// showing through the ground (a merged face whose edge runs past a neighbour's corner leaves such
// pinholes on the rasteriser).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scenes/kit_scenes.h"

namespace drovik {
namespace {

class WorldPinholes : public gltest::GlTest {};

constexpr int kSize = 640;

// The clear pixels with no clear pixel beside them, as "x,y" from the top left.
std::string pinholes(const std::vector<uint8_t>& pixels, int& drawn) {
    const auto clear = [&](int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    std::string holes;
    drawn = 0;
    for (int y = 1; y + 1 < kSize; ++y)
        for (int x = 1; x + 1 < kSize; ++x) {
            if (!clear(x, y)) {
                ++drawn;
            } else if (!clear(x - 1, y) && !clear(x + 1, y) && !clear(x, y - 1) && !clear(x, y + 1) && holes.size() < 200) {
                holes += " " + std::to_string(x) + "," + std::to_string(kSize - 1 - y);
            }
        }
    return holes;
}

TEST_F(WorldPinholes, NoSkyShowsThroughMergedFaces) {
    meshtest::demoModels();  // publishes the kit registry before any chunk is made
    const auto models = frametest::ownDemoModels();
    struct Case {
        const char* name;
        std::function<void(kit::MeshScene&)> build;
        double centreY;
    };
    const Case cases[] = {
        {"terraces across borders", [&](kit::MeshScene& s) { kit::addMergeTerraces(s, models->registry()); }, 59},
        {"lit spots on a slab", [&](kit::MeshScene& s) { kit::addLitSpotsOnASlab(s, models->registry()); }, 64},
    };
    // A framebuffer of the picture's size (the test window's own is small).
    const gltest::OffscreenTarget target(kSize, kSize);
    ASSERT_TRUE(target.complete());
    const GLuint framebuffer = target.framebuffer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldRenderer renderer(*models, 1, kFallbackFlat, 1);
        std::vector<std::function<void()>> jobs;
        renderer.jobSink = [&jobs](float, std::function<void()> job) { jobs.push_back(std::move(job)); };
        kit::MeshScene scene;
        for (int cz = -1; cz <= 2; ++cz)
            for (int cx = -1; cx <= 2; ++cx) scene.loadChunk(cx, cz);
        c.build(scene);
        World built = scene.build();
        for (auto& [pos, chunk] : built.chunks) renderer.installChunk(pos, chunk);
        for (int round = 0; round < 8 && !jobs.empty(); ++round) {
            std::vector<std::function<void()>> now = std::move(jobs);
            jobs.clear();
            for (auto& job : now) job();
        }
        renderer.remote = true;  // no load pass: the scene is the whole world
        renderer.update(16, 16, 3, 1e9);
        ASSERT_GE(renderer.meshes.size(), 4u);

        // From round about, 34 blocks from the middle, looking at it from above at three slants.
        glViewport(0, 0, kSize, kSize);
        for (float pitch : {25.0f, 50.0f, 75.0f})
            for (float yaw = 0; yaw < 360; yaw += 45) {
                SCOPED_TRACE("yaw " + std::to_string(int(yaw)) + " pitch " + std::to_string(int(pitch)));
                const double y = yaw * M_PI / 180, p = pitch * M_PI / 180, distance = 34;
                Camera camera;
                camera.x = 16 + distance * std::sin(y) * std::cos(p);
                camera.y = c.centreY + distance * std::sin(p);
                camera.z = 16 - distance * std::cos(y) * std::cos(p);
                camera.yaw = yaw, camera.pitch = pitch;
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                glClearColor(1, 0, 1, 1);  // magenta: no block of the demo tree is
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                renderer.render(camera, kSize, kSize, 3);
                renderer.resetGlState();
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                int drawn = 0;
                const std::string holes = pinholes(gltest::readPixels(0, 0, kSize, kSize), drawn);
                EXPECT_GT(drawn, kSize * kSize / 10);
                EXPECT_EQ(holes, "") << "pixels of the clear colour inside the solid (x,y from the top left)";
            }
    }
}

}  // namespace
}  // namespace drovik
