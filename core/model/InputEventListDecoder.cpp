// Decoding the telemetry file straight into events: a quick scan of the form this program writes,
// and the JSON library's event-driven parser for every other text.

#include "model/InputEvent.hpp"
#include "model/JsonSax.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ostraline {

namespace {

// The parser's events, turned into InputEvents as they come. Only what the decoder looks at is kept
// of each event: the type of "time", "kind", "location" and of the location's "x" and "y", with
// their values. A well-formed event becomes an InputEvent at once; one that is not is rebuilt as
// that small tree and decoded by the general decoder, which gives the error it would give for the
// whole file. The first such error is kept while parsing goes on to the end, since malformed text
// anywhere takes precedence (the general path parses before it decodes).
class EventListDecoder {
public:
    std::vector<InputEvent> finish() {
        if (top_.type != Slot::Type::array) {
            // Not a list: the general decoder says how.
            const Json sample = top_.sample();
            (void)JsonReader(sample).decode<std::vector<InputEvent>>();
        }
        if (failure_) throw *failure_;
        return std::move(events_);
    }

    bool null() { return scalar(Slot{Slot::Type::null}); }
    bool boolean(bool) { return scalar(Slot{Slot::Type::boolean}); }
    bool number_integer(Json::number_integer_t value) { return number(static_cast<double>(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return number(static_cast<double>(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return number(value); }
    bool string(std::string& value) {
        if (skip_ == 0 && path_.depth() == 2 && field_ == Field::kind) {
            kind_.type = Slot::Type::string;
            kind_.text = std::move(value);
            path_.valueDone();
            return true;
        }
        return scalar(Slot{Slot::Type::string});
    }
    bool binary(Json::binary_t&) { return scalar(Slot{Slot::Type::string}); }

    bool key(std::string& key) {
        path_.key(key);
        if (skip_ > 0) return true;
        const Field field = key == "time"       ? Field::time
                            : key == "kind"     ? Field::kind
                            : key == "location" ? Field::location
                            : key == "x"        ? Field::x
                            : key == "y"        ? Field::y
                                                : Field::other;
        if (path_.depth() == 2)
            field_ = field;
        else
            locationField_ = field;
        return true;
    }

    bool start_object(std::size_t) {
        if (skip_ == 0) {
            switch (path_.depth()) {
            case 0:
                top_ = Slot{Slot::Type::object};
                skip_ = 1;
                break;
            case 1: // an event
                eventIndex_ = path_.index();
                time_ = kind_ = location_ = x_ = y_ = Slot{};
                field_ = Field::other;
                break;
            case 2:
                if (field_ == Field::location) {
                    // A repeated key keeps its last value, so a new location object starts afresh.
                    location_ = Slot{Slot::Type::object};
                    x_ = y_ = Slot{};
                    locationField_ = Field::other;
                } else {
                    assign(Slot{Slot::Type::object});
                    skip_ = 1;
                }
                break;
            default:
                assign(Slot{Slot::Type::object});
                skip_ = 1;
                break;
            }
        } else {
            ++skip_;
        }
        path_.startContainer(false);
        return true;
    }

    bool start_array(std::size_t) {
        if (skip_ == 0) {
            if (path_.depth() == 0) {
                top_ = Slot{Slot::Type::array};
            } else if (path_.depth() == 1) {
                failElement(Slot{Slot::Type::array});
                skip_ = 1;
            } else {
                assign(Slot{Slot::Type::array});
                skip_ = 1;
            }
        } else {
            ++skip_;
        }
        path_.startContainer(true);
        return true;
    }

    bool end_object() {
        if (skip_ > 0)
            --skip_;
        else if (path_.depth() == 2)
            finishEvent();
        path_.endContainer();
        return true;
    }

    bool end_array() {
        if (skip_ > 0) --skip_;
        path_.endContainer();
        return true;
    }

    bool parse_error(std::size_t, const std::string& token, const Json::exception& error) {
        jsonsax::throwParseFailure(path_, token, error);
    }

private:
    enum class Field { other, time, kind, location, x, y };

    // What one decoded value was, as far as the decoder cares.
    struct Slot {
        enum class Type { missing, null, boolean, number, string, array, object };
        Slot() = default;
        explicit Slot(Type type)
            : type(type) {}
        Type type = Type::missing;
        double number = 0;
        std::string text;

        // A value of the same type (and, for numbers and texts, the same value).
        Json sample() const {
            switch (type) {
            case Type::null:
                return nullptr;
            case Type::boolean:
                return false;
            case Type::number:
                return number;
            case Type::string:
                return text;
            case Type::array:
                return Json::array();
            case Type::object:
            case Type::missing:
                break;
            }
            return Json::object();
        }
    };

    bool number(double value) {
        if (skip_ == 0 && path_.depth() >= 2) {
            Slot slot{Slot::Type::number};
            slot.number = value;
            assign(std::move(slot));
        } else {
            scalar(Slot{Slot::Type::number});
            return true;
        }
        path_.valueDone();
        return true;
    }

    bool scalar(Slot slot) {
        if (skip_ == 0) {
            switch (path_.depth()) {
            case 0:
                top_ = std::move(slot);
                break;
            case 1:
                failElement(slot);
                break;
            default:
                assign(std::move(slot));
                break;
            }
        }
        path_.valueDone();
        return true;
    }

    // A value of the event (depth 2) or of its location (depth 3) under the current key.
    void assign(Slot slot) {
        if (path_.depth() == 2) {
            switch (field_) {
            case Field::time:
                time_ = std::move(slot);
                break;
            case Field::kind:
                kind_ = std::move(slot);
                break;
            case Field::location:
                location_ = std::move(slot);
                break;
            default:
                break;
            }
        } else if (path_.depth() == 3) {
            if (locationField_ == Field::x) x_ = std::move(slot);
            if (locationField_ == Field::y) y_ = std::move(slot);
        }
    }

    void finishEvent() {
        if (failure_) return;
        if (time_.type == Slot::Type::number && kind_.type == Slot::Type::string &&
            location_.type == Slot::Type::object && x_.type == Slot::Type::number &&
            y_.type == Slot::Type::number) {
            if (const auto kind = fromRawValue<InputEvent::Kind>(kind_.text)) {
                events_.push_back(InputEvent{time_.number, *kind, Point{x_.number, y_.number}});
                return;
            }
        }
        Json event = Json::object();
        if (time_.type != Slot::Type::missing) event["time"] = time_.sample();
        if (kind_.type != Slot::Type::missing) event["kind"] = kind_.sample();
        if (location_.type == Slot::Type::object) {
            Json location = Json::object();
            if (x_.type != Slot::Type::missing) location["x"] = x_.sample();
            if (y_.type != Slot::Type::missing) location["y"] = y_.sample();
            event["location"] = std::move(location);
        } else if (location_.type != Slot::Type::missing) {
            event["location"] = location_.sample();
        }
        decodeReduced(event, eventIndex_);
    }

    // An element of the list that is not an object.
    void failElement(const Slot& slot) {
        if (!failure_) decodeReduced(slot.sample(), path_.index());
    }

    void decodeReduced(const Json& element, std::size_t index) {
        try {
            events_.push_back(JsonReader(element, {"Index " + std::to_string(index)}).decode<InputEvent>());
        } catch (const DecodingError& e) {
            failure_ = e;
            events_ = {};
        }
    }

    jsonsax::PathTracker path_;
    // The depth inside a value that nothing is read from; 0 outside one.
    std::size_t skip_ = 0;
    Slot top_;
    std::size_t eventIndex_ = 0;
    Field field_ = Field::other;
    Field locationField_ = Field::other;
    Slot time_, kind_, location_, x_, y_;
    std::vector<InputEvent> events_;
    std::optional<DecodingError> failure_;
};

// The list exactly as this program writes it (whitespace and key order aside): events with the
// keys "time", "kind" and "location" once each, a location with "x" and "y" once each, numbers and
// plain case names. Anything else (another key, an escape, a repeated key, a number out of range,
// malformed text) gives none, and the general decoder reads the text instead; so this scan only
// has to agree with the library on the texts it accepts.
class PlainListScanner {
public:
    explicit PlainListScanner(std::string_view text)
        : p_(text.data())
        , end_(text.data() + text.size()) {}

    std::optional<std::vector<InputEvent>> scan() {
        std::vector<InputEvent> events;
        if (!take('[')) return std::nullopt;
        if (!take(']')) {
            do {
                InputEvent event;
                if (!scanEvent(event)) return std::nullopt;
                events.push_back(event);
            } while (take(','));
            if (!take(']')) return std::nullopt;
        }
        skipSpace();
        if (p_ != end_) return std::nullopt;
        return events;
    }

private:
    enum class Key { time, kind, location, x, y };

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool take(char c) {
        skipSpace();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // A string of ASCII letters only.
    std::optional<std::string_view> word() {
        if (!take('"')) return std::nullopt;
        const char* begin = p_;
        while (p_ != end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z')))
            ++p_;
        if (p_ == end_ || *p_ != '"') return std::nullopt;
        return std::string_view(begin, static_cast<std::size_t>(p_++ - begin));
    }

    std::optional<Key> key() {
        const auto text = word();
        if (!text || !take(':')) return std::nullopt;
        if (*text == "time") return Key::time;
        if (*text == "kind") return Key::kind;
        if (*text == "location") return Key::location;
        if (*text == "x") return Key::x;
        if (*text == "y") return Key::y;
        return std::nullopt;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A JSON number, converted as the library converts it: a number without fraction or exponent
    // is an integer first (so "-0" is +0), then a double.
    bool number(double& out) {
        skipSpace();
        const char* begin = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (isDigit(*p_)) {
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        } else {
            return false;
        }
        bool integer = true;
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (integer) {
            if (*begin == '-') {
                std::int64_t value = 0;
                if (std::from_chars(begin, p_, value).ec == std::errc()) {
                    out = static_cast<double>(value);
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(begin, p_, value).ec == std::errc()) {
                    out = static_cast<double>(value);
                    return true;
                }
            }
        }
        const auto result = std::from_chars(begin, p_, out, std::chars_format::general);
        return result.ec == std::errc() && result.ptr == p_ && std::isfinite(out);
    }

    bool scanLocation(Point& location) {
        if (!take('{')) return false;
        bool seen[2] = {false, false};
        do {
            const auto k = key();
            if (!k || (*k != Key::x && *k != Key::y)) return false;
            const int i = *k == Key::x ? 0 : 1;
            if (seen[i] || !number(i == 0 ? location.x : location.y)) return false;
            seen[i] = true;
        } while (take(','));
        return seen[0] && seen[1] && take('}');
    }

    bool scanEvent(InputEvent& event) {
        if (!take('{')) return false;
        bool seen[3] = {false, false, false};
        do {
            const auto k = key();
            if (!k || *k == Key::x || *k == Key::y) return false;
            const int i = static_cast<int>(*k);
            if (seen[i]) return false;
            seen[i] = true;
            if (*k == Key::time) {
                if (!number(event.time)) return false;
            } else if (*k == Key::kind) {
                const auto text = word();
                if (!text) return false;
                const auto kind = fromRawValue<InputEvent::Kind>(*text);
                if (!kind) return false;
                event.kind = *kind;
            } else if (!scanLocation(event.location)) {
                return false;
            }
        } while (take(','));
        return seen[0] && seen[1] && seen[2] && take('}');
    }

    const char* p_;
    const char* end_;
};

} // namespace

std::vector<InputEvent> decodeInputEvents(std::string_view text) {
    if (auto events = PlainListScanner(text).scan()) return std::move(*events);
    EventListDecoder decoder;
    try {
        Json::sax_parse(text.data(), text.data() + text.size(), &decoder);
    } catch (const Json::exception& e) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            std::string("The given data was not valid JSON. ") + e.what());
    }
    return decoder.finish();
}

} // namespace ostraline
