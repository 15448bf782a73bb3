#pragma once
// Internal to the export library: the threads of an export and the short queues between them. One
// thread decodes the recording and picks the source frame that each output frame shows; two
// composite, each with a headless GL context and a compositor of its own (uploading and drawing in
// software GL is partly serial, so one context alone would hold the encoder up); the caller's thread takes
// the composited frames in order and writes them. A failure in a thread stops every stage; the destructor
// stops and joins whatever runs.
#ifndef OSTRALINE_INSIDE_EXPORT
#error "export/ExportPipeline.hpp is internal to ostraline::export"
#endif

#include "export/BoundedQueue.hpp"
#include "export/SourceFramePicker.hpp"
#include "media/VideoFrame.hpp"
#include "media/VideoFrameReader.hpp"
#include "model/Project.hpp"
#include "model/TimeMap.hpp"
#include "trajectory/CursorSampler.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ostraline::exporting {

// What the compositors draw: the output-time project and its pointer, at the output size.
struct Scene {
    const Project* project = nullptr;
    const CursorSampler* sampler = nullptr; // none without telemetry
    int width = 0;
    int height = 0;
};

// A composited output frame. Its picture belongs to the compositor that drew it: hand it back
// with giveBack() once it is written.
struct Composited {
    VideoFrame picture;
    std::int64_t index = 0;
    int compositor = 0;
};

// The next decoded frame of `source` that the picker keeps, or none at the end of the recording.
// Throws MediaError, or OperationCancelled once `stop` is requested.
std::shared_ptr<const VideoFrame> readKeptFrame(VideoFrameReader& source, const SourceFramePicker& picker,
                                                const std::stop_token& stop);

class ExportPipeline {
public:
    ExportPipeline() = default;
    ExportPipeline(const ExportPipeline&) = delete;
    ExportPipeline& operator=(const ExportPipeline&) = delete;
    ~ExportPipeline();

    // Makes the GL contexts and the compositors, each on a thread of its own; returns once they
    // exist, and throws the first failure to make one unchanged.
    void startCompositing(Scene scene);
    // Starts decoding `frames` output frames at `frameRate` from `source`, whose first kept frame
    // `first` has already been read from it.
    void startDecoding(std::unique_ptr<VideoFrameReader> source, std::shared_ptr<const VideoFrame> first,
                       const TimeMap& trim, double frameRate, std::int64_t frames);

    // The next composited frame in output order; none once every frame is out or a stage stopped.
    std::optional<Composited> next();
    // Hands a written picture back to the compositor that drew it.
    void giveBack(Composited& frame);

    // Stops every stage.
    void requestStop() { stop_.request_stop(); }
    // Throws the first failure of a stage, if any.
    void rethrowFailure();

private:
    // Queue depths: enough to keep every stage busy, few enough that at most a handful of frames are
    // held. Each compositor has its own output pictures, so one running ahead never starves the other.
    static constexpr std::size_t jobQueueDepth = 3;
    static constexpr std::size_t compositedQueueDepth = 3;
    static constexpr int compositingThreads = 2;
    static constexpr int outputPicturesPerThread = 3;

    struct Job {
        std::shared_ptr<const VideoFrame> frame;
        std::int64_t index = 0;
        double time = 0; // output time
    };

    void fail(std::exception_ptr failure);
    void decode(VideoFrameReader& source, std::shared_ptr<const VideoFrame> first, const TimeMap& trim,
                double frameRate, std::int64_t frames);
    void composite(const Scene& scene, int self, std::promise<void>& ready);

    std::stop_source stop_;
    std::mutex mutex_;
    std::exception_ptr failure_;
    BoundedQueue<Job> jobs_{jobQueueDepth};
    BoundedQueue<Composited> composited_{compositedQueueDepth};
    // The compositors finish frames slightly out of order: those ahead of the next wait here.
    std::map<std::int64_t, Composited> arrived_;
    std::int64_t nextIndex_ = 0;
    std::thread decoder_;
    std::vector<std::unique_ptr<BoundedQueue<VideoFrame>>> spares_;
    std::vector<std::thread> compositors_;
    std::atomic<int> running_{0};
};

} // namespace ostraline::exporting
