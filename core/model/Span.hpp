#pragma once
// One manual cut: a stretch of source time the user removed by hand. start is never after end.

#include "model/Json.hpp"
#include "model/TimeRange.hpp"
#include "model/Uuid.hpp"

#include <cstddef>
#include <functional>

namespace ostraline {

struct Span {
    Uuid id;
    // First removed source second.
    double start;
    // Source second at which the kept material resumes.
    double end;

    // Stores the smaller time as start and the larger as end.
    Span(Uuid id, double start, double end);
    // A cut over a range, with a new random id.
    explicit Span(const TimeRange& range);

    double duration() const { return end - start; }
    // [start, end)
    TimeRange range() const { return {start, end}; }

    friend bool operator==(const Span&, const Span&) = default;

    static Span decode(const JsonReader& reader);
    Json encode() const;
};

} // namespace ostraline

template <> struct std::hash<ostraline::Span> {
    std::size_t operator()(const ostraline::Span& span) const noexcept;
};
