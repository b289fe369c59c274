// The camera view: the game's angle convention against an independent composition of the
// matrix library's rotations, the straight-down case, and the view effects.
#include "client/render/world/camera_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace drovik {
namespace {

constexpr float kRad = std::numbers::pi_v<float> / 180.0f;

std::array<float, 3> apply(const Matrix4f& m, float x, float y, float z, float w = 0) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
            m[2] * x + m[6] * y + m[10] * z + m[14] * w};
}

TEST(CameraView, MatchesPitchAfterTurnedYaw) {
    // The view of yaw a, pitch b is the turn about Y by a + 180 degrees followed by the turn about
    // X by b: an independent way to build the same rotation.
    const float angles[][2] = {{0, 0}, {90, 0}, {-45, 30}, {200, -60}, {33, 89}, {720, 10}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1]);
        Camera cam;
        cam.yaw = a[0];
        cam.pitch = a[1];
        const Matrix4f v = cameraView(cam);
        const Matrix4f expected = Matrix4f::rotationX(a[1] * kRad) * Matrix4f::rotationY((a[0] + 180) * kRad);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(v[i], expected[i], 2e-6) << i;
        // The forward vector of the convention lands on -Z.
        const float y = a[0] * kRad, p = a[1] * kRad;
        const auto f = apply(v, -std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
        EXPECT_NEAR(f[0], 0, 2e-6);
        EXPECT_NEAR(f[1], 0, 2e-6);
        EXPECT_NEAR(f[2], -1, 2e-6);
    }
    const Matrix4f zero = cameraView(Camera{});
    const auto right = apply(zero, -1, 0, 0);
    EXPECT_EQ(right[0], 1.0f);  // R = (-1, 0, 0) is camera +X
    EXPECT_EQ(zero[12], 0.0f);
    EXPECT_EQ(zero[15], 1.0f);
}

TEST(CameraView, StraightDownKeepsTheRightVector) {
    for (float yaw : {0.0f, 30.0f, -120.0f}) {
        SCOPED_TRACE(yaw);
        Camera cam;
        cam.yaw = yaw;
        cam.pitch = 90;
        const Matrix4f v = cameraView(cam);
        const double y = double(yaw) * std::numbers::pi / 180;
        // Row 0 is R = (-cos yaw, 0, -sin yaw); row 2 is -F = (0, 1, 0).
        EXPECT_NEAR(v[0], -std::cos(y), 1e-6);
        EXPECT_NEAR(v[4], 0, 1e-6);
        EXPECT_NEAR(v[8], -std::sin(y), 1e-6);
        EXPECT_NEAR(v[2], 0, 1e-6);
        EXPECT_NEAR(v[6], 1, 1e-6);
        EXPECT_NEAR(v[10], 0, 1e-6);
        // The same right vector as just short of straight down.
        cam.pitch = 89.99f;
        const Matrix4f near = cameraView(cam);
        EXPECT_NEAR(near[0], v[0], 1e-4);
        EXPECT_NEAR(near[8], v[8], 1e-4);
    }
}

TEST(CameraView, RollTurnsAboutTheViewAxisAndOffsetTranslates) {
    Camera cam;
    cam.yaw = 40;
    cam.pitch = 20;
    const Matrix4f plain = cameraView(cam);
    cam.roll = 3;
    const Matrix4f rolled = cameraView(cam);
    const float c = std::cos(3 * kRad), s = std::sin(3 * kRad);
    for (int col = 0; col < 4; ++col) {
        EXPECT_NEAR(rolled[col * 4 + 2], plain[col * 4 + 2], 1e-7);  // the view axis row is untouched
        EXPECT_NEAR(rolled[col * 4 + 0], c * plain[col * 4 + 0] - s * plain[col * 4 + 1], 1e-6);
        EXPECT_NEAR(rolled[col * 4 + 1], s * plain[col * 4 + 0] + c * plain[col * 4 + 1], 1e-6);
    }
    cam.roll = 0;
    cam.tilt = 10;
    cam.viewOffsetX = 0.25f;
    cam.viewOffsetY = -0.5f;
    const Matrix4f moved = cameraView(cam);
    const Matrix4f expected = Matrix4f::rotationX(10 * kRad) * plain;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(moved[i], expected[i], 1e-6) << i;
    EXPECT_EQ(moved[12], 0.25f);
    EXPECT_EQ(moved[13], -0.5f);
    EXPECT_EQ(moved[14], 0.0f);
}

}  // namespace
}  // namespace drovik
