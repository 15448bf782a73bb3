#pragma once
// Point and Size: the two small geometric values every model value uses. Their unit depends on
// the use (pixels of the recording, normalised 0 to 1, or output pixels); y grows downwards.

#include "model/Json.hpp"

#include <cstddef>
#include <functional>

namespace ostraline {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;

    static Point decode(const JsonReader& reader);
    Json encode() const;
};

struct Size {
    double width = 0;
    double height = 0;

    // Width over height; exactly 0 for a zero height (a negative height gives a negative aspect).
    double aspect() const { return height == 0 ? 0.0 : width / height; }

    friend bool operator==(const Size&, const Size&) = default;

    static Size decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::Point> {
    std::size_t operator()(const ostraline::Point& p) const noexcept;
};
template <> struct std::hash<ostraline::Size> {
    std::size_t operator()(const ostraline::Size& s) const noexcept;
};
