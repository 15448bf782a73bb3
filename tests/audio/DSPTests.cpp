#include "audio/Biquad.hpp"
#include "audio/DSP.hpp"
#include "audio/DSPSteps.hpp"
#include "audio/EnvelopeFollower.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

using namespace ostraline;

namespace {

constexpr double fs = 48000;

std::vector<float> sine(double frequency, double amplitude, std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / fs));
    }
    return out;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += double(x[i]) * x[i];
    }
    return std::sqrt(sum / double(to - from));
}

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// Steady-state gain of a filter at a frequency: filter a sine, skip the first second, compare levels.
double measuredGainDB(Biquad filter, double frequency) {
    const std::size_t n = 3 * std::size_t(fs);
    auto x = sine(frequency, 0.5, n);
    const double before = rms(x, std::size_t(fs), n);
    filter.process(x);
    return decibels(rms(x, std::size_t(fs), n) / before);
}

} // namespace

TEST(Biquad, DesignsFollowTheCookbookFormulas) {
    // Presence filter at 48 kHz: w0 = π/8, so alpha and −2 cos w0 are fixed numbers.
    const double alpha = 0.21260190686949432;
    const double minusTwoCos = -1.8477590650225735;
    const double A = std::pow(10.0, 6.0 / 40);
    const Biquad p = Biquad::peaking(3000, 0.9, 6, fs);
    const double a0 = 1 + alpha / A;
    EXPECT_NEAR(p.b0, (1 + alpha * A) / a0, 1e-15);
    EXPECT_NEAR(p.b1, minusTwoCos / a0, 1e-15);
    EXPECT_EQ(p.a1, p.b1);
    EXPECT_NEAR(p.b2, (1 - alpha * A) / a0, 1e-15);
    EXPECT_NEAR(p.a2, (1 - alpha / A) / a0, 1e-15);
    EXPECT_EQ(p.z1(), 0);
    EXPECT_EQ(p.z2(), 0);

    const Biquad h = Biquad::highPass(85, 0.707, fs);
    EXPECT_EQ(h.b0, h.b2);
    EXPECT_NEAR(h.b1, -2 * h.b0, 1e-15);
    // A high-pass blocks DC exactly: numerator sums to 0.
    EXPECT_NEAR(h.b0 + h.b1 + h.b2, 0, 1e-15);
}

TEST(Biquad, HighPassCutsRumbleAndKeepsSpeech) {
    const Biquad h = Biquad::highPass(85, 0.707, fs);
    // Analogue prototype at 20 Hz: (f/fc)² / sqrt((1 − (f/fc)²)² + (f/(fc·Q))²) ≈ −25 dB.
    const double r = 20.0 / 85;
    const double expected = decibels(r * r / std::sqrt(std::pow(1 - r * r, 2) + std::pow(r / 0.707, 2)));
    EXPECT_NEAR(measuredGainDB(h, 20), expected, 0.2);
    EXPECT_LT(measuredGainDB(h, 20), -24);
    EXPECT_NEAR(measuredGainDB(h, 85), decibels(0.707), 0.1); // −3 dB at the corner
    EXPECT_NEAR(measuredGainDB(h, 1000), 0, 0.05);
}

TEST(Biquad, PresencePeakLiftsItsBandOnly) {
    struct Case {
        double presence;
        double frequency;
        double expectedDB;
        double tolerance;
    };
    const Case cases[] = {
        {1.0, 3000, 6.0, 0.05},
        {0.4, 3000, 2.4, 0.05},
        {1.0, 200, 0.0, 0.15},
        {1.0, 18000, 0.0, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        EXPECT_NEAR(measuredGainDB(Biquad::peaking(3000, 0.9, 6 * c.presence, fs), c.frequency), c.expectedDB,
                    c.tolerance);
    }
}

TEST(Biquad, StateCarriesOverBetweenBuffers) {
    std::vector<float> whole = sine(440, 0.7, 10001);
    for (std::size_t i = 0; i < whole.size(); i += 97) {
        whole[i] = 1.0f; // some broadband content
    }
    std::vector<float> first(whole.begin(), whole.begin() + 4321);
    std::vector<float> second(whole.begin() + 4321, whole.end());

    Biquad once = Biquad::highPass(85, 0.707, fs);
    once.process(whole);
    Biquad halves = Biquad::highPass(85, 0.707, fs);
    halves.process(first);
    const double z1 = halves.z1(), z2 = halves.z2();
    std::vector<float> empty;
    halves.process(empty);
    EXPECT_EQ(halves.z1(), z1);
    EXPECT_EQ(halves.z2(), z2);
    halves.process(second);

    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
    EXPECT_EQ(halves.z1(), once.z1());

    halves.reset();
    EXPECT_EQ(halves.z1(), 0);
    EXPECT_EQ(halves.z2(), 0);
}

TEST(EnvelopeFollower, AttackReleaseAndTies) {
    EnvelopeFollower f(0.01, 0.35, fs);
    EXPECT_DOUBLE_EQ(f.attack, std::exp(-1 / (0.01 * fs)));
    EXPECT_DOUBLE_EQ(f.release, std::exp(-1 / (0.35 * fs)));
    EXPECT_EQ(f.value(), 0);
    const double up = f.process(-1.0f); // magnitude rises with the attack coefficient
    EXPECT_DOUBLE_EQ(up, 1 - f.attack);
    const double down = f.process(0.0f);
    EXPECT_DOUBLE_EQ(down, f.release * up);
    // A tie takes the release coefficient and so keeps the value.
    EXPECT_DOUBLE_EQ(f.process(float(down)), f.release * (down - float(down)) + float(down));

    EnvelopeFollower zero(0, -1, fs); // time constants raised to 10 µs
    EXPECT_DOUBLE_EQ(zero.attack, std::exp(-1 / (0.00001 * fs)));
    EXPECT_DOUBLE_EQ(zero.release, zero.attack);
}

TEST(DSP, PercentileAndNoiseFloor) {
    EXPECT_EQ(DSP::percentile({}, 0.5), 0);
    for (double p : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(DSP::percentile({7.5}, p), 7.5);
    }
    const std::vector<double> values = {5, 1, 4, 2, 3};
    struct Case {
        double fraction;
        double expected;
    };
    for (const auto& c : std::vector<Case>{{0, 1}, {0.49, 2}, {0.5, 3}, {0.95, 4}, {1, 5}, {-3, 1}, {7, 5}}) {
        EXPECT_EQ(DSP::percentile(values, c.fraction), c.expected) << c.fraction;
    }
    EXPECT_EQ(DSP::percentile(values, std::nan("")), 1);

    // Windows of 2400 samples at levels 0.1, 0.2, 0.4, 0.3 and a trailing half window at 0.9.
    std::vector<float> x;
    for (float level : {0.1f, 0.2f, 0.4f, 0.3f}) {
        for (int i = 0; i < 2400; ++i) {
            x.push_back(i % 2 ? level : -level);
        }
    }
    x.insert(x.end(), 1200, 0.9f);
    EXPECT_NEAR(DSP::noiseFloor(x, fs, 0.05, 0.0), 0.1, 1e-7);
    EXPECT_NEAR(DSP::noiseFloor(x, fs, 0.05, 0.25), 0.2, 1e-7); // index ⌊0.25 × 4⌋ = 1
    EXPECT_NEAR(DSP::noiseFloor(x, fs, 0.05, 0.74), 0.3, 1e-7);
    EXPECT_NEAR(DSP::noiseFloor(x, fs, 0.05, 1.0), 0.4, 1e-7); // the partial 0.9 window is ignored
    // 2.5 windows: two windows measured.
    const std::vector<float> two(x.begin(), x.begin() + 6000);
    EXPECT_NEAR(DSP::noiseFloor(two, fs, 0.05, 1.0), 0.2, 1e-7);
    // Not longer than one window: no floor.
    EXPECT_EQ(DSP::noiseFloor(std::vector<float>(x.begin(), x.begin() + 2400), fs, 0.05, 0.1), 0);
    // A window shorter than a sample counts as one sample; a NaN window does not crash.
    EXPECT_NEAR(DSP::noiseFloor({0.5f, -0.25f, 1.0f}, fs, 0.0, 0.0), 0.25, 1e-7);
    EXPECT_NEAR(DSP::noiseFloor({0.5f, -0.25f, 1.0f}, fs, std::nan(""), 0.0), 0.25, 1e-7);
}

namespace {

// A second of room noise at level 0.01 followed by a second of speech-level signal at 0.5, as
// 1 kHz square waves so that the envelope settles exactly on the level.
std::vector<float> quietThenLoud() {
    std::vector<float> x(96000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = (i < 48000 ? 0.01f : 0.5f) * ((i / 24) % 2 ? -1.0f : 1.0f);
    }
    return x;
}

} // namespace

TEST(DSP, DenoiseTurnsDownTheFloorAndPassesSpeech) {
    const auto input = quietThenLoud();
    struct Case {
        double amount;
        double quietGain;
    };
    // minGain = (1 − a) × 0.75 + 0.05; above 1 acts as 1.
    for (const auto& c : std::vector<Case>{{1.0, 0.05}, {0.4, 0.5}, {3.0, 0.05}}) {
        SCOPED_TRACE(c.amount);
        auto x = input;
        DSP::denoise(x, c.amount, fs);
        EXPECT_NEAR(rms(x, 24000, 48000) / rms(input, 24000, 48000), c.quietGain, 1e-3);
        EXPECT_NEAR(rms(x, 72000, 96000) / rms(input, 72000, 96000), 1.0, 1e-6);
    }
    struct Unchanged {
        std::vector<float> samples;
        double amount;
    };
    const Unchanged unchanged[] = {
        {input, 0.0},
        {input, -1.0},
        {sine(50, 0.3, 2400), 1.0},             // one window: floor 0
        {std::vector<float>(48000, 0.0f), 1.0}, // digital silence: floor 0
        {{}, 1.0},
    };
    for (const auto& u : unchanged) {
        auto x = u.samples;
        DSP::denoise(x, u.amount, fs);
        EXPECT_EQ(x, u.samples);
    }
}

TEST(DSP, CompressBringsHalfScaleToMinus15dB) {
    const std::vector<float> constant(48000, 0.5f);
    auto x = constant;
    DSP::compress(x, 1.0, fs);
    // −6 dB in, threshold −24 dB, 6:1 → −21 dB, +6 dB make-up → −15 dB.
    const double expected = std::pow(10.0, (-24 + (decibels(0.5) + 24) / 6 + 6) / 20);
    EXPECT_NEAR(x.back(), expected, 1e-6);
    EXPECT_NEAR(x.back(), 0.178, 0.001);

    auto over = constant;
    DSP::compress(over, 5.0, fs);
    EXPECT_EQ(over, x);

    for (double amount : {0.0, -0.5}) {
        auto same = constant;
        DSP::compress(same, amount, fs);
        EXPECT_EQ(same, constant);
    }
    // Below the threshold only the make-up gain applies: amount 0.5 → threshold −18 dB, +3 dB.
    std::vector<float> quiet(48000, 0.05f);
    DSP::compress(quiet, 0.5, fs);
    EXPECT_NEAR(quiet.back(), 0.05 * std::pow(10.0, 3.0 / 20), 1e-7);
}

TEST(DSP, DuckingGains) {
    EXPECT_TRUE(DSP::duckingGains({}, 1.0, fs).empty());
    EXPECT_EQ(DSP::duckingGains(std::vector<float>(5, 0.9f), 0.0, fs), std::vector<float>(5, 1.0f));
    EXPECT_EQ(DSP::duckingGains(std::vector<float>(96000, 0.0f), 1.0, fs), std::vector<float>(96000, 1.0f));
    // A level that never changes is its own noise floor: nothing ducks.
    const auto steady = DSP::duckingGains(sine(300, 0.5, 96000), 1.0, fs);
    EXPECT_EQ(steady, std::vector<float>(96000, 1.0f));

    // Quiet room, then speech: full ducking reaches 0.15 and a partial amount scales the depth.
    const auto voice = quietThenLoud();
    const auto full = DSP::duckingGains(voice, 1.0, fs);
    ASSERT_EQ(full.size(), voice.size());
    EXPECT_EQ(full[20000], 1.0f);
    EXPECT_FLOAT_EQ(full[90000], 0.15f);
    const auto half = DSP::duckingGains(voice, 0.5, fs);
    EXPECT_FLOAT_EQ(half[90000], 1.0f - 0.425f);
    EXPECT_EQ(DSP::duckingGains(voice, 4.0, fs), full);
}

TEST(DSP, ClickTrack) {
    const std::int64_t n = 48000;
    const std::size_t len = 576;
    const auto one = DSP::clickTrack({0.5}, n, fs, 0.35);
    ASSERT_EQ(one.size(), std::size_t(n));
    const std::size_t s = 24000;
    EXPECT_EQ(one[s], 0.0f); // sin 0
    const double t = 10 / fs;
    EXPECT_EQ(one[s + 10], float(0.35 * (std::sin(t * 13823.00767579509) * std::exp(-320 * t))));
    EXPECT_EQ(one[s + len], 0.0f);
    EXPECT_NE(one[s + len - 1], 0.0f);

    // Overlapping ticks add; a tick in the last 12 ms is cut short.
    const auto two = DSP::clickTrack({0.5, 0.5}, n, fs, 0.35);
    EXPECT_EQ(two[s + 10], 2 * one[s + 10]);
    const auto late = DSP::clickTrack({(n - 100) / fs}, n, fs, 0.35);
    EXPECT_EQ(late[n - 1], one[s + 99]);

    const std::vector<float> silent(n, 0.0f);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> times;
        double gain;
    };
    const Case silentCases[] = {
        {"no times", {}, 0.35},
        {"gain 0", {0.5}, 0.0},
        {"negative time", {-0.001}, 0.35},
        {"at the end", {1.0}, 0.35},
        {"after the end", {5.0}, 0.35},
        {"not finite", {std::nan(""), inf, -inf, 1e300, -1e300}, 0.35},
    };
    for (const auto& c : silentCases) {
        EXPECT_EQ(DSP::clickTrack(c.times, n, fs, c.gain), silent) << c.name;
    }
    EXPECT_TRUE(DSP::clickTrack({0.0}, -5, fs, 0.35).empty());
    EXPECT_EQ(DSP::clickTrack({0.0}, 10, 100, 1.0), std::vector<float>(10, 0.0f)); // tick under 2 samples
}

TEST(DSP, Normalize) {
    struct Case {
        const char* name;
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"at the silence limit", {0.0005f, -0.0002f}, {0.0005f, -0.0002f}},
        {"quiet: raised by the largest gain", {0.01f, -0.005f}, {0.01f * 20, -0.005f * 20}},
        {"loud: lowered to the target", {1.4f, -0.7f}, {1.4f * (0.89f / 1.4f), -0.7f * (0.89f / 1.4f)}},
        {"reaches the target", {-0.5f, 0.25f}, {-0.5f * (0.89f / 0.5f), 0.25f * (0.89f / 0.5f)}},
        {"already at the target", {0.89f, 0.1f}, {0.89f, 0.1f}},
    };
    for (const auto& c : cases) {
        auto x = c.in;
        DSP::normalize(x, 0.89f, 20);
        EXPECT_EQ(x, c.out) << c.name;
    }
}

namespace {

// Equal bit for bit (NaN included), which is what running a step piece by piece promises.
bool identical(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The buffer cut into uneven pieces: single samples, odd lengths, then the rest.
std::vector<std::span<const float>> pieces(const std::vector<float>& x) {
    std::vector<std::span<const float>> out;
    std::size_t at = 0;
    for (const std::size_t n : {std::size_t{1}, std::size_t{1}, std::size_t{2399}, std::size_t{77777}}) {
        const std::size_t k = std::min(n, x.size() - at);
        out.emplace_back(x.data() + at, k);
        at += k;
    }
    out.emplace_back(x.data() + at, x.size() - at);
    return out;
}

struct Signal {
    const char* name;
    std::vector<float> samples;
};

std::vector<Signal> signals() {
    std::vector<Signal> out;
    std::uint32_t seed = 5;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    std::vector<float> bursts(300000);
    for (std::size_t i = 0; i < bursts.size(); ++i)
        bursts[i] = noise() * ((i / 30000) % 3 == 2 ? 0.02f : 0.9f);
    out.push_back({"bursts over a floor", bursts});
    std::vector<float> mostlySilent(250000, 0.0f);
    for (std::size_t i = 200000; i < 210000; ++i)
        mostlySilent[i] = noise();
    out.push_back({"mostly exact silence", mostlySilent});
    out.push_back({"steady tone", sine(300, 0.5, 200000)});
    auto broken = bursts;
    std::fill(broken.end() - 40000, broken.end(), std::numeric_limits<float>::quiet_NaN());
    out.push_back({"a NaN stretch at the end", broken});
    out.push_back({"one sample", {0.3f}});
    out.push_back({"three samples", {0.3f, -0.9f, 0.1f}});
    return out;
}

} // namespace

TEST(DSPSteps, PieceByPieceGivesTheWholeBufferResults) {
    for (const auto& [name, x] : signals()) {
        SCOPED_TRACE(name);
        const std::size_t padding = 5000;

        // Ducking: the analysis of the pieces and some silence against the gains of the whole.
        DSP::DuckingAnalysis analysis(fs, std::vector<double>(7, 1.0));
        for (const auto piece : pieces(x))
            analysis.add(piece);
        analysis.addSilence(padding);
        auto padded = x;
        padded.resize(x.size() + padding, 0.0f);
        for (const double amount : {0.6, 1.0}) {
            const auto curve = analysis.curve(amount, 3);
            std::vector<float> gains(padded.size());
            for (std::size_t i = 0; i < gains.size(); ++i)
                gains[i] = curve.gain(analysis.levels()[i]);
            EXPECT_TRUE(identical(gains, DSP::duckingGains(padded, amount, fs))) << amount;
        }

        // The noise floor, also of a buffer that lost its end after it was measured.
        DSP::WindowLevels windows(fs, 0.05);
        for (const auto piece : pieces(x))
            windows.add(piece);
        for (const std::size_t count : {x.size(), x.size() > 3000 ? x.size() - 3000 : 0}) {
            const std::vector<float> head(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(count));
            const double expected = DSP::noiseFloor(head, fs, 0.05, 0.1);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(windows.floor(count, 0.1)),
                      std::bit_cast<std::uint64_t>(expected))
                << count;
        }

        // The compressor with its envelopes taken first and the gains applied afterwards.
        auto whole = x;
        DSP::compress(whole, 0.7, fs);
        DSP::Compressor compressor(0.7, fs);
        std::vector<double> envelopes;
        for (const float s : x)
            envelopes.push_back(compressor.envelope(s));
        std::vector<float> split(x.size());
        for (std::size_t i = x.size(); i-- > 0;)
            split[i] = compressor.apply(x[i], envelopes[i]);
        EXPECT_TRUE(identical(split, whole));
    }

    // Clicks rendered a stretch at a time, overlapping ones and one cut at the end included.
    const std::int64_t n = 100000;
    const std::vector<double> at = {0.5, 0.5003, 1.2, 0.01, (n - 100) / fs, -1, 9};
    const auto expected = DSP::clickTrack(at, n, fs, 0.35);
    const DSP::ClickTrack clicks(at, n, fs, 0.35);
    std::vector<float> rendered(static_cast<std::size_t>(n));
    for (std::int64_t from = 0; from < n; from += 24007) {
        const auto k = static_cast<std::size_t>(std::min<std::int64_t>(24007, n - from));
        clicks.render(from, std::span(rendered).subspan(static_cast<std::size_t>(from), k));
    }
    EXPECT_TRUE(identical(rendered, expected));
}
