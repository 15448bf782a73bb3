/*
 * Builds the perspective matrix of a tilt and inverts 3 × 3 matrices. The functions share one
 * column-major layout and inverse() divides by determinant(), so a change of layout has to reach
 * all of them.
 */
#include "compositor/TiltTransform.hpp"

#include <cmath>
#include <numbers>

namespace ostraline {

// With both angles 0 the result is f times the identity: (x, y, 1) becomes (f·x, f·y, f), which
// divides back to (x, y).
Matrix3 TiltTransform::forward(const Tilt& tilt, double focal) {
    const double ax = tilt.x * std::numbers::pi / 180.0;
    const double ay = tilt.y * std::numbers::pi / 180.0;
    const double f = focal;
    auto s = [](double v) { return static_cast<float>(v); };
    return {
        s(f * std::cos(ay)),
        s(f * std::sin(ax) * std::sin(ay)),
        s(std::cos(ax) * std::sin(ay)), // column 0
        0.0f,
        s(f * std::cos(ax)),
        s(-std::sin(ax)), // column 1
        0.0f,
        0.0f,
        s(f), // column 2
    };
}

float TiltTransform::determinant(const Matrix3& m) {
    // m[c * 3 + r]
    const float a = m[0], b = m[3], c = m[6];
    const float d = m[1], e = m[4], f = m[7];
    const float g = m[2], h = m[5], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

Matrix3 TiltTransform::inverse(const Matrix3& m) {
    const float a = m[0], b = m[3], c = m[6];
    const float d = m[1], e = m[4], f = m[7];
    const float g = m[2], h = m[5], i = m[8];
    // A zero determinant gives infinite or NaN entries.
    const float invDet = 1.0f / determinant(m);
    // Rows of the inverse: the adjugate over the determinant.
    const float r00 = (e * i - f * h) * invDet, r01 = (c * h - b * i) * invDet,
                r02 = (b * f - c * e) * invDet;
    const float r10 = (f * g - d * i) * invDet, r11 = (a * i - c * g) * invDet,
                r12 = (c * d - a * f) * invDet;
    const float r20 = (d * h - e * g) * invDet, r21 = (b * g - a * h) * invDet,
                r22 = (a * e - b * d) * invDet;
    // Listed column by column, as Matrix3 is stored.
    return {r00, r10, r20, r01, r11, r21, r02, r12, r22};
}

} // namespace ostraline
