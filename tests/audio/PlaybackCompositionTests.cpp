/*
 * Checks how a movie, an optional trim map and an optional separate audio mix are laid out as
 * timed tracks for playback. ffmpeg writes small movies and sound files once per suite into a
 * shared folder; the tests pass their paths to PlaybackComposition::make and inspect the tracks
 * that come back. One test crosses three trims with six audio set-ups and holds the results to the
 * same rules, the other covers missing, audio-only and fully cut input. Layout times are compared
 * exactly, with a tolerance only where encoded lengths or rounding come in.
 */
#include "AudioFixture.hpp"
#include "audio/PlaybackComposition.hpp"
#include "model/TimeMap.hpp"

#include <gtest/gtest.h>

namespace ostraline {
namespace {

namespace fs = std::filesystem;
using Track = PlaybackComposition::Track;

// Movies of 2 s with one or two audio tracks, a 1.5 s mix, a mix file without audio.
class PlaybackCompositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        // The input arguments come by value because the encoder options and then the output path
        // are appended to them, the order ffmpeg expects. ASSERT_TRUE returns from the lambda
        // alone, so after one failed file the others are still attempted.
        auto make = [](const fs::path& path, std::vector<std::string> inputs, std::vector<std::string> rest) {
            inputs.insert(inputs.end(), rest.begin(), rest.end());
            inputs.push_back(path.string());
            ASSERT_TRUE(test::ffmpeg(inputs)) << path;
        };
        auto inputs = [](std::initializer_list<std::vector<std::string>> parts) {
            std::vector<std::string> all;
            for (const auto& p : parts) {
                all.insert(all.end(), p.begin(), p.end());
            }
            return all;
        };
        // The -map order fixes the track order in the file: the video becomes track 0 and the tone
        // track 1. The trackIndex checks count on this.
        make(*dir / "one.mp4", inputs({test::video(2), test::tone("0.3*sin(2*PI*440*t)", 2)}),
             {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
        // The 440 Hz tone becomes track 1 and the 660 Hz tone track 2.
        make(*dir / "two.mp4",
             inputs({test::video(2), test::tone("0.3*sin(2*PI*440*t)", 2),
                     test::tone("0.3*sin(2*PI*660*t)", 2)}),
             {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
              "aac"});
        make(*dir / "mix.m4a", test::tone("0.2*sin(2*PI*330*t)", 1.5), {"-c:a", "aac"});
        make(*dir / "twomix.m4a",
             inputs({test::tone("0.2*sin(2*PI*330*t)", 1), test::tone("0.2*sin(2*PI*550*t)", 1)}),
             {"-map", "0:a", "-map", "1:a", "-c:a", "aac"});
        // Serves as a mix that can be opened but has no sound to offer.
        make(*dir / "silent.mp4", test::video(1), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
        make(*dir / "audio-only.m4a", test::tone("0.3*sin(2*PI*440*t)", 2), {"-c:a", "aac"});
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Owned by the suite: made before the first test, deleted and nulled after the last. The tests
    // share these files, so none may change them.
    static test::TempDir* dir;
};
test::TempDir* PlaybackCompositionTest::dir = nullptr;

// Segments start at zero and each begins where the one before ends: no overlap, no gap.
void expectEndToEnd(const Track& track) {
    // A track without segments passes unchecked, so the caller compares the segment list or its
    // size as well.
    for (std::size_t i = 0; i < track.segments.size(); ++i) {
        const auto& s = track.segments[i];
        EXPECT_GT(s.duration.value, 0);
        // Zero is in whole seconds here and in 1/600 s in cutSegments. The same first segment has
        // to match both, so MediaTime equality must go by the time and not by its unit.
        EXPECT_EQ(s.at, (i == 0 ? MediaTime(0, {1, 1}) : track.segments[i - 1].end())) << "segment " << i;
    }
}

TEST_F(PlaybackCompositionTest, TrimTimesAudio) {
    const TimeMap cuts({{0.3, 0.71}, {1.2003, 1.5}}, 2.0);
    // Kept [0, 0.3), [0.71, 1.2003), [1.5, 2): start and length rounded to 1/600 s separately.
    auto grid = [](std::int64_t value) { return MediaTime(value, {1, 600}); };
    // A row holds source start, duration and place in the output. The second piece starts at 0.71
    // × 600 = 426 and lasts 0.4903 × 600 = 294.18, rounded to 294. It is placed at 180, where the
    // first ends, and the third at 180 + 294 = 474: summing the rounded lengths is what keeps the
    // pieces free of gaps.
    const std::vector<PlaybackComposition::Segment> cutSegments{
        {grid(0), grid(180), grid(0)},
        {grid(426), grid(294), grid(180)},
        {grid(900), grid(300), grid(474)},
    };
    struct Trim {
        const char* name;
        std::optional<TimeMap> map;
    };
    // No map and an identity map must lead to the same layout, a single uncut segment from zero.
    const std::vector<Trim> trims{
        {"no trim", std::nullopt}, {"identity", TimeMap::identity(2.0)}, {"cuts", cuts}};
    struct Audio {
        const char* name;
        fs::path movie;
        std::optional<fs::path> mix;
        int sourceAudioTracks;
        bool mixUsed;
    };
    // A mix that is missing or has no audio is not an error: the movie's own tracks are used
    // instead. A usable mix replaces all of them, so the two-track movie also ends up with one
    // sound track.
    const std::vector<Audio> audios{
        {"no mix", *dir / "one.mp4", std::nullopt, 1, false},
        {"readable mix", *dir / "one.mp4", *dir / "mix.m4a", 1, true},
        {"mix without audio", *dir / "one.mp4", *dir / "silent.mp4", 1, false},
        {"missing mix", *dir / "one.mp4", *dir / "absent.m4a", 1, false},
        {"two-track movie", *dir / "two.mp4", std::nullopt, 2, false},
        {"two-track movie and mix", *dir / "two.mp4", *dir / "mix.m4a", 2, true},
    };
    for (const auto& trim : trims) {
        for (const auto& audio : audios) {
            SCOPED_TRACE(std::string(trim.name) + " × " + audio.name);
            const auto composition = PlaybackComposition::make(audio.movie, trim.map, audio.mix);
            ASSERT_TRUE(composition);
            const auto video = composition->videoTracks();
            const auto sound = composition->audioTracks();
            ASSERT_EQ(video.size(), 1u);
            EXPECT_EQ(composition->tracks.front().kind, Track::Kind::video); // video first
            EXPECT_EQ(video[0].file, audio.movie);
            EXPECT_EQ(video[0].trackIndex, 0);
            expectEndToEnd(video[0]);
            if (trim.map && !trim.map->isIdentity()) {
                EXPECT_EQ(video[0].segments, cutSegments);
                // Each of the three lengths may be off by half a tick of 1/600 s, 2.5 ms together.
                // Here 774 ticks make 1.29 s against an exact 1.2903 s.
                EXPECT_NEAR(video[0].duration().seconds(), cuts.outputDuration(), 3 * 0.5 / 600);
            } else {
                ASSERT_EQ(video[0].segments.size(), 1u);
                EXPECT_EQ(video[0].segments[0].sourceStart, (MediaTime(0, {1, 1})));
                EXPECT_NEAR(video[0].duration().seconds(), 2.0, 0.05); // the movie's own length
            }
            EXPECT_EQ(composition->usesProcessedAudio(), audio.mixUsed);
            if (audio.mixUsed) {
                ASSERT_EQ(sound.size(), 1u);
                EXPECT_EQ(sound[0].file, *audio.mix);
                // The mix counts as already being in output time, so the trim must not be applied
                // to it again: under the cuts it stays one piece of 1.5 s beside 1.29 s of video.
                EXPECT_TRUE(sound[0].preTrimmed);
                ASSERT_EQ(sound[0].segments.size(), 1u);
                EXPECT_EQ(sound[0].segments[0].at, (MediaTime(0, {1, 1})));
                // Laid at its own length, neither cut nor stretched to the video.
                EXPECT_NEAR(sound[0].duration().seconds(), 1.5, 0.03);
            } else {
                // Fatal on a mismatch, because sound[0] is read after this branch and needs at
                // least one track.
                ASSERT_EQ(static_cast<int>(sound.size()), audio.sourceAudioTracks);
                for (std::size_t i = 0; i < sound.size(); ++i) {
                    EXPECT_EQ(sound[i].file, audio.movie);
                    EXPECT_EQ(sound[i].trackIndex, static_cast<int>(i) + 1); // movie order
                    EXPECT_FALSE(sound[i].preTrimmed);
                    EXPECT_EQ(sound[i].segments, video[0].segments); // cut exactly like the video
                }
            }
            // The longest track sets the length. With the cuts and the mix that is the sound, 1.5
            // s against 1.29 s; with the mix and no cuts it is the video, about 2 s.
            EXPECT_EQ(composition->duration(), std::max(video[0].duration(), sound[0].duration()));
        }
    }
}

// The first call also passes a readable mix, which must not rescue a movie that cannot be opened.
TEST_F(PlaybackCompositionTest, EdgesOfTheTrackList) {
    // A file that cannot be opened, or one without tracks to lay down, gives none.
    EXPECT_FALSE(PlaybackComposition::make(*dir / "absent.mp4", std::nullopt, *dir / "mix.m4a"));

    // Audio only: an audio-only composition.
    const auto audioOnly = PlaybackComposition::make(*dir / "audio-only.m4a", TimeMap({{0.5, 1.0}}, 2.0), {});
    ASSERT_TRUE(audioOnly);
    ASSERT_EQ(audioOnly->tracks.size(), 1u);
    EXPECT_EQ(audioOnly->tracks[0].kind, Track::Kind::audio);
    // Removing [0.5, 1.0) from 2 s leaves [0, 0.5) and [1.0, 2.0), so the map cuts sound even when
    // there is no video track beside it.
    EXPECT_EQ(audioOnly->tracks[0].segments.size(), 2u);

    // A trim that removes everything: tracks without content, still a composition.
    const auto nothing = PlaybackComposition::make(*dir / "two.mp4", TimeMap({{0, 2}}, 2.0), {});
    ASSERT_TRUE(nothing);
    // One video and two audio tracks stay in the list although they are empty, so code that walks
    // the tracks has to cope with a track without segments.
    EXPECT_EQ(nothing->tracks.size(), 3u);
    for (const auto& t : nothing->tracks) {
        EXPECT_TRUE(t.segments.empty());
    }
    EXPECT_EQ(nothing->duration(), (MediaTime(0, {1, 600})));

    // A mix with two audio tracks contributes its first.
    const auto twoMix = PlaybackComposition::make(*dir / "one.mp4", std::nullopt, *dir / "twomix.m4a");
    ASSERT_TRUE(twoMix);
    ASSERT_EQ(twoMix->audioTracks().size(), 1u);
    // The index counts within the mix file. That file holds no video, so its first audio track is
    // 0, not 1 as in the movies.
    EXPECT_EQ(twoMix->audioTracks()[0].trackIndex, 0);
}

} // namespace
} // namespace ostraline
