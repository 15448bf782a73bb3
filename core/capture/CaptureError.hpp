#pragma once
// The failures of starting and stopping a screen recording. captureUnavailable and writerFailed
// carry the underlying system's text as their detail; the other kinds have none. The application
// turns each kind into a sentence of its own rather than showing what().

#include "model/EngineError.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace ostraline {

enum class CaptureErrorKind {
    captureUnavailable,
    writerFailed,
    permissionDenied,
    microphoneDenied,
    noDisplayAvailable,
    alreadyRecording,
    notRecording,
};

template <> struct EnumCases<CaptureErrorKind> {
    static constexpr std::string_view typeName = "CaptureError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<CaptureErrorKind, std::string_view>, 7> cases = {{
        {CaptureErrorKind::captureUnavailable, "captureUnavailable"},
        {CaptureErrorKind::writerFailed, "writerFailed"},
        {CaptureErrorKind::permissionDenied, "permissionDenied"},
        {CaptureErrorKind::microphoneDenied, "microphoneDenied"},
        {CaptureErrorKind::noDisplayAvailable, "noDisplayAvailable"},
        {CaptureErrorKind::alreadyRecording, "alreadyRecording"},
        {CaptureErrorKind::notRecording, "notRecording"},
    }};
};

class CaptureError : public EngineError<CaptureErrorKind> {
public:
    using EngineError::EngineError;
};

} // namespace ostraline
