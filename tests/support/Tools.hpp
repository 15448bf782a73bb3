#pragma once
// Running the tools that make test media at test time: the ffmpeg tool, flite, sox.

#include "support/Processes.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace ostraline::test::support {

// Runs a program, its output discarded; true when it exits with 0.
bool runQuietly(const std::vector<std::string>& arguments);

// Runs the ffmpeg tool with these arguments, quiet but for errors and overwriting its output; true
// when it succeeds.
bool runFfmpeg(const std::vector<std::string>& arguments);

// Speaks `text` into a WAV file with the flite voice "rms", which the US English speech model
// recognises word for word.
bool speak(const std::string& text, const std::filesystem::path& wav);

} // namespace ostraline::test::support
