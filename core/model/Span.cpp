/*
 * Builds manual cuts with their ends in order, and converts them to and from JSON and to a hash.
 */
#include "model/Span.hpp"

#include "model/Hashing.hpp"

#include <algorithm>

namespace ostraline {

Span::Span(Uuid id, double start, double end)
    : id(id)
    , start(std::min(start, end))
    , end(std::max(start, end)) {}

Span::Span(const TimeRange& range)
    : Span(Uuid(), range.lowerBound, range.upperBound) {}

Span Span::decode(const JsonReader& reader) {
    // Goes through the ordering constructor: a stored start of 5 and end of 2 are read as 2 to 5.
    return {reader.decode<Uuid>("id"), reader.decode<double>("start"), reader.decode<double>("end")};
}

Json Span::encode() const {
    Json out = Json::object();
    encodeField(out, "id", id);
    encodeField(out, "start", start);
    encodeField(out, "end", end);
    return out;
}

} // namespace ostraline

std::size_t std::hash<ostraline::Span>::operator()(const ostraline::Span& span) const noexcept {
    // Covers the same three fields that == compares.
    return ostraline::hashValues(span.id, span.start, span.end);
}
