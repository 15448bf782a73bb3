#pragma once
// The capture interface the editor session holds: start a recording, stop it and get the
// Recording back, and how much input telemetry can be recorded. Start and stop block until done
// (the app runs them on a worker thread) and are never overlapped by the caller;
// telemetryAvailability() may be read from any thread at any time.

#include "capture/CaptureConfiguration.hpp"
#include "capture/TelemetryAvailability.hpp"
#include "model/Recording.hpp"

namespace ostraline {

class ScreenCapturer {
public:
    virtual ~ScreenCapturer() = default;

    // Throws CaptureError.
    virtual void startCapture(const CaptureConfiguration& configuration) = 0;
    // Throws CaptureError.
    virtual Recording stopCapture() = 0;
    virtual TelemetryAvailability telemetryAvailability() const = 0;
};

} // namespace ostraline
