#pragma once
// JSON reading and writing for model values. Reading goes through JsonReader, which tracks the
// coding path and throws DecodingError with one of the four decoder error kinds; writing throws
// EncodingError for a number that is not finite. Objects are sorted maps, so keys come out sorted.

#include "model/EngineError.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostraline {

using Json = nlohmann::json;

enum class DecodingErrorKind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };

template <> struct EnumCases<DecodingErrorKind> {
    static constexpr std::string_view typeName = "DecodingError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<DecodingErrorKind, std::string_view>, 4> cases = {{
        {DecodingErrorKind::typeMismatch, "typeMismatch"},
        {DecodingErrorKind::keyNotFound, "keyNotFound"},
        {DecodingErrorKind::valueNotFound, "valueNotFound"},
        {DecodingErrorKind::dataCorrupted, "dataCorrupted"},
    }};
};

// The detail is the description followed by the path where there is one:
// keyNotFound: No value associated with key "duration". (at project.source.duration)
class DecodingError : public EngineError<DecodingErrorKind> {
public:
    DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription);

    const std::vector<std::string>& codingPath() const { return codingPath_; }
    // The path as dotted text, e.g. "project.source.duration"; array elements read "Index 3".
    std::string codingPathText() const;
    const std::string& debugDescription() const { return debugDescription_; }

private:
    std::vector<std::string> codingPath_;
    std::string debugDescription_;
};

enum class EncodingErrorKind { invalidValue };

template <> struct EnumCases<EncodingErrorKind> {
    static constexpr std::string_view typeName = "EncodingError.Kind";
    static constexpr bool textual = false;
    static constexpr std::array<std::pair<EncodingErrorKind, std::string_view>, 1> cases = {{
        {EncodingErrorKind::invalidValue, "invalidValue"},
    }};
};

// A value that JSON cannot hold (a number that is not finite, text that is not UTF-8); the detail
// says which.
class EncodingError : public EngineError<EncodingErrorKind> {
public:
    using EngineError::EngineError;
};

// Parses JSON text; malformed text is a dataCorrupted error at the root, a number beyond the range
// of a double one at that number.
Json parseJson(std::string_view text);

class JsonReader;

// Decoding of one type: specialise, or give the type `static T decode(const JsonReader&)`.
template <class T, class = void> struct JsonDecoder {
    static T decode(const JsonReader& reader) { return T::decode(reader); }
};

// A read-only view of one JSON value and the path that led to it. Cheap to copy; refers to a
// value owned by the caller, which must outlive it.
class JsonReader {
public:
    explicit JsonReader(const Json& value, std::vector<std::string> path = {});

    const Json& value() const { return *value_; }
    const std::vector<std::string>& path() const { return path_; }
    bool isNull() const { return value_->is_null(); }

    // Scalars, strictly typed: a bool is not a number, a number is not a bool.
    double asDouble() const;
    std::int64_t asInt() const;
    bool asBool() const;
    std::string asString() const;
    // The elements of an array, each with its index on the path.
    std::vector<JsonReader> elements() const;
    // The object's keys (for one-key enumeration forms).
    std::vector<std::string> keys() const;

    // Whether the object has the key with a value other than null.
    bool contains(std::string_view key) const;
    // A required key: keyNotFound when missing, valueNotFound when null.
    JsonReader at(std::string_view key) const;
    // The key's value, or none when missing or null.
    std::optional<JsonReader> find(std::string_view key) const;

    // An exception of the JSON library itself becomes dataCorrupted at the innermost value being
    // decoded, so that only decoder errors leave the reader.
    template <class T> T decode() const {
        try {
            return JsonDecoder<T>::decode(*this);
        } catch (const Json::exception& e) {
            failFromLibrary(e);
        }
    }
    template <class T> T decode(std::string_view key) const { return at(key).decode<T>(); }
    template <class T> std::optional<T> decodeIfPresent(std::string_view key) const {
        auto child = find(key);
        if (!child) return std::nullopt;
        return child->decode<T>();
    }
    // The key's value, or the fallback when the key is missing or null.
    template <class T> T decodeOr(std::string_view key, T fallback) const {
        auto child = find(key);
        if (!child) return fallback;
        return child->decode<T>();
    }

    [[noreturn]] void fail(DecodingError::Kind kind, const std::string& description) const;
    [[noreturn]] void failCorrupted(const std::string& description) const {
        fail(DecodingError::Kind::dataCorrupted, description);
    }

private:
    [[noreturn]] void failFromLibrary(const std::exception& error) const;
    void requireObject() const;
    const Json* value_;
    std::vector<std::string> path_;
};

template <> struct JsonDecoder<double> {
    static double decode(const JsonReader& r) { return r.asDouble(); }
};
template <> struct JsonDecoder<float> {
    static float decode(const JsonReader& r) { return static_cast<float>(r.asDouble()); }
};
template <> struct JsonDecoder<int> {
    static int decode(const JsonReader& r);
};
template <> struct JsonDecoder<std::int64_t> {
    static std::int64_t decode(const JsonReader& r) { return r.asInt(); }
};
template <> struct JsonDecoder<bool> {
    static bool decode(const JsonReader& r) { return r.asBool(); }
};
template <> struct JsonDecoder<std::string> {
    static std::string decode(const JsonReader& r) { return r.asString(); }
};
template <class T> struct JsonDecoder<std::vector<T>> {
    static std::vector<T> decode(const JsonReader& r) {
        std::vector<T> out;
        for (const auto& element : r.elements()) out.push_back(element.template decode<T>());
        return out;
    }
};

// --- writing ---

// A finite number as JSON; throws EncodingError otherwise.
Json encodeNumber(double value, std::string_view what = "value");

template <class T, class = void> struct JsonEncoder {
    static Json encode(const T& value) { return value.encode(); }
};
template <> struct JsonEncoder<double> {
    static Json encode(double v) { return encodeNumber(v); }
};
template <> struct JsonEncoder<float> {
    static Json encode(float v) { return encodeNumber(v); }
};
template <> struct JsonEncoder<int> {
    static Json encode(int v) { return v; }
};
template <> struct JsonEncoder<std::int64_t> {
    static Json encode(std::int64_t v) { return v; }
};
template <> struct JsonEncoder<bool> {
    static Json encode(bool v) { return v; }
};
template <> struct JsonEncoder<std::string> {
    static Json encode(const std::string& v) { return v; }
};
template <class T> struct JsonEncoder<std::vector<T>> {
    static Json encode(const std::vector<T>& values) {
        Json out = Json::array();
        for (const auto& v : values) out.push_back(JsonEncoder<T>::encode(v));
        return out;
    }
};

template <class T> Json encodeJson(const T& value) { return JsonEncoder<T>::encode(value); }

// Sets object[key] to the encoded value; an absent optional leaves the key out.
template <class T> void encodeField(Json& object, const char* key, const T& value) {
    object[key] = encodeJson(value);
}
template <class T> void encodeField(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = encodeJson(*value);
}

// Text of an indented document with sorted keys and a trailing newline.
std::string writeJsonText(const Json& value, bool indented);

} // namespace ostraline
