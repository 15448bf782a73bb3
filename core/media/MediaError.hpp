#pragma once
// The one error type of the media layer. Its detail names what failed (the file, the track, the step)
// followed by FFmpeg's own description of the failure (av_strerror), for example
// "failed: cannot open /tmp/x.mov: Invalid data found when processing input". A stop token that
// stops a reader or a writer throws OperationCancelled instead (model/OperationCancelled.hpp).

#include "model/EngineError.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace ostraline {

enum class MediaErrorKind {
    failed, // a library call failed or the input is not usable
};

template <> struct EnumCases<MediaErrorKind> {
    static constexpr std::string_view typeName = "MediaError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<MediaErrorKind, std::string_view>, 1> cases = {{
        {MediaErrorKind::failed, "failed"},
    }};
};

class MediaError : public EngineError<MediaErrorKind> {
public:
    // `code` is FFmpeg's negative error number where there is one, else 0.
    explicit MediaError(std::string detail, int code = 0)
        : EngineError(Kind::failed, std::move(detail))
        , code_(code) {}

    // A failure of an FFmpeg call: `context` plus ": " plus av_strerror(code).
    static MediaError fromCode(const std::string& context, int code);

    int code() const noexcept { return code_; }

private:
    int code_ = 0;
};

} // namespace ostraline
