// Exports of small recordings made at test time, checked through the media layer.

#include "ExportProbe.hpp"
#include "export/Exporter.hpp"
#include "model/OperationCancelled.hpp"
#include "model/Project.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <stop_token>
#include <thread>

namespace ostraline {

// Readable test names and failures for parameterised tests.
inline void PrintTo(const ExportPreset& preset, std::ostream* out) {
    *out << preset.id;
}

namespace {

namespace fs = std::filesystem;
using exporttest::MovieInfo;
using exporttest::TempDir;
using Kind = Exporter::ExportError::Kind;

// Unit gain on both sources, the rest at the defaults of AudioSettings. Together with a single
// recorded track and no cuts this lets the exporter copy the audio as stored. Two tracks, or a
// cut, force a mix even with these settings.
AudioSettings passthroughAudio() {
    AudioSettings audio;
    audio.systemGain = 1;
    audio.voiceGain = 1;
    return audio;
}

// The recording fills the whole picture over a black background: no inset, corners or shadow.
Canvas fillingCanvas() {
    Canvas canvas;
    // frameNumbers reads a frame's number from eight columns across the whole picture, so an
    // inset, a rounded corner or a shadow here would spoil what the numbered tests read.
    canvas.background = Background::solid("#000000");
    canvas.inset = 0;
    canvas.cornerRadius = 0;
    canvas.shadow = Shadow{0, 0, {0, 0}};
    canvas.contentMode = ContentMode::fill;
    return canvas;
}

// The recording framed inside a wide border of background.
Canvas framedCanvas(Background background) {
    // Starts from the filling canvas, so corners and shadow stay off and a pixel near the
    // picture's corner shows nothing but the background.
    Canvas canvas = fillingCanvas();
    canvas.background = std::move(background);
    canvas.inset = 0.2;
    canvas.contentMode = ContentMode::fit;
    return canvas;
}

// Duration and frame rate are taken as the caller states them, not read from the file, so a test
// can describe a take that holds less than it claims. Cuts are spans in seconds of the recording.
Project makeProject(const fs::path& movie, double duration, double frameRate,
                    AudioSettings audio = passthroughAudio(), Canvas canvas = fillingCanvas(),
                    std::vector<Span> cuts = {}) {
    // 320 x 180 is the size makeRecording gives its movies. Pointer positions in the telemetry are
    // counted in these units.
    Recording recording(Url::fromFilePath(movie), {320, 180}, frameRate, duration, {});
    return Project(Uuid(), "Export", std::move(recording), std::move(canvas), Project::standardCamera(),
                   Project::standardCursor(), std::nullopt, std::move(audio), std::nullopt, std::move(cuts));
}

// Lists the mixed audio files lying directly in the folder, in no particular order. Tests call it
// during an export to see that a mix was made, and afterwards to see that it was removed.
std::vector<fs::path> mixesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test.
        if (name.rfind("ostraline-mix-", 0) == 0 && entry.path().extension() == ".m4a")
            found.push_back(entry.path());
    }
    return found;
}

// Gives each test its own folder and points TMPDIR into it for the test's duration. A mix found
// there therefore comes from this test's exports and not from another process.
class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mix goes to the temporary directory: a private one shows what is left there.
        temporary_ = dir_ / "tmp";
        fs::create_directory(temporary_);
        // Copied into a string before the setenv below, because changing the variable may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TMPDIR")) oldTemporary_ = old;
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    // TMPDIR belongs to the whole process, so later tests would inherit a folder that no longer
    // exists. If it was unset before, it is unset again, not left empty.
    void TearDown() override {
        if (oldTemporary_)
            setenv("TMPDIR", oldTemporary_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    fs::path recording(const std::string& name, double seconds, int fps, const std::vector<int>& tones,
                       bool numbered = false) {
        const fs::path path = dir_ / name;
        // EXPECT rather than ASSERT, since ASSERT works only in functions returning void. When
        // ffmpeg fails, the failure is recorded and the test goes on with a path that may not
        // exist.
        EXPECT_TRUE(exporttest::makeRecording(path, seconds, fps, tones, numbered));
        return path;
    }

    // Exports and collects the progress reports (and checks they come on this thread).
    Url run(const Project& project, const ExportPreset& preset, const fs::path& to, std::stop_token stop = {},
            std::function<void(const Exporter::Progress&)> also = {}) {
        // Exceptions from the exporter pass through to the test. Reports pile up in reports_ over
        // several runs within one test, so a test that wants them for one run alone must clear it
        // first.
        const std::thread::id caller = std::this_thread::get_id();
        return Exporter().exportProject(
            project, {}, preset, Url::fromFilePath(to),
            [&](const Exporter::Progress& progress) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                reports_.push_back(progress);
                // Called after the report is stored and still inside the export, so a test can
                // look at the temporary folder or ask for a stop midway. Calling an empty
                // std::function would throw, hence the check.
                if (also) also(progress);
            },
            stop);
    }

    // Constructed before SetUp changes TMPDIR, so it lies in the system's own temporary directory.
    TempDir dir_;
    fs::path temporary_;
    // Empty when TMPDIR was not set before the test.
    std::optional<std::string> oldTemporary_;
    std::vector<Exporter::Progress> reports_;
};

class ExporterPresetTest : public ExporterTest, public ::testing::WithParamInterface<ExportPreset> {};

// Runs once per encodable preset, over an older file that the export must replace. The source has
// 30 fps whatever the preset asks for, so a preset with another rate also exercises the change of
// rate.
TEST_P(ExporterPresetTest, WritesTheContainerCodecSizeAndRate) {
    const ExportPreset& preset = GetParam();
    const fs::path source = recording("take.mov", 0.5, 30, {440});
    const fs::path destination = dir_ / ("out." + std::string(rawValue(preset.container)));
    { std::ofstream(destination) << "an older file"; }

    EXPECT_EQ(run(makeProject(source, 0.5, 30), preset, destination), Url::fromFilePath(destination));

    const MovieInfo info = exporttest::probeMovie(destination);
    const bool quickTime = preset.container == ExportPreset::Container::mov;
    EXPECT_EQ(info.majorBrand, quickTime ? "qt  " : "isom");
    // Half a second at the preset's rate: 15 frames at 30 fps, 30 frames at 60 fps.
    const std::int64_t frames = std::llround(preset.frameRate * 0.5);
    switch (preset.codec) {
    case ExportPreset::Codec::hevc:
        EXPECT_EQ(info.videoCodec, "hevc");
        EXPECT_EQ(info.videoTag, "hvc1");
        break;
    case ExportPreset::Codec::prores4444:
        EXPECT_EQ(info.videoCodec, "prores");
        EXPECT_EQ(info.videoTag, "ap4h");
        EXPECT_TRUE(info.hasAlpha);
        break;
    // Any other codec is expected to come out as H.264, as the test of unused codecs below also
    // requires.
    default:
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.videoTag, "avc1");
    }
    EXPECT_EQ(info.width, static_cast<int>(preset.size.width));
    EXPECT_EQ(info.height, static_cast<int>(preset.size.height));
    EXPECT_DOUBLE_EQ(info.frameRate, preset.frameRate);
    ASSERT_EQ(static_cast<std::int64_t>(info.frameTimes.size()), frames);
    // Even spacing shows that no frame was dropped or doubled in time, which the count alone would
    // not.
    for (std::size_t i = 1; i < info.frameTimes.size(); ++i)
        EXPECT_NEAR(info.frameTimes[i] - info.frameTimes[i - 1], 1 / preset.frameRate, 1e-4) << i;
    EXPECT_NEAR(info.videoDuration, 0.5, 1e-3);
    EXPECT_EQ(info.audioTracks, 1);
    EXPECT_EQ(info.audioCodec, "aac");
    // Stops here when there are no reports, because back() on an empty vector is undefined.
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.back(), (Exporter::Progress{frames, frames}));
}

// Leaves out HEVC with alpha, which the exporter refuses; HevcWithAlphaFailsBeforeAnyFileIsWritten
// covers it.
std::vector<ExportPreset> encodablePresets() {
    std::vector<ExportPreset> presets;
    for (const ExportPreset& preset : ExportPreset::all())
        if (preset.codec != ExportPreset::Codec::hevcWithAlpha) presets.push_back(preset);
    return presets;
}

INSTANTIATE_TEST_SUITE_P(Presets, ExporterPresetTest, ::testing::ValuesIn(encodablePresets()),
                         [](const ::testing::TestParamInfo<ExportPreset>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so other characters of the id are dropped. The names must
                             // stay unique: two ids differing only in punctuation would collide.
                             std::string name;
                             for (const char c : info.param.id)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Two seconds less the half second cut leave 1.5 s, which is 45 frames at 30 fps.
TEST_F(ExporterTest, PicksTheSourceFrameOfEveryOutputTimeAcrossACut) {
    // 60 fps, numbered frames, through a 30 fps preset with [0.5, 1.0) cut out.
    const fs::path source = recording("numbered.mov", 2.0, 60, {440}, true);
    const fs::path destination = dir_ / "cut.mp4";
    const Project project =
        makeProject(source, 2.0, 60, passthroughAudio(), fillingCanvas(), {Span(Uuid(), 0.5, 1.0)});
    run(project, ExportPreset::standard720p(), destination);

    const std::vector<int> shown = exporttest::frameNumbers(destination);
    ASSERT_EQ(shown.size(), 45u);
    // Output frame k shows time k / 30, which is source frame 2k at 60 fps. From k = 15 (0.5 s)
    // on, the cut adds 0.5 s or 30 source frames: k = 14 shows 28, k = 15 shows 60, the frame at
    // 1.0 s. The last, k = 44, shows 118, which still fits the eight binary columns.
    for (int k = 0; k < 45; ++k)
        EXPECT_EQ(shown[static_cast<std::size_t>(k)], k < 15 ? 2 * k : 2 * k + 30) << "output frame " << k;

    const MovieInfo info = exporttest::probeMovie(destination);
    EXPECT_DOUBLE_EQ(info.frameRate, 30);
    for (std::size_t i = 1; i < info.frameTimes.size(); ++i)
        EXPECT_NEAR(info.frameTimes[i] - info.frameTimes[i - 1], 1.0 / 30, 1e-4) << i;
    EXPECT_NEAR(info.videoDuration, 1.5, 1e-3);
    // A cut always mixes the audio anew, cut like the video.
    EXPECT_EQ(info.audioTracks, 1);
    // AAC comes in packets of 1024 samples, about 21 ms at 48 kHz, so the track need not end
    // exactly with the video.
    EXPECT_NEAR(info.audioDuration, 1.5, 0.03);
    EXPECT_TRUE(mixesIn(temporary_).empty());
}

TEST_F(ExporterTest, ProgressRisesToItsTotal) {
    const fs::path source = recording("take.mov", 1.0, 30, {});
    run(makeProject(source, 1.0, 30), ExportPreset::appStorePreview(), dir_ / "out.mov");
    // One second at 30 fps reports 0 to 30, which is 31 reports, and then the finished total once
    // more.
    ASSERT_EQ(reports_.size(), 32u);
    for (std::int64_t i = 0; i <= 30; ++i)
        EXPECT_EQ(reports_[static_cast<std::size_t>(i)], (Exporter::Progress{i, 30}));
    EXPECT_EQ(reports_.back(), (Exporter::Progress{30, 30}));
}

TEST_F(ExporterTest, DrawsThePointerFromTheTelemetry) {
    const fs::path source = recording("take.mov", 0.5, 30, {}, true);
    const Project project = makeProject(source, 0.5, 30);
    // The pointer rests at the middle of the recording: the middle of the 1280 x 720 output.
    std::vector<InputEvent> telemetry;
    // 61 events, 1/120 s apart, cover 0 to 0.5 s, the whole recording. (160, 90) is the middle of
    // 320 x 180 and lands at (640, 360) in the output.
    for (int i = 0; i <= 60; ++i)
        telemetry.push_back({i / 120.0, InputEvent::Kind::move, {160, 90}});
    const fs::path with = dir_ / "pointer.mp4";
    const fs::path without = dir_ / "plain.mp4";
    // Calls the exporter directly because run() passes no telemetry. The empty callback means no
    // progress is reported.
    Exporter().exportProject(project, telemetry, ExportPreset::standard720p(), Url::fromFilePath(with), {});
    Exporter().exportProject(project, {}, ExportPreset::standard720p(), Url::fromFilePath(without), {});
    // The box starts 4 pixels above and left of the pointer's position and reaches 28 pixels right
    // of and below it, where the arrow's body is expected.
    EXPECT_GT(exporttest::regionDifference(with, without, 636, 356, 32, 32), 10);
    // Away from the pointer the two movies may differ only by what lossy coding adds.
    EXPECT_LT(exporttest::regionDifference(with, without, 100, 100, 32, 32), 2);
}

TEST_F(ExporterTest, SolidBackgroundComesBackWithinAFewLevels) {
    const fs::path source = recording("take.mov", 0.5, 30, {});
    const fs::path destination = dir_ / "solid.mp4";
    run(makeProject(source, 0.5, 30, passthroughAudio(), framedCanvas(Background::solid("#2060A0"))),
        ExportPreset::standard720p(), destination);
    // (20, 20) lies in the border left by the inset, so it shows background and not recording.
    const auto pixels = exporttest::pixelsAt(destination, 20, 20);
    ASSERT_EQ(pixels.size(), 15u);
    for (const auto& p : pixels) {
        // The three channels have different values, so swapped red and blue would show at once.
        // The 3 levels allow for rounding in the conversion to and from the video's colour format
        // and for lossy coding.
        EXPECT_NEAR(p.red, 0x20, 3);
        EXPECT_NEAR(p.green, 0x60, 3);
        EXPECT_NEAR(p.blue, 0xA0, 3);
    }
}

TEST_F(ExporterTest, ProResKeepsAlphaOverATransparentBackground) {
    const fs::path source = recording("take.mov", 0.5, 30, {});
    const fs::path destination = dir_ / "alpha.mov";
    run(makeProject(source, 0.5, 30, passthroughAudio(), framedCanvas(Background::transparent())),
        ExportPreset::proresAlpha(), destination);
    EXPECT_TRUE(exporttest::probeMovie(destination).hasAlpha);
    const auto corner = exporttest::pixelsAt(destination, 20, 20);
    const auto centre = exporttest::pixelsAt(destination, 960, 540);
    // 30 frames from half a second, as this preset runs at 60 fps. Both sizes are asserted because
    // the loop uses one index for both lists.
    ASSERT_EQ(corner.size(), 30u);
    ASSERT_EQ(centre.size(), 30u);
    for (std::size_t i = 0; i < corner.size(); ++i) {
        // Clear in the border, opaque on the recording. The margin of 2 levels allows for the
        // coding of the alpha channel.
        EXPECT_LE(corner[i].alpha, 2) << i;
        EXPECT_GE(centre[i].alpha, 253) << i;
    }
}

TEST_F(ExporterTest, HevcWithAlphaFailsBeforeAnyFileIsWritten) {
    const fs::path source = recording("take.mov", 0.5, 30, {440});
    const fs::path fresh = dir_ / "alpha.mov";
    const fs::path existing = dir_ / "kept.mov";
    { std::ofstream(existing) << "keep me"; }
    // One destination does not exist and must not appear; the other holds text that must survive.
    for (const fs::path& destination : {fresh, existing}) {
        try {
            // The standard audio settings call for a mix, so the empty temporary folder checked at
            // the end means something.
            run(makeProject(source, 0.5, 30, Project::standardAudio()), ExportPreset::hevcAlpha(),
                destination);
            ADD_FAILURE() << "HEVC with alpha was written";
        } catch (const Exporter::ExportError& error) {
            EXPECT_EQ(error.kind(), Kind::writerFailed);
            EXPECT_NE(error.detail().find("alpha"), std::string::npos) << error.what();
        }
    }
    EXPECT_FALSE(fs::exists(fresh));
    std::string text;
    std::getline(std::ifstream(existing), text);
    EXPECT_EQ(text, "keep me");
    // Not even the report of zero frames may come before the refusal.
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(mixesIn(temporary_).empty());
}

TEST_F(ExporterTest, AudioIsCopiedWhenUntouchedAndMixedOtherwise) {
    // `mixes` says whether a mix file must be seen during the export, `tracks` how many audio
    // tracks the result has. Only a single untouched track is copied; two tracks are mixed down to
    // one.
    struct Case {
        const char* name;
        std::vector<int> tones;
        AudioSettings audio;
        bool mixes;
        int tracks;
    } cases[] = {
        {"one track as recorded", {440}, passthroughAudio(), false, 1},
        {"two tracks", {440, 660}, passthroughAudio(), true, 1},
        {"processed", {440}, Project::standardAudio(), true, 1},
        {"no audio", {}, Project::standardAudio(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = recording(std::string(c.name) + ".mov", 1.0, 30, c.tones);
        const fs::path destination = dir_ / (std::string(c.name) + ".mp4");
        bool mixSeen = false;
        // The mix is gone once the export returns, so it has to be looked for while frames are
        // being reported.
        run(makeProject(source, 1.0, 30, c.audio), ExportPreset::standard720p(), destination, {},
            [&](const Exporter::Progress&) { mixSeen = mixSeen || !mixesIn(temporary_).empty(); });
        EXPECT_EQ(mixSeen, c.mixes);
        EXPECT_TRUE(mixesIn(temporary_).empty());
        const MovieInfo info = exporttest::probeMovie(destination);
        EXPECT_EQ(info.audioTracks, c.tracks);
        if (c.tracks > 0) {
            EXPECT_NEAR(info.audioDuration, 1.0, 0.03);
            // Interleaved while writing: audio starts near the front of the file, not after the video.
            const auto order = exporttest::packetOrder(destination);
            // One second of AAC is about 43 packets at 44.1 kHz and 47 at 48 kHz.
            EXPECT_GT(order.audioPackets, 40);
            EXPECT_LE(order.videoBeforeFirstAudio, 3);
        }
    }
}

TEST_F(ExporterTest, CancellingStopsAndLeavesNoMix) {
    const fs::path source = recording("take.mov", 2.0, 30, {440});
    std::stop_source stop;
    bool mixSeen = false;
    try {
        run(makeProject(source, 2.0, 30, Project::standardAudio()), ExportPreset::standard720p(),
            dir_ / "out.mp4", stop.get_token(), [&](const Exporter::Progress& progress) {
                mixSeen = mixSeen || !mixesIn(temporary_).empty();
                // The stop is asked for from inside the progress callback, on the exporting
                // thread, with 5 of 60 frames done.
                if (progress.completedFrames == 5) stop.request_stop();
            });
        ADD_FAILURE() << "the export was not cancelled";
    } catch (const OperationCancelled&) {
    }
    // Proves there was a mix to remove; without this the next check could pass for nothing.
    EXPECT_TRUE(mixSeen);
    EXPECT_TRUE(mixesIn(temporary_).empty());
    EXPECT_LT(reports_.back().completedFrames, 60);
}

TEST_F(ExporterTest, AFailedWriterLeavesNoMix) {
    const fs::path source = recording("take.mov", 1.0, 30, {440});
    try {
        run(makeProject(source, 1.0, 30, Project::standardAudio()), ExportPreset::standard720p(),
            dir_ / "missing" / "out.mp4");
        ADD_FAILURE() << "writing into a missing folder succeeded";
    } catch (const Exporter::ExportError& error) {
        EXPECT_EQ(error.kind(), Kind::writerFailed);
        EXPECT_FALSE(error.detail().empty());
    }
    EXPECT_TRUE(mixesIn(temporary_).empty());
    // The writer fails before the first report, so a caller sees the error without any progress.
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ExporterTest, AMovieWithoutVideoLeavesTheDestinationInPlace) {
    const fs::path source = dir_ / "voice.m4a";
    // A valid movie file with sound only, so the failure must come from the lack of a video track
    // and not from an unreadable file.
    ASSERT_TRUE(exporttest::makeAudioOnly(source, 1.0));
    const fs::path destination = dir_ / "out.mp4";
    { std::ofstream(destination) << "keep me"; }
    try {
        run(makeProject(source, 1.0, 30), ExportPreset::standard720p(), destination);
        ADD_FAILURE() << "an audio file was exported";
    } catch (const Exporter::ExportError& error) {
        EXPECT_EQ(error.kind(), Kind::noVideoTrack);
    }
    std::string text;
    std::getline(std::ifstream(destination), text);
    EXPECT_EQ(text, "keep me");
}

// Nothing to show (a trim that removes everything, a take whose recorder died before its first
// frame reached the disk) is found out before the destination is touched: no file appears where
// there was none, and a file that was there stays byte for byte.
TEST_F(ExporterTest, AnExportWithNothingToShowLeavesTheDestinationAsItWas) {
    const fs::path take = recording("take.mov", 1.0, 30, {440});
    const fs::path frameless = dir_ / "frameless.mov";
    // Cut at the very start of the first fragment's data, so no frame can be decoded, though the
    // project below still claims 1.5 s.
    ASSERT_TRUE(exporttest::makeCutShortTake(frameless, 1.5, 30, {440}, 1, 0.0));
    struct Case {
        const char* name;
        Project project;
    };
    const Case cases[] = {
        {"everything cut",
         makeProject(take, 1.0, 30, passthroughAudio(), fillingCanvas(), {Span(Uuid(), 0, 1.0)})},
        {"everything cut, mixed audio",
         makeProject(take, 1.0, 30, Project::standardAudio(), fillingCanvas(), {Span(Uuid(), 0, 1.0)})},
        {"no frame in the take", makeProject(frameless, 1.5, 30)},
    };
    // The length is given because a string built from the literal alone would end at the zero
    // byte: 15 characters, the zero, then 16 more make 32.
    const std::string older = std::string("an older export\0with a zero byte", 32);
    for (const Case& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over a file" : ", no file there"));
            const fs::path destination = dir_ / "out.mp4";
            // The pass before may have left its file here; removing a file that does not exist
            // does nothing.
            fs::remove(destination);
            if (existing) std::ofstream(destination, std::ios::binary) << older;
            try {
                run(c.project, ExportPreset::standard720p(), destination);
                ADD_FAILURE() << "an export without frames succeeded";
            } catch (const Exporter::ExportError& error) {
                EXPECT_EQ(error.kind(), Kind::writerFailed);
                EXPECT_EQ(error.detail(), "the recording has no frame to show");
            }
            ASSERT_EQ(fs::exists(destination), existing);
            if (existing) {
                std::ifstream in(destination, std::ios::binary);
                // Compares the whole content, zero byte included, so a shortened or extended file
                // is noticed too.
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older);
            }
            EXPECT_TRUE(mixesIn(temporary_).empty());
            // reports_ is not cleared between passes, so this covers all the passes so far.
            EXPECT_TRUE(reports_.empty());
        }
    }
}

// A take whose recorder was killed while writing a fragment exports every complete frame, as the
// ffmpeg tool reads them, with its audio up to the cut, copied as stored or mixed anew.
TEST_F(ExporterTest, ATakeCutShortExportsEveryCompleteFrame) {
    const fs::path source = dir_ / "killed.mov";
    // 90 frames were meant to be written; the cut falls a tenth of the way into the second
    // fragment's data.
    ASSERT_TRUE(exporttest::makeCutShortTake(source, 3.0, 30, {440}, 2, 0.1));
    // The ffmpeg tool serves as an independent reference for which frames survived.
    const std::vector<int> complete = exporttest::toolFrameNumbers(source);
    ASSERT_GT(complete.size(), 30u); // more than the first fragment
    ASSERT_LT(complete.size(), 90u);
    // The take as far as its last complete frame; each output frame shows the complete frame on
    // screen at its time (a frame lost with the cut leaves its predecessor showing).
    const int frames = *std::max_element(complete.begin(), complete.end()) + 1;
    std::vector<int> expected;
    // With frames 0 to 33 and 35 complete, `frames` is 36: output 34 repeats 33, and output 35
    // shows 35.
    for (int k = 0, shown = 0; k < frames; ++k) {
        if (std::find(complete.begin(), complete.end(), k) != complete.end()) shown = k;
        expected.push_back(shown);
    }
    for (const bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "audio mixed" : "audio copied");
        const fs::path destination = dir_ / (mixed ? "mixed.mp4" : "copied.mp4");
        reports_.clear();
        try {
            // The project's duration ends with the last complete frame, for example 36 / 30 = 1.2
            // s, and not at the 3 s the take was meant to last.
            run(makeProject(source, frames / 30.0, 30, mixed ? Project::standardAudio() : passthroughAudio()),
                ExportPreset::standard720p(), destination);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        EXPECT_EQ(exporttest::frameNumbers(destination), expected);
        const MovieInfo info = exporttest::probeMovie(destination);
        EXPECT_EQ(info.audioTracks, 1);
        // The audio of the first fragment at least, and nothing past the video.
        EXPECT_GT(info.audioDuration, 0.9);
        EXPECT_LT(info.audioDuration, frames / 30.0 + 0.05);
    }
}

// Containers and codecs without a writer of their own fall back to MPEG-4 and H.264. The file
// keeps the extension it was asked for, so the checks read its content and not its name.
TEST_F(ExporterTest, UnusedContainersAndCodecsBecomeMpeg4AndH264) {
    const fs::path source = recording("take.mov", 0.5, 30, {});
    for (const auto& [container, codec] :
         {std::pair{ExportPreset::Container::webm, ExportPreset::Codec::vp9},
          std::pair{ExportPreset::Container::gif, ExportPreset::Codec::palette}}) {
        const ExportPreset preset("custom", "Custom", {320, 180}, 30, container, codec);
        const fs::path destination = dir_ / ("out." + std::string(rawValue(container)));
        run(makeProject(source, 0.5, 30), preset, destination);
        const MovieInfo info = exporttest::probeMovie(destination);
        EXPECT_EQ(info.majorBrand, "isom");
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(info.frameTimes.size(), 15u);
    }
}

} // namespace
} // namespace ostraline
