#pragma once
// The one error type of the media layer. Its text names what failed (the file, the track, the step)
// followed by FFmpeg's own description of the failure (av_strerror), for example
// "cannot open /tmp/x.mov: Invalid data found when processing input".

#include <exception>
#include <string>

namespace ostraline {

class MediaError : public std::exception {
public:
    enum class Kind {
        failed,    // a library call failed or the input is not usable
        cancelled, // the caller's stop token was triggered while reading
    };

    // `code` is FFmpeg's negative error number where there is one, else 0.
    explicit MediaError(std::string message, int code = 0, Kind kind = Kind::failed);

    // A failure of an FFmpeg call: `context` plus ": " plus av_strerror(code).
    static MediaError fromCode(const std::string& context, int code);
    static MediaError cancelledError();

    Kind kind() const noexcept { return kind_; }
    bool isCancelled() const noexcept { return kind_ == Kind::cancelled; }
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    int code_ = 0;
    Kind kind_ = Kind::failed;
};

} // namespace ostraline
