#pragma once
// The camera the game session builds each frame, and the view rotation every world pass draws
// with. Passes place their geometry relative to the camera themselves, so the view holds no
// translation from the camera position.
#include "client/render/gl/matrices.h"

namespace drovik {

struct Camera {
    double x = 0, y = 0, z = 0;  // world blocks
    float yaw = 0;    // degrees; 0 looks towards +Z, growing towards -X
    float pitch = 0;  // degrees; positive looks down
    float fov = 70;   // the vertical field of view, degrees
    // View effects; all 0 when none is active.
    float viewOffsetX = 0, viewOffsetY = 0;
    float roll = 0;  // degrees
    float tilt = 0;  // degrees
};

// The rotation with rows R (right), U (up) and -F (F forward), so that camera space looks along
// -Z with +Y up and +X right; with a view effect it is followed by the tilt about X, the roll
// about Z and the offset. Column-major.
Matrix4f cameraView(const Camera& camera);

}  // namespace drovik
