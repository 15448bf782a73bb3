/*
 * Records small X screens with X11ScreenCapturer and checks both results: the Recording returned
 * by stopCapture and the movie, opened again and decoded. A capture test starts a PrivateXServer,
 * hands its display name to the capturer, starts, provokes input, sound or a failure, then stops
 * and compares. Expected times count from a monotonic clock reading taken just after startCapture
 * returns, the moment the tests treat as movie time zero. The helpers reduce decoded frames and
 * samples to single numbers, so that thresholds can allow for lossy coding and scheduling delays.
 */
#include "TestProcesses.hpp"
#include "capture/MonotonicClock.hpp"
#include "capture/X11ScreenCapturer.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/VideoFrameReader.hpp"
#include "model/EnumCases.hpp"
#include "support/Waiting.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <xcb/xcb.h>

namespace ostraline {
namespace {

using Kind = InputEvent::Kind;
using namespace std::chrono_literals;

// Paints the whole root window one colour and waits until the server has done it.
void paintRoot(const std::string& display, std::uint32_t pixel) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // A failed ASSERT returns only from this helper. The calling test carries on with the failure
    // recorded, and the later brightness checks then fail as well.
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &pixel);
    // Changing the back pixel repaints nothing by itself; clearing does. Width and height of 0
    // stretch the area to the window's far edges, so no screen size has to be passed in.
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // The requests above have no reply and may still sit in the output buffer. Asking for a reply
    // flushes them, and since the server handles one connection's requests in order, the answer
    // proves that the clear is done. The reply is allocated by xcb and owned by the caller, hence
    // the free.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Averages three of the centre pixel's four bytes, so black gives 0 and white 255 whatever the
// order of the colour channels. One pixel is enough because the tests paint the whole screen one
// colour.
double brightness(const VideoFrame& frame) {
    const std::uint8_t* centre = frame.row(frame.height() / 2) + (frame.width() / 2) * 4;
    return (centre[0] + centre[1] + centre[2]) / 3.0;
}

// Share of a stretch's energy at one frequency (1 for a pure tone there, near 0 elsewhere).
double toneShare(const std::vector<float>& samples, std::size_t from, std::size_t to, double frequency) {
    // A stretch reaching past the end is shortened, and one that lies wholly past it yields 0. A
    // track shorter than expected therefore fails a threshold instead of being read out of bounds.
    to = std::min(to, samples.size());
    if (from >= to) return 0;
    double re = 0, im = 0, energy = 0;
    for (std::size_t i = from; i < to; ++i) {
        // The phase follows the absolute index at 48000 samples per second. Where the stretch
        // starts does not matter, because only the combined size of the sine and cosine sums is
        // used. A block of 4800 samples holds exactly 44 periods of 440 Hz, so no partial period
        // blurs the result.
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / 48000.0;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
        energy += samples[i] * samples[i];
    }
    const double n = static_cast<double>(to - from);
    // For a sine of amplitude A over n samples, re² + im² is (A·n/2)² and the energy is A²·n/2,
    // which makes the quotient 1 at any volume. Pure silence has no energy and would divide by
    // zero, so it counts as 0.
    return energy > 0 ? 2 * (re * re + im * im) / (n * energy) : 0;
}

// Unlike toneShare this depends on loudness: the test tone at half amplitude gives 0.5 / √2, about
// 0.35. An empty stretch gives 0.
double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    double energy = 0;
    for (std::size_t i = from; i < to; ++i)
        energy += samples[i] * samples[i];
    return from < to ? std::sqrt(energy / static_cast<double>(to - from)) : 0;
}

// The file name is fixed, so configurations for one directory all point at the same take.mov. A
// test that records several times has to open each movie before it starts the next recording.
CaptureConfiguration configurationFor(const std::filesystem::path& directory, double width, double height,
                                      double rate = 30, bool audio = true, bool microphone = true) {
    return CaptureConfiguration(Url::fromFilePath(directory / "take.mov"), Size{width, height}, rate, audio,
                                microphone, false);
}

double secondsSince(std::int64_t start) {
    return static_cast<double>(monotonicNanoseconds() - start) / 1e9;
}

// The target is a fixed moment rather than a length of time, so the time spent running commands
// does not add up from one step to the next.
void sleepUntilSecond(std::int64_t zero, double seconds) {
    sleepUntilMonotonic(zero + static_cast<std::int64_t>(seconds * 1e9));
}

TEST(X11ScreenCapturer, RecordsScreenAudioAndInputOnOneTimeLine) {
    // Servers of its own, so that no other test's pictures or sounds get into the recording.
    test::PrivateXServer x(320, 180);
    ASSERT_TRUE(x.isRunning());
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    test::TempDir directory;
    const std::string tone = (directory.path() / "tone.wav").string();
    const std::string speech = (directory.path() / "speech.wav").string();
    // The tone lasts 2.4 s so that it still plays during the whole stretch from 1 s to 2 s that is
    // analysed below, even if the player starts a little late.
    ASSERT_EQ(
        test::run({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "2.4", "sine", "440", "vol", "0.5"}),
        0);
    ASSERT_EQ(test::run({"flite", "-voice", "rms", "-t", "recording the microphone works", "-o", speech}), 0);
    paintRoot(x.name(), 0x000000);
    // The steps below move the pointer relatively. A known start makes their results exact: 100 +
    // 20 and 80 + 10 give the 120, 90 expected of the first move.
    ASSERT_EQ(x.xdotool({"mousemove", "100", "80"}), 0);

    X11ScreenCapturer capturer(x.name());
    EXPECT_EQ(capturer.telemetryAvailability(), TelemetryAvailability::full);
    // Atomic, so the count stays valid if the handler is called on a thread other than the test's.
    std::atomic<int> interruptions{0};
    capturer.setInterruptionHandler([&](const CaptureError&) { ++interruptions; });
    const CaptureConfiguration configuration = configurationFor(directory.path(), 320, 180);
    capturer.startCapture(configuration);
    // Movie time zero is the first frame, grabbed during the start.
    const std::int64_t zero = monotonicNanoseconds();

    test::BackgroundProcess tonePlayer({"paplay", tone});
    test::BackgroundProcess speechPlayer({"paplay", "--device=mic_feed", speech});

    // One moment of scripted input: when to act, the xdotool calls to make in order, and the
    // events the recording must then hold in the same order.
    struct Step {
        double at;
        std::vector<std::vector<std::string>> commands;
        std::vector<std::pair<Kind, Point>> expected;
    };
    const std::vector<Step> steps = {
        {0.3, {{"mousemove_relative", "20", "10"}}, {{Kind::move, {120, 90}}}},
        {0.6, {{"click", "1"}}, {{Kind::down, {120, 90}}, {Kind::up, {120, 90}}}},
        {1.3,
         {{"mousedown", "1"}, {"mousemove_relative", "30", "0"}, {"mouseup", "1"}},
         {{Kind::down, {120, 90}}, {Kind::drag, {150, 90}}, {Kind::up, {150, 90}}}},
        {1.9, {{"click", "4"}}, {{Kind::scroll, {150, 90}}}},
        {2.2, {{"type", "ab"}}, {{Kind::keyPress, {150, 90}}, {Kind::keyPress, {150, 90}}}},
    };
    // Holds, for each step, the seconds just before its first command and just after its last.
    // Starting xdotool takes an unknown time, so events are checked against this measured window
    // and not against the planned moment.
    std::vector<std::pair<double, double>> windows;
    bool painted = false;
    for (const Step& step : steps) {
        // Fits the repaint in between two steps on the same thread. The step at 1.3 s is the first
        // one past 1.0, so the screen turns white after the click at 0.6 s, and the flag keeps
        // this from happening again.
        if (!painted && step.at > 1.0) {
            sleepUntilSecond(zero, 1.0);
            paintRoot(x.name(), 0xffffff);
            painted = true;
        }
        sleepUntilSecond(zero, step.at);
        const double before = secondsSince(zero);
        for (const auto& command : step.commands)
            ASSERT_EQ(x.xdotool(command), 0);
        windows.emplace_back(before, secondsSince(zero));
    }
    sleepUntilSecond(zero, 3.0);
    const Recording recording = capturer.stopCapture();
    EXPECT_EQ(interruptions.load(), 0);

    EXPECT_EQ(recording.mediaURL, configuration.outputURL);
    EXPECT_EQ(recording.size, (Size{320, 180}));
    EXPECT_EQ(recording.frameRate, 30);
    EXPECT_NEAR(recording.duration, 3.0, 0.1);
    EXPECT_TRUE(recording.capturedSystemAudio);
    EXPECT_TRUE(recording.capturedMicrophone);

    // Events: the right kinds at the right places, timed against the first frame.
    std::vector<std::pair<Kind, Point>> expected;
    std::vector<std::pair<double, double>> expectedWindows;
    // Flattens the steps into one list, repeating a step's window for each of its events. The five
    // steps give 1 + 2 + 3 + 1 + 2 = 9 events.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const auto& e : steps[i].expected) {
            expected.push_back(e);
            expectedWindows.push_back(windows[i]);
        }
    }
    // Fatal on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(recording.inputEvents.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const InputEvent& event = recording.inputEvents[i];
        EXPECT_EQ(event.kind, expected[i].first);
        EXPECT_EQ(event.location, expected[i].second);
        // The 50 ms on either side absorb the small difference between the first frame's real time
        // and zero, which is read only after the start has returned.
        EXPECT_GE(event.time, expectedWindows[i].first - 0.05);
        EXPECT_LE(event.time, expectedWindows[i].second + 0.05);
    }

    // The movie: video of the configured size, then system audio, then the microphone.
    const std::filesystem::path movie = configuration.outputURL.filePath();
    const MediaAsset asset = MediaAsset::open(movie);
    ASSERT_EQ(asset.tracks().size(), 3u);
    EXPECT_EQ(asset.tracks()[0].type, MediaType::video);
    EXPECT_EQ(asset.tracks()[0].width, 320);
    EXPECT_EQ(asset.tracks()[0].height, 180);
    for (int i : {1, 2}) {
        EXPECT_EQ(asset.tracks()[static_cast<std::size_t>(i)].type, MediaType::audio);
        EXPECT_EQ(asset.tracks()[static_cast<std::size_t>(i)].codecName, "aac");
        EXPECT_EQ(asset.tracks()[static_cast<std::size_t>(i)].sampleRate, 48000);
        EXPECT_EQ(asset.tracks()[static_cast<std::size_t>(i)].channels, 2);
    }

    // The screen turned white at 1 s: the first white frame is within two frames of it.
    VideoFrameReader frames(movie);
    std::optional<double> whiteAt;
    int frameCount = 0;
    while (auto frame = frames.next()) {
        ++frameCount;
        // Keeps only the first bright frame's time but goes on reading, because the frames are
        // counted too. The limit of 200 lies well above black and leaves room below 255 for coding
        // loss.
        if (!whiteAt && brightness(*frame) > 200) whiteAt = frame->presentationTime().seconds();
    }
    ASSERT_TRUE(whiteAt.has_value());
    EXPECT_NEAR(*whiteAt, 1.0, 2.0 / 30);
    // Three seconds at 30 frames per second are 90 frames; up to five may be missing.
    EXPECT_GE(frameCount, 85);

    // The tone is in the first audio track only, the speech in the second.
    const std::vector<float> system = AudioReader::decodeTrack(movie, asset.tracks()[1].index);
    const std::vector<float> microphone = AudioReader::decodeTrack(movie, asset.tracks()[2].index);
    EXPECT_NEAR(static_cast<double>(system.size()) / 48000, 3.0, 0.1);
    EXPECT_NEAR(static_cast<double>(microphone.size()) / 48000, 3.0, 0.1);
    // Checked in 100 ms blocks from 1 s to 2 s, while both play.
    std::string blocks;
    int toneBlocks = 0;
    // Goes through ten blocks of 4800 samples, 100 ms each.
    for (std::size_t from = 48000; from < 96000; from += 4800) {
        const double share = toneShare(system, from, from + 4800, 440);
        blocks += std::to_string(share) + "/" + std::to_string(rms(system, from, from + 4800)) + " ";
        // The share alone says nothing about loudness, so a faint trace of the tone could pass it.
        // The level must also exceed 0.1, against about 0.35 for the tone at full strength.
        if (share > 0.9 && rms(system, from, from + 4800) > 0.1) ++toneBlocks;
        // Checked for every block without allowance: a hole in playback cannot put the tone into
        // the microphone track, only a mix-up of the two sources can.
        EXPECT_LT(toneShare(microphone, from, from + 4800, 440), 0.2);
    }
    // A player starved by a busy machine may leave a short hole in what it plays.
    EXPECT_GE(toneBlocks, 8) << blocks;
    // The limit is low because the average runs over the whole track, including the silence before
    // and after the speech.
    EXPECT_GT(rms(microphone, 0, microphone.size()), 0.01);
}

// The line each kind carries (the application puts sentences of its own in front of users instead).
TEST(CaptureErrors, EachKindReadsAsOneLine) {
    using Kind = CaptureError::Kind;
    // The text is the kind's name, followed by a colon and the detail if one was given. The alias
    // above hides the file's own Kind, which stands for input events.
    const std::pair<CaptureError, const char*> lines[] = {
        {CaptureError(Kind::captureUnavailable, "PulseAudio: cannot create a context"),
         "captureUnavailable: PulseAudio: cannot create a context"},
        {CaptureError(Kind::writerFailed, "cannot add video input"), "writerFailed: cannot add video input"},
        {CaptureError(Kind::permissionDenied), "permissionDenied"},
        {CaptureError(Kind::microphoneDenied), "microphoneDenied"},
        {CaptureError(Kind::noDisplayAvailable), "noDisplayAvailable"},
        {CaptureError(Kind::alreadyRecording), "alreadyRecording"},
        {CaptureError(Kind::notRecording), "notRecording"},
    };
    std::set<Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    // Compares the distinct kinds seen with all that the enumeration has, so adding a kind without
    // adding a line here fails the test.
    EXPECT_EQ(kinds.size(), allCases<Kind>().size()) << "a kind without its line";
}

TEST(X11ScreenCapturer, StatesAndErrors) {
    test::PrivateXServer x(320, 180);
    ASSERT_TRUE(x.isRunning());
    test::TempDir directory;

    // An action that must throw a CaptureError of the expected kind.
    struct Case {
        std::string name;
        std::function<void()> action;
        CaptureError::Kind expected;
    };
    X11ScreenCapturer capturer(x.name());
    const CaptureConfiguration configuration = configurationFor(directory.path(), 320, 180, 30, false, false);
    // The order matters, as the cases share one capturer: the last one leaves a recording running,
    // which the code after the loop stops. The two cases about a missing display build capturers
    // of their own and leave the shared one alone.
    const std::vector<Case> cases = {
        {"stop while idle", [&] { capturer.stopCapture(); }, CaptureError::Kind::notRecording},
        {"no X server",
         [&] { X11ScreenCapturer(directory.path().string() + "/no-socket:0").startCapture(configuration); },
         CaptureError::Kind::noDisplayAvailable},
        {"no DISPLAY",
         [&] {
             // Has to come before the capturer is built, so that both the default constructor and
             // the start see the changed variable.
             test::ScopedEnvironment noDisplay("DISPLAY", "");
             X11ScreenCapturer().startCapture(configuration);
         },
         CaptureError::Kind::noDisplayAvailable},
        {"size other than the screen's",
         [&] { capturer.startCapture(configurationFor(directory.path(), 640, 360, 30, false, false)); },
         CaptureError::Kind::captureUnavailable},
        {"no frame rate",
         [&] { capturer.startCapture(configurationFor(directory.path(), 320, 180, 0.5, false, false)); },
         CaptureError::Kind::writerFailed},
        {"start twice",
         [&] {
             // This start must succeed. If it threw, the kind would not be alreadyRecording and
             // the case would fail, so the two calls cannot be confused.
             capturer.startCapture(configuration);
             capturer.startCapture(configuration);
         },
         CaptureError::Kind::alreadyRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            // Does not end the test, so the remaining cases still run and the recording they lead
            // up to is still stopped.
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& error) {
            EXPECT_EQ(error.kind(), c.expected) << error.what();
        }
    }
    // The second start left the first recording running, and failed starts before it left the
    // capturer idle.
    test::recordFor(300ms);
    const Recording recording = capturer.stopCapture();
    EXPECT_GT(recording.duration, 0.2);
    EXPECT_FALSE(recording.capturedSystemAudio);
    EXPECT_FALSE(recording.capturedMicrophone);
    const MediaAsset asset = MediaAsset::open(configuration.outputURL.filePath());
    ASSERT_EQ(asset.tracks().size(), 1u);
    EXPECT_EQ(asset.tracks()[0].type, MediaType::video);
    // The stop above has ended the recording, so a further one finds nothing to stop.
    EXPECT_THROW(capturer.stopCapture(), CaptureError);
}

TEST(X11ScreenCapturer, AudioFlagsAreTheSourcesAskedForAndTheTracksTheOnesWritten) {
    test::PrivateXServer x(320, 180);
    ASSERT_TRUE(x.isRunning());
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    test::TempDir directory;

    // The state of the sound server as the capturer meets it: as it is, with a default source that
    // does not exist, or not reachable at all.
    enum class Server { full, noMicrophone, none };
    struct Case {
        std::string name;
        Server server;
        bool systemAudio;
        bool microphone;
        std::size_t tracksWritten; // system audio first, then the microphone
    };
    // The two flags repeat the request even where the source could not be opened, while the tracks
    // count what was really written. With both asked for and no microphone on the server, both
    // flags are true but there is one audio track. None of these failures may stop the video.
    const std::vector<Case> cases = {
        {"both", Server::full, true, true, 2},
        {"system audio only", Server::full, true, false, 1},
        {"microphone only", Server::full, false, true, 1},
        {"neither", Server::full, false, false, 0},
        {"both, no microphone on the server", Server::noMicrophone, true, true, 1},
        {"microphone only, no microphone on the server", Server::noMicrophone, false, true, 0},
        {"both, no sound server", Server::none, true, true, 0},
        {"system audio only, no sound server", Server::none, true, false, 0},
        {"microphone only, no sound server", Server::none, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default source is looked up by name; one that does not exist cannot be opened.
        std::optional<test::ScopedEnvironment> environment;
        // Set before the capturer is built and kept until the end of this pass. The optional lives
        // inside the loop, so one case's override does not outlive its pass.
        if (c.server == Server::noMicrophone) environment.emplace("PULSE_SOURCE", "no_such_source");
        if (c.server == Server::none)
            environment.emplace("PULSE_SERVER", "unix:" + (directory.path() / "no-pulse").string());
        X11ScreenCapturer capturer(x.name());
        const CaptureConfiguration configuration =
            configurationFor(directory.path(), 320, 180, 30, c.systemAudio, c.microphone);
        capturer.startCapture(configuration);
        test::recordFor(300ms);
        const Recording recording = capturer.stopCapture();
        EXPECT_EQ(recording.capturedSystemAudio, c.systemAudio);
        EXPECT_EQ(recording.capturedMicrophone, c.microphone);
        const MediaAsset asset = MediaAsset::open(configuration.outputURL.filePath());
        EXPECT_EQ(asset.videoTracks().size(), 1u);
        EXPECT_EQ(asset.audioTracks().size(), c.tracksWritten);
    }
}

TEST(X11ScreenCapturer, MicrophoneAloneIsTheOnlyAudioTrackAndKeepsAllOfIt) {
    test::PrivateXServer x(320, 180);
    ASSERT_TRUE(x.isRunning());
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.isRunning());
    test::TempDir directory;
    const std::string tone = (directory.path() / "tone.wav").string();
    ASSERT_EQ(
        test::run({"sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "1.5", "sine", "440", "vol", "0.5"}),
        0);
    X11ScreenCapturer capturer(x.name());
    const CaptureConfiguration configuration = configurationFor(directory.path(), 320, 180, 30, false, true);
    capturer.startCapture(configuration);
    // The virtual microphone delivers nothing until something plays into it, so the recorder
    // places it by the tone's first samples: those must reach the movie too.
    ASSERT_EQ(sound.tool({"paplay", "--device=mic_feed", tone}), 0);
    // The player has returned once the tone has played, and the stop waits for the microphone to
    // deliver up to its last frame: the tone's end is in without waiting here.
    const Recording recording = capturer.stopCapture();
    EXPECT_FALSE(recording.capturedSystemAudio);
    EXPECT_TRUE(recording.capturedMicrophone);
    const std::filesystem::path movie = configuration.outputURL.filePath();
    const MediaAsset asset = MediaAsset::open(movie);
    ASSERT_EQ(asset.tracks().size(), 2u);
    ASSERT_EQ(asset.tracks()[1].type, MediaType::audio);
    const std::vector<float> microphone = AudioReader::decodeTrack(movie, asset.tracks()[1].index);

    // Where the tone is depends on how soon the player starts; what matters is that all of it
    // is there, unbroken: 10 ms blocks at the tone's level (0.35 RMS), from its first to its last.
    constexpr std::size_t block = 480;
    // Sample positions of the tone's start and end: first is where the first loud block begins,
    // and last is one past the end of the latest loud block.
    std::optional<std::size_t> first;
    std::size_t last = 0;
    int loud = 0;
    for (std::size_t from = 0; from + block <= microphone.size(); from += block) {
        // The tone's level is about 0.35 and grows with the square root of the part of a block it
        // fills, so 0.25 is reached when about half the block is tone. Edge blocks count from
        // there on.
        if (rms(microphone, from, from + block) < 0.25) continue;
        if (!first) first = from;
        last = from + block;
        ++loud;
    }
    ASSERT_TRUE(first.has_value());
    const X11ScreenCapturer::Statistics& statistics = capturer.lastStatistics();
    // The tone's 1.5 s are 150 blocks, of which three may be missing for the partly filled edges
    // and coding loss.
    EXPECT_GE(loud, 147) << "10 ms blocks of the tone's 150, from " << static_cast<double>(*first) / 48000
                         << " s to " << static_cast<double>(last) / 48000 << " s; silence added at the end "
                         << statistics.audioShortfall[AudioSource::microphone] << " s, gaps "
                         << statistics.audioGaps[AudioSource::microphone];
    // Guards against holes, which would push the last loud block away from the first. The tone
    // itself spans 1.50 s, so 1.52 leaves room for two extra blocks.
    EXPECT_LE(static_cast<double>(last - *first) / 48000, 1.52);
    // Measured over the whole tone at once, this also finds dropped or inserted samples too few to
    // show in the block count. After such a jump the later part is out of phase with the earlier
    // one, and their sums partly cancel.
    EXPECT_GT(toneShare(microphone, *first, last, 440), 0.95);
}

TEST(X11ScreenCapturer, OddScreenIsRecordedAtTheLargestEvenSizeInside) {
    test::PrivateXServer x(321, 181);
    ASSERT_TRUE(x.isRunning());
    test::TempDir directory;
    paintRoot(x.name(), 0xffffff);
    ASSERT_EQ(x.xdotool({"mousemove", "100", "80"}), 0);
    X11ScreenCapturer capturer(x.name());
    // Asks for the screen's real, odd size; the capturer itself has to bring it down to 320 × 180.
    const CaptureConfiguration configuration = configurationFor(directory.path(), 321, 181, 30, false, false);
    capturer.startCapture(configuration);
    test::recordFor(200ms);
    // Moves from 100, 80 to 120, 90. Scaling 321 columns into 320 could shift that place, so the
    // exact comparison below would show it.
    ASSERT_EQ(x.xdotool({"mousemove_relative", "20", "10"}), 0);
    test::recordFor(200ms);
    const Recording recording = capturer.stopCapture();
    EXPECT_EQ(recording.size, (Size{320, 180}));
    EXPECT_GT(recording.duration, 0.3);
    // The last column and row are left out, nothing is scaled: pointer places stay screen pixels.
    ASSERT_FALSE(recording.inputEvents.empty());
    EXPECT_EQ(recording.inputEvents.back().location, (Point{120, 90}));

    const std::filesystem::path movie = configuration.outputURL.filePath();
    const MediaAsset asset = MediaAsset::open(movie);
    ASSERT_EQ(asset.videoTracks().size(), 1u);
    EXPECT_EQ(asset.videoTracks()[0].width, 320);
    EXPECT_EQ(asset.videoTracks()[0].height, 180);
    VideoFrameReader frames(movie);
    int frameCount = 0;
    while (auto frame = frames.next()) {
        ++frameCount;
        EXPECT_GT(brightness(*frame), 200);
    }
    // About 0.4 s at 30 frames per second make 12 frames, of which two may be missing.
    EXPECT_GE(frameCount, 10);
}

TEST(X11ScreenCapturer, PollsPositionsWithoutRecord) {
    // Starts the server without the RECORD extension, which leaves the capturer only the pointer's
    // position to ask for: no buttons, no keys.
    test::PrivateXServer x(320, 180, {"-extension", "RECORD"});
    ASSERT_TRUE(x.isRunning());
    test::TempDir directory;
    X11ScreenCapturer capturer(x.name());
    EXPECT_EQ(capturer.telemetryAvailability(), TelemetryAvailability::positionOnly);
    ASSERT_EQ(x.xdotool({"mousemove", "10", "20"}), 0);
    capturer.startCapture(configurationFor(directory.path(), 320, 180, 30, false, false));
    test::recordFor(500ms);
    const Recording recording = capturer.stopCapture();
    // The pointer rests throughout, so these are repeated readings of one place and not movements.
    // More than 40 in 0.5 s means over 80 readings a second.
    ASSERT_GT(recording.inputEvents.size(), 40u);
    for (const InputEvent& event : recording.inputEvents) {
        EXPECT_EQ(event.kind, Kind::move);
        EXPECT_EQ(event.location, (Point{10, 20}));
        EXPECT_GE(event.time, 0.0);
    }
}

TEST(X11ScreenCapturer, ScreenThatGoesAwayIsReportedAndTheCapturerRecovers) {
    // Held by pointer so that the test can end the server while the capturer is still recording
    // from it.
    auto x = std::make_unique<test::PrivateXServer>(320, 180);
    ASSERT_TRUE(x->isRunning());
    test::TempDir directory;
    X11ScreenCapturer capturer(x->name());
    std::atomic<int> screenLost{0};
    capturer.setInterruptionHandler([&](const CaptureError& error) {
        if (error.kind() == CaptureError::Kind::captureUnavailable) ++screenLost;
    });
    const CaptureConfiguration configuration = configurationFor(directory.path(), 320, 180, 30, false, false);
    capturer.startCapture(configuration);
    test::recordFor(400ms);
    x.reset();
    // The loss is noticed some time after the server has gone, hence the wait. It is not fatal if
    // it fails, so the recording is stopped in any case.
    EXPECT_TRUE(test::support::waitUntil([&] { return screenLost.load() > 0; }));
    // Once per cause: what was grabbed before is kept, and the capturer is idle again.
    const Recording recording = capturer.stopCapture();
    // Read after the stop, so that a second report made while stopping would be counted as well.
    EXPECT_EQ(screenLost.load(), 1);
    EXPECT_GT(recording.duration, 0.2);
    const MediaAsset asset = MediaAsset::open(configuration.outputURL.filePath());
    EXPECT_GT(asset.duration().seconds(), 0.2);
    try {
        capturer.stopCapture();
        ADD_FAILURE() << "still recording";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::notRecording);
    }
}

} // namespace
} // namespace ostraline
