#pragma once
// The failures of starting and stopping a screen recording. Cases with a payload carry the
// underlying system's text.

#include <exception>
#include <string>

namespace ostraline {

class CaptureError : public std::exception {
public:
    enum class Case {
        captureUnavailable,
        writerFailed,
        permissionDenied,
        microphoneDenied,
        noDisplayAvailable,
        alreadyRecording,
        notRecording,
    };

    explicit CaptureError(Case kind, std::string text = {});

    Case kind() const { return kind_; }
    // The payload of captureUnavailable and writerFailed; empty for the other cases.
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Case kind_;
    std::string text_;
    std::string description_;
};

} // namespace ostraline
