#include "export/Exporter.hpp"

#include "audio/AudioRenderer.hpp"
#include "compositor/FrameCompositor.hpp"
#include "export/BoundedQueue.hpp"
#include "export/ExportMedia.hpp"
#include "export/SourceFramePicker.hpp"
#include "gpu/GpuContext.hpp"
#include "gpu/GpuError.hpp"
#include "gpu/GpuTexture.hpp"
#include "gpu/RenderTarget.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"
#include "model/Uuid.hpp"
#include "trajectory/CursorSampler.hpp"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ostraline {

namespace {

using exporting::BoundedQueue;
using exportmedia::Picture;
using exportmedia::SourceFrame;
using ExportError = Exporter::ExportError;

// Queue depths: enough to keep every stage busy, few enough that at most a handful of frames are held.
constexpr std::size_t jobQueueDepth = 3;
constexpr std::size_t compositedQueueDepth = 3;
// Two compositors draw alternate frames: uploading and drawing in software GL is partly serial, so one
// context alone would hold the encoder up. Each has its own output pictures, so one running ahead
// never starves the other.
constexpr int compositingThreads = 2;
constexpr int outputPicturesPerThread = 3;
// Audio is written this far ahead of the video so that the muxer interleaves both closely.
constexpr double audioLead = 0.1;
// The largest picture side the encoders and GL take here.
constexpr double maximumSide = 16384;

ExportError writerFailed(std::string text) {
    return ExportError(ExportError::Kind::writerFailed, std::move(text));
}

exportmedia::OutputCodec outputCodec(ExportPreset::Codec codec) {
    switch (codec) {
    case ExportPreset::Codec::hevc:
        return exportmedia::OutputCodec::hevc;
    case ExportPreset::Codec::prores4444:
        return exportmedia::OutputCodec::prores4444;
    case ExportPreset::Codec::hevcWithAlpha:
        // Writing it would drop the alpha the preset promises: refuse rather than write an opaque file.
        throw writerFailed(
            exportmedia::MovieOutput::hevcAcceptsAlpha()
                ? "HEVC with alpha cannot be written by this version"
                : "HEVC with alpha cannot be encoded here: the HEVC encoder has no pixel format with alpha");
    case ExportPreset::Codec::h264:
    case ExportPreset::Codec::vp9:
    case ExportPreset::Codec::palette:
        return exportmedia::OutputCodec::h264;
    }
    return exportmedia::OutputCodec::h264;
}

int outputSide(double value, const char* what) {
    const double side = std::trunc(value);
    if (!std::isfinite(side) || side < 1 || side > maximumSide)
        throw writerFailed(std::string("invalid output ") + what);
    return static_cast<int>(side);
}

// Runs a writing step; media failures become writerFailed with their text (or `fallback` without
// one).
template <class Step> void writing(const char* fallback, Step&& step) {
    try {
        step();
    } catch (const MediaError& error) {
        throw writerFailed(error.detail().empty() ? fallback : error.detail());
    }
}

// The temporary mix, removed when the export ends, however it ends (also after a failed render,
// which may have left part of it).
struct MixFile {
    std::filesystem::path path;
    MixFile() = default;
    MixFile(const MixFile&) = delete;
    MixFile& operator=(const MixFile&) = delete;
    ~MixFile() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove(path, ignored);
    }
};

// The next decoded frame that the trim keeps, or none at the end of the recording.
std::shared_ptr<const SourceFrame> readKeptFrame(exportmedia::FrameSource& source,
                                                 const SourceFramePicker& picker,
                                                 const std::stop_token& stop) {
    while (std::optional<SourceFrame> frame = source.next(stop))
        if (picker.keeps(frame->time)) return std::make_shared<const SourceFrame>(std::move(*frame));
    return nullptr;
}

struct Job {
    std::shared_ptr<const SourceFrame> frame;
    std::int64_t index = 0;
    double time = 0;
};

struct Composited {
    Picture picture;
    std::int64_t index = 0;
    int compositor = 0; // whose picture it is
};

// What the compositing thread draws.
struct Scene {
    const Project* project = nullptr;
    const CursorSampler* sampler = nullptr;
    int width = 0;
    int height = 0;
};

// The decoding and compositing threads and the queues between them and the writer (the calling
// thread). A failure in a thread stops every stage; the destructor stops and joins whatever runs.
class Pipeline {
public:
    Pipeline() = default;
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        stop_.request_stop();
        jobs.close();
        composited.close();
        for (auto& spare : spares_)
            spare->close();
        if (decoder_.joinable()) decoder_.join();
        for (std::thread& compositor : compositors_)
            if (compositor.joinable()) compositor.join();
    }

    std::stop_token token() const { return stop_.get_token(); }
    void requestStop() { stop_.request_stop(); }

    // Makes the GL contexts and the compositors, each on a thread of its own; returns once they exist,
    // and throws the first failure to make one unchanged.
    void startCompositing(Scene scene) {
        std::vector<std::future<void>> made;
        running_ = compositingThreads;
        for (int i = 0; i < compositingThreads; ++i) {
            spares_.push_back(std::make_unique<BoundedQueue<Picture>>(outputPicturesPerThread));
            std::promise<void> ready;
            made.push_back(ready.get_future());
            compositors_.emplace_back([this, scene, i, ready = std::move(ready)]() mutable {
                composite(scene, i, ready);
                if (--running_ == 0) composited.close();
            });
        }
        for (std::future<void>& future : made)
            future.get();
    }

    // Hands a written picture back to the compositor that drew it.
    void giveBack(Composited& frame) {
        spares_[static_cast<std::size_t>(frame.compositor)]->push(std::move(frame.picture), token());
    }

    // `first` is the source's first kept frame, already read from it.
    void startDecoding(std::unique_ptr<exportmedia::FrameSource> source,
                       std::shared_ptr<const SourceFrame> first, const TimeMap& trim, double frameRate,
                       std::int64_t frames) {
        decoder_ = std::thread(
            [this, source = std::move(source), first = std::move(first), trim, frameRate, frames]() mutable {
                decode(*source, std::move(first), trim, frameRate, frames);
                jobs.close();
            });
    }

    // Throws the first failure of a stage, if any.
    void rethrowFailure() {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
    }

    BoundedQueue<Job> jobs{jobQueueDepth};
    BoundedQueue<Composited> composited{compositedQueueDepth};

private:
    void fail(std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::move(failure);
        }
        stop_.request_stop();
    }

    void decode(exportmedia::FrameSource& source, std::shared_ptr<const SourceFrame> first,
                const TimeMap& trim, double frameRate, std::int64_t frames) {
        const std::stop_token stop = token();
        try {
            const SourceFramePicker picker(trim, frameRate);
            auto timeOf = [](const std::shared_ptr<const SourceFrame>& frame) {
                return frame ? std::optional<double>(frame->time) : std::nullopt;
            };
            std::shared_ptr<const SourceFrame> current;
            std::shared_ptr<const SourceFrame> next = std::move(first);
            for (std::int64_t index = 0; index < frames && !stop.stop_requested(); ++index) {
                while (picker.shouldAdvance(index, timeOf(current), timeOf(next))) {
                    current = std::move(next);
                    next = readKeptFrame(source, picker, stop);
                }
                if (!current) throw writerFailed("the recording has no frame to show");
                if (!jobs.push(Job{current, index, picker.outputTime(index)}, stop)) return;
            }
        } catch (const MediaError& error) {
            fail(std::make_exception_ptr(writerFailed(error.detail())));
        } catch (...) {
            // A cancellation too: it is kept only when no other stage failed first.
            fail(std::current_exception());
        }
    }

    void composite(const Scene& scene, int self, std::promise<void>& ready) {
        bool started = false;
        try {
            GpuContext context;
            GpuContext::CurrentScope current(context);
            FrameCompositor compositor;
            std::optional<RenderTarget> target;
            try {
                target.emplace(scene.width, scene.height);
            } catch (const GpuError&) {
                throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
            }
            std::optional<GpuTexture> texture;
            std::shared_ptr<const SourceFrame> uploaded;
            int madePictures = 0;
            started = true;
            ready.set_value();

            const std::stop_token stop = token();
            while (std::optional<Job> job = jobs.pop(stop)) {
                // Several output frames may show one source frame: it is uploaded once.
                if (job->frame != uploaded) {
                    const Picture& picture = job->frame->picture;
                    try {
                        if (!texture || texture->width() != picture.width() ||
                            texture->height() != picture.height())
                            texture.emplace(picture.width(), picture.height());
                        texture->upload({picture.data(), picture.byteCount()},
                                        static_cast<std::size_t>(picture.stride()));
                    } catch (const GpuError&) {
                        throw ExportError(ExportError::Kind::textureCacheFailed);
                    }
                    uploaded = job->frame;
                }
                std::optional<CursorFrame> cursor;
                if (scene.sampler) cursor = scene.sampler->frame(job->time);
                compositor.render(*texture, *target, *scene.project, job->time, cursor);

                std::optional<Picture> output;
                if (madePictures < outputPicturesPerThread) {
                    try {
                        output = Picture::allocate(scene.width, scene.height);
                    } catch (const MediaError&) {
                        throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
                    }
                    ++madePictures;
                } else {
                    output = spares_[static_cast<std::size_t>(self)]->pop(stop);
                    if (!output) return;
                }
                try {
                    target->readBgra({output->data(), output->byteCount()},
                                     static_cast<std::size_t>(output->stride()));
                } catch (const GpuError&) {
                    throw ExportError(ExportError::Kind::pixelBufferPoolUnavailable);
                }
                if (!composited.push(Composited{std::move(*output), job->index, self}, stop)) return;
            }
        } catch (...) {
            if (started)
                fail(std::current_exception());
            else
                ready.set_exception(std::current_exception());
        }
    }

    std::stop_source stop_;
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::thread decoder_;
    std::vector<std::unique_ptr<BoundedQueue<Picture>>> spares_;
    std::vector<std::thread> compositors_;
    std::atomic<int> running_{0};
};

} // namespace

double Exporter::Progress::fraction() const {
    if (totalFrames == 0) return 0;
    return std::min(1.0, static_cast<double>(completedFrames) / static_cast<double>(totalFrames));
}

std::int64_t Exporter::frameCount(double outputDuration, double frameRate) {
    const double frames = std::round(outputDuration * frameRate);
    // Non-finite or absurd products (a broken duration) count as one frame; they are refused before
    // any frame is written anyway.
    if (!std::isfinite(frames) || frames < 1 || frames > 9.0e15) return 1;
    return static_cast<std::int64_t>(frames);
}

Exporter::AudioPlan Exporter::audioPlan(std::size_t audioTracks, const AudioSettings& settings,
                                        const TimeMap& trim) {
    if (audioTracks == 0) return AudioPlan::none;
    if (audioTracks == 1 && settings.isPassthrough() && trim.isIdentity()) return AudioPlan::copyTrack;
    return AudioPlan::renderMix;
}

std::vector<double> Exporter::clickTimes(const std::vector<InputEvent>& outputTelemetry) {
    std::vector<double> times;
    for (const InputEvent& event : outputTelemetry)
        if (event.kind == InputEvent::Kind::down) times.push_back(event.time);
    return times;
}

Url Exporter::exportProject(const Project& project, const std::vector<InputEvent>& telemetry,
                            const ExportPreset& preset, const Url& to,
                            const std::function<void(const Progress&)>& onProgress, std::stop_token stop) {
    auto report = [&](std::int64_t completed, std::int64_t total) {
        if (onProgress) onProgress(Progress{completed, total});
    };

    // What the preset asks for is checked before anything is made or removed.
    const exportmedia::OutputCodec codec = outputCodec(preset.codec);
    const int width = outputSide(preset.size.width, "width");
    const int height = outputSide(preset.size.height, "height");
    if (!std::isfinite(preset.frameRate) || !(preset.frameRate > 0) || preset.frameRate > 1000)
        throw writerFailed("invalid frame rate");
    const std::filesystem::path destination = to.filePath();
    if (destination.empty()) throw writerFailed("the destination is not a file");

    const TimeMap trim = project.effectiveTrim();
    const Project::Trimmed output = project.applyingTrim(telemetry);
    std::optional<CursorSampler> sampler;
    if (!output.telemetry.empty())
        sampler.emplace(output.telemetry, output.project.source, output.project.cursor);
    const std::int64_t totalFrames = frameCount(output.project.source.duration, preset.frameRate);
    throwIfCancelled(stop);

    MixFile mix;
    std::optional<exportmedia::MovieOutput> movie;
    Pipeline pipeline;
    std::stop_callback forwardStop(stop, [&pipeline] { pipeline.requestStop(); });
    pipeline.startCompositing(Scene{&output.project, sampler ? &*sampler : nullptr, width, height});

    const std::filesystem::path source = project.source.mediaURL.filePath();
    const exportmedia::RecordingTracks tracks = exportmedia::probeRecording(source);
    if (!tracks.hasVideo) throw ExportError(ExportError::Kind::noVideoTrack);
    auto frames = std::make_unique<exportmedia::FrameSource>(source);
    // An export with nothing to show must leave the destination alone: read up to the first kept frame
    // before anything there is removed.
    std::shared_ptr<const SourceFrame> first;
    writing("read failed",
            [&] { first = readKeptFrame(*frames, SourceFramePicker(trim, preset.frameRate), stop); });
    if (!first) throw writerFailed("the recording has no frame to show");

    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    movie.emplace(destination, preset.container == ExportPreset::Container::mov);
    writing("cannot add video input", [&] { movie->addVideo(codec, width, height, preset.frameRate); });

    std::filesystem::path audioFile = source;
    int audioTracks = 0;
    switch (audioPlan(static_cast<std::size_t>(tracks.audioTracks), output.project.audio, trim)) {
    case AudioPlan::none:
        break;
    case AudioPlan::copyTrack:
        audioTracks = 1;
        break;
    case AudioPlan::renderMix: {
        mix.path = std::filesystem::temp_directory_path() / ("ostraline-mix-" + Uuid().uuidString() + ".m4a");
        AudioRenderer().render(source, output.project.audio, clickTimes(output.telemetry), trim, mix.path,
                               stop);
        audioFile = mix.path;
        audioTracks = exportmedia::probeRecording(mix.path).audioTracks;
        break;
    }
    }
    for (int i = 0; i < audioTracks; ++i)
        writing("cannot add audio input", [&] { movie->addAudio(audioFile, i); });
    throwIfCancelled(stop);

    writing("startWriting", [&] { movie->start(); });
    pipeline.startDecoding(std::move(frames), std::move(first), trim, preset.frameRate, totalFrames);
    report(0, totalFrames);

    std::int64_t written = 0;
    const std::stop_token pipelineStop = pipeline.token();
    // The compositors finish frames slightly out of order; they are written in order.
    std::map<std::int64_t, Composited> arrived;
    for (;;) {
        auto next = arrived.find(written);
        if (next == arrived.end()) {
            std::optional<Composited> frame = pipeline.composited.pop(pipelineStop);
            if (!frame) break;
            arrived.emplace(frame->index, std::move(*frame));
            continue;
        }
        throwIfCancelled(stop);
        Composited& frame = next->second;
        writing("append failed", [&] {
            movie->appendVideo(frame.picture, frame.index);
            movie->writeAudioUntil(static_cast<double>(frame.index + 1) / preset.frameRate + audioLead, stop);
        });
        pipeline.giveBack(frame);
        arrived.erase(next);
        ++written;
        report(written, totalFrames);
    }
    throwIfCancelled(stop);
    pipeline.rethrowFailure();
    if (written != totalFrames) throw writerFailed("read failed");
    writing("write failed", [&] { movie->finish(stop); });
    report(written, written);
    return to;
}

} // namespace ostraline
