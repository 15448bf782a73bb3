/*
 * Makes the sound and video files that caption tests run on, leaving each intermediate file beside
 * the finished one. Both speech builders first speak every phrase to its own WAV file. One lets
 * sox pad and join them and reads the length off the result; the other lays the samples out in
 * memory and measures where the sound lies. A tool that reports failure is recorded as a test
 * failure without ending the function.
 */
#include "SpeechFixture.hpp"

#include "support/Tools.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace ostraline::test {

namespace fs = std::filesystem;

double makeSpeech(const fs::path& m4a, const std::vector<std::string>& sentences, double pause) {
    const fs::path folder = m4a.parent_path();
    const std::string stem = m4a.stem().string();
    std::vector<std::string> join{"sox"};
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // Names start with the movie's stem: take.m4a gives take-0.wav, take-0-padded.wav and
        // take-joined.wav.
        const fs::path spoken = folder / (stem + "-" + std::to_string(i) + ".wav");
        const fs::path padded = folder / (stem + "-" + std::to_string(i) + "-padded.wav");
        EXPECT_TRUE(support::speak(sentences[i], spoken));
        // Every piece gets the same rate and channel count, which sox demands of files it joins.
        // The pad adds nothing in front and the pause behind.
        EXPECT_TRUE(support::runQuietly({"sox", spoken.string(), "-r", "48000", "-c", "1", padded.string(),
                                         "pad", "0", std::to_string(pause)}));
        join.push_back(padded.string());
    }
    const fs::path joined = folder / (stem + "-joined.wav");
    join.push_back(joined.string());
    if (sentences.size() == 1) {
        join.insert(join.begin() + 1, "--combine");
        join.insert(join.begin() + 2, "concatenate");
    }
    EXPECT_TRUE(support::runQuietly(join));
    EXPECT_TRUE(
        support::runQuietly({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", joined.string(), "-c:a",
                             "aac", "-b:a", "192k", "-ar", "48000", "-ac", "1", m4a.string()}));
    // Taken from the WAV file, so padding added by the AAC encoder isn't counted: 240044 bytes
    // give 240000 / 96000 = 2.5 s.
    const auto bytes = fs::file_size(joined);
    // 16-bit mono at 48 kHz after a 44-byte header.
    return static_cast<double>(bytes - 44) / (2.0 * 48000.0);
}

namespace {

constexpr int timedRate = 48000;

std::vector<std::int16_t> readRaw(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    // Rounds down to whole samples, so an odd last byte is dropped; a file that can't be opened
    // gives an empty list.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

} // namespace

std::vector<SpeechSpan> makeTimedSpeech(const fs::path& m4a, const std::vector<SpokenPiece>& pieces,
                                        double trailing) {
    const fs::path folder = m4a.parent_path();
    const std::string stem = m4a.stem().string();
    // Rounds to the nearest whole sample: 0.25 s becomes 12000.
    const auto silence = [](double seconds) { return static_cast<std::size_t>(seconds * timedRate + 0.5); };
    std::vector<std::int16_t> joined;
    std::vector<SpeechSpan> spans;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const fs::path spoken = folder / (stem + "-" + std::to_string(i) + ".wav");
        const fs::path raw = folder / (stem + "-" + std::to_string(i) + ".raw");
        EXPECT_TRUE(support::speak(pieces[i].text, spoken));
        EXPECT_TRUE(support::runQuietly({"sox", spoken.string(), "-r", std::to_string(timedRate), "-c", "1",
                                         "-b", "16", "-e", "signed-integer", raw.string()}));
        const std::vector<std::int16_t> samples = readRaw(raw);
        // The silence goes in before the offset below is read, so the offset is where this
        // phrase's first sample lands.
        joined.resize(joined.size() + silence(pieces[i].pauseBefore), 0);

        // Mean power per 10 ms frame; the sound runs from the first to the last frame within 30 dB of
        // the loudest.
        constexpr std::size_t frame = timedRate / 100;
        std::vector<double> power;
        for (std::size_t begin = 0; begin < samples.size(); begin += frame) {
            const std::size_t end = std::min(begin + frame, samples.size());
            double sum = 0;
            for (std::size_t k = begin; k < end; ++k) {
                sum += static_cast<double>(samples[k]) * samples[k];
            }
            // Divided by the frame's real length, as the last frame may hold fewer than 480
            // samples.
            power.push_back(sum / static_cast<double>(end - begin));
        }
        // 30 dB is a factor of 1000 in power.
        const double threshold = *std::max_element(power.begin(), power.end()) * 1e-3;
        const auto first = std::find_if(power.begin(), power.end(), [&](double p) { return p >= threshold; });
        // Searched from the back, so rend() - last is that frame's index plus one, its end: with
        // frames 3 to 41 loud, the span runs from 0.03 s to 0.42 s past the offset.
        const auto last =
            std::find_if(power.rbegin(), power.rend(), [&](double p) { return p >= threshold; });
        const double offset = static_cast<double>(joined.size()) / timedRate;
        spans.push_back({offset + static_cast<double>(first - power.begin()) / 100.0,
                         offset + static_cast<double>(power.rend() - last) / 100.0});
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    joined.resize(joined.size() + silence(trailing), 0);

    const fs::path raw = folder / (stem + "-joined.raw");
    {
        // The inner block closes the file, so the samples are written out before ffmpeg reads
        // them.
        std::ofstream file(raw, std::ios::binary);
        file.write(reinterpret_cast<const char*>(joined.data()),
                   static_cast<std::streamsize>(joined.size() * sizeof(std::int16_t)));
    }
    // Raw samples carry no header, so format, rate and channels are named ahead of the input.
    EXPECT_TRUE(support::runFfmpeg({"-f", "s16le", "-ar", std::to_string(timedRate), "-ac", "1", "-i",
                                    raw.string(), "-c:a", "aac", "-b:a", "192k", m4a.string()}));
    return spans;
}

void makeVideoOnly(const fs::path& path) {
    EXPECT_TRUE(support::runQuietly({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", path.string()}));
}

} // namespace ostraline::test
