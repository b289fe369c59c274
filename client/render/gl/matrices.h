#pragma once
// The 4 x 4 float matrix of the 3D renderers (column-major, OpenGL conventions: element (row r,
// column c) at index c * 4 + r, translation in 12, 13 and 14) and the GUI's 2D affine pose.
// Plain values with no shared state; single precision throughout.
#include <array>
#include <cstddef>
#include <utility>

namespace drovik {

struct Matrix4f {
    std::array<float, 16> m{};  // all zero unless made by a factory

    static Matrix4f identity();
    // fovY: the vertical field of view in radians. The eye looks down -z; depth runs from -1 at
    // near to +1 at far.
    static Matrix4f perspective(float fovY, float aspect, float near, float far);
    static Matrix4f orthographic(float left, float right, float bottom, float top, float near, float far);
    static Matrix4f rotationX(float angle);
    static Matrix4f rotationY(float angle);

    // this x other: applied to a vector, other acts first. Each sum runs in order of k in single
    // precision.
    Matrix4f operator*(const Matrix4f& other) const;

    float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }
    const float* data() const { return m.data(); }
};

// The GUI pose: (a, b) is the image of the x axis, (c, d) that of the y axis, (tx, ty) the
// translation; a point (x, y) maps to (a x + c y + tx, b x + d y + ty). GUI y points down. Each
// operation composes on the right (the new transform acts on points first) and returns the
// matrix, so calls chain.
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Matrix& scale(float s);
    // Radians; with y down a positive angle turns clockwise as seen.
    Matrix& rotate(float angle);
    Matrix& translate(float x, float y);
    std::pair<float, float> apply(float x, float y) const;
};

}  // namespace drovik
