/*
 * Exercises AudioRenderer's file side against media that ffmpeg makes in a temporary folder:
 * writing AAC, decoding, extracting the voice, waveform levels, trimming and the music bed. Most
 * inputs are signals whose samples can be worked out by hand, such as tones, steps and ramps, so a
 * wrong offset, rate or track shows up as a wrong number. Results that are files are decoded again
 * through decodeFile(), which gives 48 kHz mono, and measured with peak(), loudest() or
 * frequencyOf(). Comparisons of AAC allow for lossy coding, while those on PCM and plain vectors
 * are often exact.
 */
#include "AudioFixture.hpp"
#include "audio/AudioRenderer.hpp"
#include "audio/DSP.hpp"
#include "media/MediaError.hpp"
#include "model/AudioSettings.hpp"
#include "model/EnumCases.hpp"
#include "model/OperationCancelled.hpp"
#include "model/TimeMap.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <stop_token>

using namespace ostraline;
using ostraline::test::decodeFile;
using ostraline::test::ffmpeg;
using ostraline::test::peak;
using ostraline::test::TempDir;
using ostraline::test::tone;
using ostraline::test::video;

namespace {

// Index of the largest magnitude, the first one on a tie, and 0 for an empty vector.
std::size_t loudest(const std::vector<float>& x) {
    return static_cast<std::size_t>(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        x.begin());
}

// Zero crossings per second of a tone: twice its frequency.
double frequencyOf(const std::vector<float>& x) {
    // The rate is taken to be 48 kHz, as decodeFile() delivers. One second at 500 Hz has about
    // 1000 sign changes, and 1000 / 2 / 1 s = 500.
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        crossings += (x[i - 1] < 0) != (x[i] < 0);
    }
    return static_cast<double>(crossings) / 2 / (static_cast<double>(x.size()) / 48000);
}

TimeMap removing(std::vector<TimeRange> removals, double duration) {
    return TimeMap(std::move(removals), duration);
}

} // namespace

TEST(AudioFiles, WrittenAacReadsBackWithItsClickAndLength) {
    TempDir dir;
    const auto path = dir / "click.m4a";
    const AudioRenderer renderer;
    struct Case {
        std::size_t count;
        std::size_t click;
    };
    // 40000 samples go in as chunks of 16384, 16384 and 7232; the second file replaces the first.
    for (const auto& c : std::vector<Case>{{72000, 30000}, {40000, 20000}}) {
        std::vector<float> samples =
            ostraline::DSP::clickTrack({0}, static_cast<std::int64_t>(c.count), 48000, 0);
        // Two opposite samples side by side make a sharp mark whose position can be found again
        // after coding.
        samples[c.click] = 0.9f;
        samples[c.click + 1] = -0.9f;
        renderer.write(samples, path);

        const auto facts = ostraline::test::describe(path);
        EXPECT_EQ(facts.trackCount, 1u);
        EXPECT_EQ(facts.codecName, "aac");
        EXPECT_EQ(facts.sampleRate, 48000);
        EXPECT_EQ(facts.channels, 1);

        const auto back = decodeFile(path);
        // Neither count is a multiple of AAC's 1024-sample frame, so an exact match means that the
        // encoder's delay and the padding of the last frame were removed. For the second file it
        // also shows that nothing of the longer first one is left.
        EXPECT_EQ(back.size(), c.count);
        // The casts to a signed type come before the subtraction, since a peak found early would
        // wrap around in std::size_t.
        EXPECT_LE(std::abs(static_cast<long>(loudest(back)) - static_cast<long>(c.click)), 2);
        // Lossy coding smears so short a click, so well under the written 0.9 is accepted.
        EXPECT_GT(peak(back), 0.5f);
    }
}

TEST(AudioFiles, WriteOfNothingCancelledWriteAndFailedWrite) {
    TempDir dir;
    const AudioRenderer renderer;
    // Writing no samples is not an error and still leaves a file.
    renderer.write({}, dir / "empty.m4a");
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.m4a"));

    const auto path = dir / "cancelled.m4a";
    // A complete file is put there first, so its absence below shows that the cancelled write
    // removed it.
    renderer.write(std::vector<float>(48000, 0.1f), path);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(renderer.write(std::vector<float>(96000, 0.1f), path, stop.get_token()), OperationCancelled);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A file that cannot be made is the writer's failure too.
    try {
        // The parent folder does not exist, and the writer is expected to report that rather than
        // create it.
        renderer.write(std::vector<float>(4800, 0.1f), dir / "missing" / "mix.m4a");
        FAIL() << "no error";
    } catch (const AudioRenderer::RenderError& error) {
        EXPECT_EQ(error.kind(), AudioRenderer::RenderError::Kind::writeFailed);
        EXPECT_NE(error.detail().find("cannot create"), std::string::npos) << error.what();
    }
}

TEST(AudioFiles, DecodePlacesSamplesByTimestampAndCutsAtTheStatedEnd) {
    TempDir dir;
    // An audio track that starts 0.5 s into the movie: the first half second is silence.
    const auto late = dir / "late.mov";
    auto args = video(2);
    args.insert(args.end(), {"-itsoffset", "0.5"});
    const auto t = tone("0.5*sin(2*PI*1000*t)", 1.5);
    args.insert(args.end(), t.begin(), t.end());
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-c:a", "aac", late.string()});
    ASSERT_TRUE(ffmpeg(args));
    const auto samples = decodeFile(late);
    // 0.5 s of delay and 1.5 s of tone make 96000 samples; the bound leaves room at the end.
    ASSERT_GE(samples.size(), 95000u);
    // The tone begins at sample 24000. Both windows stay 1000 samples away from it, so the coder's
    // ringing around the onset is not measured.
    EXPECT_LT(peak(samples, 0, 23000), 0.02f);
    EXPECT_GT(peak(samples, 25000, 48000), 0.4f);

    // AAC pads its last frame; the decoded length stops at the track's stated duration.
    const auto plain = dir / "plain.m4a";
    args = tone("0.5*sin(2*PI*440*t)", 1.01);
    args.insert(args.end(), {"-c:a", "aac", plain.string()});
    ASSERT_TRUE(ffmpeg(args));
    // 1.01 s × 48000 = 48480. Whole AAC frames would give 48 × 1024 = 49152.
    EXPECT_EQ(decodeFile(plain).size(), 48480u);

    // Another rate and two channels come out as 48 kHz mono.
    const auto stereo = dir / "stereo.wav";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=44100:duration=1", "-ac", "2",
                        stereo.string()}));
    const auto mono = decodeFile(stereo);
    // Without resampling there would be 44100 samples, and frequencyOf() would read the tone as
    // about 544 Hz.
    EXPECT_NEAR(static_cast<double>(mono.size()), 48000, 2);
    EXPECT_NEAR(frequencyOf(mono), 500, 2);
}

TEST(AudioFiles, TheVoiceIsTheSecondTrackOrTheOnlyOne) {
    TempDir dir;
    const AudioRenderer renderer;
    struct Case {
        const char* name;
        std::vector<double> frequencies;
        double voice;
    };
    // Each track has a frequency of its own, so the pitch of the extracted file tells which track
    // was taken.
    const Case cases[] = {
        {"one track", {700}, 700},
        {"two tracks", {300, 1100}, 1100},
        {"three tracks", {300, 1100, 2000}, 1100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = dir / (std::string(c.name) + ".mov");
        std::vector<std::string> tracks;
        for (const double frequency : c.frequencies)
            tracks.push_back("0.4*sin(2*PI*" + std::to_string(frequency) + "*t)");
        ASSERT_TRUE(ffmpeg(test::movieWithTracks(movie, tracks, 1, "pcm_s16le")));

        const auto out = dir / "voice.m4a";
        EXPECT_EQ(renderer.extractVoice(movie, out), out);
        const auto voice = decodeFile(out);
        EXPECT_EQ(voice.size(), 48000u);
        EXPECT_NEAR(frequencyOf(voice), c.voice, 3);
        EXPECT_EQ(renderer.waveform(movie, 10, std::nullopt).size(), 10u);
    }

    const auto silentMovie = dir / "noaudio.mov";
    auto args = video(1);
    args.insert(args.end(), {"-c:v", "libx264", silentMovie.string()});
    ASSERT_TRUE(ffmpeg(args));
    // A movie without audio has an empty waveform, whereas extracting its voice is an error.
    EXPECT_TRUE(renderer.waveform(silentMovie, 600, std::nullopt).empty());
    try {
        renderer.extractVoice(silentMovie, dir / "none.m4a");
        FAIL() << "no error";
    } catch (const AudioRenderer::RenderError& error) {
        EXPECT_EQ(error.kind(), AudioRenderer::RenderError::Kind::noAudioTracks);
        // Without a detail the text is the bare name of the kind, with no colon after it.
        EXPECT_STREQ(error.what(), "noAudioTracks");
    }
    // A file that cannot be opened is reported as a MediaError, apart from the renderer's own
    // kinds.
    EXPECT_THROW(renderer.extractVoice(dir / "missing.mov", dir / "none.m4a"), MediaError);
}

// A take whose voice holds NaN and infinite samples still gives its voice (the captions start from
// it): those samples are silence, the rest is the voice.
TEST(AudioFiles, AVoiceWithNonFiniteSamplesIsExtracted) {
    TempDir dir;
    const auto movie = dir / "broken.mov";
    // In the filter graph, quotes keep the expression's commas from splitting it.
    ASSERT_TRUE(ffmpeg(test::movieWithTracks(
        movie, {"'if(between(t,0.25,0.26),0/0,if(between(t,0.5,0.51),1/0,0.4*sin(2*PI*700*t)))'"}, 1,
        "pcm_f32le")));
    const auto out = dir / "voice.m4a";
    try {
        EXPECT_EQ(AudioRenderer().extractVoice(movie, out), out);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    const auto voice = decodeFile(out);
    EXPECT_EQ(voice.size(), 48000u);
    EXPECT_TRUE(std::all_of(voice.begin(), voice.end(), [](float s) { return std::isfinite(s); }));
    // The silenced stretches can lose some crossings, hence a wider tolerance than for a whole
    // tone.
    EXPECT_NEAR(frequencyOf(voice), 700, 10);
    // Just above the tone's 0.4: an infinity turned into full scale instead of silence would
    // exceed it.
    EXPECT_LT(peak(voice), 0.45f);
}

TEST(AudioFiles, WaveformBuckets) {
    TempDir dir;
    const AudioRenderer renderer;
    // One second at 0.2, then one at 0.8.
    const auto movie = dir / "steps.wav";
    // The commas inside the expression are escaped, since a bare one would end the filter in
    // ffmpeg's graph syntax.
    auto args = tone("if(lt(t\\,1)\\,0.2\\,0.8)*sin(2*PI*1000*t)", 2);
    args.insert(args.end(), {"-c:a", "pcm_f32le", movie.string()});
    ASSERT_TRUE(ffmpeg(args));

    const auto whole = renderer.waveform(movie, 10, std::nullopt);
    ASSERT_EQ(whole.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        // Levels are relative to the loudest bucket. Each bucket spans 0.2 s, so the first five
        // hold the quiet second at 0.2 / 0.8 = 0.25 and the others reach 1.
        EXPECT_NEAR(whole[i], i < 5 ? 0.25 : 1.0, 0.01) << i;
    }
    EXPECT_EQ(renderer.waveform(movie, 10, TimeMap::identity(2)), whole);
    EXPECT_EQ(renderer.waveform(movie, 10, TimeMap::identity(1)), whole); // identity: never cut

    // Cutting the quiet second leaves only the loud one, spread over all buckets.
    const auto trimmed = renderer.waveform(movie, 10, removing({{0, 1}}, 2));
    ASSERT_EQ(trimmed.size(), 10u);
    for (float level : trimmed) {
        EXPECT_NEAR(level, 1.0, 0.01);
    }
    // With everything cut, or no buckets asked for, the result is empty rather than a row of
    // zeros.
    EXPECT_TRUE(renderer.waveform(movie, 10, removing({{0, 2}}, 2)).empty());
    EXPECT_TRUE(renderer.waveform(movie, 0, std::nullopt).empty());

    // Fewer samples than buckets: one level per sample; 1000 samples: a step of 1 over the first 600.
    struct Count {
        int samples;
        std::size_t levels;
    };
    for (const auto& c : std::vector<Count>{{1000, 600}, {599, 599}}) {
        const auto shortFile = dir / ("short" + std::to_string(c.samples) + ".wav");
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:amplitude=0.5:duration=1",
                            "-af", "atrim=end_sample=" + std::to_string(c.samples), "-c:a", "pcm_f32le",
                            shortFile.string()}));
        EXPECT_EQ(renderer.waveform(shortFile, 600, std::nullopt).size(), c.levels);
    }

    // Digital silence: all zero, not divided.
    const auto silence = dir / "silence.wav";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "anullsrc=sample_rate=48000:channel_layout=mono", "-t", "1",
                        "-c:a", "pcm_f32le", silence.string()}));
    EXPECT_EQ(renderer.waveform(silence, 8, std::nullopt), std::vector<float>(8, 0.0f));
}

TEST(AudioFiles, ApplyTrimKeepsTheKeptStretches) {
    // 2.5 s at 48 kHz. Each sample holds its own index, which a float represents exactly at this
    // size, so comparing values shows which samples were kept.
    std::vector<float> x(120000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>(i);
    }
    struct Case {
        const char* name;
        TimeMap trim;
        std::vector<std::pair<std::size_t, std::size_t>> expected; // [from, to) of x
    };
    // Times become indices at 48000 per second: 1.5 s is 72000 and 2.0 s is 96000. A stretch that
    // runs past the data, to 10 s or to infinity, ends at the last sample. An identity map of 1 s
    // does cut here, unlike in waveform(), where an identity map leaves the sound whole.
    const Case cases[] = {
        {"kept [1.5, 2.0)", removing({{0, 1.5}, {2.0, 2.5}}, 2.5), {{72000, 96000}}},
        {"two stretches", removing({{0.5, 1.0}}, 2.5), {{0, 24000}, {48000, 120000}}},
        {"beyond the samples", removing({{0.5, 1.0}}, 10), {{0, 24000}, {48000, 120000}}},
        {"shorter map", TimeMap::identity(1), {{0, 48000}}},
        {"keeps nothing", removing({{0, 2.5}}, 2.5), {}},
        {"endless map", TimeMap::identity(std::numeric_limits<double>::infinity()), {{0, 120000}}},
    };
    for (const auto& c : cases) {
        std::vector<float> expected;
        for (const auto& [from, to] : c.expected) {
            expected.insert(expected.end(), x.begin() + static_cast<long>(from),
                            x.begin() + static_cast<long>(to));
        }
        EXPECT_EQ(AudioRenderer::applyTrim(c.trim, x, 48000), expected) << c.name;
    }
}

TEST(AudioFiles, MusicBedOffsetLoopsAndFades) {
    TempDir dir;
    const AudioRenderer renderer;
    // Half a second of a ramp from 0 to 0.5: every sample says where in the file it lies.
    const auto music = dir / "music.wav";
    auto args = tone("t", 0.5);
    args.insert(args.end(), {"-c:a", "pcm_f32le", music.string()});
    ASSERT_TRUE(ffmpeg(args));
    const auto source = decodeFile(music);
    ASSERT_EQ(source.size(), 24000u);

    MusicBed bed;
    bed.url = Url::fromFilePath(music);
    bed.gain = 2;
    bed.loops = true;

    EXPECT_TRUE(renderer.loadMusic(bed, 0).empty());
    auto out = renderer.loadMusic(bed, 60000);
    ASSERT_EQ(out.size(), 60000u);
    // The bed's gain of 2 is applied to the decoded samples directly, so exact equality can be
    // asked for.
    EXPECT_EQ(out[100], source[100] * 2.0f); // no fade in at 0
    // The file is 24000 samples long, so the second pass starts at 24000 and the third at 48000.
    EXPECT_EQ(out[24000 + 100], out[100]);
    EXPECT_EQ(out[48000 + 7], out[7]);

    bed.startOffset = 0.25;
    out = renderer.loadMusic(bed, 60000);
    // 0.25 s × 48000 = 12000, and 12000 samples remain to loop over.
    EXPECT_EQ(out[0], source[12000] * 2.0f);
    EXPECT_EQ(out[12000], out[0]); // loops over what is left
    bed.startOffset = 3;           // beyond the music: plays from its start
    out = renderer.loadMusic(bed, 60000);
    EXPECT_EQ(out[100], source[100] * 2.0f);

    bed.startOffset = 0;
    bed.loops = false;
    out = renderer.loadMusic(bed, 60000);
    EXPECT_EQ(out[23999], source[23999] * 2.0f);
    // Without looping, the rest of the buffer after the music's 24000 samples is silence.
    EXPECT_EQ(peak(out, 24000), 0.0f);

    bed.loops = true;
    bed.fadeIn = 0.1;
    bed.fadeOut = 0.2;
    out = renderer.loadMusic(bed, 60000);
    EXPECT_EQ(out[0], 0.0f);
    // The fade in lasts 0.1 s = 4800 samples, so sample 2400 is at half level.
    EXPECT_FLOAT_EQ(out[2400], source[2400] * 2.0f * 0.5f);
    EXPECT_EQ(out[59999], 0.0f);
    // The fade out lasts 9600 samples, so 4800 before the last one the level is half. That is
    // index 55199, which lies at 55199 − 2 × 24000 = 7199 in the third pass.
    EXPECT_FLOAT_EQ(out[60000 - 1 - 4800], source[(60000 - 1 - 4800) % 24000] * 2.0f * 0.5f);

    // Fades that do not fit, or are not numbers, are bounded instead of overrunning the buffer.
    bed.fadeIn = 1e300;
    bed.fadeOut = std::nan("");
    out = renderer.loadMusic(bed, 1000);
    EXPECT_EQ(out.size(), 1000u);

    const auto noAudio = dir / "video.mov";
    auto videoArgs = video(1);
    videoArgs.insert(videoArgs.end(), {"-c:v", "libx264", noAudio.string()});
    ASSERT_TRUE(ffmpeg(videoArgs));
    bed.url = Url::fromFilePath(noAudio);
    // A file without an audio track gives no bed, while a missing file throws.
    EXPECT_TRUE(renderer.loadMusic(bed, 1000).empty());
    bed.url = Url::fromFilePath(dir / "missing.mp3");
    EXPECT_THROW(renderer.loadMusic(bed, 1000), MediaError);
}

// The line each kind shows: its name, then the reader's or writer's words.
TEST(AudioFiles, EachErrorKindReadsAsOneLine) {
    using E = AudioRenderer::RenderError;
    const std::pair<E, const char*> lines[] = {
        {E(E::Kind::readFailed, "cannot decode take.mov: Invalid data found when processing input"),
         "readFailed: cannot decode take.mov: Invalid data found when processing input"},
        {E(E::Kind::writeFailed, "cannot create /tmp/mix.m4a: Permission denied"),
         "writeFailed: cannot create /tmp/mix.m4a: Permission denied"},
        {E(E::Kind::noAudioTracks), "noAudioTracks"},
    };
    std::set<E::Kind> kinds;
    for (const auto& [error, line] : lines) {
        EXPECT_STREQ(error.what(), line);
        kinds.insert(error.kind());
    }
    // Compares with the full list of kinds, so a kind added to the enum fails here until it has a
    // line above.
    EXPECT_EQ(kinds.size(), allCases<E::Kind>().size()) << "a kind without its line";
}
