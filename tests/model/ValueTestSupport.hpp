#pragma once
// Helpers for the model value tests: reading from JSON text, writing and reading back through
// text, and catching the decoder error a read throws.

#include "model/Json.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ostraline::testing {

template <class T> T readJson(const std::string& text) {
    const auto json = parseJson(text);
    return JsonReader(json).decode<T>();
}

// Written as indented text and read back, as a document would be.
template <class T> T roundTrip(const T& value) {
    return readJson<T>(writeJsonText(encodeJson(value), true));
}

// The error a failing read throws; none when the read succeeds.
template <class T> std::optional<DecodingError> readFailure(const std::string& text) {
    try {
        (void)readJson<T>(text);
    } catch (const DecodingError& e) {
        return e;
    }
    return std::nullopt;
}

struct FailureCase {
    const char* name;
    std::string text;
    DecodingError::Kind kind;
    const char* path;
};

template <class T> void expectFailures(const std::vector<FailureCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = readFailure<T>(c.text);
        ASSERT_TRUE(error) << "read succeeded";
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_EQ(error->codingPathText(), c.path) << error->what();
    }
}

} // namespace ostraline::testing
