#include "media/AudioFileWriter.hpp"

#include "media/FfmpegSupport.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace ostraline {

namespace {

constexpr std::int64_t frameSize = 1024;
// About 20 s: long enough that the extra frames cost little, short enough to spread over cores.
constexpr std::int64_t segmentSamples = 960 * frameSize;
// Frames encoded before a segment's first kept frame: the overlap with the frame before, and time for
// the encoder's window and level decisions to settle on the real signal.
constexpr std::int64_t prerollSamples = 4 * frameSize;
// Frames encoded after a segment's last kept frame: that frame's transform reaches one frame on.
constexpr std::int64_t postrollSamples = 2 * frameSize;

ffmpeg::CodecContextPtr openEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError::fromCode("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
    ffmpeg::CodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw MediaError::fromCode("cannot allocate an encoder", AVERROR(ENOMEM));
    AVCodecContext* c = encoder.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = AudioFileWriter::sampleRate;
    av_channel_layout_default(&c->ch_layout, AudioFileWriter::channels);
    c->bit_rate = AudioFileWriter::bitRate;
    c->time_base = {1, AudioFileWriter::sampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // MPEG-4 keeps the configuration in the track header
    ffmpeg::check(avcodec_open2(c, codec, nullptr), "cannot open the AAC encoder for 48000 Hz");
    if (c->frame_size != frameSize) throw MediaError("the AAC encoder has an unexpected frame size");
    return encoder;
}

struct OutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (!c) return;
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// One stretch of the track, encoded by its own encoder. `samples` starts at `fedStart`; packets
// whose first sample lies in [keepFrom, keepUntil) are kept, with timestamps on the whole track.
struct Segment {
    std::int64_t fedStart = 0;
    std::int64_t keepFrom = 0;
    std::int64_t keepUntil = 0;
    std::vector<float> samples;
    std::vector<ffmpeg::PacketPtr> packets;
    std::vector<std::uint8_t> extradata;
    std::optional<MediaError> error;
    bool done = false;
};

void encodeSegment(Segment& segment, const std::atomic<bool>& abort) {
    ffmpeg::CodecContextPtr encoder = openEncoder();
    AVCodecContext* c = encoder.get();
    segment.extradata.assign(c->extradata, c->extradata + c->extradata_size);
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    const auto count = static_cast<std::int64_t>(segment.samples.size());
    auto receive = [&] {
        for (;;) {
            ffmpeg::PacketPtr packet = ffmpeg::makePacket();
            const int rc = avcodec_receive_packet(c, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            ffmpeg::check(rc, "cannot encode with aac");
            const std::int64_t at = segment.fedStart + packet->pts;
            if (at < segment.keepFrom || at >= segment.keepUntil) continue;
            packet->pts = packet->dts = at;
            segment.packets.push_back(std::move(packet));
        }
    };
    for (std::int64_t offset = 0; offset < count; offset += frameSize) {
        if (abort) throw OperationCancelled();
        const int n = static_cast<int>(std::min(frameSize, count - offset));
        av_frame_unref(frame.get());
        frame->nb_samples = n;
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        ffmpeg::check(av_channel_layout_copy(&frame->ch_layout, &c->ch_layout),
                      "cannot copy a channel layout");
        ffmpeg::check(av_frame_get_buffer(frame.get(), 0), "cannot allocate audio");
        std::memcpy(frame->data[0], segment.samples.data() + offset,
                    static_cast<std::size_t>(n) * sizeof(float));
        frame->pts = offset;
        ffmpeg::check(avcodec_send_frame(c, frame.get()), "cannot encode with aac");
        receive();
    }
    ffmpeg::check(avcodec_send_frame(c, nullptr), "cannot encode with aac");
    receive();
    segment.samples = {};
}

} // namespace

struct AudioFileWriter::Impl {
    std::filesystem::path path;
    std::unique_ptr<AVFormatContext, OutputDeleter> output;
    AVStream* stream = nullptr;
    std::vector<std::uint8_t> extradata; // the track's one codec configuration
    bool finished = false;

    // Samples not yet handed to a segment, from `bufferStart` on the track (including the pre-roll
    // of the next segment).
    std::vector<float> buffer;
    std::int64_t bufferStart = 0;
    std::int64_t nextKeep = 0; // first sample of the next segment

    std::mutex mutex;
    std::condition_variable_any changed;          // also wakes a drain on a stop
    std::deque<std::shared_ptr<Segment>> queued;  // waiting for a worker
    std::deque<std::shared_ptr<Segment>> pending; // not yet written, in track order
    std::vector<std::jthread> workers;
    std::atomic<bool> abort{false};
    bool closing = false;

    ~Impl() { stopWorkers(); }

    void stopWorkers() {
        {
            std::lock_guard lock(mutex);
            closing = true;
            abort = true;
        }
        changed.notify_all();
        workers.clear();
    }

    void work() {
        for (;;) {
            std::shared_ptr<Segment> segment;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return closing || !queued.empty(); });
                if (closing) return;
                segment = std::move(queued.front());
                queued.pop_front();
            }
            try {
                encodeSegment(*segment, abort);
            } catch (const MediaError& error) {
                segment->error = error;
            } catch (const std::exception& error) {
                segment->error = MediaError(error.what());
            }
            {
                std::lock_guard lock(mutex);
                segment->done = true;
            }
            changed.notify_all();
        }
    }

    std::size_t workerLimit() const { return std::max(1u, std::thread::hardware_concurrency()); }

    // Hands the buffered samples up to `keepUntil` (plus the post-roll, when there is more) to a worker.
    void dispatch(std::int64_t keepUntil, bool last) {
        auto segment = std::make_shared<Segment>();
        segment->fedStart = bufferStart;
        segment->keepFrom = nextKeep == 0 ? std::numeric_limits<std::int64_t>::min() : nextKeep;
        segment->keepUntil = last ? std::numeric_limits<std::int64_t>::max() : keepUntil;
        const std::int64_t fedEnd =
            last ? bufferStart + static_cast<std::int64_t>(buffer.size()) : keepUntil + postrollSamples;
        segment->samples.assign(buffer.begin(), buffer.begin() + (fedEnd - bufferStart));
        if (last) {
            buffer = {};
        } else {
            const std::int64_t nextStart = keepUntil - prerollSamples;
            buffer.erase(buffer.begin(), buffer.begin() + (nextStart - bufferStart));
            bufferStart = nextStart;
            nextKeep = keepUntil;
        }
        {
            std::lock_guard lock(mutex);
            queued.push_back(segment);
            pending.push_back(segment);
        }
        if (workers.size() < workerLimit()) workers.emplace_back([this] { work(); });
        changed.notify_all();
    }

    void writeSegment(Segment& segment) {
        if (segment.error) {
            failed();
            throw *segment.error;
        }
        if (segment.extradata != extradata) {
            failed();
            throw MediaError("the AAC encoders of " + path.string() + " disagree on the configuration");
        }
        for (auto& packet : segment.packets) {
            packet->stream_index = stream->index;
            const int rc = av_interleaved_write_frame(output.get(), packet.get());
            if (rc < 0) {
                failed();
                throw MediaError::fromCode("cannot write " + path.string(), rc);
            }
        }
    }

    // Writes finished segments at the front, waiting for them until no more than `left` are pending.
    // A stop while it waits cancels the file.
    void drain(std::size_t left, const std::stop_token& stop) {
        for (;;) {
            std::shared_ptr<Segment> front;
            {
                std::unique_lock lock(mutex);
                if (!pending.empty() && !pending.front()->done) {
                    if (pending.size() <= left) return;
                    if (!changed.wait(lock, stop, [&] { return pending.front()->done; })) {
                        lock.unlock();
                        cancelled();
                    }
                }
                if (pending.empty()) return;
                front = std::move(pending.front());
                pending.pop_front();
            }
            writeSegment(*front);
        }
    }

    void failed() {
        finished = true;
        stopWorkers();
    }

    [[noreturn]] void cancelled() {
        failed();
        output.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw OperationCancelled();
    }
};

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>()) {
    ffmpeg::initialise();
    Impl& d = *impl_;
    d.path = path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    const std::string name = path.string();
    AVFormatContext* raw = nullptr;
    ffmpeg::check(avformat_alloc_output_context2(&raw, nullptr, "ipod", name.c_str()),
                  "cannot make a writer for " + name);
    d.output.reset(raw);
    ffmpeg::CodecContextPtr encoder = openEncoder();
    d.extradata.assign(encoder->extradata, encoder->extradata + encoder->extradata_size);
    d.stream = avformat_new_stream(raw, nullptr);
    if (!d.stream) throw MediaError::fromCode("cannot add a track to " + name, AVERROR(ENOMEM));
    // Carries the encoder's priming, which the muxer marks as not to be played.
    ffmpeg::check(avcodec_parameters_from_context(d.stream->codecpar, encoder.get()),
                  "cannot describe the audio track");
    d.stream->time_base = {1, sampleRate};
    ffmpeg::check(avio_open(&raw->pb, name.c_str(), AVIO_FLAG_WRITE), "cannot create " + name);
    AVDictionary* options = nullptr;
    // The edit list that hides the priming and padding is stated in the movie's time scale; the
    // default of 1000 would round the track's end to the millisecond.
    av_dict_set(&options, "movie_timescale", "48000", 0);
    const int rc = avformat_write_header(raw, &options);
    av_dict_free(&options);
    ffmpeg::check(rc, "cannot start writing " + name);
}

AudioFileWriter::~AudioFileWriter() = default;
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;

void AudioFileWriter::append(std::span<const float> samples) {
    Impl& d = *impl_;
    if (d.finished) throw MediaError("writing " + d.path.string() + " has finished");
    d.buffer.insert(d.buffer.end(), samples.begin(), samples.end());
    // A segment goes out once a whole one follows it, so the last is never short.
    while (d.bufferStart + static_cast<std::int64_t>(d.buffer.size()) >=
           d.nextKeep + 2 * segmentSamples + postrollSamples) {
        d.dispatch(d.nextKeep + segmentSamples, false);
        d.drain(2 * d.workerLimit(), {});
    }
}

void AudioFileWriter::finish(std::stop_token stop) {
    Impl& d = *impl_;
    if (d.finished) throw MediaError("writing " + d.path.string() + " has finished");
    if (!d.buffer.empty() && d.bufferStart + static_cast<std::int64_t>(d.buffer.size()) > d.nextKeep) {
        if (d.nextKeep == 0) {
            // A short input: one encoder on this thread.
            Segment whole;
            whole.keepFrom = std::numeric_limits<std::int64_t>::min();
            whole.keepUntil = std::numeric_limits<std::int64_t>::max();
            whole.samples = std::move(d.buffer);
            d.buffer = {};
            std::atomic<bool> stopped{false};
            std::stop_callback onStop(stop, [&] { stopped = true; });
            try {
                encodeSegment(whole, stopped);
            } catch (const OperationCancelled&) {
                d.cancelled(); // removes the partial file
            } catch (const MediaError&) {
                d.failed();
                throw;
            }
            d.writeSegment(whole);
        } else {
            d.dispatch(0, true);
        }
    }
    d.drain(0, stop);
    d.finished = true;
    d.stopWorkers();
    AVFormatContext* out = d.output.get();
    int rc = av_write_trailer(out);
    if (rc >= 0) rc = avio_closep(&out->pb);
    if (rc < 0) throw MediaError::fromCode("cannot finish " + d.path.string(), rc);
}

void AudioFileWriter::write(const std::filesystem::path& path, std::span<const float> samples,
                            std::stop_token stop) {
    constexpr std::size_t chunk = 16384;
    AudioFileWriter writer(path);
    for (std::size_t offset = 0; offset < samples.size(); offset += chunk) {
        if (stop.stop_requested()) writer.impl_->cancelled();
        writer.append(samples.subspan(offset, std::min(chunk, samples.size() - offset)));
    }
    writer.finish(stop);
}

} // namespace ostraline
