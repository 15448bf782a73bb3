// Transcribes a minute of speech (the flite voice "rms", sentences with short pauses, as the AAC
// ".m4a" file the app hands over) and prints the real-time factor: processing time divided by the
// length of the audio (goal: 0.15 or less), beside the same file recognised as one piece on one
// thread, the way a plain decoder would.
//
//   TranscriptionBench [seconds]      (default 60)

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

} // namespace

int main(int argc, char** argv) {
    const double wanted = argc > 1 ? std::atof(argv[1]) : 60;
    const fs::path dir =
        bench::makeWorkDirectory((fs::temp_directory_path() / "ostraline-speechbench-XXXXXX").string());
    if (dir.empty()) return 1;
    const std::vector<std::string> sentences{
        "welcome to this short tour of the new project window",
        "first we open the settings and pick a background color",
        "then we record the screen while the pointer moves across the menu",
        "the camera follows every click and zooms in on the text we type",
        "when the recording ends we trim the pauses and export the video",
    };
    // Sentences with half a second after each, repeated until the wanted length is reached.
    std::vector<std::string> join{"sox"};
    double length = 0;
    for (std::size_t i = 0; length < wanted; ++i) {
        const fs::path spoken = dir / ("s" + std::to_string(i % sentences.size()) + ".wav");
        const fs::path padded = dir / ("p" + std::to_string(i % sentences.size()) + ".wav");
        if (i < sentences.size()) {
            if (!run({"flite", "-voice", "rms", "-t", sentences[i], "-o", spoken.string()}) ||
                !run(
                    {"sox", spoken.string(), "-r", "48000", "-c", "1", padded.string(), "pad", "0", "0.5"})) {
                std::fprintf(stderr, "flite or sox failed\n");
                return 1;
            }
        }
        join.push_back(padded.string());
        length += static_cast<double>(fs::file_size(padded) - 44) / (2 * 48000.0);
    }
    const fs::path wav = dir / "speech.wav";
    const fs::path m4a = dir / "speech.m4a";
    join.push_back(wav.string());
    if (!run(join) || !run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", wav.string(), "-c:a",
                            "aac", "-b:a", "192k", "-ar", "48000", "-ac", "1", m4a.string()})) {
        std::fprintf(stderr, "sox or ffmpeg failed\n");
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    CaptionTranscriber transcriber;
    const auto words = transcriber.transcribe(m4a, Locale("en-US"));
    const double parallel = bench::secondsSince(start);

    // The same audio as one piece on one thread.
    start = std::chrono::steady_clock::now();
    const auto model = SpeechModel::find(SpeechModel::systemRoot(), Locale("en-US"));
    const auto samples = TranscriptionAudio::decode(m4a, 0, SphinxDecoder::sampleRate, {});
    SphinxDecoder decoder(*model);
    const auto single = decoder.decode(samples, 0);
    const double serial = bench::secondsSince(start);

    // Other work on the machine slows both runs; the load shows how much of it there was.
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf(
        "speech: %.1f s, %zu words found (%zu as one piece), %u hardware threads, load average %.1f\n",
        length, words.size(), single.size(), std::thread::hardware_concurrency(), load[0]);
    std::printf("transcription: %.2f s, real-time factor %.3f (goal <= 0.15)\n", parallel, parallel / length);
    std::printf(
        "one piece on one thread: %.2f s, real-time factor %.3f; split and threaded is %.1fx faster\n",
        serial, serial / length, serial / parallel);
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
