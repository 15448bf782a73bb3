/*
 * Converts one telemetry event to and from JSON, with its kind stored as a case name, and hashes
 * it.
 */
#include "model/InputEvent.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

InputEvent InputEvent::decode(const JsonReader& reader) {
    return {reader.decode<double>("time"), reader.decode<Kind>("kind"), reader.decode<Point>("location")};
}

Json InputEvent::encode() const {
    Json out = Json::object();
    encodeField(out, "time", time);
    encodeField(out, "kind", kind);
    encodeField(out, "location", location);
    return out;
}

} // namespace ostraline

// The kind is hashed through its case name and the location by coordinate, in a fixed order.
std::size_t std::hash<ostraline::InputEvent>::operator()(const ostraline::InputEvent& event) const noexcept {
    return ostraline::hashValues(event.time, ostraline::rawValue(event.kind), event.location.x,
                                 event.location.y);
}
