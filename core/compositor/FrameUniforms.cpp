/*
 * Turns the members of the uniform struct into a run-time table of names, byte offsets and sizes.
 * A macro builds each row from the member's own identifier, so the three values of a row cannot
 * disagree, and fields() returns a view of one shared table.
 */
#include "compositor/FrameUniforms.hpp"

namespace ostraline {

// The # operator makes the name text from the member's spelling: canvasSize becomes {"canvasSize",
// 48, 8}.
#define OSTRALINE_FIELD(name)                                                                                \
    FrameUniforms::Field {                                                                                   \
#name, offsetof(FrameUniforms, name), sizeof(FrameUniforms::name)                                    \
    }

std::span<const FrameUniforms::Field> FrameUniforms::fields() {
    // The count must follow the list: too small does not compile, too large leaves rows with empty
    // names. Static storage keeps the returned span valid.
    static const std::array<Field, 33> table = {
        OSTRALINE_FIELD(backgroundTop),  OSTRALINE_FIELD(backgroundBottom), OSTRALINE_FIELD(shadowColor),
        OSTRALINE_FIELD(canvasSize),     OSTRALINE_FIELD(surfaceOrigin),    OSTRALINE_FIELD(surfaceSize),
        OSTRALINE_FIELD(cameraCenter),   OSTRALINE_FIELD(cameraScale),      OSTRALINE_FIELD(cornerRadius),
        OSTRALINE_FIELD(shadowRadius),   OSTRALINE_FIELD(shadowOffset),     OSTRALINE_FIELD(gradientAngle),
        OSTRALINE_FIELD(backgroundMode), OSTRALINE_FIELD(cursorPosition),   OSTRALINE_FIELD(ripplePosition),
        OSTRALINE_FIELD(cursorSize),     OSTRALINE_FIELD(cursorOpacity),    OSTRALINE_FIELD(rippleProgress),
        OSTRALINE_FIELD(bodyOrigin),     OSTRALINE_FIELD(bodySize),         OSTRALINE_FIELD(screenOrigin),
        OSTRALINE_FIELD(screenSize),     OSTRALINE_FIELD(bodyColor),        OSTRALINE_FIELD(bodyRadius),
        OSTRALINE_FIELD(screenRadius),   OSTRALINE_FIELD(deviceMode),       OSTRALINE_FIELD(notchWidth),
        OSTRALINE_FIELD(captionOrigin),  OSTRALINE_FIELD(captionSize),      OSTRALINE_FIELD(tiltInverse),
        OSTRALINE_FIELD(tiltCenter),     OSTRALINE_FIELD(tiltEnabled),      OSTRALINE_FIELD(sourceCrop),
    };
    return table;
}

#undef OSTRALINE_FIELD

} // namespace ostraline
