#pragma once
// A private Xvfb server for one test: the display number is picked by the server itself
// (-displayfd), so tests running side by side never collide. Stopped by its process id when dropped.

#include "support/Processes.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ostraline::test::support {

class PrivateXServer {
public:
    // A screen of width × height at 24 bits; `extra` goes to Xvfb as it is (e.g. {"-extension",
    // "RECORD"} to leave RECORD out).
    explicit PrivateXServer(int width = 640, int height = 360, std::vector<std::string> extra = {});
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const { return !name_.empty(); }
    // The display name, e.g. ":101".
    const std::string& name() const { return name_; }

    // Runs xdotool against this server: its exit status, its output discarded.
    int xdotool(const std::vector<std::string>& arguments) const;

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::string name_;
};

} // namespace ostraline::test::support
