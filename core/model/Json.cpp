/*
 * Parses JSON text into a tree, reads typed values out of that tree, and writes trees back to
 * text. parseJson drives the library's event parser with a TreeBuilder, which stores each value as
 * it arrives while a PathTracker follows along, so a number out of range can be reported where it
 * stands. A JsonReader then points into the finished tree and carries its own path; stepping to a
 * member or element makes a new reader with a longer path, and a failed check throws a
 * DecodingError with that path. The tree must therefore outlive its readers. Writing checks
 * numbers while the tree is built and text when it is dumped.
 */
#include "model/Json.hpp"

#include "model/JsonSax.hpp"

#include <cmath>
#include <limits>

namespace ostraline {

namespace {

// Joins components with dots, so "project", "Index 3", "x" reads "project.Index 3.x". A dot inside
// a key is not escaped, so the text cannot be split back into the path reliably.
std::string pathText(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& component : path) {
        if (!out.empty()) out += '.';
        out += component;
    }
    return out;
}

// The library's three number storages share one name, so a message does not depend on how a number
// was written.
const char* typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "dictionary";
    default: return "unknown";
    }
}

// An empty path means the root, and the description then stands without a suffix.
std::string decodingDetail(const std::string& description, const std::vector<std::string>& path) {
    if (path.empty()) return description;
    return description + " (at " + pathText(path) + ")";
}

} // namespace

// The base class is initialised first and builds its detail from both parameters, so they may be
// moved into the members only after that.
DecodingError::DecodingError(Kind kind, std::vector<std::string> codingPath, std::string debugDescription)
    : EngineError(kind, decodingDetail(debugDescription, codingPath))
    , codingPath_(std::move(codingPath))
    , debugDescription_(std::move(debugDescription)) {}

std::string DecodingError::codingPathText() const { return pathText(codingPath_); }

namespace jsonsax {

// The library reports a number too large for a double, such as 1e400, as out_of_range with the
// number's text as the token. Only that case uses the tracked path; other failures concern the
// text as a whole and get an empty one.
void throwParseFailure(const PathTracker& path, const std::string& token, const Json::exception& error) {
    if (dynamic_cast<const Json::out_of_range*>(&error) != nullptr)
        throw DecodingError(DecodingError::Kind::dataCorrupted, path.path(),
                            "Parsed JSON number <" + token + "> does not fit in Double.");
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        std::string("The given data was not valid JSON. ") + error.what());
}

} // namespace jsonsax

namespace {

// Builds the document tree as the library's own parser does (a repeated key keeps its last value),
// and knows the path of the value being parsed, for the errors.
class TreeBuilder {
public:
    explicit TreeBuilder(Json& root)
        : root_(root) {}

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) { return place(std::move(value)); }
    bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object(), false); }
    bool start_array(std::size_t) { return open(Json::array(), true); }
    bool key(std::string& key) {
        path_.key(key);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Leaves by exception, so parsing stops here and no result is returned to the library.
    bool parse_error(std::size_t, const std::string& token, const Json::exception& error) {
        jsonsax::throwParseFailure(path_, token, error);
    }

private:
    // Where the parser is: the root, the next element of the open array, or the current key of
    // the open object.
    Json& slot(Json value) {
        // No open container means this is the document's top value.
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return container.back();
        }
        // Indexing finds the existing member when a key repeats, and the assignment replaces it:
        // {"a":1,"a":2} ends with 2.
        Json& member = container[path_.currentKey()];
        member = std::move(value);
        return member;
    }
    bool place(Json value) {
        slot(std::move(value));
        // The path moves on only after the value is stored, because slot reads the current key
        // from it.
        path_.valueDone();
        return true;
    }
    bool open(Json container, bool array) {
        // slot runs before the push, while the parent is still the innermost open container, and
        // before startContainer, while the path still holds the parent's key. The pointer must be
        // to the stored container, not to the argument, since later values are written through it.
        open_.push_back(&slot(std::move(container)));
        path_.startContainer(array);
        return true;
    }
    bool close() {
        open_.pop_back();
        path_.endContainer();
        return true;
    }

    Json& root_;
    // The open containers, outermost first; each lives in the one before it, which no longer
    // grows while it is open, so the pointers stay valid.
    std::vector<Json*> open_;
    // Kept in step with open_: startContainer goes with each push and endContainer with each pop.
    jsonsax::PathTracker path_;
};

} // namespace

Json parseJson(std::string_view text) {
    Json root;
    TreeBuilder builder(root);
    try {
        // The boolean result can be ignored: the builder's handlers return true or throw, so a
        // failure cannot come back as false.
        Json::sax_parse(text.data(), text.data() + text.size(), &builder);
    } catch (const Json::exception& e) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            std::string("The given data was not valid JSON. ") + e.what());
    }
    return root;
}

JsonReader::JsonReader(const Json& value, std::vector<std::string> path)
    : value_(&value)
    , path_(std::move(path)) {}

void JsonReader::fail(DecodingError::Kind kind, const std::string& description) const {
    throw DecodingError(kind, path_, description);
}

// Reached from decode<T>. The library exception becomes a DecodingError at the innermost reader,
// so enclosing decode calls do not catch it again and its path is kept.
void JsonReader::failFromLibrary(const std::exception& error) const {
    failCorrupted(std::string("The data could not be read. ") + error.what());
}

// Null is tested before the type, so it gives valueNotFound and not typeMismatch; the other scalar
// readers do the same. Integers are accepted and converted, and beyond 2^53 they may round:
// 9007199254740993 becomes 9007199254740992.
double JsonReader::asDouble() const {
    if (value_->is_null()) fail(DecodingError::Kind::valueNotFound, "Expected Double value but found null instead.");
    if (!value_->is_number())
        fail(DecodingError::Kind::typeMismatch,
             std::string("Expected to decode Double but found ") + typeName(*value_) + " instead.");
    return value_->get<double>();
}

std::int64_t JsonReader::asInt() const {
    if (value_->is_null()) fail(DecodingError::Kind::valueNotFound, "Expected Int value but found null instead.");
    if (value_->is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so 9223372036854775808 gets this
        // far and would turn negative in the conversion below.
        if (value_->is_number_unsigned() &&
            value_->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            failCorrupted("Number does not fit in Int.");
        return value_->get<std::int64_t>();
    }
    if (value_->is_number_float()) {
        const double d = value_->get<double>();
        // A whole number written with a fraction part (3.0) still reads as an integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
        failCorrupted("Parsed JSON number does not fit in Int.");
    }
    fail(DecodingError::Kind::typeMismatch,
         std::string("Expected to decode Int but found ") + typeName(*value_) + " instead.");
}

// Range is checked on the 64-bit value before narrowing, so 2147483648 is an error where int has
// 32 bits, instead of wrapping.
int JsonDecoder<int>::decode(const JsonReader& r) {
    const auto v = r.asInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        r.failCorrupted("Parsed JSON number does not fit in Int.");
    return static_cast<int>(v);
}

bool JsonReader::asBool() const {
    if (value_->is_null()) fail(DecodingError::Kind::valueNotFound, "Expected Bool value but found null instead.");
    if (!value_->is_boolean())
        fail(DecodingError::Kind::typeMismatch,
             std::string("Expected to decode Bool but found ") + typeName(*value_) + " instead.");
    return value_->get<bool>();
}

std::string JsonReader::asString() const {
    if (value_->is_null()) fail(DecodingError::Kind::valueNotFound, "Expected String value but found null instead.");
    if (!value_->is_string())
        fail(DecodingError::Kind::typeMismatch,
             std::string("Expected to decode String but found ") + typeName(*value_) + " instead.");
    return value_->get<std::string>();
}

// Null elements are kept and fail only if their decoder refuses null. The readers point into this
// array, so changing it may leave them dangling.
std::vector<JsonReader> JsonReader::elements() const {
    if (value_->is_null()) fail(DecodingError::Kind::valueNotFound, "Expected Array value but found null instead.");
    if (!value_->is_array())
        fail(DecodingError::Kind::typeMismatch,
             std::string("Expected to decode Array but found ") + typeName(*value_) + " instead.");
    std::vector<JsonReader> out;
    out.reserve(value_->size());
    for (std::size_t i = 0; i < value_->size(); ++i) {
        auto path = path_;
        path.push_back("Index " + std::to_string(i));
        out.emplace_back((*value_)[i], std::move(path));
    }
    return out;
}

// Has to run before any lookup: on a value that is not an object the library's find just reports
// no match, and a wrong type would pass for a missing key.
void JsonReader::requireObject() const {
    if (value_->is_null())
        fail(DecodingError::Kind::valueNotFound, "Expected Dictionary value but found null instead.");
    if (!value_->is_object())
        fail(DecodingError::Kind::typeMismatch,
             std::string("Expected to decode Dictionary but found ") + typeName(*value_) + " instead.");
}

// Keys whose value is null are listed too, although contains and find treat them as absent.
std::vector<std::string> JsonReader::keys() const {
    requireObject();
    std::vector<std::string> out;
    for (const auto& item : value_->items()) out.push_back(item.key());
    return out;
}

bool JsonReader::contains(std::string_view key) const {
    requireObject();
    const auto it = value_->find(key);
    return it != value_->end() && !it->is_null();
}

JsonReader JsonReader::at(std::string_view key) const {
    requireObject();
    auto path = path_;
    path.emplace_back(key);
    const auto it = value_->find(key);
    // Thrown directly and not through fail, which would use path_ and so leave out the key being
    // asked for.
    if (it == value_->end())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            "No value associated with key \"" + std::string(key) + "\".");
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, path,
                            "Expected value for key \"" + std::string(key) + "\" but found null instead.");
    return JsonReader(*it, std::move(path));
}

// Only absence and null give none; a value of the wrong type is still returned, and decoding it
// then throws.
std::optional<JsonReader> JsonReader::find(std::string_view key) const {
    requireObject();
    const auto it = value_->find(key);
    if (it == value_->end() || it->is_null()) return std::nullopt;
    auto path = path_;
    path.emplace_back(key);
    return JsonReader(*it, std::move(path));
}

// The check is needed because the library would write NaN or infinity as null without an error.
// The name in what appears only in the message.
Json encodeNumber(double value, std::string_view what) {
    if (!std::isfinite(value))
        throw EncodingError(EncodingError::Kind::invalidValue,
                            "Unable to encode " + std::string(what) + ": the number is not finite.");
    return value;
}

std::string writeJsonText(const Json& value, bool indented) {
    try {
        // Two spaces per level when indented; the compact form is a single line and gets no
        // trailing newline.
        auto text = indented ? value.dump(2) : value.dump();
        if (indented) text += '\n';
        return text;
    } catch (const Json::exception& e) {
        // Text that is not valid UTF-8 cannot be written.
        throw EncodingError(EncodingError::Kind::invalidValue,
                            std::string("Unable to encode the document: ") + e.what());
    }
}

} // namespace ostraline
