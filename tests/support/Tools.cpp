/*
 * Runs media tools through runProgram and reports exit status 0 as true. A tool that cannot start
 * gives -1, hence false, so a missing tool looks like a failed run.
 */
#include "support/Tools.hpp"

namespace ostraline::test::support {

bool runQuietly(const std::vector<std::string>& arguments) {
    return runProgram(arguments, ChildOutput::hidden) == 0;
}

bool runFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(all) == 0;
}

bool speak(const std::string& text, const std::filesystem::path& wav) {
    return runQuietly({"flite", "-voice", "rms", "-t", text, "-o", wav.string()});
}

} // namespace ostraline::test::support
