/*
 * Holds the table of built-in device bodies and the arithmetic that turns their proportions into a
 * height, a fit test and a label. Each built-in is a constant made on first use, and all() gathers
 * copies of them into one list. Decoding rebuilds a device from its own stored values without
 * consulting that list, so changing a built-in leaves devices decoded from JSON as they were.
 */
#include "model/DeviceFrame.hpp"

#include "model/Hashing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ostraline {

const DeviceFrame::Bezel& DeviceFrame::Bezel::uniform() {
    static const Bezel value{0.012, 0.012, 0.012};
    return value;
}

DeviceFrame::Bezel DeviceFrame::Bezel::decode(const JsonReader& reader) {
    return {reader.decode<double>("top"), reader.decode<double>("bottom"), reader.decode<double>("side")};
}

Json DeviceFrame::Bezel::encode() const {
    Json out = Json::object();
    encodeField(out, "top", top);
    encodeField(out, "bottom", bottom);
    encodeField(out, "side", side);
    return out;
}

// The screen's width is the body's less both side bezels, and its height follows from the aspect.
// For macBookPro at width 1000: 1000 * 0.036 = 36 for the top and bottom bezels, plus 978 / 1.6 =
// 611.25, gives 647.25.
double DeviceFrame::bodyHeightForWidth(double width) const {
    // The comparison is false for NaN too, so a NaN aspect also falls back to 0.0001.
    const double aspect = screenAspect > 0.0001 ? screenAspect : 0.0001;
    return width * (bezel.top + bezel.bottom) + width * (1 - 2 * bezel.side) / aspect;
}

bool DeviceFrame::mismatches(double aspect) const {
    // Written as "not greater than" so that NaN also answers false.
    if (!(aspect > 0) || !(screenAspect > 0)) return false;
    // Larger over smaller treats too wide and too tall alike. On a 1.6 screen, 16:9 gives about
    // 1.11 and fits; on a 0.75 screen, 4:3 gives about 1.78 and mismatches.
    return std::max(aspect, screenAspect) / std::min(aspect, screenAspect) > 1.25;
}

std::string DeviceFrame::screenAspectDescription() const {
    char buffer[512]; // room for the largest double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, screenAspect, std::chars_format::fixed, 2);
    // to_chars writes no terminating null, so the text is bounded by result.ptr. A failed
    // conversion leaves it empty, and the description is then just ":1".
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    return text + ":1";
}

// The values follow the order in which the struct declares its fields. bodyRadius comes before
// screenRadius, and as both are doubles, swapping them would still compile.
const DeviceFrame& DeviceFrame::macBookPro() {
    static const DeviceFrame value{"macbook-pro-16",
                                   "MacBook Pro 16\u2033",
                                   Kind::laptop,
                                   1.6,
                                   {0.016, 0.02, 0.011},
                                   0.018,
                                   0.008,
                                   "#2B2B2E",
                                   true};
    return value;
}

// Differs from macBookPro only in id, name and body colour.
const DeviceFrame& DeviceFrame::macBookAir() {
    static const DeviceFrame value{"macbook-air-15",
                                   "MacBook Air 15\u2033",
                                   Kind::laptop,
                                   1.6,
                                   {0.016, 0.02, 0.011},
                                   0.018,
                                   0.008,
                                   "#B9BCC0",
                                   true};
    return value;
}

// The aspect is divided as doubles; 16 / 9 in integers would give 1.
const DeviceFrame& DeviceFrame::studioDisplay() {
    static const DeviceFrame value{"studio-display",
                                   "Studio Display",
                                   Kind::display,
                                   16.0 / 9.0,
                                   {0.028, 0.028, 0.024},
                                   0.014,
                                   0.004,
                                   "#C6C9CD",
                                   false};
    return value;
}

// Width over height of an upright screen, about 0.46, so the body comes out taller than wide.
const DeviceFrame& DeviceFrame::iPhonePro() {
    static const DeviceFrame value{"iphone-pro",    "iPhone Pro",       Kind::phone,
                                   1179.0 / 2556.0, {0.03, 0.03, 0.03}, 0.135,
                                   0.112,           "#4A4A4E",          true};
    return value;
}

const DeviceFrame& DeviceFrame::iPadPro() {
    static const DeviceFrame value{"ipad-pro", "iPad Pro", Kind::tablet, 0.75, {0.032, 0.032, 0.032},
                                   0.052,      0.03,       "#3A3A3D",    false};
    return value;
}

// Going through the functions builds each device before it is copied, whatever was called earlier.
const std::vector<DeviceFrame>& DeviceFrame::all() {
    static const std::vector<DeviceFrame> value{macBookPro(), macBookAir(), studioDisplay(), iPhonePro(),
                                                iPadPro()};
    return value;
}

DeviceFrame DeviceFrame::decode(const JsonReader& reader) {
    DeviceFrame out;
    out.id = reader.decode<std::string>("id");
    out.name = reader.decode<std::string>("name");
    out.kind = reader.decode<Kind>("kind");
    out.screenAspect = reader.decode<double>("screenAspect");
    out.bezel = reader.decode<Bezel>("bezel");
    out.bodyRadius = reader.decode<double>("bodyRadius");
    out.screenRadius = reader.decode<double>("screenRadius");
    out.bodyColor = reader.decode<std::string>("bodyColor");
    out.hasNotch = reader.decode<bool>("hasNotch");
    return out;
}

Json DeviceFrame::encode() const {
    Json out = Json::object();
    encodeField(out, "id", id);
    encodeField(out, "name", name);
    encodeField(out, "kind", kind);
    encodeField(out, "screenAspect", screenAspect);
    encodeField(out, "bezel", bezel);
    encodeField(out, "bodyRadius", bodyRadius);
    encodeField(out, "screenRadius", screenRadius);
    encodeField(out, "bodyColor", bodyColor);
    encodeField(out, "hasNotch", hasNotch);
    return out;
}

} // namespace ostraline

std::size_t std::hash<ostraline::DeviceFrame::Bezel>::operator()(
    const ostraline::DeviceFrame::Bezel& bezel) const noexcept {
    return ostraline::hashValues(bezel.top, bezel.bottom, bezel.side);
}

// Covers the same nine fields as operator==. The bezel goes through its own hash above, so a field
// added to either struct belongs in the matching hash as well.
std::size_t
std::hash<ostraline::DeviceFrame>::operator()(const ostraline::DeviceFrame& frame) const noexcept {
    return ostraline::hashValues(frame.id, frame.name, frame.kind, frame.screenAspect, frame.bezel,
                                 frame.bodyRadius, frame.screenRadius, frame.bodyColor, frame.hasNotch);
}
