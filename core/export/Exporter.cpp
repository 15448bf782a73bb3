#include "export/Exporter.hpp"

#include "audio/AudioRenderer.hpp"
#include "export/ExportOutput.hpp"
#include "export/ExportPipeline.hpp"
#include "export/SourceFramePicker.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "media/MovieWriter.hpp"
#include "media/VideoFrameReader.hpp"
#include "model/OperationCancelled.hpp"
#include "model/Uuid.hpp"
#include "trajectory/CursorSampler.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

namespace ostraline {

namespace {

using exporting::AudioFeed;
using exporting::Composited;
using exporting::ExportPipeline;
using exporting::writerFailed;
using ExportError = Exporter::ExportError;

// Audio is written this far ahead of the video so that the muxer interleaves both closely.
constexpr double audioLead = 0.1;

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

// What the preset and the destination ask for, checked before anything is made or removed.
struct Output {
    VideoSettings video;
    ContainerFormat container = ContainerFormat::mpeg4;
    double frameRate = 0;
    std::filesystem::path destination;
};

Output checkedOutput(const ExportPreset& preset, const Url& to) {
    Output output;
    output.video = exporting::videoSettings(preset);
    output.container = exporting::containerFormat(preset);
    output.frameRate = preset.frameRate;
    output.destination = to.filePath();
    if (output.destination.empty()) throw writerFailed("the destination is not a file");
    return output;
}

// The recording, read up to its first kept frame: an export with nothing to show must leave the
// destination alone, so this comes before anything there is removed.
struct Source {
    std::filesystem::path path;
    std::size_t audioTracks = 0;
    std::unique_ptr<VideoFrameReader> frames;
    std::shared_ptr<const VideoFrame> first;
};

Source openSource(const Project& project, const TimeMap& trim, double frameRate,
                  const std::stop_token& stop) {
    Source source;
    source.path = project.source.mediaURL.filePath();
    const MediaAsset asset = MediaAsset::open(source.path);
    if (asset.videoTracks().empty()) throw ExportError(ExportError::Kind::noVideoTrack);
    source.audioTracks = asset.audioTracks().size();
    source.frames = std::make_unique<VideoFrameReader>(source.path);
    writing("read failed", [&] {
        source.first = exporting::readKeptFrame(*source.frames, SourceFramePicker(trim, frameRate), stop);
    });
    if (!source.first) throw writerFailed("the recording has no frame to show");
    return source;
}

// The movie being written, its video track and the feeds of its audio tracks.
struct Movie {
    MovieWriter writer;
    MovieWriter::TrackId video = 0;
    std::vector<AudioFeed> audio;

    // Writes the audio of every track up to `seconds`.
    void writeAudioUntil(double seconds, const std::stop_token& stop) {
        for (AudioFeed& feed : audio)
            feed.writeUntil(writer, seconds, stop);
    }
};

// Replaces what is at the destination with a movie that has the video track.
std::unique_ptr<Movie> createMovie(const Output& output) {
    std::error_code ignored;
    std::filesystem::remove(output.destination, ignored);
    auto movie = std::make_unique<Movie>(Movie{MovieWriter(output.destination, output.container), 0, {}});
    writing("cannot add video input", [&] { movie->video = movie->writer.addVideoTrack(output.video); });
    return movie;
}

// Adds the audio as the plan says: the recording's one track copied, or a new mix rendered into
// `mix` and copied from there.
void addAudio(Movie& movie, const Output& output, const Source& source, const Project::Trimmed& trimmed,
              const TimeMap& trim, MixFile& mix, const std::stop_token& stop) {
    std::filesystem::path audioFile = source.path;
    std::size_t audioTracks = 0;
    switch (Exporter::audioPlan(source.audioTracks, trimmed.project.audio, trim)) {
    case Exporter::AudioPlan::none:
        break;
    case Exporter::AudioPlan::copyTrack:
        audioTracks = 1;
        break;
    case Exporter::AudioPlan::renderMix:
        mix.path = std::filesystem::temp_directory_path() / ("ostraline-mix-" + Uuid().uuidString() + ".m4a");
        AudioRenderer().render(source.path, trimmed.project.audio, Exporter::clickTimes(trimmed.telemetry),
                               trim, mix.path, stop);
        audioFile = mix.path;
        audioTracks = MediaAsset::open(mix.path).audioTracks().size();
        break;
    }
    for (std::size_t i = 0; i < audioTracks; ++i)
        writing("cannot add audio input", [&] {
            movie.audio.emplace_back(movie.writer, output.container, audioFile, static_cast<int>(i));
        });
}

// Writes the composited frames in order as they come, each with the audio up to just past it, and
// returns how many were written.
std::int64_t writeFrames(ExportPipeline& pipeline, Movie& movie, double frameRate,
                         const std::function<void(std::int64_t)>& onWritten, const std::stop_token& stop) {
    exporting::FrameClock clock(frameRate);
    std::int64_t written = 0;
    while (std::optional<Composited> frame = pipeline.next()) {
        throwIfCancelled(stop);
        writing("append failed", [&] {
            movie.writer.appendVideo(movie.video, frame->picture.view(), clock.time(frame->index));
            movie.writeAudioUntil(static_cast<double>(frame->index + 1) / frameRate + audioLead, stop);
        });
        pipeline.giveBack(*frame);
        onWritten(++written);
    }
    return written;
}

// Ends the video track, writes what audio is left, the index, and closes the file.
void finishMovie(Movie& movie, const std::stop_token& stop) {
    writing("write failed", [&] {
        movie.writer.finishTrack(movie.video);
        movie.writeAudioUntil(std::numeric_limits<double>::infinity(), stop);
        movie.writer.finish();
    });
}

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
    const Output output = checkedOutput(preset, to);

    const TimeMap trim = project.effectiveTrim();
    const Project::Trimmed trimmed = project.applyingTrim(telemetry);
    std::optional<CursorSampler> sampler;
    if (!trimmed.telemetry.empty())
        sampler.emplace(trimmed.telemetry, trimmed.project.source, trimmed.project.cursor);
    const std::int64_t totalFrames = frameCount(trimmed.project.source.duration, output.frameRate);
    throwIfCancelled(stop);

    // Declared in this order so that the threads stop before the movie is closed, and the movie is
    // closed before the mix is removed.
    MixFile mix;
    std::unique_ptr<Movie> movie;
    ExportPipeline pipeline;
    std::stop_callback forwardStop(stop, [&pipeline] { pipeline.requestStop(); });
    pipeline.startCompositing(
        {&trimmed.project, sampler ? &*sampler : nullptr, output.video.width, output.video.height});

    Source source = openSource(project, trim, output.frameRate, stop);
    movie = createMovie(output);
    addAudio(*movie, output, source, trimmed, trim, mix, stop);
    throwIfCancelled(stop);

    writing("startWriting", [&] { movie->writer.start(); });
    pipeline.startDecoding(std::move(source.frames), std::move(source.first), trim, output.frameRate,
                           totalFrames);
    report(0, totalFrames);
    const std::int64_t written = writeFrames(
        pipeline, *movie, output.frameRate, [&](std::int64_t frames) { report(frames, totalFrames); }, stop);
    throwIfCancelled(stop);
    pipeline.rethrowFailure();
    if (written != totalFrames) throw writerFailed("read failed");
    finishMovie(*movie, stop);
    report(written, written);
    return to;
}

} // namespace ostraline
