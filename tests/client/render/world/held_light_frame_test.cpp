// The light the player carries, drawn: in a closed stone room without stored light, a level-14
// light lights the near wall as the Python model has it (the volume flooded, sampled half a block
// in front of the face, the world formula over the demo tree's stone texels with the face's
// shade), and at level 0 the wall is dark again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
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

class HeldLightFrame : public gltest::GlTest {};

constexpr int kView = 64;
constexpr int kRenderDistance = 4;
constexpr double kDistance = 1.5;  // from the wall: a texel spans about two pixels
constexpr std::array<int, 4> kLight{4, 3, 4, 14};
// The room's air; the stone shell around it is one block thick.
constexpr std::array<int, 6> kRoom{1, 1, 1, 8, 6, 8};
constexpr std::array<double, 3> kEye{1 + kDistance, 3.6, 4.4};  // looking west onto the wall's face at x = 1

double frac(double x) { return x - std::floor(x); }

struct Room {
    std::unique_ptr<BlockModels> models;
    std::unique_ptr<WorldRenderer> renderer;
};

Room buildRoom() {
    meshtest::demoModels();  // publishes the kit registry before any chunk is made
    Room room;
    room.models = frametest::ownDemoModels();
    room.renderer = std::make_unique<WorldRenderer>(*room.models, 1, kFallbackFlat, 1);
    WorldRenderer& r = *room.renderer;
    r.setAmbientOcclusion(false);
    std::vector<std::function<void()>> jobs;
    r.jobSink = [&jobs](float, std::function<void()> job) { jobs.push_back(std::move(job)); };
    kit::MeshScene scene;
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
    scene.fill(0, 0, 0, 9, 7, 9, kit::sceneState(room.models->registry(), "stone"));
    scene.fill(kRoom[0], kRoom[1], kRoom[2], kRoom[3], kRoom[4], kRoom[5], 0);
    scene.fillLight(0, 0, 0, 9, 7, 9, 0, 0);
    World built = scene.build();
    for (auto& [pos, chunk] : built.chunks) r.installChunk(pos, chunk);
    for (int round = 0; round < 4 && !jobs.empty(); ++round) {
        std::vector<std::function<void()>> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
    r.remote = true;
    r.update(8, 8, 2, 1e9);
    r.jobSink = [](float, std::function<void()>) {};
    return room;
}

std::vector<uint8_t> drawWall(WorldRenderer& r) {
    glViewport(0, 0, kView, kView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.x = kEye[0], camera.y = kEye[1], camera.z = kEye[2];
    camera.yaw = 90;
    r.render(camera, kView, kView, kRenderDistance);
    r.resetGlState();
    return gltest::readPixels(0, 0, kView, kView);
}

TEST_F(HeldLightFrame, ALevel14LightLightsTheNearWallAsTheModelHasItAndLevel0LeavesItDark) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the model has it
    const std::string png = frametest::stonePng();
    ASSERT_FALSE(png.empty());
    const std::string source = DROVIK_SOURCE_DIR;
    std::istringstream header(frametest::run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "' 0,0"));
    int size = 0;
    header >> size;
    ASSERT_GT(size, 0);

    Room room = buildRoom();
    WorldRenderer& r = *room.renderer;
    ASSERT_GT(r.meshes.size(), 0u);
    r.updateDynamicLight(kLight[0], kLight[1], kLight[2], kLight[3]);
    const std::vector<uint8_t> lit = drawWall(r);

    // Pixels whose point on the wall lies well inside a texel: screen right is -z, up is +y.
    const double tanHalf = std::tan(70.0 * 0.5 * 0.017453292);
    struct Probe {
        int px, py, tx, ty;
        double y, z, distance;
    };
    std::vector<Probe> probes;
    for (int py = 1; py < kView; py += 3)
        for (int px = 1; px < kView; px += 3) {
            const double right = ((px + 0.5) / (kView / 2) - 1) * tanHalf * kDistance;
            const double up = ((py + 0.5) / (kView / 2) - 1) * tanHalf * kDistance;
            const double z = kEye[2] - right, y = kEye[1] + up;
            const double su = frac(16 - z) * size, sv = frac(16 - y) * size;
            if (frac(su) < 0.2 || frac(su) > 0.8 || frac(sv) < 0.2 || frac(sv) > 0.8) continue;
            probes.push_back({px, py, int(su), int(sv), y, z, std::sqrt(kDistance * kDistance + right * right + up * up)});
        }
    ASSERT_GE(probes.size(), 20u);

    std::string places;
    for (const Probe& p : probes) places += " " + std::to_string(p.tx) + "," + std::to_string(p.ty);
    std::istringstream texels(frametest::run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "'" + places));
    std::string skip;
    for (int field = 0; field < 6; ++field) texels >> skip;  // size, colour type, depth, alphas
    std::ostringstream in;
    in.precision(9);
    for (int v : kLight) in << v << ' ';
    for (int v : kRoom) in << v << ' ';
    in << '\n';
    for (const Probe& p : probes) {
        std::string hex;
        texels >> hex;
        ASSERT_EQ(hex.size(), 8u) << "no texel from Python";
        const unsigned rgba = unsigned(std::stoul(hex, nullptr, 16));
        // The east-facing side's shade 0.6, the render-distance fog.
        in << "1 " << p.y << ' ' << p.z << " 1 0 0 " << (rgba >> 24) << ' ' << ((rgba >> 16) & 255) << ' '
           << ((rgba >> 8) & 255) << " 153 " << p.distance << ' ' << 0.6 * 16 * kRenderDistance << ' '
           << 16 * kRenderDistance << '\n';
    }
    const auto folder = kit::freshFolder("held-light-oracle");
    kit::writeTextFile(folder / "in.txt", in.str());
    std::istringstream expected(frametest::run("python3 '" + source + "/tests/client/render/world/held_light_oracle.py' < '" +
                                               (folder / "in.txt").string() + "'"));
    int brightest = 0;
    for (const Probe& p : probes) {
        std::array<int, 3> want{-1, -1, -1};
        expected >> want[0] >> want[1] >> want[2];
        const uint8_t* got = &lit[size_t((p.py * kView + p.px) * 4)];
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(int(got[c]), want[size_t(c)], 2) << "pixel " << p.px << "," << p.py << " channel " << c;
            brightest = std::max(brightest, int(got[c]));
        }
    }
    EXPECT_GT(brightest, 40) << "the light reaches the wall";

    r.updateDynamicLight(kLight[0], kLight[1], kLight[2], 0);
    const std::vector<uint8_t> dark = drawWall(r);
    for (const Probe& p : probes)
        for (int c = 0; c < 3; ++c) EXPECT_LE(int(dark[size_t((p.py * kView + p.px) * 4 + c)]), 1) << p.px << "," << p.py;
}

}  // namespace
}  // namespace drovik
