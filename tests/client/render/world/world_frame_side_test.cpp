// A stone block of the demo tree seen from the east and from the south, meshed by the renderer's
// own jobs and drawn by render with the block models' texture array: every pixel of the face that
// falls well inside one texel equals the Python world formula over that texel (read from the demo
// tree's PNG by an independent reader) with the side's directional shade, within 2 per channel,
// and both draw paths give the same image. Under water the face fogs towards the water colour
// over the water's fog range and the sky around it is the water colour. A block set by setBlock
// into the meshed scene is in the very next picture, with no update between, as the formula has it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scenes/kit_scenes.h"
#include "tests/kit/scoped_env.h"

namespace drovik {
namespace {

class WorldFrameSide : public gltest::GlTest {};

constexpr int kView = 64;
constexpr double kDistance = 1.5;  // from the face: a texel spans about two pixels, so level 0 is sampled
constexpr int kRenderDistance = 4;
constexpr std::array<float, 3> kFogColour{0.5f, 0.7f, 1.0f};
constexpr std::array<float, 3> kWaterColour{0.1f, 0.3f, 0.6f};
// The face, 1.5 to 1.9 away, a tenth fogged: gentle enough that the distance the program
// interpolates between the corners stays within a channel step of the true one.
constexpr std::array<float, 2> kWaterFog{0.0f, 16.0f};

// One side of the stone block at (8, 0, 8): where the camera stands and where the face's point
// under a pixel falls, as texture fractions (u right, v down the picture).
struct SideView {
    const char* name;
    float yaw;
    std::array<double, 3> eye;
    int shadeByte;  // the side's directional shade as the vertex byte
    bool underWater;
    // The face point under a pixel: two coordinates along the face, or false off the face.
    bool (*hit)(const std::array<double, 3>& eye, double right, double up, double& u, double& v);
};

double frac(double x) { return x - std::floor(x); }

// Looking west onto the east face (x = 9): screen right is -z; u = 16 - z, v = 16 - y.
bool eastHit(const std::array<double, 3>& eye, double right, double up, double& u, double& v) {
    const double z = eye[2] - right, y = eye[1] + up;
    if (z <= 8.02 || z >= 8.98 || y <= 0.02 || y >= 0.98) return false;
    u = frac(16 - z);
    v = frac(16 - y);
    return true;
}

// Looking north onto the south face (z = 9): screen right is +x; u = x, v = 16 - y.
bool southHit(const std::array<double, 3>& eye, double right, double up, double& u, double& v) {
    const double x = eye[0] + right, y = eye[1] + up;
    if (x <= 8.02 || x >= 8.98 || y <= 0.02 || y >= 0.98) return false;
    u = frac(x);
    v = frac(16 - y);
    return true;
}

const SideView kViews[] = {
    {"east face, shade 0.6", 90, {9 + kDistance, 0.71875, 8.28125}, 153, false, eastHit},
    {"south face, shade 0.8", 180, {8.6, 0.4, 9 + kDistance}, 204, false, southHit},
    {"east face under water", 90, {9 + kDistance, 0.71875, 8.28125}, 153, true, eastHit},
};

struct Frame {
    std::vector<uint8_t> pixels;  // empty: that draw path is not available
    int meshes = 0;
};

// `byEdit`: the scene is meshed without the block, which setBlock then puts in just before the
// frame is drawn.
Frame drawStoneBlock(const SideView& view, bool multiDraw, bool byEdit = false) {
    meshtest::demoModels();  // publishes the kit registry before any chunk is made
    const auto models = frametest::ownDemoModels();
    WorldRenderer renderer(*models, 1, kFallbackFlat, 1);
    if (multiDraw && renderer.instancedVao == 0) return {};
    renderer.multiDraw = multiDraw;
    std::vector<std::function<void()>> jobs;
    renderer.jobSink = [&jobs](float, std::function<void()> job) { jobs.push_back(std::move(job)); };

    // Nine chunks of air under full sky with one stone block; the centre chunk is meshed.
    kit::MeshScene scene;
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
    const Block stone = kit::sceneState(models->registry(), "stone");
    if (!byEdit) scene.set(8, 0, 8, stone);
    World built = scene.build();
    for (auto& [pos, chunk] : built.chunks) renderer.installChunk(pos, chunk);
    for (int round = 0; round < 4 && !jobs.empty(); ++round) {
        std::vector<std::function<void()>> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
    renderer.remote = true;  // no load pass: the scene is the whole world
    renderer.update(8, 8, 2, 1e9);
    if (byEdit && !renderer.setBlock(8, 0, 8, stone)) return {};

    Frame frame;
    frame.meshes = int(renderer.meshes.size());
    renderer.skyState[0] = kFogColour[0], renderer.skyState[1] = kFogColour[1], renderer.skyState[2] = kFogColour[2];
    renderer.underWater = view.underWater;
    renderer.waterFogColour = kWaterColour;
    renderer.waterFogRange = kWaterFog;
    glViewport(0, 0, kView, kView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.x = view.eye[0], camera.y = view.eye[1], camera.z = view.eye[2];
    camera.yaw = view.yaw;
    renderer.render(camera, kView, kView, kRenderDistance);
    renderer.resetGlState();
    frame.pixels = gltest::readPixels(0, 0, kView, kView);
    return frame;
}

using frametest::run;
using frametest::stonePng;

TEST_F(WorldFrameSide, StoneSideFacesMatchTheFormulaOverTheDemoTexels) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the oracle has it
    const std::string png = stonePng();
    ASSERT_FALSE(png.empty()) << "the demo tree has no stone picture";
    const std::string source = DROVIK_SOURCE_DIR;
    std::istringstream header(run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "' 0,0"));
    int size = 0;
    header >> size;
    ASSERT_GT(size, 0);
    const double tanHalf = std::tan(70.0 * 0.5 * 0.017453292);

    for (const SideView& view : kViews) {
        SCOPED_TRACE(view.name);
        const Frame perRun = drawStoneBlock(view, false);
        // The east face once more, the block set by an edit right before the frame.
        std::vector<std::pair<const char*, Frame>> frames;
        frames.emplace_back("meshed by the jobs", perRun);
        if (&view == &kViews[0]) frames.emplace_back("set by setBlock", drawStoneBlock(view, false, true));
        for (const auto& [how, frame] : frames) {
            SCOPED_TRACE(how);
            ASSERT_EQ(frame.pixels.size(), size_t(kView * kView * 4));
            EXPECT_EQ(frame.meshes, 1);

            // The pixels whose face point lies well inside one texel, and that texel.
            struct Probe {
                int px, py, tx, ty;
                double distance;
            };
            std::vector<Probe> probes;
            for (int py = 1; py < kView; py += 3)
                for (int px = 1; px < kView; px += 3) {
                    const double ndcX = (px + 0.5) / (kView / 2) - 1, ndcY = (py + 0.5) / (kView / 2) - 1;
                    const double right = ndcX * tanHalf * kDistance, up = ndcY * tanHalf * kDistance;
                    double u = 0, v = 0;
                    if (!view.hit(view.eye, right, up, u, v)) continue;
                    const double su = u * size, sv = v * size;
                    if (frac(su) < 0.2 || frac(su) > 0.8 || frac(sv) < 0.2 || frac(sv) > 0.8) continue;
                    probes.push_back({px, py, int(su), int(sv), std::sqrt(kDistance * kDistance + right * right + up * up)});
                }
            ASSERT_GE(probes.size(), 20u);

            std::string places;
            for (const Probe& p : probes) places += " " + std::to_string(p.tx) + "," + std::to_string(p.ty);
            std::istringstream texels(run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "'" + places));
            std::string skip;
            for (int field = 0; field < 6; ++field) texels >> skip;  // size, colour type, depth, alphas
            std::ostringstream lines;
            lines.precision(9);
            for (size_t i = 0; i < probes.size(); ++i) {
                std::string hex;
                texels >> hex;
                ASSERT_EQ(hex.size(), 8u) << "no texel from Python";
                const unsigned rgba = unsigned(std::stoul(hex, nullptr, 16));
                // Texel, no tint, the side's shade, full sky light, no block light, brightness 0.5.
                lines << (rgba >> 24) << ' ' << ((rgba >> 16) & 255) << ' ' << ((rgba >> 8) & 255) << " 255 255 255 "
                      << view.shadeByte << " 255 0 0.5 " << probes[i].distance << ' ' << 0.6 * 16 * kRenderDistance << ' '
                      << 16 * kRenderDistance;
                const auto& fogColour = view.underWater ? kWaterColour : kFogColour;
                if (view.underWater) lines << ' ' << kWaterFog[0] << ' ' << kWaterFog[1];
                else lines << " 1e9 2e9";
                lines << ' ' << fogColour[0] << ' ' << fogColour[1] << ' ' << fogColour[2] << '\n';
            }
            const auto folder = kit::freshFolder("world-frame-side-oracle");
            kit::writeTextFile(folder / "in.txt", lines.str());
            std::istringstream expected(run("python3 '" + source + "/tests/client/render/world/world_oracle.py' < '" +
                                            (folder / "in.txt").string() + "'"));
            int worst = 0;
            for (const Probe& p : probes) {
                std::array<int, 3> want{-1, -1, -1};
                expected >> want[0] >> want[1] >> want[2];
                const uint8_t* got = &frame.pixels[size_t((p.py * kView + p.px) * 4)];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(int(got[c]), want[size_t(c)], 2)
                        << "pixel " << p.px << "," << p.py << " texel " << p.tx << "," << p.ty << " channel " << c;
                    worst = std::max(worst, std::abs(int(got[c]) - want[size_t(c)]));
                }
            }
            EXPECT_LE(worst, 2);
            // Around the block, the sky: under water all of it the water colour.
            if (view.underWater) {
                const uint8_t* corner = &frame.pixels[0];
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(corner[c]), int(kWaterColour[size_t(c)] * 255 + 0.5f), 1) << c;
            }
        }

        const Frame multi = drawStoneBlock(view, true);
        if (!multi.pixels.empty()) EXPECT_EQ(multi.pixels, perRun.pixels) << "the multi-draw path differs";
    }
}

}  // namespace
}  // namespace drovik
