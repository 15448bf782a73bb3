#pragma once
// The perspective of the canvas tilt: the matrix that maps a point (x, y, 1) of the untilted plane,
// relative to the tilt centre, to homogeneous canvas coordinates; the plane turned about its vertical
// axis, then its horizontal axis, and seen from the focal distance.

#include "model/Canvas.hpp"

#include <array>

namespace ostraline {

// A 3 × 3 matrix of 32-bit floats, column-major: element (column c, row r) at [c * 3 + r].
using Matrix3 = std::array<float, 9>;

struct TiltTransform {
    // Angles in degrees; focal length in pixels. Entries computed in doubles, stored as floats.
    static Matrix3 forward(const Tilt& tilt, double focal);

    // The determinant in 32-bit floats.
    static float determinant(const Matrix3& m);
    // The inverse in 32-bit floats; the caller checks the determinant first.
    static Matrix3 inverse(const Matrix3& m);
};

} // namespace ostraline
