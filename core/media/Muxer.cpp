#include "media/Muxer.hpp"

namespace ostraline::ffmpeg {

void Muxer::OutputDeleter::operator()(AVFormatContext* c) const {
    if (!c) return;
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
}

Muxer::Muxer(std::filesystem::path path, const char* format)
    : path_(std::move(path)) {
    initialise();
    AVFormatContext* raw = nullptr;
    const std::string name = path_.string();
    check(avformat_alloc_output_context2(&raw, nullptr, format, name.c_str()),
          "cannot make a writer for " + name);
    output_.reset(raw);
}

Muxer::~Muxer() {
    cancel();
}

AVStream* Muxer::newStream() {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream) throw MediaError::fromCode("cannot add a track to " + path_.string(), AVERROR(ENOMEM));
    return stream;
}

void Muxer::start(bool fragmented) {
    AVFormatContext* out = output_.get();
    const std::string name = path_.string();
    if (!(out->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&out->pb, name.c_str(), AVIO_FLAG_WRITE), "cannot create " + name);
    // Bounded interleaving: a track that lags (or that is written after the others) is not held in
    // memory for long.
    out->max_interleave_delta = 1000000;
    AVDictionary* options = nullptr;
    // The edit lists that hide the AAC encoder's priming and padding are stated in the movie's time
    // scale; the default of 1000 would round a track's end to the millisecond.
    av_dict_set(&options, "movie_timescale", "48000", 0);
    if (fragmented) {
        // delay_moov writes the header with the first fragment, so that it can hold the edit list
        // that puts the first frame at time zero despite B-frame reordering.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
        out->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    }
    const int rc = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (rc < 0) fail(MediaError::fromCode("cannot start writing " + name, rc));
    std::lock_guard lock(mutex_);
    state_ = State::writing;
}

void Muxer::write(AVStream* stream, AVPacket* packet, AVRational from) {
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, from, stream->time_base);
    std::lock_guard lock(mutex_);
    // Checked again under the lock: a cancel from another thread may have closed the file since
    // the caller last looked.
    if (failed_) throw MediaError("writing " + path_.string() + " failed earlier: " + failure_);
    if (state_ == State::cancelled) throw MediaError("writing " + path_.string() + " has been cancelled");
    if (state_ != State::writing) throw MediaError("writing " + path_.string() + " has finished");
    const int rc = av_interleaved_write_frame(output_.get(), packet);
    if (rc < 0) {
        keepFailure("cannot write " + path_.string() + ": " + errorText(rc));
        throw MediaError(failure_, rc);
    }
}

void Muxer::finish() {
    std::lock_guard lock(mutex_);
    if (failed_) throw MediaError("writing " + path_.string() + " failed earlier: " + failure_);
    if (state_ == State::cancelled) throw MediaError("writing " + path_.string() + " has been cancelled");
    if (state_ == State::finished) return;
    AVFormatContext* out = output_.get();
    int rc = av_write_trailer(out);
    state_ = State::finished;
    if (rc >= 0 && out->pb && !(out->oformat->flags & AVFMT_NOFILE)) rc = avio_closep(&out->pb);
    if (rc < 0) {
        keepFailure("cannot finish " + path_.string() + ": " + errorText(rc));
        throw MediaError(failure_, rc);
    }
}

void Muxer::cancel() noexcept {
    std::lock_guard lock(mutex_);
    if (state_ == State::finished || state_ == State::cancelled) return;
    state_ = State::cancelled;
    closeFile();
}

void Muxer::closeFile() noexcept {
    AVFormatContext* out = output_.get();
    if (out && out->pb && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
}

void Muxer::throwIfFailed() const {
    if (failed_) {
        std::lock_guard lock(mutex_);
        throw MediaError("writing " + path_.string() + " failed earlier: " + failure_);
    }
}

void Muxer::requireWriting() const {
    throwIfFailed();
    switch (state_.load()) {
    case State::settingUp:
        throw MediaError("writing " + path_.string() + " has not started");
    case State::finished:
        throw MediaError("writing " + path_.string() + " has finished");
    case State::cancelled:
        throw MediaError("writing " + path_.string() + " has been cancelled");
    case State::writing:
        break;
    }
}

void Muxer::fail(const MediaError& error) {
    {
        std::lock_guard lock(mutex_);
        keepFailure(error.detail());
    }
    throw error;
}

void Muxer::keepFailure(std::string text) {
    if (failed_) return;
    failure_ = std::move(text);
    failed_ = true;
}

} // namespace ostraline::ffmpeg
