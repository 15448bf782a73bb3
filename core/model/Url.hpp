#pragma once
// A URL held as its absolute text. File URLs are made from paths (made absolute and
// percent-encoded) and turned back into paths (percent-decoded).

#include "model/Json.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostraline {

class Url {
public:
    Url() = default;

    // The file URL of a path; a relative path is taken against the working directory.
    static Url fromFilePath(const std::filesystem::path& path);
    // The URL a text names: a scheme, then URL characters only (no spaces or control
    // characters, "%" only before two hexadecimal digits). None for anything else.
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    bool isEmpty() const { return text_.empty(); }
    bool isFileUrl() const;
    // The decoded path of a file URL; empty for other URLs.
    std::filesystem::path filePath() const;
    // The last component of the path, decoded ("take-….mov").
    std::string lastPathComponent() const;

    friend bool operator==(const Url&, const Url&) = default;

    static Url decode(const JsonReader& reader);
    Json encode() const { return text_; }

private:
    explicit Url(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Percent-encodes the bytes of a path for a file URL, keeping "/" and the characters a URL path
// allows unescaped.
std::string percentEncodePath(std::string_view path);
// Decodes "%XX" escapes; none when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace ostraline

template <> struct std::hash<ostraline::Url> {
    std::size_t operator()(const ostraline::Url& url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
