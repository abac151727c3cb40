/*
 * Derives the screens' language from the voice in use, with a phrase saying where that voice came
 * from, and loads the matching catalogue. Whatever cannot be matched ends in English, which has no
 * catalogue here and is stood for by a null translation.
 */
#include "app/settings/screen_language.hpp"

#include "app/settings/voice_store.hpp"
#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"

namespace lp {

std::string voiceSource(const std::vector<VoiceDef>& voices, const VoicePrefs& prefs,
                        const std::optional<std::string>& stored) {
    // The first match wins, and a name that no listed voice has falls through to the next source.
    if (findVoice(voices, prefs.option)) return "--voice";
    if (stored && findVoice(voices, *stored)) return "the settings panel";
    if (findVoice(voices, prefs.configured)) return "the settings file";
    const std::string lang = localeLanguage(prefs.locale);
    for (const VoiceDef& v : voices)
        if (!v.pack && !lang.empty() && v.id == lang) return "the system's language";
    return "the default";
}

ScreenLanguage screenLanguage(const std::vector<VoiceDef>& voices, const std::string& id, const std::string& from,
                              const std::function<bool(const std::string&)>& hasTexts) {
    const VoiceDef* v = voiceById(voices, id);
    // A voice without a language of its own lends its id: id "fr" gives "fr", while id "anna" with
    // language "de" gives "de".
    const std::string lang = v ? (v->language.empty() ? v->id : v->language) : "en";
    if (lang == "en") return {"en", "the voice of " + from};
    if (!hasTexts(lang)) return {"en", "no texts in " + escapeForMessage(lang) + ", the voice of " + from};
    return {lang, "the voice of " + from};
}

std::string catalogueFile(const std::string& dataRoot, const std::string& code) {
    return dataRoot + "/locale/" + code + ".mo";
}

std::shared_ptr<const Translation> loadTranslation(const std::string& dataRoot, const std::string& code,
                                                   std::string& reason) {
    // Null without a reason means English; `reason` is left untouched, so a caller that tests it
    // must pass it in empty.
    if (code == "en") return nullptr;
    const FileBytes f = readFileCapped(catalogueFile(dataRoot, code), file_caps::kContent);
    if (!f.ok()) {
        reason = f.reason;
        return nullptr;
    }
    return Translation::parse(f.bytes, reason);
}

}  // namespace lp
