/*
 * Checks, builds and takes apart URLs that are stored as plain text. Text enters through parse,
 * which validates the characters but changes none, or through fromFilePath, which escapes a path
 * into a file URL. filePath goes the other way: it strips scheme, host, query and fragment before
 * it decodes the escapes, and lastPathComponent builds on it for file URLs.
 */
#include "model/Url.hpp"

#include <cctype>

namespace ostraline {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Leaves out "?" and "#" as well, so percentEncodePath escapes them and a file name holding one
// survives the trip back through filePath, which cuts at a bare "?" or "#".
bool isPathCharacter(unsigned char c) {
    // RFC 3986 pchar without "%", plus "/".
    static const std::string_view subDelims = "!$&'()*+,;=:@/";
    return isUnreserved(c) || subDelims.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isUrlCharacter(unsigned char c) {
    static const std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentEncodePath(std::string_view path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // The unsigned value keeps bytes above 0x7F from giving a negative digit index; the two
        // UTF-8 bytes of "é" become "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (isPathCharacter(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: in "a%2" the escape is at 1, and 1 + 2 reaches the size 3, so
        // decoding fails.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

Url Url::fromFilePath(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    return Url("file://" + percentEncodePath(absolute.lexically_normal().string()));
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    std::size_t i = 1;
    while (i < text.size() && text[i] != ':') {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++i;
    }
    if (i == text.size()) return std::nullopt; // no scheme
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const auto c = static_cast<unsigned char>(text[j]);
        if (!isUrlCharacter(c)) return std::nullopt;
        if (c == '%' && (j + 2 >= text.size() || hexValue(text[j + 1]) < 0 || hexValue(text[j + 2]) < 0))
            return std::nullopt;
    }
    return Url(std::string(text));
}

bool Url::isFileUrl() const {
    if (text_.size() < 5) return false;
    std::string scheme = text_.substr(0, 5);
    // parse keeps the scheme's case as written, so "FILE:" has to match too.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "file:";
}

std::filesystem::path Url::filePath() const {
    if (!isFileUrl()) return {};
    std::string_view rest(text_);
    rest.remove_prefix(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    const auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    auto decoded = percentDecode(rest);
    return decoded ? std::filesystem::path(*decoded) : std::filesystem::path();
}

std::string Url::lastPathComponent() const {
    auto path = isFileUrl() ? filePath().string() : text_;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Url Url::decode(const JsonReader& reader) {
    const auto text = reader.asString();
    auto url = parse(text);
    // The dereference below relies on failCorrupted not returning.
    if (!url) reader.failCorrupted("Invalid URL string.");
    return *url;
}

} // namespace ostraline
