// Writing and opening a package that holds one hour of 120 Hz telemetry (432,000 events). Prints the
// time and the peak memory of each, the memory beside the size of the events file, and reading beside
// the tree path (the whole file parsed into a document tree, then decoded) in the same run; also the
// event-driven path that reads every events file the quick scan declines.
// Each measurement runs in a fresh process of this program, so that one's memory cannot hide in
// another's freed heap.

#include "BenchSupport.hpp"
#include "model/Json.hpp"
#include "model/OstralineDocument.hpp"
#include "model/Project.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ostraline;
namespace fs = std::filesystem;

namespace {

constexpr double telemetryRate = 120;
constexpr double seconds = 3600;
constexpr int runs = 3;

// A pointer that wanders, rests now and then, clicks every few seconds and types in bursts, at
// sub-pixel positions as the input monitor logs them.
std::vector<InputEvent> hourOfTelemetry() {
    const auto count = static_cast<std::size_t>(telemetryRate * seconds);
    std::vector<InputEvent> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / telemetryRate;
        const bool resting = std::fmod(t, 20) > 16;
        const double x = resting ? 900 : 960 + 800 * std::sin(t * 0.37);
        const double y = resting ? 500 : 540 + 480 * std::sin(t * 0.23 + 1);
        InputEvent::Kind kind = InputEvent::Kind::move;
        if (i % 600 == 0)
            kind = InputEvent::Kind::down;
        else if (i % 600 == 12)
            kind = InputEvent::Kind::up;
        else if (i % 1800 > 1700 && i % 12 == 0)
            kind = InputEvent::Kind::keyPress;
        else if (i % 3000 == 7)
            kind = InputEvent::Kind::scroll;
        events.push_back(InputEvent{t, kind, Point{x, y}});
    }
    return events;
}

OstralineDocument makeDocument(const fs::path& take) {
    Recording source(Url::fromFilePath(take), {1920, 1080}, 60, seconds, {});
    Project project(Uuid(), "Long take", std::move(source), Project::standardCanvas(),
                    CameraTrack({}, CameraTrack::Style::dynamic), Project::standardCursor(), std::nullopt,
                    Project::standardAudio(), TimeMap({}, seconds), {});
    return OstralineDocument(std::move(project), hourOfTelemetry());
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
    return -1;
}

// The file's text after a prefix.
std::string readText(const fs::path& path, const std::string& prefix = {}) {
    std::ifstream in(path, std::ios::binary);
    std::string text = prefix;
    text.resize(prefix.size() + static_cast<std::size_t>(fs::file_size(path)));
    in.read(text.data() + prefix.size(), static_cast<std::streamsize>(text.size() - prefix.size()));
    return text;
}

volatile std::size_t sink = 0;

// One measurement, in this (fresh) process: the best time of a few runs and the peak memory above
// what the process held before the first. Prints "seconds peakBytes" into the result file.
int measure(const std::string& what, const fs::path& package, const fs::path& result) {
    std::optional<OstralineDocument> document;
    if (what == "write") document = makeDocument(package.parent_path() / "take.mov");
    const long long baseline = statusBytes("VmRSS");
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto start = bench::Clock::now();
        if (what == "write") {
            document->write(Url::fromFilePath(package));
        } else if (what == "read") {
            sink = sink + OstralineDocument::read(Url::fromFilePath(package)).telemetry().size();
        } else if (what == "events") {
            // A byte order mark is valid JSON that the quick scan leaves to the general
            // event-driven path, which then reads the whole file.
            const std::string text = readText(package / "Telemetry" / "events.json", "\xEF\xBB\xBF");
            sink = sink + decodeInputEvents(text).size();
        } else if (what == "tree") {
            // The general path: the whole text, its document tree, then the decoder over the tree.
            const std::string text = readText(package / "Telemetry" / "events.json");
            const Json tree = parseJson(text);
            sink = sink + JsonReader(tree).decode<std::vector<InputEvent>>().size();
        } else {
            return 2;
        }
        best = std::min(best, bench::secondsSince(start));
    }
    std::ofstream(result) << best << ' ' << (statusBytes("VmHWM") - baseline) << '\n';
    return 0;
}

struct Figure {
    double seconds = 0;
    double peakBytes = 0;
};

Figure measureInChild(const std::string& what, const fs::path& package) {
    const auto result = package.parent_path() / ("result-" + what);
    const int status =
        bench::runProgram({"/proc/self/exe", "--measure", what, package.string(), result.string()});
    if (status != 0) throw std::runtime_error("the " + what + " measurement failed");
    Figure figure;
    std::ifstream(result) >> figure.seconds >> figure.peakBytes;
    return figure;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--measure") return measure(argv[2], argv[3], argv[4]);

    const fs::path work =
        bench::makeWorkDirectory((fs::temp_directory_path() / "ostraline-documentbench-XXXXXX").string());
    if (work.empty()) return 1;
    const auto package = work / "Long.ostraline";
    std::ofstream(work / "take.mov") << std::string(1 << 20, 'm');

    try {
        const Figure write = measureInChild("write", package);
        const double fileBytes = static_cast<double>(fs::file_size(package / "Telemetry" / "events.json"));
        const Figure read = measureInChild("read", package);
        const Figure events = measureInChild("events", package);
        const Figure tree = measureInChild("tree", package);

        std::printf("one hour of %.0f Hz telemetry: %.0f events, events.json %.1f MB\n", telemetryRate,
                    telemetryRate * seconds, fileBytes / 1e6);
        std::printf("%-36s %9s %9s %8s %8s\n", "", "seconds", "peak MB", "x file", "x tree");
        auto row = [&](const char* name, const Figure& f, const Figure* reference) {
            std::printf("%-36s %9.3f %9.1f %8.2f", name, f.seconds, f.peakBytes / 1e6,
                        f.peakBytes / fileBytes);
            if (reference != nullptr) std::printf(" %8.2f", f.seconds / reference->seconds);
            std::printf("\n");
        };
        row("write the package", write, nullptr);
        row("read the package", read, &tree);
        row("decode events.json, general path", events, &tree);
        row("decode events.json as a tree (ref.)", tree, &tree);
        std::printf("goal: read <= 0.3 s and peak <= 2x the file\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fs::remove_all(work);
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
