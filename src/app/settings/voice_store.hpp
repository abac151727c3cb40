// The voice that speaks the names: chosen in the settings panel and kept in the
// store "Voice" under "VoiceName", else taken from --voice, the settings file
// or the system's language. The sound catalogue is filled in that voice.
#pragma once
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/choice.hpp"
#include "app/settings/screen_language.hpp"

namespace lp {

// The language a locale names: "ca_ES.UTF-8" -> "ca", "fi" -> "fi"; "C", "POSIX" and "" -> "".
std::string localeLanguage(const std::string& locale);
// The voice of exactly that id ("ca" and a pack "CA" are two voices); null when none.
const VoiceDef* voiceById(const std::vector<VoiceDef>& voices, const std::string& id);
// The voice a NAME means: a voice's id ("ca", "our-voices") exactly, else its name ("Català")
// in any ASCII case; null when none.
const VoiceDef* findVoice(const std::vector<VoiceDef>& voices, const std::string& name);
// The voice to speak in, first of: --voice, the stored choice, the settings file's voice, the
// voice of the system locale's language, English. Names that match no voice are passed over
// (`skipped`, when given, gets each of them).
std::string resolveVoice(const std::vector<VoiceDef>& voices, const VoicePrefs& prefs,
                         const std::optional<std::string>& stored, std::vector<std::string>* skipped = nullptr);
// Who says a spoken asset, in order: the voice, then a pack's language when it is built in
// (English, the catalogue's own files, always comes last and is not listed).
std::vector<const VoiceDef*> voiceChain(const std::vector<VoiceDef>& voices, const std::string& id);

class VoiceStore {
public:
    explicit VoiceStore(GameContext& g);
    // On the first entry to the menu: opens the store and resolves the voice; later entries
    // keep the voice in use.
    void load();
    // The id of the voice in use ("en" until load()).
    const std::string& current() const { return current_; }
    // Fills the sound catalogue in the voice in use.
    void createCatalogue();
    // Fills it again if packages came since it was filled (a board's names, a voice's files).
    void refreshCatalogue();
    // A grown-up's choice: in use at once (the catalogue is filled again, the screens take
    // its language; nothing playing stops), then stored and flushed. A voice whose package is not at hand is fetched first,
    // the menu live meanwhile; `chosen` runs when the choice was made after such a wait.
    void choose(const std::string& id, std::function<void()> chosen = {});
    // The language the grown-ups' screens are in, and why.
    const ScreenLanguage& language() const { return language_; }

private:
    GameContext& g_;
    std::string current_ = "en";
    Choice<std::string> choice_;
    bool loaded_ = false;
    int arrivals_ = 0;  // the packages come when the catalogue was filled
    bool listAgain();   // voices' files listed again when packages came; true when they had
    ScreenLanguage language_;
    void applyLanguage(const std::string& from);
};

}  // namespace lp
