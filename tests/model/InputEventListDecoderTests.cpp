// The telemetry file is decoded straight into events; whatever the text, the outcome must be the
// one of the general path (parse the whole text into a tree, then decode the list): the same
// events, bit for bit, or the same error with the same coding path.

#include "model/InputEvent.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace ostraline;

namespace {

// Exactly one of the two members is set: the events on success, the error on failure. The
// comparison below relies on this when it dereferences them.
struct Outcome {
    std::optional<std::vector<InputEvent>> events;
    std::optional<DecodingError> error;
};

// The reference result. Parsing and decoding both report a DecodingError, so malformed text and a
// bad event end up in the same member.
Outcome throughTheTree(const std::string& text) {
    try {
        const auto tree = parseJson(text);
        return {JsonReader(tree).decode<std::vector<InputEvent>>(), std::nullopt};
    } catch (const DecodingError& e) {
        return {std::nullopt, e};
    }
}

// The decoder under test, wrapped the same way so that both results can be compared.
Outcome direct(const std::string& text) {
    try {
        return {decodeInputEvents(text), std::nullopt};
    } catch (const DecodingError& e) {
        return {std::nullopt, e};
    }
}

// Compares the bytes because == would take 0.0 and -0.0 for equal, and a lost sign would go
// unnoticed.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Whether both outcomes agree; the difference, when they do not.
std::optional<std::string> difference(const Outcome& expected, const Outcome& actual) {
    // When both fail, the kind, the path and the description must all agree.
    if (expected.error && actual.error) {
        if (expected.error->kind() != actual.error->kind() ||
            expected.error->codingPath() != actual.error->codingPath() ||
            expected.error->debugDescription() != actual.error->debugDescription())
            return std::string("errors differ: ") + expected.error->what() + " / " + actual.error->what();
        return std::nullopt;
    }
    // Past this point neither side has an error, so both hold events.
    if (expected.error || actual.error)
        return std::string("one fails: ") + (expected.error ? expected.error->what() : actual.error->what());
    const auto& a = *expected.events;
    const auto& b = *actual.events;
    // Equal counts come first; the loop below indexes both lists with the same position.
    if (a.size() != b.size())
        return "counts differ: " + std::to_string(a.size()) + " / " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i].time, b[i].time) || a[i].kind != b[i].kind ||
            !sameBits(a[i].location.x, b[i].location.x) || !sameBits(a[i].location.y, b[i].location.y))
            return "event " + std::to_string(i) + " differs";
    return std::nullopt;
}

// Mixes the ways to write a number: fraction, negative integer, both exponent forms, minus zero
// and 18446744073709551615, the largest unsigned 64-bit integer. It is also the text that the
// random edits start from.
const std::string plain =
    R"([{"kind":"move","location":{"x":1200.0,"y":540.25},"time":0.008333333333333333},)"
    R"({"kind":"down","location":{"x":-3,"y":1e3},"time":2.5E-1},)"
    R"({"kind":"keyPress","location":{"x":0,"y":-0.0},"time":18446744073709551615}])";

} // namespace

// A decoder that goes straight through the text cannot report what it meets first. In the
// repeated-keys case "time":"x" and the kind "tap" are bad values, yet later valid ones replace
// them and the event is read.
TEST(InputEventList, DecodesLikeTheGeneralPath) {
    // 400 digits lie beyond the range of a double, which ends near 1.8e308, so this number must
    // fail. The 30 digits of the huge integer case exceed 64 bits but still fit a double.
    const std::string big(400, '9');
    // Errors have a rank. Malformed text wins over a number out of range, and that wins over a bad
    // event: with [{},{"extra":...}] the first event lacks its time, yet the error is the number
    // at Index 1.extra.deep.Index 1. Within an event the order is time, kind, location, whatever
    // the order in the text.
    const struct {
        const char* name;
        std::string text;
        // The expected error (kind and path), or the number of events read.
        std::optional<DecodingError::Kind> kind;
        // Empty for an error of the whole list or of malformed text, which has no place in a tree.
        const char* path;
        // Looked at just for cases without an expected error.
        std::size_t count;
    } cases[] = {
        {"as written", plain, std::nullopt, "", 3},
        {"empty", "[]", std::nullopt, "", 0},
        {"spaced, other key order",
         " [\n\t{ \"time\" : 1 , \"location\" : { \"y\" : 2 , \"x\" : 3 } , \"kind\" : \"up\" } \r\n] ",
         std::nullopt, "", 1},
        {"unknown keys at any depth",
         R"([{"time":1,"button":{"n":[1,{"a":null}]},"kind":"drag","location":{"x":1,"y":2,"z":[true]}}])",
         std::nullopt, "", 1},
        {"repeated keys keep the last",
         R"([{"time":"x","time":1,"kind":"tap","kind":"scroll","location":7,"location":{"x":1,"y":"a","y":2}}])",
         std::nullopt, "", 1},
        {"escaped kind", R"([{"time":1,"kind":"\u0064own","location":{"x":1,"y":2}}])", std::nullopt, "", 1},
        {"byte order mark", "\xEF\xBB\xBF[]", std::nullopt, "", 0},
        {"minus zero as an integer and as a fraction",
         R"([{"time":-0,"kind":"up","location":{"x":-0.0,"y":0}}])", std::nullopt, "", 1},
        {"tiny number", R"([{"time":1,"kind":"up","location":{"x":1e-400,"y":4.9e-324}}])", std::nullopt, "",
         1},
        {"huge integer", R"([{"time":)" + std::string(30, '1') + R"(,"kind":"up","location":{"x":1,"y":2}}])",
         std::nullopt, "", 1},

        {"not a list", R"({"time":1})", DecodingError::Kind::typeMismatch, "", 0},
        {"null", "null", DecodingError::Kind::valueNotFound, "", 0},
        {"a number", "12", DecodingError::Kind::typeMismatch, "", 0},
        {"null element", "[null]", DecodingError::Kind::valueNotFound, "Index 0", 0},
        {"number element", R"([{"time":1,"kind":"up","location":{"x":1,"y":2}},5])",
         DecodingError::Kind::typeMismatch, "Index 1", 0},
        {"list element", "[[]]", DecodingError::Kind::typeMismatch, "Index 0", 0},
        {"no time", R"([{"kind":"up","location":{"x":1,"y":2}}])", DecodingError::Kind::keyNotFound,
         "Index 0.time", 0},
        {"null time", R"([{"time":null,"kind":"up","location":{"x":1,"y":2}}])",
         DecodingError::Kind::valueNotFound, "Index 0.time", 0},
        {"text time", R"([{"time":"1","kind":"up","location":{"x":1,"y":2}}])",
         DecodingError::Kind::typeMismatch, "Index 0.time", 0},
        {"object time", R"([{"time":{"s":1},"kind":"up","location":{"x":1,"y":2}}])",
         DecodingError::Kind::typeMismatch, "Index 0.time", 0},
        {"unknown kind", R"([{"time":1,"kind":"tap","location":{"x":1,"y":2}}])",
         DecodingError::Kind::dataCorrupted, "Index 0.kind", 0},
        {"kind in other case", R"([{"time":1,"kind":"Down","location":{"x":1,"y":2}}])",
         DecodingError::Kind::dataCorrupted, "Index 0.kind", 0},
        {"number kind", R"([{"time":1,"kind":3,"location":{"x":1,"y":2}}])",
         DecodingError::Kind::typeMismatch, "Index 0.kind", 0},
        {"no location", R"([{"time":1,"kind":"up"}])", DecodingError::Kind::keyNotFound, "Index 0.location",
         0},
        {"list location", R"([{"time":1,"kind":"up","location":[1,2]}])", DecodingError::Kind::typeMismatch,
         "Index 0.location", 0},
        {"no x", R"([{"time":1,"kind":"up","location":{"y":2}}])", DecodingError::Kind::keyNotFound,
         "Index 0.location.x", 0},
        {"bool y", R"([{"time":1,"kind":"up","location":{"x":1,"y":true}}])",
         DecodingError::Kind::typeMismatch, "Index 0.location.y", 0},
        {"fields in order: time before kind", R"([{"kind":"tap","location":{}}])",
         DecodingError::Kind::keyNotFound, "Index 0.time", 0},
        {"the first bad event", R"([{"time":1,"kind":"up","location":{"x":1,"y":2}},{"time":1},{"kind":1}])",
         DecodingError::Kind::keyNotFound, "Index 1.kind", 0},
        {"number too large", R"([{"time":1e400,"kind":"up","location":{"x":1,"y":2}}])",
         DecodingError::Kind::dataCorrupted, "Index 0.time", 0},
        {"number too large, deep in an unknown key", R"([{},{"extra":{"deep":[0,)" + big + "]}}])",
         DecodingError::Kind::dataCorrupted, "Index 1.extra.deep.Index 1", 0},
        {"malformed", R"([{"time":1,)", DecodingError::Kind::dataCorrupted, "", 0},
        {"trailing text", "[] x", DecodingError::Kind::dataCorrupted, "", 0},
        {"leading zero", R"([{"time":01,"kind":"up","location":{"x":1,"y":2}}])",
         DecodingError::Kind::dataCorrupted, "", 0},
        // The general path parses the whole text first: malformed text wins over a bad event before it.
        {"bad event, then malformed text", R"([{"kind":"up"},{"time":)", DecodingError::Kind::dataCorrupted,
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = throughTheTree(c.text);
        const auto actual = direct(c.text);
        // Not fatal, so the checks against the table still run and show which of the two paths
        // moved.
        if (const auto d = difference(expected, actual)) ADD_FAILURE() << *d;
        // The table is needed besides the comparison: if both paths changed in the same way, they
        // would still agree.
        if (c.kind) {
            // Fatal, as the next lines dereference the error.
            ASSERT_TRUE(actual.error);
            EXPECT_EQ(actual.error->kind(), *c.kind) << actual.error->what();
            EXPECT_EQ(actual.error->codingPathText(), c.path);
        } else {
            // The message is built just when the check fails, and then the error is set.
            ASSERT_TRUE(actual.events) << actual.error->what();
            EXPECT_EQ(actual.events->size(), c.count);
        }
    }
}

// Random edits of a well-formed list: every text, valid or not, decodes as the general path does.
TEST(InputEventList, RandomlyEditedTextsDecodeLikeTheGeneralPath) {
    // JSON punctuation, number characters and letters from keys such as time and kind, so that
    // many edits hit the structure, a number or a name instead of adding plain noise.
    const std::string alphabet = "{}[],:\" \\0123456789.eE+-tfnulxyimekdwpoa";
    // A fixed seed, so a failing text turns up again on the next run with the same standard
    // library.
    std::mt19937 random(2024);
    int failures = 0;
    // Stops after five differences to keep the output readable.
    for (int trial = 0; trial < 20000 && failures < 5; ++trial) {
        // Each trial starts afresh, so a text is at most three edits away from the well-formed
        // list.
        std::string text = plain;
        const int edits = std::uniform_int_distribution<int>(1, 3)(random);
        for (int e = 0; e < edits; ++e) {
            // The list is far longer than three characters, so erasing cannot empty it and size()
            // - 1 does not wrap around.
            const auto at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            const char c =
                alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                // May pick the character already there, which leaves the text as it was; such a
                // trial is still valid.
                text[at] = c;
                break;
            case 1:
                // Inserts before the chosen character, so the text keeps its last character here.
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                text.erase(at, 1);
                break;
            }
        }
        // Whether the edited text is still valid is not asked; agreement of the two paths is the
        // whole test.
        if (const auto d = difference(throughTheTree(text), direct(text))) {
            // Prints the text too, so that it can be added to the table above as a case of its
            // own.
            ADD_FAILURE() << *d << "\n" << text;
            ++failures;
        }
    }
}
