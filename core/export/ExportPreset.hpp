#pragma once
// One output format for a finished video: identifier, display name, pixel size, frame rate, file
// container and video codec. The eight built-in presets are the only ones; presets are never stored.
// A plain value; safe to copy and read from any thread.

#include "model/AspectRatio.hpp"
#include "model/EnumText.hpp"
#include "model/Geometry.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostraline {

struct ExportPreset {
    // Its text (rawValue) is the case name, also used as the file extension.
    enum class Container { mp4, mov, webm, gif };
    enum class Codec { h264, hevc, hevcWithAlpha, prores4444, vp9, palette };

    std::string id;
    std::string name;
    Size size;            // pixels
    double frameRate = 0; // frames per second of the exported movie
    Container container = Container::mp4;
    Codec codec = Codec::h264;

    ExportPreset(std::string id, std::string name, Size size, double frameRate, Container container,
                 Codec codec);

    // True for the codecs that keep the picture's alpha, whatever the container.
    bool preservesAlpha() const;
    // The canvas shape whose proportions are nearest to the size (the earlier shape on a tie).
    AspectRatio ratio() const;

    static const ExportPreset& standard720p();
    static const ExportPreset& youtube4K();
    static const ExportPreset& appStorePreview();
    static const ExportPreset& reels();
    static const ExportPreset& square();
    static const ExportPreset& hevcAlpha();
    static const ExportPreset& proresAlpha();
    static const ExportPreset& prores();
    // The eight built-in presets in menu order.
    static const std::vector<ExportPreset>& all();

    friend bool operator==(const ExportPreset&, const ExportPreset&) = default;
};

template <> struct EnumCases<ExportPreset::Container> {
    static constexpr std::string_view typeName = "Container";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<ExportPreset::Container, std::string_view>, 4> cases = {{
        {ExportPreset::Container::mp4, "mp4"},
        {ExportPreset::Container::mov, "mov"},
        {ExportPreset::Container::webm, "webm"},
        {ExportPreset::Container::gif, "gif"},
    }};
};

template <> struct EnumCases<ExportPreset::Codec> {
    static constexpr std::string_view typeName = "Codec";
    static constexpr bool textual = true;
    static constexpr std::array<std::pair<ExportPreset::Codec, std::string_view>, 6> cases = {{
        {ExportPreset::Codec::h264, "h264"},
        {ExportPreset::Codec::hevc, "hevc"},
        {ExportPreset::Codec::hevcWithAlpha, "hevcWithAlpha"},
        {ExportPreset::Codec::prores4444, "prores4444"},
        {ExportPreset::Codec::vp9, "vp9"},
        {ExportPreset::Codec::palette, "palette"},
    }};
};

} // namespace ostraline

template <> struct std::hash<ostraline::ExportPreset> {
    std::size_t operator()(const ostraline::ExportPreset& preset) const noexcept;
};
