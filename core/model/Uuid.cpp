/*
 * Makes random 128-bit identifiers and converts them to and from their hyphenated text. The
 * default constructor draws on one generator shared by the whole process. fromString fills the
 * bytes in text order and uuidString writes them back in that order, so a parsed identifier prints
 * as the same text in upper case.
 */
#include "model/Uuid.hpp"

#include <mutex>
#include <random>

namespace ostraline {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

Uuid::Uuid() {
    // One generator for the process, seeded from the system's entropy source.
    static std::mutex mutex;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uint64_t a, b;
    {
        // The engine changes state with each draw, so threads must take turns; the lock covers
        // just the two draws.
        std::lock_guard lock(mutex);
        a = engine();
        b = engine();
    }
    for (int i = 0; i < 8; ++i) {
        bytes_[i] = static_cast<std::uint8_t>(a >> (8 * i));
        bytes_[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    // Only the top four bits are replaced: 0xAB becomes 0x4B.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40); // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // i + 1 stays in range: the groups have 8, 4, 4, 4 and 12 digits, all even, so the last
        // pair starts at 34.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 0x0F];
    }
    return out;
}

Uuid Uuid::decode(const JsonReader& reader) {
    const auto text = reader.asString();
    auto id = fromString(text);
    if (!id) reader.failCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace ostraline

// Equal identifiers hash alike, and multiplying after each XOR makes the order of the bytes count.
std::size_t std::hash<ostraline::Uuid>::operator()(const ostraline::Uuid& id) const noexcept {
    std::size_t h = 1469598103934665603ULL;
    for (auto b : id.bytes()) h = (h ^ b) * 1099511628211ULL;
    return h;
}
