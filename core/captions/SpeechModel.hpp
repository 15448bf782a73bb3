#pragma once
// The speech models installed on the machine: one folder per language under the model root
// (Debian's "/usr/share/pocketsphinx/model/en-us"), each holding an acoustic model folder, a
// language model and a pronunciation dictionary. A plain value; any thread.

#include "captions/Locale.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostraline {

struct SpeechModel {
    Locale locale;                       // from the folder's name: "en-us" → en-US
    std::filesystem::path directory;     // the language's folder
    std::filesystem::path acousticModel; // a folder holding "mdef"; empty when missing
    std::filesystem::path
        languageModel;                // "<name>.lm.bin", "<name>.lm" or "<name>.lm.DMP"; empty when missing
    std::filesystem::path dictionary; // "*.dict"; empty when missing
    std::filesystem::path fillerDictionary; // the acoustic model's "noisedict"; empty when missing

    // Everything a decoder needs is there.
    bool isComplete() const {
        return !acousticModel.empty() && !languageModel.empty() && !dictionary.empty();
    }

    // The folder where the system's package installs its models.
    static std::filesystem::path systemRoot();
    // Every language folder under `root`, complete or not, in folder-name order. A missing or
    // unreadable root has none.
    static std::vector<SpeechModel> installed(const std::filesystem::path& root);
    // The model of `root` for exactly this locale, if there is a folder for it.
    static std::optional<SpeechModel> find(const std::filesystem::path& root, const Locale& locale);
};

} // namespace ostraline
