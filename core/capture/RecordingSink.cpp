/*
 * Queues frames and audio from other threads under one mutex and lets a single thread place them
 * on the movie's time line and hand them to the MovieWriter. The constructor sets up the tracks
 * before that thread starts, and from then until the join the writer belongs to it. submitFrame()
 * and submitAudio() push items, run() takes them a batch at a time, and finishMovie() pads and
 * closes the movie once the queue is empty. The first accepted frame sets sessionStart, from which
 * positions are counted. The first error kept in failure makes writeFrame() and writeAudio() skip
 * later items and reaches the caller through finish().
 */
#include "capture/RecordingSink.hpp"

#include "capture/CaptureError.hpp"
#include "capture/MonotonicClock.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

namespace ostraline {

namespace {

constexpr int audioRate = 48000;
constexpr int audioBitRate = 160000;
// Audio that comes before the first frame is kept this long, so the part of it that overlaps the
// first frame still reaches the movie.
constexpr std::int64_t prerollLimit = 1'000'000'000;

// Fragmented takes survive a crash of the recorder: the file reads up to its last fragment.
constexpr bool fragmentedTakes = true;

// H.264 at a fast preset, not HEVC: at 1920 x 1080, 60 fps libx265 costs 17 to 22 core-seconds
// per second of video even at its fastest presets, more than 8 cores have, while libx264
// "superfast" costs about 3.4 (bench/TakeEncoderBench), leaving room for the grabs, the X server
// and the programs being recorded.
VideoSettings recordingVideoSettings(int width, int height, int framesPerSecond) {
    VideoSettings settings;
    settings.codec = VideoCodec::h264;
    settings.speedPreset = "superfast";
    settings.width = width;
    settings.height = height;
    // One tick is one frame, so writeFrame() can use a frame's index as its media time.
    settings.timeBase = {1, framesPerSecond};
    settings.frameRate = {framesPerSecond, 1};
    settings.threadCount = 0;
    // One keyframe a second: an exact seek in the editor decodes at most a second of frames.
    settings.keyframeInterval = framesPerSecond;
    return settings;
}

// Borrows the caller's pixels: they must stay valid and unchanged until writeFrame() clears busy.
struct FrameItem {
    const std::uint8_t* pixels;
    int stride;
    std::int64_t time;
    std::atomic<bool>* busy;
};

// Owns its samples, so it can wait in the queue or the preroll after the caller's buffer is gone.
struct AudioItem {
    AudioSource source;
    std::vector<float> samples;
    std::int64_t firstSampleTime;
};

} // namespace

struct RecordingSink::Impl {
    Settings settings;
    std::optional<MovieWriter> writer;
    MovieWriter::TrackId video = -1;
    PerAudioSource<std::optional<MovieWriter::TrackId>> audio;

    mutable std::mutex lock; // guards everything below up to the thread
    std::condition_variable wake;
    std::deque<std::variant<FrameItem, AudioItem>> queue;
    bool finishing = false;
    // Zero doubles as "no frame yet". It is set under the lock together with queueing the first
    // frame, but the writer thread reads it without the lock, hence the atomic.
    std::atomic<std::int64_t> sessionStart{0};
    std::string failure;
    // Atomic because the writer thread counts refusals without holding the lock.
    std::atomic<std::int64_t> refused{0};
    std::int64_t lastSubmitted = 0;
    // Stays at -1, meaning no limit, until endVideo() sets it.
    std::atomic<std::int64_t> audioLimit{-1}; // samples; audio ends here once the video has ended
    std::thread thread;

    // Writer thread only.
    std::deque<AudioItem> preroll;
    // Starts at -1 so that index 0, the first frame, counts as newer.
    std::int64_t lastFrameIndex = -1;
    std::int64_t lastAudioStart = 0;       // samples
    PerAudioSource<std::int64_t> audioEnd; // samples
    Result result;

    // Negative for audio captured before the first frame.
    std::int64_t samplesFromSessionStart(std::int64_t time) const {
        return nanosecondsToIndex(time - sessionStart.load(), audioRate);
    }

    // Keeps only the first error, since later ones are often its consequences. Takes the lock,
    // which is not recursive, so neither this nor hasFailed() may be called while holding it.
    void fail(const std::string& text) {
        std::lock_guard guard(lock);
        if (failure.empty()) failure = text;
    }
    bool hasFailed() const {
        std::lock_guard guard(lock);
        return !failure.empty();
    }

    void writeFrame(const FrameItem& frame) {
        const int rate = settings.framesPerSecond;
        const std::int64_t index = nanosecondsToIndex(frame.time - sessionStart.load(), rate);
        // Indices must rise strictly: two frames that land on the same index would claim the same
        // movie time, so the second is refused. Skipped indices are fine and leave the earlier
        // frame showing for longer.
        if (index > lastFrameIndex && !hasFailed()) {
            try {
                writer->appendVideo(video,
                                    BgraView{frame.pixels, settings.width, settings.height, frame.stride},
                                    MediaTime(index, TimeBase{1, rate}));
                lastFrameIndex = index;
                ++result.framesWritten;
            } catch (const MediaError& error) {
                fail(error.detail());
                ++refused;
            }
        } else {
            ++refused;
        }
        // Written or refused, the pixels are no longer needed here, and the caller may fill the
        // slot again.
        frame.busy->store(false);
    }

    void writeAudio(const AudioItem& item) {
        if (!audio[item.source] || hasFailed() || item.samples.empty()) return;
        const std::int64_t start = samplesFromSessionStart(item.firstSampleTime);
        // Counts samples per channel: 2048 floats in stereo are 1024 frames.
        auto frames = static_cast<std::int64_t>(item.samples.size()) / settings.channels;
        const std::int64_t limit = audioLimit.load();
        // Cuts the block at the end of the video. With a limit of 96000, a block of 1024 starting
        // at 95500 keeps 500; one starting at 96100 gets -100 and is dropped below.
        if (limit >= 0) frames = std::min(frames, limit - start);
        if (frames <= 0) return;
        try {
            writer->appendAudio(*audio[item.source],
                                std::span<const float>(item.samples)
                                    .first(static_cast<std::size_t>(frames * settings.channels)),
                                MediaTime(start, TimeBase{1, audioRate}));
        } catch (const MediaError& error) {
            fail(error.detail());
            return;
        }
        if (start >= 0) lastAudioStart = std::max(lastAudioStart, start);
        // Remembers how far this track reaches, so that finishMovie() knows where its silence must
        // begin.
        audioEnd[item.source] = std::max(audioEnd[item.source], start + frames);
    }

    void handleAudio(AudioItem item) {
        if (sessionStart.load() == 0) {
            preroll.push_back(std::move(item));
            // Trims by start time across both sources together. With blocks at 0, 0.4, 0.8 and 1.2
            // s, the one at 0 goes and the one at 0.4 s stays. The newest block always stays, as
            // its distance to itself is zero.
            while (!preroll.empty() &&
                   preroll.back().firstSampleTime - preroll.front().firstSampleTime > prerollLimit)
                preroll.pop_front();
            return;
        }
        writeAudio(item);
    }

    void run() {
        for (;;) {
            std::deque<std::variant<FrameItem, AudioItem>> batch;
            bool done = false;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [&] { return !queue.empty() || finishing; });
                // Takes the whole queue at once, so that encoding runs without the lock and
                // submitters wait only for the swap.
                batch.swap(queue);
                // Finishing alone does not end the loop: items queued before it are written first,
                // and the next pass finds the queue empty. Nothing can refill it, as both submit
                // methods check the flag under the same lock.
                done = finishing && batch.empty();
            }
            if (done) break;
            // submitFrame() sets the start before its frame can be in any batch, so the held audio
            // is written no later than the pass that brings the first frame.
            if (sessionStart.load() != 0) {
                while (!preroll.empty()) {
                    writeAudio(preroll.front());
                    preroll.pop_front();
                }
            }
            for (auto& item : batch) {
                if (auto* frame = std::get_if<FrameItem>(&item))
                    writeFrame(*frame);
                else
                    handleAudio(std::move(std::get<AudioItem>(item)));
            }
        }
        finishMovie();
    }

    void finishMovie() {
        // Audio still held here never saw a first frame, so it has no place in the movie.
        preroll.clear();
        if (lastFrameIndex >= 0 && !hasFailed()) {
            // Each audio track ends with the last frame, silence filling what the source did not
            // deliver in time.
            const std::int64_t videoEnd = (lastFrameIndex + 1) * audioRate / settings.framesPerSecond;
            for (const AudioSource source : audioSources) {
                if (!audio[source] || audioEnd[source] >= videoEnd) continue;
                // At 60 fps a last frame index of 119 gives a video end of 120 * 48000 / 60 =
                // 96000. A track that reached 95000 lacks 1000 samples, a shortfall of about 0.021
                // s.
                const std::int64_t missing = videoEnd - std::max<std::int64_t>(audioEnd[source], 0);
                result.audioShortfall[source] = static_cast<double>(missing) / audioRate;
                std::vector<float> silence(static_cast<std::size_t>(missing * settings.channels), 0.0f);
                try {
                    writer->appendAudio(
                        *audio[source], silence,
                        MediaTime(std::max<std::int64_t>(audioEnd[source], 0), TimeBase{1, audioRate}));
                } catch (const MediaError& error) {
                    fail(error.detail());
                }
            }
        }
        if (hasFailed()) {
            writer->cancel();
            return;
        }
        try {
            writer->finish();
        } catch (const MediaError& error) {
            fail(error.detail());
            writer->cancel();
            return;
        }
        if (lastFrameIndex >= 0) {
            const double lastFrame = static_cast<double>(lastFrameIndex) / settings.framesPerSecond;
            // With a last frame at index 119 of 60 fps (1.983 s) and a last audio block starting
            // at sample 95232 (1.984 s), the duration is 1.984 s. Padding silence does not count,
            // as it leaves lastAudioStart alone.
            result.duration = std::max(lastFrame, static_cast<double>(lastAudioStart) / audioRate);
        }
    }
};

RecordingSink::RecordingSink(const Settings& settings)
    : impl_(std::make_unique<Impl>()) {
    impl_->settings = settings;
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing.
    std::filesystem::remove(settings.path, ignored);
    try {
        impl_->writer.emplace(settings.path, ContainerFormat::quickTime,
                              MovieWriter::Options{fragmentedTakes});
        impl_->video = impl_->writer->addVideoTrack(
            recordingVideoSettings(settings.width, settings.height, settings.framesPerSecond));
        const AudioEncoderSettings audioSettings{audioRate, settings.channels, audioBitRate};
        // An audio track the writer refuses is left out; the recording goes on without it.
        for (const AudioSource source : audioSources) {
            if (!(source == AudioSource::systemAudio ? settings.systemAudio : settings.microphone)) continue;
            try {
                impl_->audio[source] = impl_->writer->addAudioTrack(audioSettings);
            } catch (const MediaError&) {
            }
        }
        impl_->writer->start();
    } catch (const MediaError& error) {
        throw CaptureError(CaptureError::Kind::writerFailed, error.detail());
    }
    // Started last, because the thread reads the writer, tracks and settings without the lock. It
    // holds a plain pointer to Impl, so it must be joined before impl_ is destroyed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

RecordingSink::~RecordingSink() {
    if (impl_->thread.joinable()) {
        {
            std::lock_guard guard(impl_->lock);
            impl_->finishing = true;
        }
        impl_->wake.notify_all();
        impl_->thread.join();
    }
}

bool RecordingSink::hasAudioTrack(AudioSource source) const {
    return impl_->audio[source].has_value();
}

void RecordingSink::submitFrame(const std::uint8_t* pixels, int stride, std::int64_t time,
                                std::atomic<bool>* busy) {
    {
        std::lock_guard guard(impl_->lock);
        if (!impl_->finishing && impl_->failure.empty()) {
            // Only an accepted frame may start the session; one refused above leaves movie time
            // zero unset.
            if (impl_->sessionStart.load() == 0) impl_->sessionStart = time;
            impl_->lastSubmitted = time;
            impl_->queue.emplace_back(FrameItem{pixels, stride, time, busy});
            impl_->wake.notify_one();
            return;
        }
        ++impl_->refused;
    }
    busy->store(false);
}

void RecordingSink::submitAudio(AudioSource source, std::span<const float> samples,
                                std::int64_t firstSampleTime) {
    // Needs no lock: the tracks do not change after construction.
    if (!impl_->audio[source]) return;
    std::lock_guard guard(impl_->lock);
    if (impl_->finishing) return;
    impl_->queue.emplace_back(
        AudioItem{source, std::vector<float>(samples.begin(), samples.end()), firstSampleTime});
    impl_->wake.notify_one();
}

void RecordingSink::endVideo() {
    std::lock_guard guard(impl_->lock);
    const std::int64_t start = impl_->sessionStart.load();
    // Without a frame there is no end to cut at, and the limit stays off.
    if (start == 0) return;
    const int rate = impl_->settings.framesPerSecond;
    // Counts from the last frame submitted, not written, because it may still be queued. The
    // conversion matches the one in writeFrame(), so both arrive at the same index.
    const std::int64_t lastIndex = nanosecondsToIndex(impl_->lastSubmitted - start, rate);
    impl_->audioLimit = (lastIndex + 1) * audioRate / rate;
}

std::int64_t RecordingSink::sessionStart() const {
    return impl_->sessionStart.load();
}

std::string RecordingSink::failure() const {
    std::lock_guard guard(impl_->lock);
    return impl_->failure;
}

RecordingSink::Result RecordingSink::finish() {
    {
        std::lock_guard guard(impl_->lock);
        impl_->finishing = true;
    }
    impl_->wake.notify_all();
    // After the join the result is final. A second call finds nothing to join and returns the same
    // result or throws the same failure.
    if (impl_->thread.joinable()) impl_->thread.join();
    std::lock_guard guard(impl_->lock);
    if (!impl_->failure.empty()) throw CaptureError(CaptureError::Kind::writerFailed, impl_->failure);
    Result result = impl_->result;
    result.framesRefused = impl_->refused.load();
    return result;
}

} // namespace ostraline
