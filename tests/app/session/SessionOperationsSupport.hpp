#pragma once
// What the tests of the session's audio, caption and retake operations share: a session with its
// protected steps open, a private temporary folder for the files the session makes there, and the
// movies those operations read (a voice with long pauses, spoken words).

#include "app/support/AppTestSupport.hpp"
#include "session/EditorSession.hpp"
#include "support/Processes.hpp"
#include "support/Tools.hpp"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace ostraline::test {

class OperationsSession : public EditorSession {
public:
    // `speechModels`: the speech model folder the session uses (empty: the system's).
    explicit OperationsSession(std::filesystem::path speechModels = {})
        : EditorSession(Options{{"null"}, {}, std::move(speechModels)}) {}
    using EditorSession::applyRetake;
    using EditorSession::setAudioTrackCount;

    bool settle() { return tasks().waitForIdle(60s); }
};

// Points TMPDIR at a folder of its own for as long as it lives, so that a test sees exactly the
// temporary files the session makes.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder()
        : folder_(dir_ / "tmp")
        , tmpdir_("TMPDIR", made(folder_)) {}
    const std::filesystem::path& path() const { return folder_; }
    // The names in it that start with `prefix`.
    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        return names;
    }

private:
    static std::string made(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder.string();
    }

    TempDir dir_;
    std::filesystem::path folder_;
    support::ScopedEnvironment tmpdir_;
};

// A movie whose only audio track is a tone for the first second of every two, silent in the other.
inline bool makePausedMovie(const std::filesystem::path& path, double seconds) {
    const std::string d = std::to_string(seconds);
    const bool made = support::runFfmpeg(
        {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=10:d=" + d, "-f", "lavfi", "-i",
         "aevalsrc=0.5*sin(2*PI*440*t)*lt(mod(t\\,2)\\,1):s=48000:d=" + d, "-map", "0:v", "-map", "1:a",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path.string()});
    EXPECT_TRUE(made) << "ffmpeg could not make " << path;
    return made;
}

// A movie of `text` spoken by the voice the US English model recognises word for word, with a
// second of silence after it.
inline bool makeSpokenMovie(const std::filesystem::path& path, const std::string& text) {
    const auto wav = path.parent_path() / (path.stem().string() + ".wav");
    if (!support::speak(text, wav)) {
        ADD_FAILURE() << "flite could not speak";
        return false;
    }
    // flite writes a plain 44-byte header: 16-bit mono, the rate at byte 24, the data's size at 40.
    std::ifstream file(wav, std::ios::binary);
    unsigned char header[44] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const auto word = [&header](int at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
               std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
    };
    const double seconds = word(24) > 0 ? double(word(40)) / (2.0 * word(24)) + 1 : 0;
    const bool made =
        support::runFfmpeg({"-f",         "lavfi",
                            "-i",         "color=c=gray:s=64x36:r=10:d=" + std::to_string(seconds),
                            "-i",         wav.string(),
                            "-af",        "apad",
                            "-t",         std::to_string(seconds),
                            "-map",       "0:v",
                            "-map",       "1:a",
                            "-c:v",       "libx264",
                            "-pix_fmt",   "yuv420p",
                            "-c:a",       "aac",
                            "-ar",        "48000",
                            path.string()});
    EXPECT_TRUE(made) << "ffmpeg could not make " << path;
    return made;
}

} // namespace ostraline::test
