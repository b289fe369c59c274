// The session's drawing: the frame's camera between two ticks, and the sky and terrain drawn from
// it at the time of day.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/render/gl/gl_functions.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionRender : public SessionTest {
protected:
    // The pixel at (x, y) from the bottom left of the 64 x 64 framebuffer after a render.
    std::array<int, 3> pixel(GameSession& s, int x, int y) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.render(64, 64);
        const std::vector<uint8_t> p = gltest::readPixels(x, y, 1, 1);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(SessionRender, TheCameraLiesBetweenThePreviousAndTheCurrentTick) {
    GameSession& s = startFlat();
    options.fov = 70;
    s.player.previousPosition = {0, 64, 0};
    s.player.position = {2, 66, 4};
    s.player.previousYaw = 0, s.player.yaw = 90;
    s.player.previousPitch = 10, s.player.pitch = 30;
    s.previousFovFactor = 1.0f, s.fovFactor = 1.1f;
    struct Case {
        double partialTick;
        double x, y, z;
        float yaw, pitch, fov;
    };
    const Case cases[] = {
        {0.0, 0, 64 + 1.62, 0, 0, 10, 70},
        {0.5, 1, 65 + 1.62, 2, 45, 20, 70 * 1.05f},
        {1.0, 2, 66 + 1.62, 4, 90, 30, 70 * 1.1f},
        {1.5, 2, 66 + 1.62, 4, 90, 30, 70 * 1.1f},  // held to the current tick
    };
    for (const Case& c : cases) {
        s.partialTick = c.partialTick;
        const Camera camera = s.viewCamera();
        EXPECT_NEAR(camera.x, c.x, 1e-9) << c.partialTick;
        EXPECT_NEAR(camera.y, c.y, 1e-6) << c.partialTick;
        EXPECT_NEAR(camera.z, c.z, 1e-9) << c.partialTick;
        EXPECT_NEAR(camera.yaw, c.yaw, 1e-4) << c.partialTick;
        EXPECT_NEAR(camera.pitch, c.pitch, 1e-4) << c.partialTick;
        EXPECT_NEAR(camera.fov, c.fov, 1e-3) << c.partialTick;
    }
}

TEST_F(SessionRender, TheSkyAtNoonAndMidnightAndTheGroundBelow) {
    GameSession& s = playFlat();
    s.timeFrozen = true;
    s.partialTick = 0;
    s.player.previousYaw = s.player.yaw = 0;
    s.player.previousPitch = s.player.pitch = -30;  // up: the sky fills the frame
    s.player.previousPosition = s.player.position;
    s.dayTime = 6000;
    const std::array<int, 3> noon = pixel(s, 32, 60);
    s.dayTime = 18000;
    const std::array<int, 3> midnight = pixel(s, 32, 60);
    EXPECT_GT(noon[2], noon[0]) << "a blue sky at noon";
    EXPECT_GT(noon[0] + noon[1] + noon[2], 2 * (midnight[0] + midnight[1] + midnight[2]));

    // Looking down at noon the ground fills the middle: not the sky's colour.
    s.dayTime = 6000;
    s.player.previousPitch = s.player.pitch = 85;
    for (int i = 0; i < 200 && !s.worldRenderer.isSectionMeshed(int(std::floor(s.player.position.x)),
                                                                int(std::floor(s.player.position.y)) - 1,
                                                                int(std::floor(s.player.position.z)));
         ++i) {
        frame(0.05);
        runJobs();
    }
    frame(0.05);
    const std::array<int, 3> ground = pixel(s, 32, 32);
    EXPECT_GT(std::abs(ground[0] - noon[0]) + std::abs(ground[1] - noon[1]) + std::abs(ground[2] - noon[2]), 40)
        << ground[0] << " " << ground[1] << " " << ground[2];
    EXPECT_FLOAT_EQ(s.aspectRatio, 1.0f);
}

}  // namespace
}  // namespace drovik
