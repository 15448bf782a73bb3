/*
 * Builds zoom beats and moves them to and from JSON. The constructor that takes values clamps the
 * times, whereas decode bypasses it, so a stored beat may be shorter than the minimum or end
 * before it starts. encode, decode and the hash list the same nine fields, and a field added to
 * one belongs in the others.
 */
#include "model/ZoomBeat.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

ZoomBeat::ZoomBeat(Uuid id, double start, double end, Point center, double scale, double rampIn,
                   double rampOut, Easing easing, bool isGenerated)
    : id(id)
    , center(center)
    , scale(scale)
    , rampIn(rampIn)
    , rampOut(rampOut)
    , easing(easing)
    , isGenerated(isGenerated) {
    // Written as "at least" tests so that NaN falls to the minimum.
    this->start = start >= 0 ? start : 0.0;
    // Needs the start already clamped: a start of -1 and an end of 0.1 give a beat from 0 to 0.3.
    this->end = end >= this->start + minimumDuration ? end : this->start + minimumDuration;
}

// The limit of half keeps the two ramps from overlapping: in a beat of 1 second, ramps of 0.8 and
// 0.3 become 0.5 and 0.3.
ZoomBeat::Ramps ZoomBeat::effectiveRamps() const {
    const double half = (end - start) * 0.5;
    return {half < rampIn ? half : rampIn, half < rampOut ? half : rampOut};
}

ZoomBeat ZoomBeat::decode(const JsonReader& reader) {
    // Fields assigned one by one: a stored beat keeps exactly its values.
    ZoomBeat beat;
    beat.id = reader.decode<Uuid>("id");
    beat.start = reader.decode<double>("start");
    beat.end = reader.decode<double>("end");
    beat.center = reader.decode<Point>("center");
    beat.scale = reader.decode<double>("scale");
    beat.rampIn = reader.decode<double>("rampIn");
    beat.rampOut = reader.decode<double>("rampOut");
    beat.easing = reader.decode<Easing>("easing");
    beat.isGenerated = reader.decode<bool>("isGenerated");
    return beat;
}

Json ZoomBeat::encode() const {
    Json out = Json::object();
    encodeField(out, "id", id);
    encodeField(out, "start", start);
    encodeField(out, "end", end);
    encodeField(out, "center", center);
    encodeField(out, "scale", scale);
    encodeField(out, "rampIn", rampIn);
    encodeField(out, "rampOut", rampOut);
    encodeField(out, "easing", easing);
    encodeField(out, "isGenerated", isGenerated);
    return out;
}

} // namespace ostraline

std::size_t std::hash<ostraline::ZoomBeat>::operator()(const ostraline::ZoomBeat& b) const noexcept {
    return ostraline::hashValues(b.id, b.start, b.end, b.center, b.scale, b.rampIn, b.rampOut, b.easing,
                                 b.isGenerated);
}
