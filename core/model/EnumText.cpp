/*
 * Reads and writes enumeration cases stored as an object whose single case key holds the case's
 * value.
 */
#include "model/EnumText.hpp"

#include <algorithm>

namespace ostraline {

std::pair<std::size_t, JsonReader>
decodeOneKeyCase(const JsonReader& reader, const std::string_view* caseNames, std::size_t caseCount) {
    const auto keys = reader.keys();
    // Starts one past the last name and becomes a usable index only after a match, hence the count
    // check before it is used.
    std::size_t found = caseCount;
    std::size_t count = 0;
    for (const auto& key : keys) {
        const auto* end = caseNames + caseCount;
        const auto* it = std::find(caseNames, end, key);
        if (it == end) continue;
        ++count;
        found = static_cast<std::size_t>(it - caseNames);
    }
    if (count != 1)
        reader.fail(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    // The case name joins the path so that errors inside the value name their place.
    auto path = reader.path();
    path.emplace_back(caseNames[found]);
    const auto& inner = reader.value().at(std::string(caseNames[found]));
    return {found, JsonReader(inner, std::move(path))};
}

Json encodeOneKeyCase(std::string_view caseName, Json inner) {
    Json out = Json::object();
    out[std::string(caseName)] = std::move(inner);
    return out;
}

} // namespace ostraline
