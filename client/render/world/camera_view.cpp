/*
 * Builds the view rotation from yaw and pitch in double precision, then adds the view effects only
 * when one is set.
 */
#include "client/render/world/camera_view.h"

#include <cmath>
#include <numbers>

namespace drovik {

Matrix4f cameraView(const Camera& camera) {
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double yaw = double(camera.yaw) * kRadians;
    const double pitch = double(camera.pitch) * kRadians;
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    // At yaw 0 and pitch 0 this is (0, 0, 1), which makes right (-1, 0, 0) and up (0, 1, 0).
    const double f[3] = {-sy * cp, -sp, cy * cp};
    const double h = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    // Straight up or down the right vector is the limit of the formula, so it never flips.
    double r[3] = {-cy, 0, -sy};
    if (!(h < 1e-9)) {
        r[0] = -f[2] / h;
        r[2] = f[0] / h;
    }
    // Right cross forward; both are perpendicular unit vectors, so up needs no normalising.
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    Matrix4f view;
    for (int c = 0; c < 3; ++c) {
        view[c * 4 + 0] = float(r[c]);
        view[c * 4 + 1] = float(u[c]);
        view[c * 4 + 2] = float(-f[c]);
    }
    view[15] = 1;
    if (camera.viewOffsetX == 0 && camera.viewOffsetY == 0 && camera.roll == 0 && camera.tilt == 0) return view;

    const float roll = camera.roll * float(kRadians);
    const float tilt = camera.tilt * float(kRadians);
    Matrix4f rz = Matrix4f::identity();
    rz[0] = std::cos(roll);
    rz[1] = std::sin(roll);
    rz[4] = -std::sin(roll);
    rz[5] = std::cos(roll);
    Matrix4f t = Matrix4f::identity();
    t[12] = camera.viewOffsetX;
    t[13] = camera.viewOffsetY;
    // The rightmost factor acts first. The offset comes last, so it moves along the screen's axes
    // and is not turned by the roll.
    return t * rz * Matrix4f::rotationX(tilt) * view;
}

}  // namespace drovik
