#pragma once
// The JSON form of named enumerations (model/EnumCases.hpp): an enumeration marked textual is
// stored as its case name and read only from exactly that name.

#include "model/EnumCases.hpp"
#include "model/Json.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ostraline {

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
