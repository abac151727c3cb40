// The voices the game can speak in (built-in languages and voice packs) and what
// says which one to use; found by platform/voices.cpp.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace lp {

class Log;

// One voice the game can speak in: a built-in language or a voice pack.
struct VoiceDef {
    std::string id;        // "ca"; a pack: its folder's name ("our-voices")
    std::string name;      // as a parent picks it: "Català", "Our voices"
    std::string language;  // a pack's language ("ca"), or the language's own code
    std::string folder;    // where its files are (full path)
    bool pack = false;
    std::set<std::string> assets;  // the ASSET.ogg files the folder holds
};

// What the command line, the settings file and the system say about the voice.
struct VoicePrefs {
    std::string option;      // --voice NAME, for one run
    std::string configured;  // "voice = NAME" of the settings file
    std::string locale;      // the system's message locale: LC_ALL, else LC_MESSAGES, else LANG
};

// The voices: the built-in languages of DATA/content/voices/languages.json (English first),
// then the packs of USER/voices/*/pack.json, then those of DATA/voices/*/pack.json ({"name":
// .., "language": ..}), each folder's by name; a pack's id is its folder's name. A bad
// languages.json or pack.json is logged and left out.
std::vector<VoiceDef> findVoices(const std::string& dataRoot, const std::string& userDir, Log* log);
// The message locale of the environment (LC_ALL, else LC_MESSAGES, else LANG; empty if none).
std::string systemMessageLocale();

}  // namespace lp
