/*
 * Converts points and sizes to and from JSON objects and hashes them for use as keys or as parts
 * of larger values.
 */
#include "model/Geometry.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

// Braced initialisers are evaluated left to right, so "x" is read before "y".
Point Point::decode(const JsonReader& reader) {
    return {reader.decode<double>("x"), reader.decode<double>("y")};
}

Json Point::encode() const {
    Json out = Json::object();
    encodeField(out, "x", x);
    encodeField(out, "y", y);
    return out;
}

Size Size::decode(const JsonReader& reader) {
    return {reader.decode<double>("width"), reader.decode<double>("height")};
}

Json Size::encode() const {
    Json out = Json::object();
    encodeField(out, "width", width);
    encodeField(out, "height", height);
    return out;
}

} // namespace ostraline

std::size_t std::hash<ostraline::Point>::operator()(const ostraline::Point& p) const noexcept {
    return ostraline::hashValues(p.x, p.y);
}

// Order matters in the combination, so swapping width and height normally changes the hash.
std::size_t std::hash<ostraline::Size>::operator()(const ostraline::Size& s) const noexcept {
    return ostraline::hashValues(s.width, s.height);
}
