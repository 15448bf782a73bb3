#pragma once
// What to record: where the movie goes, its size in pixels and frame rate, and which audio to
// capture. A plain value made with all six fields.

#include "model/Geometry.hpp"
#include "model/Url.hpp"

namespace ostraline {

struct CaptureConfiguration {
    Url outputURL;    // a file URL; a file already there is replaced
    Size size;        // pixels; the video track uses the whole-number parts
    double frameRate; // frames per second; its whole-number part is the capture rate
    bool capturesAudio;
    bool capturesMicrophone;
    bool capturesCursor; // stored only: the pointer is never drawn, the compositor draws its own

    CaptureConfiguration(Url outputURL, Size size, double frameRate, bool capturesAudio,
                         bool capturesMicrophone, bool capturesCursor)
        : outputURL(std::move(outputURL))
        , size(size)
        , frameRate(frameRate)
        , capturesAudio(capturesAudio)
        , capturesMicrophone(capturesMicrophone)
        , capturesCursor(capturesCursor) {}

    // A new movie location in the temporary directory: "take-" + a new UUID + ".mov".
    static Url temporaryTakeURL();
};

} // namespace ostraline
