/*
 * Converts the pointer settings to and from JSON and hashes a drawn pointer frame. The two types
 * meet only in this source: settings are stored, while frames are merely compared and hashed.
 */
#include "model/CursorStyle.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

CursorStyle CursorStyle::decode(const JsonReader& reader) {
    CursorStyle out;
    out.smoothing = reader.decode<double>("smoothing");
    out.scale = reader.decode<double>("scale");
    out.motionBlur = reader.decode<bool>("motionBlur");
    out.clickRipple = reader.decode<bool>("clickRipple");
    out.hideWhenIdle = reader.decodeIfPresent<double>("hideWhenIdle");
    return out;
}

Json CursorStyle::encode() const {
    Json out = Json::object();
    encodeField(out, "smoothing", smoothing);
    encodeField(out, "scale", scale);
    encodeField(out, "motionBlur", motionBlur);
    encodeField(out, "clickRipple", clickRipple);
    encodeField(out, "hideWhenIdle", hideWhenIdle);
    return out;
}

} // namespace ostraline

// Points are hashed by coordinate, so that 0 and -0, which operator== treats as equal, also give
// equal hashes.
std::size_t
std::hash<ostraline::CursorFrame>::operator()(const ostraline::CursorFrame& frame) const noexcept {
    return ostraline::hashValues(frame.position.x, frame.position.y, frame.opacity, frame.scale,
                                 frame.rippleProgress, frame.ripplePosition.x, frame.ripplePosition.y);
}
