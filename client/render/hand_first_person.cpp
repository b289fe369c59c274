// The first-person view of the hand: the shown item with its swing, equip and eating poses, or
// the bare arm from the skin's arm boxes, over the world with their own projection.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/render/hand_matrices.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/light_map.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

namespace {

Matrix4f bobOf(const FirstPersonView& view) {
    Matrix4f bob;
    bob.m = view.bob;
    return bob;
}

// The view-space light directions of the arm's shading.
constexpr double kLight1[3] = {-0.16169041669088866, 0.8084520834544432, 0.5659164584181102};
constexpr double kLight2[3] = {0.16169041669088866, 0.8084520834544432, -0.5659164584181102};

}  // namespace

// A perspective view of 70 degrees from top to bottom (1.428148 is 1 / tan 35), with its planes
// near 0.05 and 128. Only the x scale follows the window: 1920 x 1080 gives 1.428148 / 1.7778 =
// 0.8033. A height of 0 counts as 1.
Matrix4f handProjection(int width, int height) {
    Matrix4f p;
    p.m[0] = 1.428148f / (float(width) / float(std::max(height, 1)));
    p.m[5] = 1.428148f;
    p.m[10] = -1.0007817f;
    p.m[11] = -1.0f;
    p.m[14] = -0.10003908f;
    return p;
}

Matrix4f viewBobMatrix(float x, float y, float rollDegrees, float pitchDegrees) {
    const float roll = rollDegrees * 0.017453292f, pitch = pitchDegrees * 0.017453292f;
    Matrix4f t = Matrix4f::identity();
    t.m[12] = x, t.m[13] = y;
    Matrix4f rz = Matrix4f::identity();
    rz.m[0] = std::cos(roll), rz.m[1] = std::sin(roll), rz.m[4] = -std::sin(roll), rz.m[5] = std::cos(roll);
    return t * rz * Matrix4f::rotationX(pitch);
}

// Sizes are in skin pixels: a box w wide, 12 high and 4 deep. g swells the box but not its texture
// rectangle: x0 = -3, w = 4, g = 0.25 spans x from -3.25 to 1.25 and still reads 4 pixels. The
// corner order is fixed, as armVertices relies on it: bit 0 of the index picks uMax, bit 1 vMax.
std::array<SkinBoxQuad, 6> skinBoxQuads(double u, double v, double x0, double w, double g) {
    const double X0 = x0 - g, X1 = x0 + w + g, Y0 = -2 - g, Y1 = 10 + g, Z0 = -2 - g, Z1 = 2 + g;
    using P = std::array<double, 3>;
    auto quad = [](P n, P c0, P c1, P c2, P c3, double u0, double v0, double u1, double v1) {
        SkinBoxQuad q;
        q.corners = {c0, c1, c2, c3};
        q.uMin = u0, q.vMin = v0, q.uMax = u1, q.vMax = v1;
        q.normal = n;
        return q;
    };
    return {
        quad({0, 0, -1}, {X0, Y0, Z0}, {X1, Y0, Z0}, {X0, Y1, Z0}, {X1, Y1, Z0}, u + 4, v + 4, u + 4 + w, v + 16),
        quad({0, 0, 1}, {X1, Y0, Z1}, {X0, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}, u + 8 + w, v + 4, u + 8 + 2 * w, v + 16),
        quad({-1, 0, 0}, {X0, Y0, Z1}, {X0, Y0, Z0}, {X0, Y1, Z1}, {X0, Y1, Z0}, u, v + 4, u + 4, v + 16),
        quad({1, 0, 0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X1, Y1, Z0}, {X1, Y1, Z1}, u + 4 + w, v + 4, u + 8 + w, v + 16),
        quad({0, -1, 0}, {X0, Y0, Z1}, {X1, Y0, Z1}, {X0, Y0, Z0}, {X1, Y0, Z0}, u + 4, v, u + 4 + w, v + 4),
        quad({0, 1, 0}, {X0, Y1, Z0}, {X1, Y1, Z0}, {X0, Y1, Z1}, {X1, Y1, Z1}, u + 4 + w, v, u + 4 + 2 * w, v + 4),
    };
}

Matrix4f firstPersonItemMatrix(const FirstPersonView& view, const DisplayTransform& display, float swing,
                               float equipDown, float pitchLag, float yawLag) {
    using namespace handmath;
    const double side = view.rightHanded ? 1.0 : -1.0;
    const double sw = swing, root = std::sqrt(sw), pi = std::numbers::pi;
    // All four are practically 0 at swing 0 and 1, so the pose starts and ends at rest. The root
    // makes q1 peak early, at 0.25, while q3 peaks at 0.5 and q4 near 0.71. A negative swing would
    // make the root NaN.
    const double q1 = std::sin(root * pi), q2 = std::sin(2 * root * pi), q3 = std::sin(sw * pi), q4 = std::sin(sw * sw * pi);
    const Mat4d B = T(0.56 * side, -0.52 - 0.6 * double(equipDown), -0.72);
    const Mat4d lag = Rx(0.1 * pitchLag) * Ry(0.1 * yawLag);
    Mat4d M;
    if (view.useDuration > 0) {
        const double k = double(view.useTicksLeft) / double(view.useDuration);
        const Mat4d E = k < 0.8 ? T(0, std::abs(std::cos(double(view.useTicksLeft) / 4 * pi) * 0.1), 0) : identity4();
        // Before the first use tick k is above 1: the pose is held at its start rather than
        // thrown past it.
        const double f = std::clamp(1 - std::pow(k, 27.0), 0.0, 1.0);
        // The 27th power brings the item in fast: with 30 of 32 ticks left k is 0.9375 and f
        // already about 0.82. The swing has no part in this pose.
        M = lag * E * T(0.6 * f * side, -0.5 * f, 0) * Ry(90 * f * side) * Rx(10 * f) * Rz(30 * f * side) * B;
    } else {
        // The factors after B turn the item about its own origin; those before it move the placed
        // item. At swing 0 the two 45 degree turns cancel, and only lag and B remain.
        M = lag * T(-0.4 * q1 * side, 0.2 * q2, -0.2 * q3) * B * Ry((45 - 20 * q4) * side) * Rz(-20 * q1 * side) *
            Rx(-80 * q1) * Ry(-45 * side);
    }
    const std::array<double, 16> D = displayTransformMatrix(display, !view.rightHanded);
    // The model's unit cube is centred first, so the display transform turns and scales it about
    // its middle. The pose stays in doubles up to toFloat.
    return handProjection(view.width, view.height) * bobOf(view) * toFloat(M * D * T(-0.5, -0.5, -0.5));
}

void HandRenderer::drawFirstPerson(WorldRenderer& world, const FirstPersonView& view) {
    // 1.
    const float pt = float(view.partialTick);
    const float swing = swingProgress(pt);
    // equip is 1 with the hand fully up: prevEquip 0.6, equip 1 and pt 0.5 give 0.2, which lowers
    // the hand by 0.6 * 0.2 = 0.12.
    const float equipDown = 1 - (prevEquip + (equip - prevEquip) * pt);
    const float pitchLag = view.pitch - (prevHandPitch + (handPitch - prevHandPitch) * pt);
    const float yawLag = view.yaw - (prevHandYaw + (handYaw - prevHandYaw) * pt);
    // 2.
    glClear(GL_DEPTH_BUFFER_BIT);
    // With the world's depths just cleared, the hand cannot sink into nearby blocks; the test now
    // only sorts the hand's own faces.
    glEnable(GL_DEPTH_TEST);
    // 3. The bare arm.
    if (shownStack.id == 0 || shownStack.count < 1) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        drawArm(view, view.rightHanded ? 1 : -1, swing, equipDown, pitchLag, yawLag);
        return;
    }
    // 4.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    const ItemMesh& m = mesh(shownStack);
    if (m.empty) return;
    // 5 to 7.
    const Matrix4f matrix = firstPersonItemMatrix(view, view.rightHanded ? m.firstPersonRight : m.firstPersonLeft,
                                                  swing, equipDown, pitchLag, yawLag);
    // 8, 9.
    litVertices_ = m.vertices;
    const uint8_t sky = uint8_t(std::clamp(view.skyLight, 0, 15) * 17), block = uint8_t(std::clamp(view.blockLight, 0, 15) * 17);
    // Light changes from frame to frame, so it goes into this copy and the cached mesh stays as
    // built.
    for (SectionVertex& v : litVertices_) v.sky = sky, v.block = block;
    world.drawModelQuads(matrix, litVertices_);
}

// Gives the arm before bobbing and projection, which drawArm hands to the shader. side must be 1
// or -1: it scales offsets and angles as well as choosing the boxes.
std::vector<ArmVertex> armVertices(const FirstPersonView& view, int side, float swing, float equipDown, float pitchLag,
                                   float yawLag) {
    using namespace handmath;
    // 1. The boxes.
    const bool right = side > 0;
    std::vector<SkinBoxQuad> quads;
    for (const SkinBoxQuad& q : right ? skinBoxQuads(40, 16, -3, 4, 0) : skinBoxQuads(32, 48, -1, 4, 0)) quads.push_back(q);
    // The sleeve is a quarter pixel larger on every side, so it lies over the arm instead of
    // fighting it for the same depth.
    if (view.showSleeve)
        for (const SkinBoxQuad& q : right ? skinBoxQuads(40, 32, -3, 4, 0.25) : skinBoxQuads(48, 48, -1, 4, 0.25))
            quads.push_back(q);
    const double pivotX = right ? -5.0 / 16 : 5.0 / 16;
    // 2. The arm's matrix.
    const double s = side, sw = swing, root = std::sqrt(sw), pi = std::numbers::pi;
    const double q1 = std::sin(root * pi), q2 = std::sin(2 * root * pi), q3 = std::sin(sw * pi), q4 = std::sin(sw * sw * pi);
    // At swing 0.25 q1 is 1 and q2 is 0: the arm sits 0.34 to the side instead of 0.64 and has
    // turned 70 degrees more about y.
    const Mat4d A = Rx(0.1 * pitchLag) * Ry(0.1 * yawLag) *
                    T((0.64000005 - 0.3 * q1) * s, 0.4 * q2 - 0.6 - 0.6 * double(equipDown), -0.4 * q3 - 0.71999997) *
                    Ry(45 * s) * Ry(70 * q1 * s) * Rz(-20 * q4 * s) * T(-s, 3.6, 3.5) * Rz(120 * s) * Rx(200) *
                    Ry(-135 * s) * T(5.6 * s, 0, 0) * T(pivotX, 2.0 / 16, 0);
    // 3. Each quad as two triangles, shaded by its turned normal.
    std::vector<ArmVertex> out;
    out.reserve(quads.size() * 6);
    for (const SkinBoxQuad& q : quads) {
        std::array<ArmVertex, 4> corner;
        for (size_t i = 0; i < 4; ++i) {
            const double x = q.corners[i][0] / 16, y = q.corners[i][1] / 16, z = q.corners[i][2] / 16;
            corner[i].x = float(A[0] * x + A[4] * y + A[8] * z + A[12]);
            corner[i].y = float(A[1] * x + A[5] * y + A[9] * z + A[13]);
            corner[i].z = float(A[2] * x + A[6] * y + A[10] * z + A[14]);
            corner[i].u = float(((i & 1) ? q.uMax : q.uMin) / 64);
            corner[i].v = float(((i & 2) ? q.vMax : q.vMin) / 64);
        }
        // A holds only turns and shifts, so its upper 3 x 3 part turns normals without a separate
        // normal matrix; the shift is left out.
        double n[3];
        for (int r = 0; r < 3; ++r)
            n[r] = A[size_t(r)] * q.normal[0] + A[size_t(4 + r)] * q.normal[1] + A[size_t(8 + r)] * q.normal[2];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0)
            for (double& c : n) c /= length;
        const double d1 = n[0] * kLight1[0] + n[1] * kLight1[1] + n[2] * kLight1[2];
        const double d2 = n[0] * kLight2[0] + n[1] * kLight2[1] + n[2] * kLight2[2];
        // A face turned from both lights keeps 0.4. A normal of (0, 0, 1) gets 0.4 + 0.6 * 0.566 =
        // 0.74; one straight up would reach 1.37 and is cut to 1.
        const float shade = float(std::min(1.0, 0.4 + 0.6 * (std::max(0.0, d1) + std::max(0.0, d2))));
        for (size_t i : {0, 2, 3, 0, 3, 1}) {
            ArmVertex v = corner[i];
            v.shade = shade;
            out.push_back(v);
        }
    }
    return out;
}

void HandRenderer::drawArm(const FirstPersonView& view, int side, float swing, float equipDown, float pitchLag,
                           float yawLag) {
    armVertices_ = armVertices(view, side, swing, equipDown, pitchLag, yawLag);
    // 4, 5.
    program_.use();
    const Matrix4f projection = handProjection(view.width, view.height) * bobOf(view);
    glUniformMatrix4fv(uProj_, 1, GL_FALSE, projection.data());
    const Rgb light = lightmapColor(view.skyLight, view.blockLight, view.gamma);
    glUniform3f(uLight_, light[0], light[1], light[2]);
    handTexture_.bind(0);
    glUniform1i(uSkin_, 0);
    glBindVertexArray(vertexArray_);
    // The array buffer binding is not part of the vertex array's state, so the upload needs its
    // own bind.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(armVertices_.size() * sizeof(ArmVertex)), armVertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(armVertices_.size()));
    glBindVertexArray(0);
}

}  // namespace drovik
