#pragma once
// Enumerations whose cases have names: the name of a case, the case a name gives, and the cases
// in declaration order. An enumeration marked textual is stored in JSON as its case name and read
// only from exactly that name.

#include "model/Json.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ostraline {

// Specialise for each named enumeration E:
//   static constexpr std::string_view typeName = "Kind";
//   static constexpr bool textual = true;   // stored as its case name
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

template <class E> struct JsonDecoder<E, std::enable_if_t<IsTextualEnum<E>::value>> {
    static E decode(const JsonReader& reader) {
        const auto text = reader.asString();
        if (auto value = fromRawValue<E>(text)) return *value;
        reader.failCorrupted("Cannot initialize " + std::string(EnumCases<E>::typeName) +
                             " from invalid String value " + text);
    }
};

template <class E> struct JsonEncoder<E, std::enable_if_t<IsTextualEnum<E>::value>> {
    static Json encode(E value) { return std::string(rawValue(value)); }
};

// Reading the one-key object form of an enumeration without a textual form: the object's keys
// that name a case are counted (others are ignored); exactly one must be present. Returns the
// index of that case in `caseNames` and a reader of the value under its key.
std::pair<std::size_t, JsonReader> decodeOneKeyCase(const JsonReader& reader,
                                                    const std::string_view* caseNames, std::size_t caseCount);

// The one-key object form: {caseName: inner}.
Json encodeOneKeyCase(std::string_view caseName, Json inner = Json::object());

} // namespace ostraline
