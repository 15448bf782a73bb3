/*
 * Composes a capture error's message once, at construction, from its case and detail text. Only
 * the first two cases include the detail in the message.
 */
#include "capture/CaptureError.hpp"

namespace ostraline {

namespace {

std::string describe(CaptureError::Case kind, const std::string& text) {
    switch (kind) {
    case CaptureError::Case::captureUnavailable:
        return "Screen capture is unavailable: " + text;
    case CaptureError::Case::writerFailed:
        return "The movie writer failed: " + text;
    case CaptureError::Case::permissionDenied:
        return "Screen recording was not permitted.";
    case CaptureError::Case::microphoneDenied:
        return "Microphone access was refused.";
    case CaptureError::Case::noDisplayAvailable:
        return "No display is available to record.";
    case CaptureError::Case::alreadyRecording:
        return "A recording is already running.";
    case CaptureError::Case::notRecording:
        return "No recording is running.";
    }
    // Reached only by a value outside the listed cases.
    return "Screen capture failed.";
}

} // namespace

// The message is built from the members because `text` has been moved from, so `kind_` and `text_`
// must be declared before `description_`.
CaptureError::CaptureError(Case kind, std::string text)
    : kind_(kind)
    , text_(std::move(text))
    , description_(describe(kind_, text_)) {}

} // namespace ostraline
