/*
 * Finds speech models by looking at folders and file names, without opening the model files. Each
 * subfolder of the root is described from one sorted listing, and a part that is not found leaves
 * its path empty. Looking up a locale scans the whole root afresh, so nothing is cached between
 * calls.
 */
#include "captions/SpeechModel.hpp"

#include <algorithm>
#include <system_error>

namespace ostraline {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<fs::directory_entry> entries(const fs::path& directory) {
    std::vector<fs::directory_entry> result;
    std::error_code error;
    // An error ends the listing quietly with what was read so far, so a missing directory gives an
    // empty result.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        result.push_back(*it);
    }
    // Directory order is unspecified; sorting makes the fallback choice and the order of models
    // repeatable.
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return result;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

SpeechModel describe(const fs::path& directory) {
    SpeechModel model;
    const std::string name = directory.filename().string();
    model.locale = Locale(name);
    model.directory = directory;
    const auto all = entries(directory);

    // Prefer the files named after the language; the phone-only language model cannot spell words.
    const auto pick = [&](auto&& accepts, const std::string& preferred) {
        fs::path chosen;
        for (const auto& entry : all) {
            const std::string file = entry.path().filename().string();
            if (!accepts(entry, file)) {
                continue;
            }
            if (file == preferred) {
                return entry.path();
            }
            // The first accepted entry is only a fallback, as the preferred name may still follow.
            if (chosen.empty()) {
                chosen = entry.path();
            }
        }
        return chosen;
    };
    model.acousticModel = pick(
        [](const fs::directory_entry& entry, const std::string&) {
            std::error_code error;
            return entry.is_directory(error) && isFile(entry.path() / "mdef");
        },
        name);
    model.languageModel = pick(
        [](const fs::directory_entry& entry, const std::string& file) {
            // "en-us-phone.lm.bin" has a fitting suffix too, so it must be ruled out by its
            // "-phone".
            return isFile(entry.path()) && file.find("-phone") == std::string::npos &&
                   (endsWith(file, ".lm.bin") || endsWith(file, ".lm") || endsWith(file, ".lm.DMP"));
        },
        name + ".lm.bin");
    model.dictionary =
        pick([](const fs::directory_entry& entry,
                const std::string& file) { return isFile(entry.path()) && endsWith(file, ".dict"); },
             "cmudict-" + name + ".dict");
    // Without the empty test, the joined path would be a bare "noisedict" looked up in the working
    // directory.
    if (!model.acousticModel.empty() && isFile(model.acousticModel / "noisedict")) {
        model.fillerDictionary = model.acousticModel / "noisedict";
    }
    return model;
}

} // namespace

fs::path SpeechModel::systemRoot() {
    return OSTRALINE_SPEECH_MODEL_ROOT;
}

std::vector<SpeechModel> SpeechModel::installed(const fs::path& root) {
    std::vector<SpeechModel> result;
    for (const auto& entry : entries(root)) {
        std::error_code error;
        if (entry.is_directory(error)) {
            SpeechModel model = describe(entry.path());
            if (!model.locale.identifier.empty()) {
                result.push_back(std::move(model));
            }
        }
    }
    return result;
}

std::optional<SpeechModel> SpeechModel::find(const fs::path& root, const Locale& locale) {
    // The first match in folder-name order wins, so "en-us" comes before "en_US" when both read as
    // en-US. The model may be incomplete; callers can ask isComplete().
    for (auto& model : installed(root)) {
        if (model.locale == locale) {
            return std::move(model);
        }
    }
    return std::nullopt;
}

} // namespace ostraline
