/*
 * Checks decoding and encoding of JSON, UUID text and URLs by passing literal input through the
 * public calls. The decoding tests parse text with parseJson, wrap the result in a JsonReader and
 * check either the decoded value or the kind and coding path of the DecodingError thrown. Errors
 * raised by the JSON library itself are expected to surface as that same type. The tests share no
 * state, so their order does not matter.
 */
#include "model/Json.hpp"
#include "model/Url.hpp"
#include "model/Uuid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostraline;

namespace {

// One row of the failure table. The path is what codingPathText must return: keys joined by dots,
// with a list position written as "Index 1".
struct DecodeCase {
    const char* name;
    const char* text;
    DecodingError::Kind kind;
    const char* path;
};

// A small value with a nested object, to show the coding path of each failure.
struct Inner {
    double width;
    bool flag;
    std::string label;
    // The braces evaluate left to right, so the first field that fails decides the reported path.
    // Only flag has a fallback: leaving it out is no failure, but giving it the number 1 still is.
    static Inner decode(const JsonReader& r) {
        return {r.decode<double>("width"), r.decodeOr<bool>("flag", true), r.decode<std::string>("label")};
    }
};

} // namespace

TEST(JsonReader, FailuresCarryTheirKindAndPath) {
    // Each row breaks a single thing, so the expected kind and path have one possible cause.
    const DecodeCase cases[] = {
        {"missing key", R"({"outer":{"label":"a"}})", DecodingError::Kind::keyNotFound, "outer.width"},
        {"null required", R"({"outer":{"width":null,"label":"a"}})", DecodingError::Kind::valueNotFound,
         "outer.width"},
        {"string for number", R"({"outer":{"width":"1","label":"a"}})", DecodingError::Kind::typeMismatch,
         "outer.width"},
        {"number for bool", R"({"outer":{"width":1,"flag":1,"label":"a"}})", DecodingError::Kind::typeMismatch,
         "outer.flag"},
        {"bool for string", R"({"outer":{"width":1,"label":true}})", DecodingError::Kind::typeMismatch,
         "outer.label"},
        {"array for object", R"({"outer":[1]})", DecodingError::Kind::typeMismatch, "outer"},
        {"element in list", R"({"list":[{"width":1,"label":"a"},{"label":"b"}]})",
         DecodingError::Kind::keyNotFound, "list.Index 1.width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = parseJson(c.text);
        JsonReader root(json);
        try {
            // The list must be decoded as a vector, because that is how the element's position
            // gets into the path.
            if (root.contains("list"))
                (void)root.decode<std::vector<Inner>>("list");
            else
                (void)root.decode<Inner>("outer");
            FAIL() << "read succeeded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.codingPathText(), c.path);
        }
    }
}

TEST(JsonReader, MissingOrNullTakesTheFallbackAndMalformedTextIsCorrupted) {
    const auto json = parseJson(R"({"width":2,"flag":null,"label":"x"})");
    // The fallback is true, so a null wrongly read as false would show here.
    EXPECT_TRUE(JsonReader(json).decode<Inner>().flag);
    try {
        (void)parseJson("{\"width\":");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
    }
}

TEST(JsonReader, NumbersBeyondADoubleAreCorruptedAtTheirPath) {
    // A double ends near 1.8e308, so 1e400 and an integer of 400 digits both overflow. The bare
    // number has an empty path because no key or list encloses it.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"outer":{"width":1e400}})", "outer.width"},
        {R"({"outer":{"label":"a","width":-1e400}})", "outer.width"},
        {R"({"list":[0,[1,1E+999]]})", "list.Index 1.Index 1"},
        {R"({"a":{"b":)" + std::string(400, '7') + "}}", "a.b"},
        {"1e400", ""},
    };
    for (const auto& [text, path] : cases) {
        // The row with 400 digits would flood the trace, so only its start is shown.
        SCOPED_TRACE(text.substr(0, 40));
        try {
            (void)parseJson(text);
            FAIL() << "parsed";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(e.codingPathText(), path);
        }
    }
    // Tiny numbers are no error: they read as zero or a subnormal, as any parser gives them.
    EXPECT_EQ(JsonReader(parseJson(R"({"a":1e-400})")).decode<double>("a"), 0.0);
}

namespace {

// A decoder that trips over the JSON library itself (at() on a key that is not there).
struct Careless {
    // The lookup throws the library's own exception, so the return is reached only if the key
    // exists.
    static Careless decode(const JsonReader& r) {
        (void)r.value().at("missing");
        return {};
    }
};

} // namespace

TEST(JsonReader, TheLibrarysOwnExceptionsBecomeDecoderErrorsAtTheirPath) {
    // The single element is an empty object, so at() fails on the missing key. The expected path
    // also shows that the step through at("outer") is kept when decoding goes on from there.
    const auto json = parseJson(R"({"outer":{"inner":[{}]}})");
    try {
        (void)JsonReader(json).at("outer").decode<std::vector<Careless>>("inner");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.codingPathText(), "outer.inner.Index 0");
    }
}

TEST(JsonReader, ParsingKeepsTheLastOfARepeatedKeyAndAnyDepth) {
    // The first "a" is a number and the second an object, so the later value must replace the
    // earlier one whole.
    EXPECT_EQ(parseJson(R"({"a":1,"b":{"c":[true,null]},"a":{"d":2}})"),
              Json::parse(R"({"a":{"d":2},"b":{"c":[true,null]}})"));
    // A crafted document nested very deeply is parsed (and freed) without deep recursion.
    EXPECT_NO_THROW((void)parseJson(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(JsonReader, IntegersAcceptWholeNumbersOnly) {
    const auto json = parseJson(R"({"a":3,"b":3.0,"c":3.5})");
    JsonReader r(json);
    EXPECT_EQ(r.decode<int>("a"), 3);
    // 3.0 is accepted because its value is whole, while 3.5 must throw and not be cut to 3.
    EXPECT_EQ(r.decode<int>("b"), 3);
    EXPECT_THROW((void)r.decode<int>("c"), DecodingError);
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    // JSON has no notation for infinity or NaN, so encoding has to fail before any text is made.
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW((void)encodeJson(v), EncodingError);
    }
    EXPECT_EQ(encodeJson(0.1).dump(), "0.1");
}

TEST(JsonWriter, IndentedTextHasSortedKeysAndRoundTripsDoubles) {
    Json j;
    // The later key is inserted first, so insertion order alone would fail the check below.
    j["zeta"] = encodeJson(1.0 / 3.0);
    j["alpha"] = 1;
    const auto text = writeJsonText(j, true);
    EXPECT_LT(text.find("alpha"), text.find("zeta"));
    // The comparison is exact: the text must carry enough digits to give back the same double.
    EXPECT_EQ(JsonReader(parseJson(text)).decode<double>("zeta"), 1.0 / 3.0);
}

TEST(Uuid, TextIsUpperCaseVersionFourAndReadsInEitherCase) {
    const Uuid id;
    const auto text = id.uuidString();
    // 32 hex digits and 4 hyphens make 36. This has to stop the test on failure, since fixed
    // positions are read next.
    ASSERT_EQ(text.size(), 36u);
    // Position 14 starts the third group (8 + 1 + 4 + 1) and holds the version. Position 19 starts
    // the fourth and holds the variant, whose leading bits 10 allow only 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    for (char c : text) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c)));
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::fromString(lower), id);
    EXPECT_NE(Uuid(), id);
}

TEST(Uuid, RejectsMalformedText) {
    // In order: empty, one digit short, a missing hyphen made up to 36 characters by an extra
    // digit, a letter that is not hex, and one digit too many.
    for (const char* text : {"", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",
                             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF"}) {
        EXPECT_FALSE(Uuid::fromString(text)) << text;
    }
    const auto json = parseJson(R"({"id":"nope"})");
    try {
        (void)JsonReader(json).decode<Uuid>("id");
        FAIL();
    } catch (const DecodingError& e) {
        // The value is a string as required, so its bad content counts as corrupted data and not
        // as a type mismatch.
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.codingPathText(), "id");
    }
}

TEST(Url, FileUrlsArePercentEncodedAbsoluteAndRoundTrip) {
    const auto url = Url::fromFilePath("/tmp/My Movies/take ü#1.mov");
    // The ü is two bytes in UTF-8 and each is escaped. An unescaped # would start a fragment and
    // cut the path short.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20Movies/take%20%C3%BC%231.mov");
    EXPECT_TRUE(url.isFileUrl());
    EXPECT_EQ(url.filePath(), "/tmp/My Movies/take ü#1.mov");
    EXPECT_EQ(url.lastPathComponent(), "take ü#1.mov");
    EXPECT_EQ(Url::parse(url.absoluteString()), url);
    EXPECT_TRUE(Url::fromFilePath("relative.mov").filePath().is_absolute());
}

TEST(Url, ParseRejectsTextThatIsNoUrl) {
    // After the empty text come a missing scheme, a raw space, a scheme starting with a digit, an
    // escape cut short and an escape with digits that are not hex.
    for (const char* text : {"", "no scheme", "file:///a b", "1http://x", "file:///a%2", "file:///%zz"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
    EXPECT_TRUE(Url::parse("https://example.com/a?b=c#d"));
    // The host localhost is accepted and does not become part of the path.
    EXPECT_EQ(Url::parse("file://localhost/tmp/a%20b")->filePath(), "/tmp/a b");
}
