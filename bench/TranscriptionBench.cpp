// Transcribes speech made with the flite voice "rms" (sentences with short pauses, as the AAC
// ".m4a" file the app hands over) and prints real-time factors: processing time divided by the
// length of the audio (goal: 0.15 or less).
//
// First a short clip, beside the same file recognised as one piece on one thread, the way a plain
// decoder would. Then a long take, beside the short clip's figures: reading the audio and the whole
// transcription should cost the same per second of audio for both, since their work grows with
// the length.
//
//   TranscriptionBench [short seconds] [long seconds]      (default 60 and 600)

#include "BenchSupport.hpp"
#include "captions/CaptionTranscriber.hpp"
#include "captions/SpeechModel.hpp"
#include "captions/SphinxDecoder.hpp"
#include "captions/TranscriptionAudio.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ostraline;
namespace fs = std::filesystem;

namespace {

// flite and sox talk on stderr; only whether they succeeded matters here.
bool run(const std::vector<std::string>& arguments) {
    return bench::runProgram(arguments, bench::ChildOutput::errorsHidden) == 0;
}

double loadAverage() {
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
}

// Sentences with half a second after each, repeated until `wanted` seconds are reached, as `name`.m4a
// in `dir`. Its length in seconds, or 0 when a tool failed.
double makeSpeech(const fs::path& dir, const std::string& name, double wanted) {
    const std::vector<std::string> sentences{
        "welcome to this short tour of the new project window",
        "first we open the settings and pick a background color",
        "then we record the screen while the pointer moves across the menu",
        "the camera follows every click and zooms in on the text we type",
        "when the recording ends we trim the pauses and export the video",
    };
    std::vector<std::string> join{"sox"};
    double length = 0;
    for (std::size_t i = 0; length < wanted; ++i) {
        const fs::path spoken = dir / ("s" + std::to_string(i % sentences.size()) + ".wav");
        const fs::path padded = dir / ("p" + std::to_string(i % sentences.size()) + ".wav");
        if (!fs::exists(padded)) {
            if (!run({"flite", "-voice", "rms", "-t", sentences[i % sentences.size()], "-o",
                      spoken.string()}) ||
                !run(
                    {"sox", spoken.string(), "-r", "48000", "-c", "1", padded.string(), "pad", "0", "0.5"})) {
                std::fprintf(stderr, "flite or sox failed\n");
                return 0;
            }
        }
        join.push_back(padded.string());
        length += static_cast<double>(fs::file_size(padded) - 44) / (2 * 48000.0);
    }
    const fs::path wav = dir / (name + ".wav");
    join.push_back(wav.string());
    if (!run(join) ||
        !run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", wav.string(), "-c:a", "aac", "-b:a",
              "192k", "-ar", "48000", "-ac", "1", (dir / (name + ".m4a")).string()})) {
        std::fprintf(stderr, "sox or ffmpeg failed\n");
        return 0;
    }
    fs::remove(wav);
    return length;
}

struct Figures {
    double read = 0;          // seconds to read the audio alone
    double transcription = 0; // seconds for the whole transcription
    std::size_t words = 0;
};

Figures measure(const fs::path& m4a) {
    Figures figures;
    auto start = bench::Clock::now();
    const auto samples = TranscriptionAudio::decode(m4a, 0, SphinxDecoder::sampleRate, {});
    figures.read = bench::secondsSince(start);
    start = bench::Clock::now();
    CaptionTranscriber transcriber;
    figures.words = transcriber.transcribe(m4a, Locale("en-US")).size();
    figures.transcription = bench::secondsSince(start);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const double shortWanted = argc > 1 ? std::atof(argv[1]) : 60;
    const double longWanted = argc > 2 ? std::atof(argv[2]) : 600;
    const fs::path dir =
        bench::makeWorkDirectory((fs::temp_directory_path() / "ostraline-speechbench-XXXXXX").string());
    if (dir.empty()) return 1;
    const double shortLength = makeSpeech(dir, "short", shortWanted);
    const double longLength = shortLength > 0 ? makeSpeech(dir, "long", longWanted) : 0;
    if (shortLength <= 0 || longLength <= 0) return 1;

    // Other work on the machine slows every run; the load shows how much of it there was.
    std::printf("%u hardware threads, load average %.1f at the start\n", std::thread::hardware_concurrency(),
                loadAverage());

    const Figures clip = measure(dir / "short.m4a");
    // The same clip as one piece on one thread.
    auto start = bench::Clock::now();
    const auto model = SpeechModel::find(SpeechModel::systemRoot(), Locale("en-US"));
    const auto samples = TranscriptionAudio::decode(dir / "short.m4a", 0, SphinxDecoder::sampleRate, {});
    SphinxDecoder decoder(*model);
    const auto single = decoder.decode(samples, 0);
    const double serial = bench::secondsSince(start);

    std::printf("short clip: %.1f s of speech, %zu words found (%zu as one piece)\n", shortLength, clip.words,
                single.size());
    std::printf("  transcription: %.2f s, real-time factor %.3f (goal <= 0.15)\n", clip.transcription,
                clip.transcription / shortLength);
    std::printf("  reading the audio: %.3f s, real-time factor %.4f\n", clip.read, clip.read / shortLength);
    std::printf(
        "  one piece on one thread: %.2f s, real-time factor %.3f; split and threaded is %.1fx faster\n",
        serial, serial / shortLength, serial / clip.transcription);

    const Figures take = measure(dir / "long.m4a");
    const auto perSecond = [](double seconds, double length) { return seconds / length; };
    std::printf("long take: %.1f s of speech, %zu words found\n", longLength, take.words);
    std::printf("  transcription: %.2f s, real-time factor %.3f (goal <= 0.15); %.2fx the short clip's\n",
                take.transcription, take.transcription / longLength,
                perSecond(take.transcription, longLength) / perSecond(clip.transcription, shortLength));
    std::printf("  reading the audio: %.3f s, real-time factor %.4f; %.2fx the short clip's\n", take.read,
                take.read / longLength, perSecond(take.read, longLength) / perSecond(clip.read, shortLength));
    std::printf("load average %.1f at the end\n", loadAverage());
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
