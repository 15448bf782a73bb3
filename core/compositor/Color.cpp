#include "compositor/Color.hpp"

#include <cstdint>
#include <optional>

namespace ostraline {
namespace {

// The Unicode space separators and the tab, in UTF-8. Line breaks are not blanks here.
constexpr std::string_view blanks[] = {
    " ",
    "\t",
    "\xC2\xA0",
    "\xE1\x9A\x80",
    "\xE2\x80\x80",
    "\xE2\x80\x81",
    "\xE2\x80\x82",
    "\xE2\x80\x83",
    "\xE2\x80\x84",
    "\xE2\x80\x85",
    "\xE2\x80\x86",
    "\xE2\x80\x87",
    "\xE2\x80\x88",
    "\xE2\x80\x89",
    "\xE2\x80\x8A",
    "\xE2\x80\xAF",
    "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Length in bytes of the blank that begins the text; 0 for anything else.
std::size_t blankPrefix(std::string_view s) {
    for (auto blank : blanks)
        if (s.starts_with(blank)) return blank.size();
    return 0;
}

// Length in bytes of the blank that ends the text; 0 for anything else.
std::size_t blankSuffix(std::string_view s) {
    for (auto blank : blanks)
        if (s.ends_with(blank)) return blank.size();
    return 0;
}

// An unsigned 32-bit hexadecimal number; a leading "+" is accepted, as by the standard parser.
std::optional<std::uint32_t> parseHex(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

float channel(std::uint32_t value, int shift) {
    return static_cast<float>(static_cast<double>((value >> shift) & 0xFFu) / 255.0);
}

} // namespace

Float4 colorFromHex(std::string_view hex) {
    constexpr Float4 black{0, 0, 0, 1};
    while (std::size_t n = blankPrefix(hex))
        hex.remove_prefix(n);
    while (std::size_t n = blankSuffix(hex))
        hex.remove_suffix(n);
    if (hex.starts_with('#')) hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return black;
    const auto value = parseHex(hex);
    if (!value) return black;
    if (hex.size() == 6) return {channel(*value, 16), channel(*value, 8), channel(*value, 0), 1};
    return {channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0)};
}

} // namespace ostraline
