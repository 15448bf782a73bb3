/*
 * Gives each output shape its menu label and pixel size, and converts it to and from its JSON
 * form. The labels and sizes come from two switches, while both JSON directions take the case
 * names from the EnumCases table, so a new shape needs an entry in all three.
 */
#include "model/AspectRatio.hpp"

namespace ostraline {

std::string_view displayName(AspectRatio ratio) {
    switch (ratio) {
    case AspectRatio::widescreen:
        return "Widescreen 16:9";
    case AspectRatio::vertical:
        return "Reels / TikTok 9:16";
    case AspectRatio::square:
        return "Square 1:1";
    case AspectRatio::classic:
        return "Classic 4:3";
    case AspectRatio::appStore:
        return "App Store 9:16";
    }
    return {};
}

Size size(AspectRatio ratio) {
    switch (ratio) {
    case AspectRatio::widescreen:
        return {1920, 1080};
    case AspectRatio::vertical:
        return {1080, 1920};
    case AspectRatio::square:
        return {1080, 1080};
    case AspectRatio::classic:
        return {1440, 1080};
    case AspectRatio::appStore:
        return {1080, 1920};
    }
    return {};
}

AspectRatio JsonDecoder<AspectRatio>::decode(const JsonReader& reader) {
    constexpr auto& cases = EnumCases<AspectRatio>::cases;
    std::array<std::string_view, cases.size()> names{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        names[i] = cases[i].second;
    // The index is a position in `names`, which was filled in table order, so it also picks the
    // enumerator: "square" gives index 2 and cases[2].first.
    const auto [index, inner] = decodeOneKeyCase(reader, names.data(), names.size());
    (void)inner.keys(); // the case's value must be an object; it holds nothing
    return cases[index].first;
}

Json JsonEncoder<AspectRatio>::encode(AspectRatio ratio) {
    return encodeOneKeyCase(rawValue(ratio));
}

} // namespace ostraline
