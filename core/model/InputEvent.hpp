#pragma once
// One sample of the input telemetry logged during a capture: when (seconds of source time), what
// happened, and where the pointer was (pixels of the recording, origin top left, y downwards).

#include "model/EnumText.hpp"
#include "model/Geometry.hpp"
#include "model/Json.hpp"

#include <cstddef>
#include <functional>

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

} // namespace ostraline

template <> struct std::hash<ostraline::InputEvent> {
    std::size_t operator()(const ostraline::InputEvent& event) const noexcept;
};
