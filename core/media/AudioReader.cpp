/*
 * Decodes one audio track into chunks of interleaved float samples at a chosen rate and channel
 * count. Each decoded frame is cleared of non-finite values and held back for one turn; take()
 * then lines it up with the track's timeline, cutting samples or inserting silence, and convert()
 * passes the result through one resampler. Chunk times come from counting the samples handed out,
 * not from the frames' timestamps, so the output has no gaps. At the end of the track the held
 * frame and the resampler's remainder are flushed.
 */
#include "media/AudioReader.hpp"

#include "media/DecoderLoop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ostraline {

namespace {

// Whether any of `count` IEEE values (float or double, by the width of `Bits`) is an infinity or a
// NaN, that is has every exponent bit set. Blocks of a fixed size let the compiler test several at once.
template <class Bits, Bits exponent> bool anyNonFinite(const std::uint8_t* data, std::size_t count) {
    constexpr std::size_t block = 16;
    unsigned found = 0;
    std::size_t i = 0;
    for (; i + block <= count; i += block) {
        Bits bits[block];
        std::memcpy(bits, data + i * sizeof(Bits), sizeof bits);
        // The masked complement is zero only when every exponent bit is set: float infinity
        // 0x7f800000 gives 0, while 1.0 (0x3f800000) leaves 0x40000000. Results are or-ed together
        // without a branch, so a block has no early exit.
        for (const Bits b : bits)
            found |= (~b & exponent) == 0;
    }
    for (; i < count; ++i) {
        Bits b;
        std::memcpy(&b, data + i * sizeof(Bits), sizeof b);
        found |= (~b & exponent) == 0;
    }
    return found != 0;
}

template <class Sample> void silenceNonFinite(std::uint8_t* data, std::size_t count) {
    Sample* samples = reinterpret_cast<Sample*>(data);
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0;
}

// A non-finite sample (a broken recording) would make every later stage fail, the AAC encoder
// first, or spread through the resampler: such samples become silence as they are decoded.
void silenceNonFinite(AVFrame& frame) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL) return; // integers are always finite
    const bool isDouble = packed == AV_SAMPLE_FMT_DBL;
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    // Values per plane: 1024 stereo samples are two planes of 1024 values when planar, but one
    // plane of 2048 when packed.
    const std::size_t count =
        static_cast<std::size_t>(std::max(frame.nb_samples, 0)) * (planar ? 1 : channels);
    bool found = false;
    for (int p = 0; p < planes && !found; ++p)
        found = isDouble ? anyNonFinite<std::uint64_t, 0x7ff0000000000000>(frame.extended_data[p], count)
                         : anyNonFinite<std::uint32_t, 0x7f800000>(frame.extended_data[p], count);
    if (!found) return;
    // The decoder may still share these buffers, so they are copied if needed before being
    // changed, and only when a bad value was found. This can replace the plane pointers, which is
    // why the loop below reads extended_data afresh.
    ffmpeg::check(av_frame_make_writable(&frame), "cannot copy an audio frame");
    for (int p = 0; p < planes; ++p) {
        if (isDouble)
            silenceNonFinite<double>(frame.extended_data[p], count);
        else
            silenceNonFinite<float>(frame.extended_data[p], count);
    }
}

} // namespace

// Holds the timeline in two units: startOut and produced count at the output rate, startIn and
// expectedIn at the track's own rate, which is known only once configure() has seen a frame.
struct AudioReader::Impl {
    ffmpeg::DecoderLoop loop;
    int rate;
    int channels;
    std::int64_t startOut = 0; // first output sample's position, in 1 / rate
    std::int64_t produced = 0; // output samples handed out so far
    ffmpeg::SwrPtr swr;
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = -1;
    std::optional<std::int64_t> expectedIn; // where the next input sample should lie, in 1 / inRate
    std::int64_t startIn = 0;
    bool done = false;
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    // One decoded frame is held back: only the last one is cut to its packet's duration, which
    // marks the encoder's padding after the final sample.
    ffmpeg::FramePtr held = ffmpeg::makeFrame();
    bool holding = false;
    std::vector<std::uint8_t> silence;

    Impl(const std::filesystem::path& path, const Options& options)
        : loop(path, options.trackIndex, AVMEDIA_TYPE_AUDIO, 0)
        , rate(options.sampleRate)
        , channels(options.channels) {
        if (rate <= 0) throw MediaError("invalid sample rate " + std::to_string(rate));
        if (channels != 1 && channels != 2)
            throw MediaError("invalid channel count " + std::to_string(channels));
        // With a start of 2 s and a rate of 48000, startOut is 96000 and the seek goes to 1.9 s;
        // take() later cuts the samples decoded before the start.
        if (options.start) {
            startOut = options.start->rescaled({1, rate}).value;
            const TimeBase tb = loop.track().timeBase;
            // A little before the start, so that the decoder has settled by then.
            loop.seek(options.start->rescaled(tb).value - MediaTime::fromSeconds(0.1, tb).value);
        }
    }

    ~Impl() { av_channel_layout_uninit(&inLayout); }

    // Sets up the resampler from the first frame and returns at once for later frames of the same
    // format. A changed format throws, because the resampler and expectedIn are tied to the first
    // one.
    void configure(const AVFrame& f) {
        if (swr && f.sample_rate == inRate && f.format == inFormat &&
            !av_channel_layout_compare(&f.ch_layout, &inLayout))
            return;
        if (swr)
            throw MediaError("the audio format changes within track " + std::to_string(loop.track().index));
        SwrContext* raw = nullptr;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        // FFmpeg 5.1 takes the layouts without const.
        int rc = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, rate,
                                     const_cast<AVChannelLayout*>(&f.ch_layout),
                                     static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
        swr.reset(raw);
        ffmpeg::check(rc, "cannot set up the resampler");
        const int inChannels = f.ch_layout.nb_channels;
        if (inChannels < 1) throw MediaError("audio without channels");
        if (channels == 1 || inChannels == 1) {
            // Each output channel is the average of all input channels.
            std::vector<double> matrix(static_cast<std::size_t>(channels) * inChannels, 1.0 / inChannels);
            ffmpeg::check(swr_set_matrix(swr.get(), matrix.data(), inChannels), "cannot set up the down-mix");
        }
        ffmpeg::check(swr_init(swr.get()), "cannot set up the resampler");
        av_channel_layout_uninit(&inLayout);
        ffmpeg::check(av_channel_layout_copy(&inLayout, &f.ch_layout), "cannot copy a channel layout");
        inRate = f.sample_rate;
        inFormat = f.format;
        // The same instant in input samples: 96000 at 48000 Hz becomes 88200 at 44100 Hz.
        startIn = av_rescale_q(startOut, {1, rate}, {1, inRate});
    }

    // Appends the converted samples to the chunk. The resampler's estimate is an upper bound, so
    // the vector is grown to it and then trimmed to what was made; input it keeps back comes out
    // in a later call or in the final flush in next().
    void convert(const std::uint8_t* const* data, int count, AudioChunk& chunk) {
        const int room = swr_get_out_samples(swr.get(), count);
        if (room <= 0) return;
        const std::size_t before = chunk.samples.size();
        chunk.samples.resize(before + static_cast<std::size_t>(room) * channels);
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(chunk.samples.data() + before);
        const int made =
            ffmpeg::check(swr_convert(swr.get(), &out, room, const_cast<const std::uint8_t**>(data), count),
                          "cannot resample audio");
        chunk.samples.resize(before + static_cast<std::size_t>(made) * channels);
    }

    // Sends silence in the input format through the same resampler, so the signal stays continuous
    // across a gap. A gap of 10000 samples goes in as 4096, 4096 and 1808.
    void feedSilence(std::int64_t count, AudioChunk& chunk) {
        const int inChannels = inLayout.nb_channels;
        const auto format = static_cast<AVSampleFormat>(inFormat);
        const int block = 4096;
        std::vector<std::uint8_t*> planes(static_cast<std::size_t>(inChannels));
        int linesize = 0;
        const int size = av_samples_get_buffer_size(&linesize, inChannels, block, format, 1);
        silence.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
        av_samples_fill_arrays(planes.data(), &linesize, silence.data(), inChannels, block, format, 1);
        // Zero bytes are not silence in every format: unsigned 8-bit audio rests at 128.
        av_samples_set_silence(planes.data(), 0, block, inChannels, format);
        while (count > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(count, block));
            convert(planes.data(), n, chunk);
            count -= n;
        }
    }

    // Places one frame on the timeline and converts the part that belongs there. `last` allows
    // cutting the end to the packet's duration, so it may be true only for the track's final
    // frame.
    void take(const AVFrame& f, AudioChunk& chunk, bool last) {
        configure(f);
        const std::int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
        std::int64_t expected = expectedIn.value_or(startIn);
        std::int64_t skip = 0;
        if (pts != AV_NOPTS_VALUE) {
            const std::int64_t at = av_rescale_q(pts, loop.stream()->time_base, {1, inRate});
            // Timestamps of coarse time bases are off by rounding; the start itself is cut exactly.
            const std::int64_t tolerance = expectedIn ? inRate / 1000 : 0;
            if (at > expected + tolerance) {
                feedSilence(at - expected, chunk);
                expected = at;
            } else if (at < expected - tolerance) {
                skip = expected - at;
            }
        }
        // Leaves expectedIn untouched, so while frames lie wholly before the start, the next one
        // is still compared with startIn without tolerance.
        if (skip >= f.nb_samples) return;
        const auto format = static_cast<AVSampleFormat>(f.format);
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int inChannels = f.ch_layout.nb_channels;
        std::vector<std::uint8_t*> planes(static_cast<std::size_t>(planar ? inChannels : 1));
        for (std::size_t i = 0; i < planes.size(); ++i)
            planes[i] = f.extended_data[i] + skip * bytes * (planar ? 1 : inChannels);
        int count = f.nb_samples - static_cast<int>(skip);
        if (last && f.pkt_duration > 0) {
            const std::int64_t stated = av_rescale_q(f.pkt_duration, loop.stream()->time_base, {1, inRate});
            // The stated duration counts from the frame's beginning, so skipped samples come off
            // it: 600 stated with 100 skipped leaves 500 of a 1024-sample frame.
            if (stated < f.nb_samples) count = static_cast<int>(std::max<std::int64_t>(0, stated - skip));
        }
        if (count <= 0) return;
        convert(planes.data(), count, chunk);
        // Advances by samples fed, not from the timestamp, so small rounding errors do not add up
        // from frame to frame.
        expectedIn = expected + count;
    }

    std::optional<AudioChunk> next(const std::stop_token& stop) {
        AudioChunk chunk;
        // Repeats because a frame may yield nothing, either cut away entirely or still inside the
        // resampler.
        while (chunk.samples.empty() && !done) {
            if (loop.next(*frame, stop)) {
                silenceNonFinite(*frame);
                if (holding) {
                    take(*held, chunk, false);
                    av_frame_unref(held.get());
                }
                // The new frame becomes the held one, and the emptied frame is reused for the next
                // decode.
                std::swap(frame, held);
                holding = true;
            } else {
                done = true;
                if (holding) {
                    take(*held, chunk, true);
                    av_frame_unref(held.get());
                    holding = false;
                }
                // No resampler exists if no frame was ever decoded. Otherwise null input drains
                // its tail, with room for the delay in output samples plus a margin; `done` keeps
                // this from running twice.
                if (swr) {
                    const int room = static_cast<int>(swr_get_delay(swr.get(), rate)) + 32;
                    const std::size_t before = chunk.samples.size();
                    chunk.samples.resize(before + static_cast<std::size_t>(room) * channels);
                    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(chunk.samples.data() + before);
                    const int made = ffmpeg::check(swr_convert(swr.get(), &out, room, nullptr, 0),
                                                   "cannot resample audio");
                    chunk.samples.resize(before + static_cast<std::size_t>(made) * channels);
                }
            }
        }
        if (chunk.samples.empty()) return std::nullopt;
        chunk.presentationTime = {startOut + produced, {1, rate}};
        // Counts per channel: 2048 stereo floats advance the next chunk's time by 1024.
        produced += static_cast<std::int64_t>(chunk.samples.size()) / channels;
        return chunk;
    }
};

AudioReader::AudioReader(const std::filesystem::path& path, const Options& options)
    : impl_(std::make_unique<Impl>(path, options)) {}
AudioReader::~AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;

const MediaTrack& AudioReader::track() const {
    return impl_->loop.track();
}
int AudioReader::sampleRate() const {
    return impl_->rate;
}
int AudioReader::channels() const {
    return impl_->channels;
}

std::optional<AudioChunk> AudioReader::next(std::stop_token stop) {
    return impl_->next(stop);
}

// Collects from the current position on, so chunks already taken with next() are not included.
std::vector<float> AudioReader::readAll(std::stop_token stop) {
    std::vector<float> all;
    while (auto chunk = next(stop))
        all.insert(all.end(), chunk->samples.begin(), chunk->samples.end());
    return all;
}

std::vector<float> AudioReader::decodeTrack(const std::filesystem::path& path, int trackIndex,
                                            std::stop_token stop) {
    Options options;
    options.trackIndex = trackIndex;
    AudioReader reader(path, options);
    return reader.readAll(stop);
}

} // namespace ostraline
