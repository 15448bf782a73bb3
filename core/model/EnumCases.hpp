#pragma once
// Enumerations whose cases have names: the name of a case, the case a name gives, and the cases
// in declaration order. Free of the JSON layer, so that the errors of every component (which name
// their kinds this way) can use it; model/EnumText.hpp adds the JSON form.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ostraline {

// Specialise for each named enumeration E:
//   static constexpr std::string_view typeName = "Kind";
//   static constexpr bool textual = true;   // stored in JSON as its case name
//   static constexpr std::array<std::pair<E, std::string_view>, N> cases = {...};  // declaration order
template <class E> struct EnumCases {};

template <class E, class = void> struct IsNamedEnum : std::false_type {};
template <class E> struct IsNamedEnum<E, std::void_t<decltype(EnumCases<E>::cases)>> : std::true_type {};

template <class E, class = void> struct IsTextualEnum : std::false_type {};
template <class E>
struct IsTextualEnum<E, std::enable_if_t<IsNamedEnum<E>::value>> : std::bool_constant<EnumCases<E>::textual> {
};

// The case's name.
template <class E> constexpr std::string_view rawValue(E value) requires IsNamedEnum<E>::value {
    for (const auto& [c, name] : EnumCases<E>::cases)
        if (c == value) return name;
    return {};
}

// The case whose name equals the text exactly (case-sensitive), or none.
template <class E>
constexpr std::optional<E> fromRawValue(std::string_view text) requires IsNamedEnum<E>::value {
    for (const auto& [c, name] : EnumCases<E>::cases)
        if (name == text) return c;
    return std::nullopt;
}

// Every case, in declaration order.
template <class E> constexpr auto allCases() requires IsNamedEnum<E>::value {
    std::array<E, EnumCases<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumCases<E>::cases[i].first;
    return out;
}

// Whether the table lists the cases of an enumeration without explicit values in declaration
// order, each once with a name: a case added in the middle or a reordering then fails to compile
// where this is asserted.
template <class E> constexpr bool casesInDeclarationOrder() requires IsNamedEnum<E>::value {
    std::size_t i = 0;
    for (const auto& [c, name] : EnumCases<E>::cases) {
        if (c != static_cast<E>(i) || name.empty()) return false;
        ++i;
    }
    return true;
}

} // namespace ostraline
