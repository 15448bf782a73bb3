/*
 * Renders whole mixes with AudioRenderer and measures the decoded result. The sources are movies
 * whose system audio and voice are tones of different frequencies, so amplitudeAt() can read the
 * level of each one inside the finished mix. Most tests start from neutral() and switch on the
 * stage they are about, which lets the expected level be computed from the input amplitude and the
 * gains. The last test instead takes the standard settings and compares render() with
 * renderSerially() byte by byte. Measuring windows keep clear of the moments where a level is
 * still changing, unless a fade itself is measured.
 */
#include "AudioFixture.hpp"
#include "audio/AudioRenderer.hpp"
#include "audio/DSP.hpp"
#include "media/MediaError.hpp"
#include "model/AudioSettings.hpp"
#include "model/OperationCancelled.hpp"
#include "model/Project.hpp"
#include "model/TimeMap.hpp"
#include "support/Waiting.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <stop_token>
#include <thread>

using namespace ostraline;
using ostraline::test::amplitudeAt;
using ostraline::test::decodeFile;
using ostraline::test::ffmpeg;
using ostraline::test::peak;
using ostraline::test::TempDir;
using ostraline::test::tone;
using ostraline::test::video;

namespace {

constexpr std::size_t second = 48000;

// Every stage off: the tracks pass through at their level.
AudioSettings neutral() {
    // The track gains stay as the project's standard sets them; the levels expected below rely on
    // their passing the tracks through unchanged.
    AudioSettings s = Project::standardAudio();
    s.enhanceVoice = false;
    s.ducking = 0;
    s.clickSounds = false;
    s.normalize = false;
    return s;
}

// A movie whose audio tracks are the given aevalsrc expressions, stored as float PCM; a track lasts
// `seconds` unless `trackSeconds` says otherwise.
std::filesystem::path movie(const TempDir& dir, const std::string& name,
                            const std::vector<std::string>& tracks, double seconds,
                            std::vector<double> trackSeconds = {}) {
    const auto path = dir / name;
    const auto args = test::movieWithTracks(path, tracks, seconds, "pcm_f32le", std::move(trackSeconds));
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The path is
    // returned even if ffmpeg failed.
    EXPECT_TRUE(ffmpeg(args)) << name;
    return path;
}

// System audio: a steady 200 Hz tone at 0.3. Voice: 3 kHz at 0.5, silent for the first two seconds.
const std::string systemTone = "0.3*sin(2*PI*200*t)";
// The escaped commas belong to the expression; bare ones would split ffmpeg's filter graph.
const std::string lateVoice = "if(gte(t\\,2)\\,0.5\\,0)*sin(2*PI*3000*t)";

} // namespace

TEST(AudioMix, DuckingLowersSystemAudioUnderTheVoice) {
    TempDir dir;
    const auto source = movie(dir, "two.mov", {systemTone, lateVoice}, 4);
    const AudioRenderer renderer;
    struct Case {
        double ducking;
        double gainUnderVoice; // 1 − 0.85 × min(amount, 1)
    };
    // An amount of 0.6 leaves 1 − 0.85 × 0.6 = 0.49 of the system audio. An amount of 2 counts as
    // 1 and leaves 0.15.
    for (const auto& c : std::vector<Case>{{0, 1}, {0.6, 0.49}, {1, 0.15}, {2, 0.15}}) {
        SCOPED_TRACE(c.ducking);
        auto settings = neutral();
        settings.ducking = c.ducking;
        const auto result = renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a");
        EXPECT_EQ(result.url, dir / "mix.m4a");
        EXPECT_DOUBLE_EQ(result.duration, 4.0);
        const auto mix = decodeFile(result.url);
        ASSERT_EQ(mix.size(), 4 * second);
        // From 0.5 to 1.5 s the voice is still silent, so the system tone keeps its full 0.3 at
        // any ducking amount.
        EXPECT_NEAR(amplitudeAt(mix, 200, second / 2, 3 * second / 2), 0.3, 0.01);
        // Starts half a second after the voice does, when the gain has settled. For 0.6 the level
        // is 0.3 × 0.49 = 0.147.
        EXPECT_NEAR(amplitudeAt(mix, 200, 5 * second / 2, 4 * second), 0.3 * c.gainUnderVoice, 0.01);
        // Ducking acts on the system audio; the voice keeps its 0.5.
        EXPECT_NEAR(amplitudeAt(mix, 3000, 5 * second / 2, 4 * second), 0.5, 0.01);
    }
}

TEST(AudioMix, AShorterMicrophoneIsPaddedWithSilence) {
    TempDir dir;
    // The system track lasts 2 s and the voice 1 s, so the second half of the mix has no
    // microphone samples of its own.
    const auto source = movie(dir, "short-mic.mov", {systemTone, "0.5*sin(2*PI*3000*t)"}, 2, {2, 1});
    auto settings = neutral();
    settings.ducking = 1;
    const auto result = AudioRenderer{}.render(source, settings, {}, std::nullopt, dir / "mix.m4a");
    EXPECT_DOUBLE_EQ(result.duration, 2.0);
    const auto mix = decodeFile(result.url);
    EXPECT_NEAR(amplitudeAt(mix, 3000, second / 4, 3 * second / 4), 0.5, 0.01);
    EXPECT_LT(amplitudeAt(mix, 3000, 3 * second / 2, 2 * second), 0.01);
    // The window opens 0.8 s after the voice ends. Had the ducking been held, the level would be
    // 0.3 × 0.15 = 0.045.
    EXPECT_NEAR(amplitudeAt(mix, 200, 9 * second / 5, 2 * second), 0.3, 0.01); // ducking released
}

TEST(AudioMix, ASingleTrackIsTheVoiceOnlyWhileEnhancing) {
    TempDir dir;
    const auto source = movie(dir, "one.mov", {"0.4*sin(2*PI*1000*t)"}, 2);
    const AudioRenderer renderer;
    struct Case {
        const char* name;
        bool enhance;
        double systemGain;
        double voiceGain;
        double expected; // amplitude of the tone in the mix
    };
    // With enhancing off the lone track counts as system audio: 0.4 × 0.5 = 0.2, and a voice gain
    // of 0 does not mute it. With enhancing on the roles swap, and a system gain of 0 is ignored.
    // An expected value of −1 marks the row where the clean-up makes the exact level
    // unpredictable.
    const Case cases[] = {
        {"system audio: its gain applies", false, 0.5, 0.0, 0.2},
        {"system audio: silenced", false, 0.0, 1.0, 0.0},
        {"voice: system gain has no effect", true, 0.0, 1.0, -1},
        {"voice: its gain applies", true, 1.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = neutral();
        settings.enhanceVoice = c.enhance;
        settings.systemGain = c.systemGain;
        settings.voiceGain = c.voiceGain;
        const auto mix = decodeFile(renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a").url);
        const double level = amplitudeAt(mix, 1000, second / 2, 3 * second / 2);
        if (c.expected < 0) {
            EXPECT_GT(level, 0.2); // cleaned up, but audible
        } else {
            EXPECT_NEAR(level, c.expected, 0.01);
        }
    }
}

TEST(AudioMix, ACutShortensTheMixAndClicksLandOnTheOutputTimeLine) {
    TempDir dir;
    // The track is silent, so the click is the one sound in the mix and its peak can be searched
    // for directly.
    const auto source = movie(dir, "quiet.mov", {"0"}, 4);
    const AudioRenderer renderer;
    auto settings = neutral();
    settings.clickSounds = true;
    settings.clickGain = 0.5;

    // Removing the first second: 3 s remain, and a click at 2.0 lies 2 s into the result.
    const TimeMap trim({{0, 1}}, 4);
    const auto result = renderer.render(source, settings, {2.0}, trim, dir / "mix.m4a");
    EXPECT_DOUBLE_EQ(result.duration, 3.0);
    const auto mix = decodeFile(result.url);
    ASSERT_EQ(mix.size(), 3 * second);

    // The same click generator at the same gain gives the shape to expect. Its peak comes some
    // samples after the click's start, and that offset is added to the position below.
    const auto tick = DSP::clickTrack({0}, 576, 48000, 0.5);
    const auto tickPeak = static_cast<long>(std::max_element(tick.begin(), tick.end()) - tick.begin());
    const auto found = static_cast<long>(std::max_element(mix.begin(), mix.end()) - mix.begin());
    // Expected at 2 × 48000 plus the peak's offset. Had 2.0 been read as a time in the source, the
    // cut would have moved the click to 1.0 s.
    EXPECT_LE(std::abs(found - (2 * static_cast<long>(second) + tickPeak)), 2);
    EXPECT_NEAR(peak(mix), peak(tick), 0.05);

    // An identity map keeps the whole decoded length, even beyond its own duration.
    EXPECT_DOUBLE_EQ(renderer.render(source, settings, {}, TimeMap::identity(3), dir / "id.m4a").duration,
                     4.0);
    EXPECT_DOUBLE_EQ(renderer.render(source, settings, {}, std::nullopt, dir / "none.m4a").duration, 4.0);
}

TEST(AudioMix, MusicBedLoopsFadesAndDucksUnderTheVoice) {
    TempDir dir;
    const auto source = movie(dir, "two.mov", {"0", lateVoice}, 5);
    const auto music = dir / "music.wav";
    // Half a second of music under a 5 s take, so the bed has to loop to be heard in the later
    // windows.
    auto args = tone("0.4*sin(2*PI*600*t)", 0.5);
    args.insert(args.end(), {"-c:a", "pcm_f32le", music.string()});
    ASSERT_TRUE(ffmpeg(args));

    const AudioRenderer renderer;
    auto settings = neutral();
    MusicBed bed;
    bed.url = Url::fromFilePath(music);
    bed.name = "music";
    bed.gain = 0.5;
    bed.fadeIn = 0.5;
    bed.fadeOut = 0.5;
    bed.loops = true;
    bed.duckUnderVoice = 1;
    settings.music = bed;

    const auto mix = decodeFile(renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a").url);
    ASSERT_EQ(mix.size(), 5 * second);
    // The first 5 ms of a 0.5 s fade reach 1% of the bed's level.
    EXPECT_LT(peak(mix, 0, 240), 0.01f);                                              // fading in
    // 0.4 in the file times the bed's gain of 0.5 gives 0.2.
    EXPECT_NEAR(amplitudeAt(mix, 600, second, 3 * second / 2), 0.2, 0.01);            // looped past 0.5 s
    // Full ducking leaves 0.15 of that, which is 0.03.
    EXPECT_NEAR(amplitudeAt(mix, 600, 5 * second / 2, 4 * second), 0.2 * 0.15, 0.01); // ducked
    EXPECT_NEAR(amplitudeAt(mix, 3000, 5 * second / 2, 4 * second), 0.5, 0.01);

    // Without ducking the bed keeps its level under the voice.
    settings.music->duckUnderVoice = 0;
    const auto plain = decodeFile(renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a").url);
    EXPECT_NEAR(amplitudeAt(plain, 600, 5 * second / 2, 4 * second), 0.2, 0.01);
    // Fading out: half the level 0.25 s before the end, nearly nothing in the last 10 ms.
    EXPECT_NEAR(amplitudeAt(plain, 600, 5 * second - second / 4 - 240, 5 * second - second / 4 + 240), 0.1,
                0.01);
    EXPECT_LT(amplitudeAt(plain, 600, 5 * second - 480, 5 * second), 0.01);

    // A music file that cannot be opened fails the render.
    settings.music->url = Url::fromFilePath(source.parent_path() / "missing.wav");
    EXPECT_THROW(renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a"), MediaError);
}

TEST(AudioMix, LevelIsNormalisedOrClamped) {
    TempDir dir;
    const AudioRenderer renderer;
    struct Case {
        const char* name;
        std::string track;
        bool normalize;
        double systemGain;
        double expectedPeak;
    };
    // 0.3 is raised to the target of 0.89. 0.01 would need a factor of 89 but gets 20, which gives
    // 0.2. 0.0004 counts as silence, so its noise is not blown up. Without normalising, 0.7 × 2 =
    // 1.4 is cut to 1.
    const Case cases[] = {
        {"normalised to 0.89", "0.3*sin(2*PI*440*t)", true, 1, 0.89},
        {"raised by at most 20", "0.01*sin(2*PI*440*t)", true, 1, 0.2},
        {"near-silence left alone", "0.0004*sin(2*PI*440*t)", true, 1, 0.0004},
        {"clamped at full scale", "0.7*sin(2*PI*440*t)", false, 2, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = movie(dir, "level.mov", {c.track}, 1);
        auto settings = neutral();
        settings.normalize = c.normalize;
        settings.systemGain = c.systemGain;
        const auto mix = decodeFile(renderer.render(source, settings, {}, std::nullopt, dir / "mix.m4a").url);
        // Skips 50 ms at each end, where AAC can overshoot as the tone starts and stops. The
        // tolerance is 5% of the expected peak, so that it also means something at 0.0004.
        EXPECT_NEAR(peak(mix, 2400, second - 2400), c.expectedPeak, c.expectedPeak * 0.05);
    }
}

TEST(AudioMix, FailuresAndCancellation) {
    TempDir dir;
    const AudioRenderer renderer;
    const auto videoOnly = dir / "video.mov";
    auto args = video(1);
    args.insert(args.end(), {"-c:v", "libx264", videoOnly.string()});
    ASSERT_TRUE(ffmpeg(args));
    // A movie without audio is opened but has nothing to mix, which is the renderer's own error; a
    // missing movie below fails at opening with MediaError.
    try {
        renderer.render(videoOnly, neutral(), {}, std::nullopt, dir / "mix.m4a");
        FAIL() << "no error";
    } catch (const AudioRenderer::RenderError& error) {
        EXPECT_EQ(error.kind(), AudioRenderer::RenderError::Kind::noAudioTracks);
    }
    EXPECT_THROW(renderer.render(dir / "missing.mov", neutral(), {}, std::nullopt, dir / "mix.m4a"),
                 MediaError);

    // A cancelled render leaves nothing at the destination, not even an older mix, whether the stop
    // comes before it starts or while it works: once it has opened the recording.
    const auto source = movie(dir, "two.mov", {systemTone, lateVoice}, 60);
    const auto out = dir / "cancelled.m4a";
    using Render = AudioRenderer::Result (AudioRenderer::*)(
        const std::filesystem::path&, const AudioSettings&, const std::vector<double>&,
        const std::optional<TimeMap>&, const std::filesystem::path&, std::stop_token) const;
    // Both entry points have the same signature, so one loop holds them to the same rules. A call
    // through a member pointer has no default arguments, so the token is passed explicitly.
    for (const auto& [name, path] :
         {std::pair<const char*, Render>{"render", &AudioRenderer::render},
          std::pair<const char*, Render>{"serially", &AudioRenderer::renderSerially}}) {
        for (const bool meanwhile : {false, true}) {
            SCOPED_TRACE(std::string(name) + (meanwhile ? ", stopped while working" : ", stopped first"));
            // Written anew in each round, since the round before is expected to have removed it.
            std::ofstream(out) << "an older mix";
            std::stop_source stop;
            // Declared after the stop source it refers to, so it is joined before that source is
            // destroyed.
            std::jthread stopper;
            if (meanwhile) {
                stopper = test::support::stopWhen(stop, [&] { return test::support::isOpenHere(source); });
            } else {
                stop.request_stop();
            }
            EXPECT_THROW(
                (renderer.*path)(source, Project::standardAudio(), {}, std::nullopt, out, stop.get_token()),
                OperationCancelled);
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

namespace {

// Binary mode, so that the contents are compared exactly as stored.
std::string bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Speech-like bursts of a gliding tone over a quiet noise floor, and noisy system audio, long enough
// to cross the render's block boundaries several times.
const std::string noisySystem = "0.3*sin(2*PI*200*t)+0.2*(random(0)-0.5)";
// In each 2.3 s the tone is loud for 1.4 s and nearly silent for 0.9 s, which makes the
// voice-driven stages engage and release again and again. The noise is random, but both renders
// read the same finished movie.
const std::string burstyVoice =
    "if(lt(mod(t\\,2.3)\\,1.4)\\,0.6\\,0.02)*sin(2*PI*(300+200*sin(t))*t)+0.01*(random(1)-0.5)";

} // namespace

TEST(AudioMix, TheChainOnAllCoresWritesTheSerialChainsFile) {
    TempDir dir;
    // In the first movie the voice ends 3 s before the system audio, in the second the system
    // audio ends 5 s before the voice, so each side is padded once.
    const auto shortVoice = movie(dir, "short-voice.mov", {noisySystem, burstyVoice}, 20, {20, 17});
    const auto shortSystem = movie(dir, "short-system.mov", {noisySystem, burstyVoice}, 20, {15, 20});
    const auto single = movie(dir, "single.mov", {burstyVoice}, 16);
    const auto music = dir / "music.wav";
    // The bed starts 0.3 s into 3.3 s of music, so it loops every 3 s, at other places than the
    // cuts and bursts.
    auto args = tone("0.3*sin(2*PI*600*t)+0.1*(random(0)-0.5)", 3.3);
    args.insert(args.end(), {"-c:a", "pcm_f32le", music.string()});
    ASSERT_TRUE(ffmpeg(args));

    MusicBed bed;
    bed.url = Url::fromFilePath(music);
    bed.name = "music";
    bed.gain = 0.4;
    bed.fadeIn = 1;
    bed.fadeOut = 2;
    bed.loops = true;
    bed.duckUnderVoice = 0.7;
    bed.startOffset = 0.3;
    std::vector<TimeRange> cuts;
    // Starts at 1, 3.9, 6.8 and so on up to 18.4: seven cuts of 0.7 s, 4.9 s in all. Of the 19.5 s
    // in the map, 14.6 s are kept.
    for (double t = 1; t < 19; t += 2.9) {
        cuts.push_back({t, t + 0.7});
    }
    const TimeMap trim(cuts, 19.5);
    // The first two clicks are about 19 samples apart, so the second follows almost at once. The
    // one at 30 s lies past the end of the results, since the sources last at most 20 s.
    const std::vector<double> clicks = {0.5, 0.5004, 3.3, 7.77, 12.0, 14.1, 30};

    struct Case {
        const char* name;
        std::filesystem::path source;
        std::function<void(AudioSettings&)> change;
        std::optional<TimeMap> trim;
        std::vector<double> clicks;
    };
    auto standard = [](AudioSettings&) {};
    // The cases vary which track is padded, whether there is a cut, a bed or clicks, and which
    // role a single track has, since each of these takes another way through the chain. The
    // identity map of 12.5 s must leave the 20 s take whole, and the last case leaves no recording
    // to mix at all.
    const Case cases[] = {
        {"the standard chain, cut, with clicks", shortVoice, standard, trim, clicks},
        {"a longer system track: the voice padded", shortVoice, standard, std::nullopt, {}},
        {"a longer voice: the system audio padded", shortSystem, standard, trim, clicks},
        {"strong clean-up with a ducked music bed", shortVoice,
         [&](AudioSettings& s) {
             s.noiseReduction = 0.9;
             s.presence = 1;
             s.compression = 0.9;
             s.voiceGain = 0.8;
             s.music = bed;
         },
         trim, clicks},
        {"a bed under an identity trim shorter than the take",
         shortSystem,
         [&](AudioSettings& s) { s.music = bed; },
         TimeMap::identity(12.5),
         {}},
        {"no clean-up, gains, clamped", shortVoice,
         [](AudioSettings& s) {
             s.enhanceVoice = false;
             s.normalize = false;
             s.voiceGain = 1.6;
             s.systemGain = 0.7;
         },
         trim, clicks},
        {"one track as the voice", single, standard, trim, {}},
        {"one track as system audio, with a bed", single,
         [&](AudioSettings& s) {
             s.enhanceVoice = false;
             s.music = bed;
         },
         std::nullopt, clicks},
        {"a trim that keeps nothing", shortVoice, [&](AudioSettings& s) { s.music = bed; },
         TimeMap({{0, 20}}, 20), clicks},
    };
    const AudioRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's changes do not leak into the next. Clicks are
        // switched on before the case's own change, which could still override them.
        AudioSettings settings = Project::standardAudio();
        settings.clickSounds = true;
        c.change(settings);
        // The serial chain is the reference; both renders get the same source, settings, clicks
        // and trim.
        const auto serial = renderer.renderSerially(c.source, settings, c.clicks, c.trim, dir / "serial.m4a");
        const auto mix = renderer.render(c.source, settings, c.clicks, c.trim, dir / "mix.m4a");
        // Exact equality of doubles is intended: both chains must arrive at the same length.
        EXPECT_EQ(mix.duration, serial.duration);
        // Equal bytes leave no room for rounding differences where blocks meet. The comparison
        // sits inside EXPECT_TRUE so that a failure does not print two binary files.
        EXPECT_TRUE(bytes(dir / "mix.m4a") == bytes(dir / "serial.m4a"));
    }
}
