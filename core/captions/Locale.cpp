/*
 * Brings language tags and POSIX locale names into one hyphenated form with fixed letter case, so
 * that identifiers can be compared as plain strings. The constructor does this work, and
 * languageCode() and name() rely on its result: one cuts at the first hyphen, the other looks the
 * identifier up in the table of names. preferredLanguages() passes the values of the environment's
 * language variables through the same constructor.
 */
#include "captions/Locale.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace ostraline {

namespace {

// Names of the languages speech models exist for, each in its own language. Without an entry the
// identifier stands for itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> ownNames{{
    {"ar", "العربية"},
    {"ca", "català"},
    {"ca-ES", "català (Espanya)"},
    {"de", "Deutsch"},
    {"de-AT", "Deutsch (Österreich)"},
    {"de-CH", "Deutsch (Schweiz)"},
    {"de-DE", "Deutsch (Deutschland)"},
    {"el", "Ελληνικά"},
    {"el-GR", "Ελληνικά (Ελλάδα)"},
    {"en", "English"},
    {"en-AU", "English (Australia)"},
    {"en-CA", "English (Canada)"},
    {"en-GB", "English (United Kingdom)"},
    {"en-IN", "English (India)"},
    {"en-US", "English (United States)"},
    {"es", "español"},
    {"es-ES", "español (España)"},
    {"es-MX", "español (México)"},
    {"fa", "فارسی"},
    {"fr", "français"},
    {"fr-CA", "français (Canada)"},
    {"fr-FR", "français (France)"},
    {"hi", "हिन्दी"},
    {"hi-IN", "हिन्दी (भारत)"},
    {"it", "italiano"},
    {"it-IT", "italiano (Italia)"},
    {"ja", "日本語"},
    {"ja-JP", "日本語 (日本)"},
    {"kk", "қазақ тілі"},
    {"kk-KZ", "қазақ тілі (Қазақстан)"},
    {"nl", "Nederlands"},
    {"nl-NL", "Nederlands (Nederland)"},
    {"pl-PL", "polski (Polska)"},
    {"pt", "português"},
    {"pt-BR", "português (Brasil)"},
    {"pt-PT", "português (Portugal)"},
    {"ru", "русский"},
    {"ru-RU", "русский (Россия)"},
    {"zh", "中文"},
    {"zh-CN", "中文（中国）"},
}};

// Changes ASCII letters only and ignores the process locale, so an identifier comes out the same
// on every system.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

Locale::Locale(const std::string& text) {
    std::string_view view = text;
    // Drops an encoding or modifier: "de_DE.UTF-8@euro" becomes "de_DE". Without either mark the
    // search gives npos and the whole text stays.
    view = view.substr(0, view.find_first_of(".@"));
    std::string result;
    // Counts only pieces that hold text, so a leading or doubled separator neither shifts the
    // letter case rules nor leaves an empty part.
    std::size_t part = 0;
    std::size_t begin = 0;
    while (begin <= view.size()) {
        std::size_t end = view.find_first_of("-_", begin);
        if (end == std::string_view::npos) {
            end = view.size();
        }
        std::string piece(view.substr(begin, end - begin));
        if (!piece.empty()) {
            // Language in lower case, a four-letter script in title case, a region in upper case.
            for (std::size_t i = 0; i < piece.size(); ++i) {
                // The position and length of a piece decide its case: "ZH_hant_tw" becomes
                // "zh-Hant-TW".
                if (part == 0) {
                    piece[i] = lower(piece[i]);
                } else if (piece.size() == 4) {
                    piece[i] = i == 0 ? upper(piece[i]) : lower(piece[i]);
                } else {
                    piece[i] = upper(piece[i]);
                }
            }
            if (!result.empty()) {
                result += '-';
            }
            result += piece;
            ++part;
        }
        // After the last piece end equals the size, so begin passes it and the loop ends; an empty
        // text takes one pass and leaves an empty identifier.
        begin = end + 1;
    }
    identifier = std::move(result);
}

std::string Locale::languageCode() const {
    return identifier.substr(0, identifier.find('-'));
}

std::string Locale::name() const {
    // The match is exact, so a region missing from the table gives the bare identifier and not the
    // name of its language.
    const auto found = std::find_if(ownNames.begin(), ownNames.end(),
                                    [&](const auto& entry) { return entry.first == identifier; });
    return found != ownNames.end() ? std::string(found->second) : identifier;
}

std::vector<Locale> Locale::preferredLanguages() {
    std::vector<Locale> result;
    const auto add = [&](std::string_view text) {
        // The C and POSIX locales, with or without an encoding, name no language and are passed
        // over, as are empty entries such as the middle one in "de::en".
        if (text.empty() || text == "C" || text == "POSIX" || text.starts_with("C.")) {
            return;
        }
        Locale locale{std::string(text)};
        // Checked after normalising, so "de_DE.UTF-8" and "de-DE" count as one and the earlier
        // place is kept.
        if (!locale.identifier.empty() && std::find(result.begin(), result.end(), locale) == result.end()) {
            result.push_back(std::move(locale));
        }
    };
    // LANGUAGE is a list in order of preference and comes first. With LANGUAGE=de:en_US and
    // LANG=de_DE.UTF-8 alone set, the result is de, en-US, de-DE.
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // All three are added in this order, not just the first one set, so the later ones serve as
    // further choices.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable)) {
            add(value);
        }
    }
    return result;
}

} // namespace ostraline
