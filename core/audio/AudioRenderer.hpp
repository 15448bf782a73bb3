#pragma once
// Everything of the audio component that reads or writes audio files: decoding a track to mono
// 32-bit float samples at 48000 Hz, writing samples as an AAC ".m4a" file, keeping the stretches a
// time map keeps, the music bed, the recording's voice track, its peak waveform, and the render
// chain that turns a recording's tracks into the finished mix.
//
// A value without state: make one where needed. Operations block; run them on a worker thread.
// Separate calls share nothing and may run at the same time on different files. Whole tracks are
// held in memory (about 11.5 MB per minute). A cancelled render or voice extraction removes its
// partly written file (and whatever was at the destination) and throws OperationCancelled; a render
// notices it at any stage, a voice extraction only while writing.
//
// The voice is the second audio track of a file with two or more, else its only one (a recorded
// movie holds system audio first and the microphone second).

#include "model/EngineError.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

class MediaAsset;
struct MediaTrack;
class TimeMap;
struct MusicBed;
struct AudioSettings;

enum class RenderErrorKind {
    readFailed,    // decoding a track failed; the detail is the reader's description
    writeFailed,   // writing a file failed; the detail is the writer's description
    noAudioTracks, // the file has no audio track, or nothing of it to write
};

template <> struct EnumCases<RenderErrorKind> {
    static constexpr std::string_view typeName = "RenderError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<RenderErrorKind, std::string_view>, 3> cases = {{
        {RenderErrorKind::readFailed, "readFailed"},
        {RenderErrorKind::writeFailed, "writeFailed"},
        {RenderErrorKind::noAudioTracks, "noAudioTracks"},
    }};
};

class AudioRenderer {
public:
    // Hz: every decoded buffer, written file and time-to-sample conversion of the component.
    static constexpr double sampleRate = 48000;

    struct Result {
        std::filesystem::path url; // the file written
        double duration = 0;       // seconds on the output time line: samples written / 48000

        friend bool operator==(const Result&, const Result&) = default;
    };

    // "readFailed: cannot decode take.mov: …", "noAudioTracks".
    class RenderError : public EngineError<RenderErrorKind> {
    public:
        using EngineError::EngineError;
    };

    // The track as mono samples at 48000 Hz. Samples are placed by their timestamps (a stretch the
    // file leaves empty becomes silence); the codec's padding past the track's stated end is cut.
    // Opening the decoder fails with the media layer's error; a failure while reading throws
    // readFailed.
    std::vector<float> decode(const MediaTrack& track, const MediaAsset& from) const;

    // The voice of a movie: its second audio track when it has two or more, else its only one, as
    // decode gives it, with the movie's duration in seconds. No samples without an audio track.
    struct Voice {
        std::vector<float> samples;
        double duration = 0;
    };
    Voice decodeVoice(const std::filesystem::path& source) const;

    // Writes the samples as an AAC ".m4a" file (48000 Hz, one channel, 192000 bit/s) through
    // AudioFileWriter::write, replacing any file there; checks `stop` before each chunk of 16384
    // samples and while encoding (a stop removes the file). The writer's failures, making the
    // file included, throw writeFailed.
    void write(const std::vector<float>& samples, const std::filesystem::path& to,
               std::stop_token stop = {}) const;

    // Only the samples inside the trim's kept ranges, end to end (clipped to the buffer).
    static std::vector<float> applyTrim(const TimeMap& trim, const std::vector<float>& to, double sampleRate);

    // The music bed shaped to exactly `length` samples (offset, gain, looping, fades), or an empty
    // buffer when `length` is below 1, the file has no audio track or nothing is left after the offset.
    std::vector<float> loadMusic(const MusicBed& bed, std::int64_t length) const;

    // Writes the voice track unprocessed to `to` and returns `to`. noAudioTracks when the source
    // has no audio or the voice decodes to nothing.
    std::filesystem::path extractVoice(const std::filesystem::path& source, const std::filesystem::path& to,
                                       std::stop_token stop = {}) const;

    // At most `buckets` peak levels of the voice track (over the trim's kept stretches when a trim
    // with removals is given), scaled so that the loudest is 1. Empty without audio.
    std::vector<float> waveform(const std::filesystem::path& source, int buckets,
                                const std::optional<TimeMap>& trim) const;

    // The finished mono mix of a recording: voice clean-up, gains, ducking, the trim, the music bed,
    // click sounds (times on the output time line) and normalisation, written to `to`. The stages
    // run side by side on all cores: both tracks decode at once, the voice's filters work block by
    // block each on a thread of its own, and the mix is formed and encoded on every core.
    Result render(const std::filesystem::path& source, const AudioSettings& settings,
                  const std::vector<double>& clickTimes, const std::optional<TimeMap>& trim,
                  const std::filesystem::path& to, std::stop_token stop = {}) const;

    // The same mix with each step of the chain over whole buffers in turn, on the calling thread
    // (apart from the writer's encoders); notices a cancellation only while writing. It is the plain
    // statement of the chain: render writes the same file, which tests and the mix benchmark check.
    Result renderSerially(const std::filesystem::path& source, const AudioSettings& settings,
                          const std::vector<double>& clickTimes, const std::optional<TimeMap>& trim,
                          const std::filesystem::path& to, std::stop_token stop = {}) const;

private:
    // The stages of render, beside it in AudioRendererPipeline.cpp.
    class Mixdown;
    // An opened file and its audio tracks; only the media side of this type sees inside.
    struct Source;
    static std::shared_ptr<const Source> openSource(const std::filesystem::path& path);
    static std::size_t audioTrackCount(const Source& source);
    std::vector<float> decodeAudioTrack(const Source& source, std::size_t ordinal,
                                        std::stop_token stop = {}) const;
    std::vector<float> decodeTrack(const MediaTrack& track, const MediaAsset& from,
                                   std::stop_token stop) const;
    // Decoding without keeping the samples: each stretch, placed as decode places it (silence in
    // the gaps), goes to `take` in order. Returns how many of them decode keeps, which is at most
    // those handed over (the encoder's padding past the track's end is cut afterwards).
    using Sink = std::function<void(std::span<const float>)>;
    std::size_t streamAudioTrack(const Source& source, std::size_t ordinal, const Sink& take,
                                 std::stop_token stop) const;
    std::size_t streamTrack(const MediaTrack& track, const MediaAsset& from, const Sink& take,
                            std::stop_token stop) const;
    // The samples the track says it holds (its end at 48000 Hz), 0 when it does not say; a guess for
    // reserving memory, never a limit.
    static std::size_t statedLength(const MediaTrack& track);
    static std::size_t statedLength(const Source& source, std::size_t ordinal);
    // The music file's samples less the bed's start offset, as loadMusic skips it; empty without
    // an audio track.
    std::vector<float> decodeMusic(const MusicBed& bed, std::stop_token stop = {}) const;
    // Those samples as loadMusic shapes them to `length`.
    static std::vector<float> shapeMusic(const MusicBed& bed, const std::vector<float>& music,
                                         std::int64_t length);

    // The sample ranges [from, to) that applyTrim keeps of `count` samples, in order.
    struct SampleRange {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    static std::vector<SampleRange> keptSamples(const TimeMap& trim, std::int64_t count, double sampleRate);
    static std::size_t voiceOrdinal(std::size_t audioTracks) { return audioTracks >= 2 ? 1 : 0; }

    void enhance(std::vector<float>& voice, const AudioSettings& settings) const;
    // write() of the samples each multiplied by `gain`.
    void write(std::span<const float> samples, float gain, const std::filesystem::path& to,
               std::stop_token stop) const;
};

} // namespace ostraline
