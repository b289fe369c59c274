/*
 * Builds poses as chains of elementary matrices in doubles, so that long products gather less
 * rounding than floats would. The builders start from identity4 and set only the cells they need,
 * operator* joins them, and toFloat narrows the finished product once for use with the float
 * matrices.
 */
#pragma once
// The hand renderer's 64-bit matrices: 4 x 4 doubles, column-major (element (row r, column c) at
// c * 4 + r), a product applying its rightmost factor first, rotations right-handed in degrees.
#include <array>
#include <cmath>
#include <numbers>

#include "client/render/gl/matrices.h"

namespace drovik::handmath {

using Mat4d = std::array<double, 16>;

inline constexpr double kDegree = std::numbers::pi / 180.0;

inline Mat4d identity4() {
    Mat4d m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}
// Argument-dependent lookup does not find this, since Mat4d is a std::array: code outside the
// namespace needs its using directive. T(1, 0, 0) * S(2, 2, 2) takes x = 3 to 7; swapped, to 8.
inline Mat4d operator*(const Mat4d& a, const Mat4d& b) {
    Mat4d out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            out[size_t(c * 4 + r)] = sum;
        }
    return out;
}
inline Mat4d T(double x, double y, double z) {
    Mat4d m = identity4();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}
inline Mat4d S(double x, double y, double z) {
    Mat4d m = identity4();
    m[0] = x, m[5] = y, m[10] = z;
    return m;
}
// Rx(90) takes (0, 1, 0) to (0, 0, 1).
inline Mat4d Rx(double degrees) {
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    Mat4d m = identity4();
    m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
    return m;
}
// Maps (0, 0, 1) to (sin, 0, cos).
inline Mat4d Ry(double degrees) {
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    Mat4d m = identity4();
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    return m;
}
// Rz(90) takes (1, 0, 0) to (0, 1, 0).
inline Mat4d Rz(double degrees) {
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    Mat4d m = identity4();
    m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
    return m;
}
inline Matrix4f toFloat(const Mat4d& m) {
    Matrix4f out;
    for (size_t i = 0; i < 16; ++i) out.m[i] = float(m[i]);
    return out;
}
inline Mat4d toDouble(const Matrix4f& m) {
    Mat4d out;
    for (size_t i = 0; i < 16; ++i) out[i] = double(m.m[i]);
    return out;
}

}  // namespace drovik::handmath
