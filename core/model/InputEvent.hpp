#pragma once
// One sample of the input telemetry logged during a capture: when (seconds of source time), what
// happened, and where the pointer was (pixels of the recording, origin top left, y downwards).

#include "model/EnumText.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace ostraline {

struct InputEvent {
    enum class Kind { move, down, up, drag, scroll, keyPress };

    double time = 0;
    Kind kind = Kind::move;
    Point location;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;

    static InputEvent decode(const JsonReader& reader);
    Json encode() const;
};

template <> struct EnumCases<InputEvent::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<InputEvent::Kind, std::string_view>, 6> cases = {{
        {InputEvent::Kind::move, "move"},
        {InputEvent::Kind::down, "down"},
        {InputEvent::Kind::up, "up"},
        {InputEvent::Kind::drag, "drag"},
        {InputEvent::Kind::scroll, "scroll"},
        {InputEvent::Kind::keyPress, "keyPress"},
    }};
};

// Decodes the JSON text of a list of events (the telemetry file) straight into the events, without
// building a document tree: an hour of telemetry is several hundred thousand events. The result
// and every error (its kind and coding path) are those of parseJson followed by decoding a
// std::vector<InputEvent>.
std::vector<InputEvent> decodeInputEvents(std::string_view text);

} // namespace ostraline

template <> struct std::hash<ostraline::InputEvent> {
    std::size_t operator()(const ostraline::InputEvent& event) const noexcept;
};
