#pragma once
// A language and optional region for speech recognition, named by a BCP 47 style identifier such as
// "en-US" or "de-CH". A plain value; any thread.

#include <string>
#include <vector>

namespace ostraline {

struct Locale {
    // "en-US": language code in lower case, region in upper case, parts joined by "-".
    std::string identifier;

    Locale() = default;
    // Accepts "en-US", "en_us", "de_CH.UTF-8", "sr@latin" and the like and writes them in the form
    // above (the encoding and modifier are dropped).
    explicit Locale(const std::string& text);

    // The part before the first "-"; empty for an empty identifier.
    std::string languageCode() const;
    // The locale's own name for itself ("Deutsch (Deutschland)" for de-DE), or the identifier when
    // the name is not known.
    std::string name() const;

    friend bool operator==(const Locale&, const Locale&) = default;

    // The user's preferred languages, most preferred first, from LANGUAGE (a ":"-separated list),
    // then LC_ALL, LC_MESSAGES and LANG; "C" and "POSIX" name no language and are left out.
    static std::vector<Locale> preferredLanguages();
};

} // namespace ostraline
