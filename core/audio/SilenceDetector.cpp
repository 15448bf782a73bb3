/*
 * Finds pauses by comparing the peak of each short window with a loudness taken from the same
 * recording, so quiet and loud voices are judged alike. The overload for a file decodes the voice
 * and hands it to the overload for samples, which does the analysis in one pass over the window
 * peaks.
 */
#include "audio/SilenceDetector.hpp"

#include "audio/AudioRenderer.hpp"

#include <algorithm>
#include <cmath>

namespace ostraline {

TimeMap SilenceDetector::detect(const std::filesystem::path& source, const SilenceTrim& settings) const {
    const AudioRenderer::Voice voice = AudioRenderer().decodeVoice(source);
    if (voice.samples.empty()) {
        return TimeMap::identity(voice.duration);
    }
    return detect(voice.samples, AudioRenderer::sampleRate, settings, voice.duration);
}

TimeMap SilenceDetector::detect(std::span<const float> in, double sampleRate, const SilenceTrim& settings,
                                double duration) {
    if (!settings.isEnabled || in.empty()) {
        return TimeMap::identity(duration);
    }
    // At 48000 Hz a window holds 960 samples. The count of windows rounds up, so a short last
    // window is measured too.
    const std::size_t n = std::max<std::size_t>(static_cast<std::size_t>(sampleRate * 0.02), 1);
    const std::size_t m = (in.size() + n - 1) / n;

    std::vector<double> peaks(m, 0.0);
    for (std::size_t w = 0; w < m; ++w) {
        const std::size_t end = std::min(in.size(), (w + 1) * n);
        double peak = 0;
        for (std::size_t i = w * n; i < end; ++i) {
            peak = std::max(peak, static_cast<double>(std::fabs(in[i])));
        }
        peaks[w] = peak;
    }

    // Sorted as a copy, because the scan below needs the peaks in time order.
    std::vector<double> sorted = peaks;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t k = std::min(m - 1, static_cast<std::size_t>(static_cast<double>(m - 1) * 0.9));
    const double reference = sorted[k];
    // A recording this quiet throughout has no voice to measure against, so nothing is cut.
    if (!(reference > 0.001)) {
        return TimeMap::identity(duration);
    }
    const double level = std::max(settings.threshold, 0.001) * reference;
    const double window = static_cast<double>(n) / sampleRate;
    // A negative minimum (a hand-edited project) would keep runs whose padded start lies after
    // their padded end; no pause is shorter than nothing.
    const double minimum = std::max(settings.minimumSilence, 0.0);

    std::vector<TimeRange> removals;
    for (std::size_t a = 0; a < m;) {
        if (!(peaks[a] < level)) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b < m && peaks[b] < level) {
            ++b;
        }
        // With 20 ms windows and a padding of 0.1 s, quiet windows 50 to 99 span 1.0 to 2.0 s and
        // give the removal 1.1 to 1.9 s; its 0.8 s is what the minimum is compared with.
        const double start = static_cast<double>(a) * window + settings.padding;
        const double end = static_cast<double>(b) * window - settings.padding;
        if (end - start >= minimum) {
            removals.push_back({start, end});
        }
        a = b;
    }
    return TimeMap(std::move(removals), duration);
}

} // namespace ostraline
