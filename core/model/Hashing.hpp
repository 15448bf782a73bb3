#pragma once
// Hash combination for model values. Numbers that compare equal hash alike: 0 and -0 give the
// same hash, so values whose equality compares numbers stay consistent with their hash.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace ostraline {

inline std::size_t hashNumber(double value) noexcept {
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

inline void hashCombine(std::size_t& seed, std::size_t hash) noexcept {
    seed ^= hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T> std::size_t hashOf(const T& value) noexcept {
    if constexpr (std::is_floating_point_v<T>)
        return hashNumber(static_cast<double>(value));
    else
        return std::hash<T>{}(value);
}

// The hashes of the values, combined in the order given.
template <class... T> std::size_t hashValues(const T&... values) noexcept {
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(values)), ...);
    return seed;
}

} // namespace ostraline
