/*
 * Fills column-major matrices for projection and rotation, multiplies them, and composes the GUI's
 * 2D pose. The 4 x 4 factories start from all zeros and write only the elements that differ, while
 * the 2D operations change the pose in place. Their order therefore matters: a translation passes
 * through whatever scale and rotation the pose already holds.
 */
#include "client/render/gl/matrices.h"

#include <cmath>

namespace drovik {

Matrix4f Matrix4f::identity() {
    Matrix4f r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Matrix4f Matrix4f::perspective(float fovY, float aspect, float near, float far) {
    Matrix4f r;
    float f = 1.0f / std::tan(fovY / 2.0f);
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (far + near) / (near - far);
    // Makes clip w equal to -z, so m[15] must stay 0. With near 1 and far 3, m[10] is -2 and m[14]
    // is -3: z = -1 gives -1 / 1 = -1, z = -3 gives 3 / 3 = 1.
    r.m[11] = -1.0f;
    r.m[14] = 2.0f * far * near / (near - far);
    return r;
}

Matrix4f Matrix4f::orthographic(float left, float right, float bottom, float top, float near, float far) {
    Matrix4f r;
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = -2.0f / (far - near);
    // Moves the range's middle to 0: for 0 to 200, x = 200 becomes 2 - 1 = 1. Equal bounds would
    // divide by zero.
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(far + near) / (far - near);
    r.m[15] = 1.0f;
    return r;
}

Matrix4f Matrix4f::rotationX(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    Matrix4f r;
    r.m[0] = 1.0f;
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    r.m[15] = 1.0f;
    return r;
}

Matrix4f Matrix4f::rotationY(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    Matrix4f r;
    r.m[0] = c;
    r.m[2] = -s;
    r.m[5] = 1.0f;
    r.m[8] = s;
    r.m[10] = c;
    r.m[15] = 1.0f;
    return r;
}

Matrix4f Matrix4f::operator*(const Matrix4f& other) const {
    Matrix4f r;
    for (int j = 0; j < 4; ++j) {
        // Column j of the result: the columns of this weighted by column j of other, four
        // components at a time, k in order.
        float column[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            float weight = other.m[j * 4 + k];
            for (int i = 0; i < 4; ++i) column[i] += m[k * 4 + i] * weight;
        }
        for (int i = 0; i < 4; ++i) r.m[j * 4 + i] = column[i];
    }
    return r;
}

Matrix& Matrix::scale(float s) {
    a *= s;
    b *= s;
    c *= s;
    d *= s;
    return *this;
}

Matrix& Matrix::rotate(float angle) {
    float co = std::cos(angle);
    float si = std::sin(angle);
    // All four products need the old axes, so nothing is stored until they are done. A quarter
    // turn of the identity gives (a, b) = (0, 1) and (c, d) = (-1, 0).
    float na = a * co + c * si;
    float nb = b * co + d * si;
    float nc = c * co - a * si;
    float nd = d * co - b * si;
    a = na;
    b = nb;
    c = nc;
    d = nd;
    return *this;
}

Matrix& Matrix::translate(float x, float y) {
    // The offset is measured along the current axes: after scale(2), translate(3, 0) adds 6 to tx.
    tx += a * x + c * y;
    ty += b * x + d * y;
    return *this;
}

std::pair<float, float> Matrix::apply(float x, float y) const {
    return {a * x + c * y + tx, b * x + d * y + ty};
}

}  // namespace drovik
