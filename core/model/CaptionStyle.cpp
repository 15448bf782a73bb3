/*
 * Builds, reads, writes and hashes caption styles and names the caption positions. decode passes
 * every key straight to the constructor, and encode writes the same seven keys back.
 */
#include "model/CaptionStyle.hpp"

#include "model/Hashing.hpp"

namespace ostraline {

// Declaring this constructor leaves the struct without a default one, so a style cannot exist with
// unset fields. The values are taken as given, with no range check.
CaptionStyle::CaptionStyle(std::string fontName, double fontScale, bool highlightPerWord, Position position,
                           std::string textColor, std::string highlightColor, double backgroundOpacity)
    : fontName(std::move(fontName))
    , fontScale(fontScale)
    , highlightPerWord(highlightPerWord)
    , position(position)
    , textColor(std::move(textColor))
    , highlightColor(std::move(highlightColor))
    , backgroundOpacity(backgroundOpacity) {}

std::string_view displayName(CaptionStyle::Position position) {
    switch (position) {
    case CaptionStyle::Position::top:
        return "Top";
    case CaptionStyle::Position::center:
        return "Center";
    case CaptionStyle::Position::bottom:
        return "Bottom";
    }
    return {};
}

// The braces call the constructor and guarantee that the keys are read from left to right, which
// parentheses would not. The entries follow the parameter order; swapping the two colours would
// still compile.
CaptionStyle CaptionStyle::decode(const JsonReader& reader) {
    return {reader.decode<std::string>("fontName"),    reader.decode<double>("fontScale"),
            reader.decode<bool>("highlightPerWord"),   reader.decode<Position>("position"),
            reader.decode<std::string>("textColor"),   reader.decode<std::string>("highlightColor"),
            reader.decode<double>("backgroundOpacity")};
}

Json CaptionStyle::encode() const {
    Json out = Json::object();
    encodeField(out, "fontName", fontName);
    encodeField(out, "fontScale", fontScale);
    encodeField(out, "highlightPerWord", highlightPerWord);
    encodeField(out, "position", position);
    encodeField(out, "textColor", textColor);
    encodeField(out, "highlightColor", highlightColor);
    encodeField(out, "backgroundOpacity", backgroundOpacity);
    return out;
}

} // namespace ostraline

// Covers all seven fields that operator== compares, so equal styles hash alike. The position goes
// in as its rawValue, not as the enum itself.
std::size_t std::hash<ostraline::CaptionStyle>::operator()(const ostraline::CaptionStyle& s) const noexcept {
    return ostraline::hashValues(s.fontName, s.fontScale, s.highlightPerWord, ostraline::rawValue(s.position),
                                 s.textColor, s.highlightColor, s.backgroundOpacity);
}
