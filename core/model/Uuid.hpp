#pragma once
// A 128-bit identifier, written as 36 characters of upper-case hexadecimal with hyphens and read
// in either case. New ones are random (version 4).

#include "model/Json.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostraline {

class Uuid {
public:
    // A new random identifier.
    Uuid();
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // The identifier a 36-character hyphenated text names, in either case; none for anything else.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

    static Uuid decode(const JsonReader& reader);
    Json encode() const { return uuidString(); }

private:
    std::array<std::uint8_t, 16> bytes_;
};

} // namespace ostraline

template <> struct std::hash<ostraline::Uuid> {
    std::size_t operator()(const ostraline::Uuid& id) const noexcept;
};
