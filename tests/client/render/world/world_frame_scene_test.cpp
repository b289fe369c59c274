// A hand-built scene drawn by WorldRenderer::render: a stone floor, a pool of water above it
// (translucent, blended) and a glass pane whose clear texels the cut-out layer drops; the same image from the multi-draw path and from one draw per run.
#include <gtest/gtest.h>

#include "client/app/core/image.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_scenes.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"

#include <array>
#include <cstdio>

namespace drovik {
namespace {

class WorldFrameScene : public gltest::GlTest {};

// The pool scene's 64 x 64 picture; empty when that draw path is not available.
std::vector<uint8_t> drawPool(bool multiDraw, bool midnight = false) {
    if (!frametest::drawPoolScene(multiDraw, midnight)) return {};
    return gltest::readPixels(0, 0, 64, 64);
}

using frametest::pythonWorld;

TEST_F(WorldFrameScene, BothDrawPathsGiveTheSameImage) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the oracle has it
    const std::vector<uint8_t> perRun = drawPool(false);
    ASSERT_EQ(perRun.size(), size_t(64 * 64 * 4));
    // The centre shows stone under water: neither the clear colour nor plain stone.
    const uint8_t* centre = &perRun[size_t((32 * 64 + 32) * 4)];
    EXPECT_NE(centre[2], centre[0]) << "the water's blue is missing";
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);
    // Stone 9 blocks below the eye under water 7 blocks below it, full sky light, brightness 0.5,
    // within the render-distance fog's start; the water blended over the stone at its alpha.
    const auto stone = pythonWorld("128 128 128 255 255 255 255 255 0 0.5 9 38.4 64 1e9 2e9 0.5 0.7 1");
    const auto water = pythonWorld("40 60 200 255 255 255 255 255 0 0.5 7 38.4 64 1e9 2e9 0.5 0.7 1");
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double expected = water[size_t(c)] * alpha + stone[size_t(c)] * (1 - alpha);
        EXPECT_NEAR(double(centre[c]), expected, 2.0) << "channel " << c;
    }
    const std::vector<uint8_t> multi = drawPool(true);
    if (multi.empty()) GTEST_SKIP() << "no multi-draw on this context";
    EXPECT_EQ(multi, perRun);
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// At midnight through the light map (the default LIGHT_LUT): full sky light samples the map's
// (15, 0) texel, which the Python light formula gives for the same daylight and colours.
TEST_F(WorldFrameScene, MidnightThroughTheLightMap) {
    const std::vector<uint8_t> image = drawPool(false, true);
    ASSERT_EQ(image.size(), size_t(64 * 64 * 4));
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/light_oracle.py' 0.2 0.6 0.6 0.8 0.05 0.05 0.05 0.5";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<double, 3> light{-1, -1, -1};
    for (int line = 0; pipe && line <= 15; ++line)
        if (std::fscanf(pipe, "%lf %lf %lf", &light[0], &light[1], &light[2]) != 3) break;
    if (pipe) pclose(pipe);
    const uint8_t* centre = &image[size_t((32 * 64 + 32) * 4)];
    const double stone[3] = {128, 128, 128}, water[3] = {40, 60, 200};
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double lit = (water[c] * alpha + stone[c] * (1 - alpha)) * light[size_t(c)];
        EXPECT_NEAR(double(centre[c]), lit, 2.0) << "channel " << c;
    }
}

}  // namespace
}  // namespace drovik
