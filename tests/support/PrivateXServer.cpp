/*
 * Starts Xvfb with the write end of a pipe as its -displayfd and reads back the display number, so
 * the constructor blocks until the server has answered or closed the pipe. The name stays empty
 * when no number arrives, and that is what isRunning() reports.
 */
#include "support/PrivateXServer.hpp"

#include <unistd.h>

namespace ostraline::test::support {

PrivateXServer::PrivateXServer(int width, int height, std::vector<std::string> extra) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> arguments = {
        "Xvfb",      "-displayfd", std::to_string(fds[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    process_ = std::make_unique<BackgroundProcess>(
        arguments, ProgramOptions{.output = ChildOutput::hidden, .closeInChild = {fds[0]}});
    // While this process held a write end of its own, the read below would not see end of file if
    // Xvfb exited without a number.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (process_->isRunning() && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

int PrivateXServer::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, {.output = ChildOutput::hidden, .environment = {{"DISPLAY", name_}}});
}

} // namespace ostraline::test::support
