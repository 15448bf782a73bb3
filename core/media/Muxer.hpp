#pragma once
// Private to the media layer: the MPEG-4 family file (QuickTime, MPEG-4, M4A) that a MovieWriter or
// an AudioFileWriter writes, shared by its tracks. Packets of every track go in through one lock, and
// finish() and cancel() close the file under that same lock, so a write never meets a closed file,
// whichever thread cancels. The first failure of the file is kept: every later call throws it.
#ifndef OSTRALINE_INSIDE_MEDIA
#error "media/Muxer.hpp is internal to ostraline::media"
#endif

#include "media/FfmpegSupport.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace ostraline::ffmpeg {

class Muxer {
public:
    enum class State { settingUp, writing, finished, cancelled };

    // `format` is FFmpeg's muxer name ("mov", "mp4", "ipod"). Throws MediaError.
    Muxer(std::filesystem::path path, const char* format);
    // Closes the file as it is, like cancel().
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const AVOutputFormat* format() const { return output_->oformat; }

    // Set-up, before start(): a new track of the file. Throws MediaError.
    AVStream* newStream();
    // Opens the file (replacing one there) and writes its header; `fragmented` writes a header up
    // front and then self-contained fragments of about a second, each flushed as it is completed.
    // Throws MediaError.
    void start(bool fragmented);

    // Any thread, while writing: rescales `packet` from `from` to the stream's time base and hands
    // it to the interleaving muxer. Throws MediaError when the write fails (a failure of the file),
    // or when the file has been finished or cancelled.
    void write(AVStream* stream, AVPacket* packet, AVRational from);
    // Writes the index and closes the file. Throws MediaError.
    void finish();
    // Closes the file as it is, without an index; no effect once finished or cancelled. Any thread;
    // waits for a write under way. Never throws.
    void cancel() noexcept;

    State state() const { return state_; }
    // Throws MediaError "writing … failed earlier: …" once the file has failed.
    void throwIfFailed() const;
    // Throws unless writing is under way (started, neither finished nor cancelled, no failure).
    void requireWriting() const;
    // Keeps `error` as the file's failure when it is the first, and throws it.
    [[noreturn]] void fail(const MediaError& error);

private:
    struct OutputDeleter {
        void operator()(AVFormatContext* c) const;
    };
    // Under mutex_.
    void closeFile() noexcept;
    void keepFailure(std::string text);

    std::filesystem::path path_;
    std::unique_ptr<AVFormatContext, OutputDeleter> output_;
    mutable std::mutex mutex_;
    std::atomic<State> state_{State::settingUp}; // changed under mutex_, read anywhere
    std::atomic<bool> failed_{false};
    std::string failure_; // written once, under mutex_, before failed_ is set
};

} // namespace ostraline::ffmpeg
