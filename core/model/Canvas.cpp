/*
 * Supplies the picker texts for the content mode and reads and writes the canvas with its shadow
 * and tilt. Canvas::decode is lenient and fills gaps from a default-made canvas, while Shadow and
 * Tilt read their own keys without fallbacks. Defaults thus apply to a shadow or tilt as a whole,
 * not to its parts.
 */
#include "model/Canvas.hpp"

namespace ostraline {

std::string_view displayName(ContentMode mode) {
    switch (mode) {
    case ContentMode::fill:
        return "Fill the frame";
    case ContentMode::fit:
        return "Show everything";
    }
    return {};
}

std::string_view summary(ContentMode mode) {
    switch (mode) {
    case ContentMode::fill:
        return "Crops the sides to fill the shape. Zooms pan the crop.";
    case ContentMode::fit:
        return "Keeps the whole screen visible, with space around it.";
    }
    return {};
}

// Braces evaluate their entries from left to right, so the keys are read in this order, which also
// has to match the order of the members. A shadow object holding just a radius does not get the
// default opacity of 0.45.
Shadow Shadow::decode(const JsonReader& reader) {
    return {reader.decode<double>("radius"), reader.decode<double>("opacity"),
            reader.decode<Point>("offset")};
}

Json Shadow::encode() const {
    Json out = Json::object();
    encodeField(out, "radius", radius);
    encodeField(out, "opacity", opacity);
    encodeField(out, "offset", offset);
    return out;
}

Tilt Tilt::decode(const JsonReader& reader) {
    return {reader.decode<double>("x"), reader.decode<double>("y")};
}

Json Tilt::encode() const {
    Json out = Json::object();
    encodeField(out, "x", x);
    encodeField(out, "y", y);
    return out;
}

Canvas Canvas::decode(const JsonReader& reader) {
    // The fallbacks are taken from this object, so the member initialisers in the header are the
    // one place where a default is set.
    const Canvas defaults;
    Canvas out;
    // Keys are read in field order, so the first problem in that order is the one reported.
    out.ratio = reader.decodeOr<AspectRatio>("ratio", defaults.ratio);
    out.background = reader.decodeOr<Background>("background", defaults.background);
    out.inset = reader.decodeOr<double>("inset", defaults.inset);
    out.cornerRadius = reader.decodeOr<double>("cornerRadius", defaults.cornerRadius);
    out.shadow = reader.decodeOr<Shadow>("shadow", defaults.shadow);
    // Has no fallback value: a missing or null key means that there is no device frame.
    out.deviceFrame = reader.decodeIfPresent<DeviceFrame>("deviceFrame");
    out.tilt = reader.decodeOr<Tilt>("tilt", defaults.tilt);
    out.contentMode = reader.decodeOr<ContentMode>("contentMode", defaults.contentMode);
    out.contentAnchor = reader.decodeOr<Point>("contentAnchor", defaults.contentAnchor);
    return out;
}

Json Canvas::encode() const {
    Json out = Json::object();
    encodeField(out, "ratio", ratio);
    encodeField(out, "background", background);
    // Values equal to the defaults are written too, so a later change of the defaults does not
    // alter canvases that are already saved.
    encodeField(out, "inset", inset);
    encodeField(out, "cornerRadius", cornerRadius);
    encodeField(out, "shadow", shadow);
    encodeField(out, "deviceFrame", deviceFrame);
    encodeField(out, "tilt", tilt);
    encodeField(out, "contentMode", contentMode);
    encodeField(out, "contentAnchor", contentAnchor);
    return out;
}

} // namespace ostraline
