#pragma once
// The sink of one recording, internal to the capture library (the capturer's; its tests reach it
// too): takes grabbed screen frames and captured audio stamped on CLOCK_MONOTONIC and writes them
// through the media layer's MovieWriter, on one writer thread of its own, into a fragmented
// QuickTime movie, so a crash of the recorder leaves a readable file. The first
// frame is movie time zero; audio is placed by its time (earlier samples are dropped, gaps become
// silence) and is never dropped because the writer is busy: it waits in an unbounded queue.
// Nothing is appended once finishing has begun.
#ifndef OSTRALINE_INSIDE_CAPTURE
#error "capture/RecordingSink.hpp is internal to ostraline::capture"
#endif

#include "capture/AudioSource.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace ostraline {

class RecordingSink {
public:
    struct Settings {
        std::filesystem::path path;
        int width = 0;
        int height = 0;
        int framesPerSecond = 60;
        bool systemAudio = false; // the first audio track
        bool microphone = false;  // the next one
        int channels = 2;         // interleaved, 48 kHz
    };

    struct Result {
        double duration = 0;            // seconds: the later of the last frame and the last audio start
        std::int64_t framesWritten = 0; // frames encoded
        std::int64_t framesRefused = 0; // frames that came while the writer was failing or finishing
        PerAudioSource<double> audioShortfall; // seconds of silence added at the end of each audio track
    };

    // Removes any file at the path, makes the movie with its tracks and starts writing. Throws
    // CaptureError::writerFailed.
    explicit RecordingSink(const Settings& settings);
    // Without finish() the movie is finished all the same, failures unreported.
    ~RecordingSink();
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    // Whether the movie has that audio track (the writer may refuse one; the recording then goes
    // on without it).
    bool hasAudioTrack(AudioSource source) const;

    // One grabbed frame: BGRA rows `stride` bytes apart, of the settings' size, grabbed at
    // `time` (CLOCK_MONOTONIC ns). The pixels stay untouched until the sink clears `*busy`,
    // which it does also for a frame it refuses. Any thread.
    void submitFrame(const std::uint8_t* pixels, int stride, std::int64_t time, std::atomic<bool>* busy);
    // Interleaved float samples whose first one was captured at `firstSampleTime`. Ignored for a
    // track the movie does not have. Any thread.
    void submitAudio(AudioSource source, std::span<const float> samples, std::int64_t firstSampleTime);

    // No more frames will come: audio is cut where the last frame ends, so all tracks end together.
    void endVideo();

    // CLOCK_MONOTONIC time of the first frame (movie time zero), 0 before it.
    std::int64_t sessionStart() const;
    // The first failure of the writer while recording, empty while all is well.
    std::string failure() const;

    // Stops taking samples, pads each audio track with silence to the end of the last frame,
    // writes everything queued and finishes the movie. Throws CaptureError::writerFailed; the
    // file is closed either way.
    Result finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ostraline
