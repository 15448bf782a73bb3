// Long inputs, which the writer encodes in segments on several threads: the file must read back as
// if one encoder had made it.
#include "MediaTestSupport.hpp"
#include "media/AudioFileWriter.hpp"
#include "media/AudioReader.hpp"
#include "media/MediaAsset.hpp"
#include "media/MediaError.hpp"
#include "model/OperationCancelled.hpp"
#include "support/Waiting.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace ostraline;

namespace {

constexpr std::size_t rate = 48000;
// The writer cuts long inputs every 960 frames of 1024 samples (20.48 s).
constexpr std::size_t segment = 960 * 1024;

struct Recording {
    std::vector<float> samples;
    std::vector<std::size_t> clicks;
};

// A 441 Hz tone at 0.3 with one-sample clicks of 0.6 every 0.37 s (so they fall at every phase of
// the encoder's frames), except within 4096 samples of a cut, where the tone alone shows the seam.
Recording toneWithClicks(std::size_t count) {
    Recording r;
    r.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        r.samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / rate));
    for (std::size_t at = 5000; at + 5000 < count; at += rate * 37 / 100) {
        const std::size_t fromCut = std::min(at % segment, segment - at % segment);
        if (fromCut < 4096) continue;
        r.samples[at] += 0.6f;
        r.clicks.push_back(at);
    }
    return r;
}

class AudioFileWriterParallelTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

} // namespace

// Lengths around the smallest input that is split (two segments of 20.48 s plus the frames after the
// first cut) and a long one that is not a whole number of frames.
TEST_F(AudioFileWriterParallelTest, LongInputsReadBackWholeWithClicksInPlaceAndNoSeams) {
    for (const std::size_t count :
         std::vector<std::size_t>{2 * segment + 2047, 2 * segment + 2048, 180 * rate + 123}) {
        SCOPED_TRACE(count);
        const auto path = dir / "long.m4a";
        const Recording written = toneWithClicks(count);
        AudioFileWriter::write(path, written.samples);

        const MediaAsset asset = MediaAsset::open(path);
        ASSERT_EQ(asset.tracks().size(), 1u);
        EXPECT_EQ(asset.tracks()[0].codecName, "aac");
        EXPECT_EQ(asset.tracks()[0].timeRange.start.value, 0);
        EXPECT_EQ(asset.tracks()[0].timeRange.duration,
                  MediaTime(static_cast<std::int64_t>(count), {1, 48000}));
        const std::vector<float> read = AudioReader::decodeTrack(path, 0);
        ASSERT_EQ(read.size(), count);

        // Each click is where it was written: the largest difference from the tone near it.
        int misplaced = 0;
        for (const std::size_t at : written.clicks) {
            std::size_t best = at - 200;
            double bestValue = 0;
            for (std::size_t i = at - 200; i <= at + 200; ++i) {
                const double tone = 0.3 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / rate);
                if (std::abs(read[i] - tone) > bestValue) {
                    bestValue = std::abs(read[i] - tone);
                    best = i;
                }
            }
            if (best + 2 < at || best > at + 2) {
                if (++misplaced <= 5) ADD_FAILURE() << "click at " << at << " found at " << best;
            }
        }
        EXPECT_EQ(misplaced, 0);

        // Seams: the coding error (decoded minus written) in RMS over each 1024-sample block, away
        // from the clicks and the file's ends. A cut whose frames do not overlap correctly shows
        // as a block far above the rest; for a steady tone all blocks stay near the median.
        std::vector<bool> nearClick(count / 1024 + 1, false);
        for (const std::size_t at : written.clicks)
            for (std::size_t b = (at - 3072) / 1024; b <= (at + 3072) / 1024; ++b)
                nearClick[b] = true;
        std::vector<std::pair<double, std::size_t>> blocks;
        for (std::size_t b = 2; (b + 3) * 1024 <= count; ++b) {
            if (nearClick[b]) continue;
            double error = 0;
            for (std::size_t i = b * 1024; i < (b + 1) * 1024; ++i)
                error += (read[i] - written.samples[i]) * (read[i] - written.samples[i]);
            blocks.push_back({std::sqrt(error / 1024), b});
        }
        ASSERT_GT(blocks.size(), 100u);
        std::vector<std::pair<double, std::size_t>> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2].first;
        const auto& worst = sorted.back();
        EXPECT_LT(median, 0.3 * 0.03); // the coding error is small against the tone
        EXPECT_LT(worst.first, 3 * median) << "block " << worst.second << " (sample " << worst.second * 1024
                                           << ") against a median of " << median;
    }
}

// Cancelled while the segments are being encoded (once the file is made), by write() and by
// finish(): no file is left.
TEST_F(AudioFileWriterParallelTest, CancellingALongWriteLeavesNoFile) {
    const std::vector<float> samples = toneWithClicks(180 * rate).samples;
    for (const bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "append and finish" : "write");
        const auto path = dir / "cancelled.m4a";
        std::stop_source stop;
        const std::jthread stopper =
            test::support::stopWhen(stop, [&] { return test::support::isOpenHere(path); });
        EXPECT_THROW(
            {
                if (streaming) {
                    AudioFileWriter writer(path);
                    writer.append(samples);
                    writer.finish(stop.get_token());
                } else {
                    AudioFileWriter::write(path, samples, stop.get_token());
                }
            },
            OperationCancelled);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A writer dropped halfway stops its encoders rather than finishing the work.
TEST_F(AudioFileWriterParallelTest, AWriterDroppedUnfinishedStopsItsEncoders) {
    const auto path = dir / "dropped.m4a";
    {
        AudioFileWriter writer(path);
        writer.append(toneWithClicks(180 * rate).samples);
    }
    // The file is left as it was when writing stopped: without an index it holds no playable track.
    EXPECT_THROW(AudioReader::decodeTrack(path, 0), MediaError);
}
