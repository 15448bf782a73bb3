#include "SpeechFixture.hpp"

#include "support/Tools.hpp"

#include <gtest/gtest.h>

namespace ostraline::test {

namespace fs = std::filesystem;

double makeSpeech(const fs::path& m4a, const std::vector<std::string>& sentences, double pause) {
    const fs::path folder = m4a.parent_path();
    const std::string stem = m4a.stem().string();
    std::vector<std::string> join{"sox"};
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const fs::path spoken = folder / (stem + "-" + std::to_string(i) + ".wav");
        const fs::path padded = folder / (stem + "-" + std::to_string(i) + "-padded.wav");
        EXPECT_TRUE(support::speak(sentences[i], spoken));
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
    const auto bytes = fs::file_size(joined);
    // 16-bit mono at 48 kHz after a 44-byte header.
    return static_cast<double>(bytes - 44) / (2.0 * 48000.0);
}

void makeVideoOnly(const fs::path& path) {
    EXPECT_TRUE(support::runQuietly({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x180:rate=30:duration=1", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", path.string()}));
}

} // namespace ostraline::test
