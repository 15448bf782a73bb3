/*
 * Defines the built-in export presets and the operations on a preset value: alpha support, nearest
 * canvas shape and hashing. Each preset is a function-local static, built on first use and then
 * shared by reference for the rest of the program. The full list is built from those accessors, so
 * it does not depend on the initialization order of globals.
 */
#include "export/ExportPreset.hpp"

#include "model/Hashing.hpp"

#include <cmath>

namespace ostraline {

// The parenthesized names are the parameters, not the members they initialize; both strings have
// been moved from by the time the body runs.
ExportPreset::ExportPreset(std::string id, std::string name, Size size, double frameRate, Container container,
                           Codec codec)
    : id(std::move(id))
    , name(std::move(name))
    , size(size)
    , frameRate(frameRate)
    , container(container)
    , codec(codec) {}

bool ExportPreset::preservesAlpha() const {
    return codec == Codec::hevcWithAlpha || codec == Codec::prores4444;
}

AspectRatio ExportPreset::ratio() const {
    // A 1080 by 1920 preset gives 0.5625. Zero height gives 0 instead of a division by zero, and
    // then the narrowest shape is nearest.
    const double target = size.height == 0 ? 0.0 : size.width / size.height;
    const auto cases = allCases<AspectRatio>();
    AspectRatio best = cases.front();
    // Qualified because the member `size` hides the free function inside this class.
    const Size first = ostraline::size(best);
    double bestDistance = std::abs(first.width / first.height - target);
    for (std::size_t i = 1; i < cases.size(); ++i) {
        const Size shape = ostraline::size(cases[i]);
        const double distance = std::abs(shape.width / shape.height - target);
        // Strictly nearer only: a tie keeps the earlier shape, and NaN never wins.
        if (distance < bestDistance) {
            best = cases[i];
            bestDistance = distance;
        }
    }
    return best;
}

const ExportPreset& ExportPreset::standard720p() {
    static const ExportPreset preset("standard-720p", "720p", {1280, 720}, 30, Container::mp4, Codec::h264);
    return preset;
}

const ExportPreset& ExportPreset::youtube4K() {
    static const ExportPreset preset("youtube-4k", "YouTube 4K", {3840, 2160}, 60, Container::mp4,
                                     Codec::hevc);
    return preset;
}

const ExportPreset& ExportPreset::appStorePreview() {
    static const ExportPreset preset("app-store-preview", "App Store Preview", {1080, 1920}, 30,
                                     Container::mov, Codec::h264);
    return preset;
}

const ExportPreset& ExportPreset::reels() {
    static const ExportPreset preset("reels-1080x1920", "Reels / TikTok", {1080, 1920}, 60, Container::mp4,
                                     Codec::hevc);
    return preset;
}

const ExportPreset& ExportPreset::square() {
    static const ExportPreset preset("square-1080", "Square", {1080, 1080}, 60, Container::mp4, Codec::hevc);
    return preset;
}

// Can be listed and compared like the others, but videoSettings throws for its codec, so an export
// through it ends before anything is written.
const ExportPreset& ExportPreset::hevcAlpha() {
    static const ExportPreset preset("hevc-alpha", "HEVC + Alpha", {1920, 1080}, 60, Container::mov,
                                     Codec::hevcWithAlpha);
    return preset;
}

const ExportPreset& ExportPreset::proresAlpha() {
    static const ExportPreset preset("prores-4444-alpha", "ProRes 4444 + Alpha", {1920, 1080}, 60,
                                     Container::mov, Codec::prores4444);
    return preset;
}

// Shares codec, container and rate with proresAlpha and also keeps alpha; apart from id and name,
// only the size differs.
const ExportPreset& ExportPreset::prores() {
    static const ExportPreset preset("prores-4444", "ProRes 4444", {3840, 2160}, 60, Container::mov,
                                     Codec::prores4444);
    return preset;
}

const std::vector<ExportPreset>& ExportPreset::all() {
    // The list holds copies, so an element equals the accessor's preset but has another address:
    // compare by value, not by pointer.
    static const std::vector<ExportPreset> presets = {standard720p(), youtube4K(), appStorePreview(),
                                                      reels(),        square(),    hevcAlpha(),
                                                      proresAlpha(),  prores()};
    return presets;
}

} // namespace ostraline

std::size_t
std::hash<ostraline::ExportPreset>::operator()(const ostraline::ExportPreset& preset) const noexcept {
    using ostraline::rawValue;
    // Covers the same seven fields as the defaulted ==. Equal presets must hash alike, so nothing
    // that == ignores may be added here.
    return ostraline::hashValues(preset.id, preset.name, preset.size.width, preset.size.height,
                                 preset.frameRate, rawValue(preset.container), rawValue(preset.codec));
}
