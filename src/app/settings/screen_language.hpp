// The language of the grown-ups' screens: that of the voice in use (a chosen voice,
// else the system's language, else English), when the game has its texts in it.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/translation.hpp"
#include "platform/voices.hpp"

namespace lp {

struct ScreenLanguage {
    std::string code = "en";  // "en": the texts as written
    std::string from;         // where it came from, for --show-config
};

// Where the voice `resolveVoice` picks comes from: "--voice", "the settings panel",
// "the settings file", "the system's language" or "the default".
std::string voiceSource(const std::vector<VoiceDef>& voices, const VoicePrefs& prefs,
                        const std::optional<std::string>& stored);
// The language of voice `id` when `hasTexts` says the game has texts in it; else English.
ScreenLanguage screenLanguage(const std::vector<VoiceDef>& voices, const std::string& id, const std::string& from,
                              const std::function<bool(const std::string&)>& hasTexts);
// DATA/locale/CODE.mo, the compiled catalogue of a language.
std::string catalogueFile(const std::string& dataRoot, const std::string& code);
// The catalogue of `code` (null for English, or with `reason` when it cannot be read).
std::shared_ptr<const Translation> loadTranslation(const std::string& dataRoot, const std::string& code,
                                                   std::string& reason);

}  // namespace lp
