/*
 * Puts an xterm on the X server and plays a timed list of user actions beside the application
 * under test. The Terminal constructor starts the process, looks up its window by title through
 * outputOf(), then sizes and moves it with xdotool; window_ is filled in after that, so an earlier
 * failure leaves isShown() false. An ActivityScript is filled with add(), then start() sorts the
 * steps and hands them to a worker thread. That thread records start times and failures under
 * mutex_, which startedAt() and failures() lock to copy them.
 */
#include "app/support/ScreenActivity.hpp"

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <unistd.h>

namespace ostraline::test {

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

Terminal::Terminal(QRect area)
    : area_(area) {
    // A title of its own, so the window is found among the others; the shell's prompt and the
    // terminal keep it (no title changes allowed, no start-up files read).
    const QString title = QStringLiteral("ostraline-test-terminal-%1").arg(::getpid());
    // PS1 comes through the environment because bash is told to read no start-up file that could
    // set it.
    process_ = std::make_unique<support::BackgroundProcess>(
        std::vector<std::string>{"xterm",
                                 "-title",
                                 text(title),
                                 "-xrm",
                                 "XTerm*allowTitleOps: false",
                                 "-fa",
                                 "DejaVu Sans Mono",
                                 "-fs",
                                 "16",
                                 "-bg",
                                 text(background.name()),
                                 "-fg",
                                 text(foreground.name()),
                                 "-cr",
                                 text(foreground.name()),
                                 "-b",
                                 "8",
                                 "-bw",
                                 "0",
                                 "+sb",
                                 "-e",
                                 "bash",
                                 "--norc",
                                 "--noprofile"},
        support::ProgramOptions{.output = support::ChildOutput::hidden, .environment = {{"PS1", "$ "}}});
    if (!process_->isRunning()) return;
    // With --sync, xdotool waits for the window to appear, and outputOf() bounds that wait. The
    // anchors keep process 12 from matching the title of process 123.
    const QString found =
        outputOf(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)})
            .trimmed();
    // A newline left after trimming means several ids, and nothing tells which window is the right
    // one.
    if (found.isEmpty() || found.contains(QLatin1Char('\n'))) return;
    const std::string id = text(found);
    if (!xdotool({"windowsize", "--sync", id, std::to_string(area.width()), std::to_string(area.height())}))
        return;
    if (!xdotool({"windowmove", "--sync", id, std::to_string(area.x()), std::to_string(area.y())})) return;
    // Must come before raise(), which does nothing while window_ is empty.
    window_ = found;
    raise();
}

Terminal::~Terminal() = default;

bool Terminal::focus() const {
    return isShown() && xdotool({"windowfocus", "--sync", text(window_)});
}

bool Terminal::raise() const {
    return isShown() && xdotool({"windowraise", text(window_)});
}

QString outputOf(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // False both when the program could not start and when the time ran out. The second wait reaps
    // the killed child before the QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return support::runProgram(all, support::ChildOutput::hidden) == 0;
}

// The caller owns the player and has to keep it for as long as the sound should last.
std::unique_ptr<support::BackgroundProcess> playIntoMicrophone(const std::filesystem::path& wav) {
    return std::make_unique<support::BackgroundProcess>(
        std::vector<std::string>{"paplay", "--device=mic_feed", wav.string()});
}

double wavSeconds(const std::filesystem::path& wav) {
    // The canonical header of the files flite and sox write: the byte rate at 28, the data chunk
    // after the format chunk.
    QFile file(QString::fromStdString(wav.string()));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF")) return 0;
    const auto byteRate = qFromLittleEndian<quint32>(bytes.constData() + 28);
    // Chunks begin after the 12 bytes of "RIFF", size and "WAVE". With a 16-byte format chunk the
    // data chunk is at 12 + 8 + 16 = 36.
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        // A stated size larger than the file is cut to the bytes present; a byte rate of 0 gives 0
        // rather than a division by zero.
        if (id == "data")
            return byteRate ? double(std::min<qint64>(size, bytes.size() - at - 8)) / byteRate : 0;
        at += 8 + size + (size & 1);
    }
    return 0;
}

// thread_ is the last member and so is destroyed first: it requests the stop and joins while the
// steps, results and mutex it uses still exist.
ActivityScript::~ActivityScript() = default;

void ActivityScript::add(double at, std::string what, std::function<bool()> act) {
    steps_.push_back({at, std::move(what), std::move(act)});
}

// The start of the last step, not its end, and 0 for an empty script. It scans because the steps
// are unsorted until start().
double ActivityScript::length() const {
    double last = 0;
    for (const Step& step : steps_)
        last = std::max(last, step.at);
    return last;
}

void ActivityScript::start() {
    // Stable, so steps given the same time run in the order they were added.
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    const Clock::time_point origin = Clock::now();
    thread_ = std::jthread([this, origin](std::stop_token stop) {
        for (const Step& step : steps_) {
            const auto due =
                origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at));
            // Sleeps of at most 5 ms let a stop be noticed soon. A step whose time has passed runs
            // at once: if the step at 1.0 s takes 0.5 s, one set for 1.2 s begins at about 1.5 s.
            while (Clock::now() < due) {
                if (stop.stop_requested()) return;
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(5)));
            }
            const double began = std::chrono::duration<double>(Clock::now() - origin).count();
            const bool done = step.act();
            // Locked after the action has returned, so a slow step does not block readers.
            std::lock_guard lock(mutex_);
            startedAt_.push_back(began);
            if (!done) failures_.push_back(step.what);
        }
        // Reached when the whole list has run; a script stopped while waiting stays unfinished.
        finished_ = true;
    });
}

std::vector<double> ActivityScript::startedAt() const {
    std::lock_guard lock(mutex_);
    return startedAt_;
}

std::vector<std::string> ActivityScript::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

} // namespace ostraline::test
