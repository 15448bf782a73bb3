/*
 * Decodes a video track into BGRA pictures, one per call, optionally from a start time. With a
 * start set, next() first looks for the last frame not after it, which it can only recognise by
 * decoding one frame further; that extra frame is kept for the following call. From then on each
 * call decodes and converts a single frame.
 */
#include "media/VideoFrameReader.hpp"

#include "media/BgraConverter.hpp"
#include "media/DecoderLoop.hpp"

namespace ostraline {

struct VideoFrameReader::Impl {
    ffmpeg::DecoderLoop loop;
    ffmpeg::BgraConverter converter;
    std::optional<std::int64_t> start; // in the stream's time base, until the first frame is out
    ffmpeg::FramePtr held;             // the latest frame not after `start`, while looking for it
    ffmpeg::FramePtr pending;          // the first frame after `start`, delivered after `held`
    ffmpeg::FramePtr decoded = ffmpeg::makeFrame();

    Impl(const std::filesystem::path& path, const Options& options)
        : loop(path, options.trackIndex, AVMEDIA_TYPE_VIDEO, options.threadCount) {}

    // Prefers FFmpeg's estimate, which can fill in timestamps the file lacks; the result can still
    // be AV_NOPTS_VALUE.
    std::int64_t ptsOf(const AVFrame& frame) const {
        return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    }

    VideoFrame convert(const AVFrame& frame) {
        VideoFrame out = converter.toBgra(frame);
        const TimeBase tb = loop.track().timeBase;
        const std::int64_t pts = ptsOf(frame);
        out.setPresentationTime({pts == AV_NOPTS_VALUE ? 0 : pts, tb});
        out.setDuration({frame.pkt_duration > 0 ? frame.pkt_duration : 0, tb});
        return out;
    }

    std::optional<VideoFrame> next(const std::stop_token& stop) {
        // Goes out before anything newly decoded, to keep the frames in order.
        if (pending) {
            ffmpeg::FramePtr frame = std::move(pending);
            return convert(*frame);
        }
        while (loop.next(*decoded, stop)) {
            if (!start) {
                VideoFrame out = convert(*decoded);
                av_frame_unref(decoded.get());
                return out;
            }
            const std::int64_t pts = ptsOf(*decoded);
            // With start 1000 and frames at 960, 990 and 1020, 960 is held, 990 replaces it and
            // 1020 ends the search: this call returns 990, the next one 1020. A frame without a
            // timestamp ends the search too.
            if (pts != AV_NOPTS_VALUE && pts <= *start) {
                held = std::move(decoded);
                decoded = ffmpeg::makeFrame();
                continue;
            }
            start.reset();
            if (held) {
                pending = std::move(decoded);
                decoded = ffmpeg::makeFrame();
                ffmpeg::FramePtr first = std::move(held);
                return convert(*first);
            }
            VideoFrame out = convert(*decoded);
            av_frame_unref(decoded.get());
            return out;
        }
        // If the stream ends during the search, the start lies at or past the last frame, and that
        // frame is still delivered.
        start.reset();
        if (held) {
            ffmpeg::FramePtr last = std::move(held);
            return convert(*last);
        }
        return std::nullopt;
    }
};

VideoFrameReader::VideoFrameReader(const std::filesystem::path& path, const Options& options)
    : impl_(std::make_unique<Impl>(path, options)) {
    if (options.start) {
        // Rescaled so that it compares directly with frame timestamps: 3/2 s becomes 900 in a
        // 1/600 time base.
        const std::int64_t start = options.start->rescaled(impl_->loop.track().timeBase).value;
        impl_->start = start;
        impl_->loop.seek(start);
    }
}

VideoFrameReader::~VideoFrameReader() = default;
VideoFrameReader::VideoFrameReader(VideoFrameReader&&) noexcept = default;
VideoFrameReader& VideoFrameReader::operator=(VideoFrameReader&&) noexcept = default;

const MediaTrack& VideoFrameReader::track() const {
    return impl_->loop.track();
}

std::optional<VideoFrame> VideoFrameReader::next(std::stop_token stop) {
    return impl_->next(stop);
}

} // namespace ostraline
