#include "media/AudioFileWriter.hpp"

#include "media/AacEncoder.hpp"
#include "media/FfmpegSupport.hpp"
#include "media/MediaError.hpp"
#include "media/Muxer.hpp"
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

constexpr AudioEncoderSettings encoderSettings{AudioFileWriter::sampleRate, AudioFileWriter::channels,
                                               AudioFileWriter::bitRate};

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
    ffmpeg::AacEncoder encoder(encoderSettings);
    if (encoder.frameSize() != frameSize) throw MediaError("the AAC encoder has an unexpected frame size");
    segment.extradata = encoder.configuration();
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    auto keep = [&](AVPacket* encoded) {
        const std::int64_t at = segment.fedStart + encoded->pts;
        if (at < segment.keepFrom || at >= segment.keepUntil) {
            av_packet_unref(encoded);
            return;
        }
        ffmpeg::PacketPtr kept = ffmpeg::makePacket();
        av_packet_move_ref(kept.get(), encoded);
        kept->pts = kept->dts = at;
        segment.packets.push_back(std::move(kept));
    };
    const auto count = static_cast<std::int64_t>(segment.samples.size());
    for (std::int64_t offset = 0; offset < count; offset += frameSize) {
        if (abort) throw OperationCancelled();
        const int n = static_cast<int>(std::min(frameSize, count - offset));
        AVFrame* frame = encoder.frame(n, offset);
        std::memcpy(frame->data[0], segment.samples.data() + offset,
                    static_cast<std::size_t>(n) * sizeof(float));
        ffmpeg::check(ffmpeg::encode(encoder.context(), frame, packet.get(), keep), "cannot encode with aac");
    }
    ffmpeg::check(ffmpeg::encode(encoder.context(), nullptr, packet.get(), keep), "cannot encode with aac");
    segment.samples = {};
}

} // namespace

struct AudioFileWriter::Impl {
    std::filesystem::path path;
    std::optional<ffmpeg::Muxer> muxer;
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
        try {
            for (auto& packet : segment.packets)
                muxer->write(stream, packet.get(), {1, sampleRate});
        } catch (const MediaError&) {
            failed();
            throw;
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
        muxer->cancel();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw OperationCancelled();
    }
};

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.path = path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    d.muxer.emplace(path, "ipod");
    const ffmpeg::AacEncoder encoder(encoderSettings);
    d.extradata = encoder.configuration();
    d.stream = d.muxer->newStream();
    // Carries the encoder's priming, which the muxer marks as not to be played.
    ffmpeg::check(avcodec_parameters_from_context(d.stream->codecpar, encoder.context()),
                  "cannot describe the audio track");
    d.stream->time_base = {1, sampleRate};
    d.muxer->start(false);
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
    d.muxer->finish();
}

void AudioFileWriter::write(const std::filesystem::path& path, std::span<const float> samples,
                            std::stop_token stop, float gain) {
    constexpr std::size_t chunkSize = 16384;
    AudioFileWriter writer(path);
    std::vector<float> scaled;
    for (std::size_t offset = 0; offset < samples.size(); offset += chunkSize) {
        if (stop.stop_requested()) writer.impl_->cancelled();
        auto chunk = samples.subspan(offset, std::min(chunkSize, samples.size() - offset));
        if (gain != 1.0f) {
            scaled.assign(chunk.begin(), chunk.end());
            for (float& s : scaled)
                s *= gain;
            chunk = scaled;
        }
        writer.append(chunk);
    }
    writer.finish(stop);
}

} // namespace ostraline
