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
// then the packs (FOLDER/*/pack.json: {"name": .., "language": ..}) of the system's folders
// (systemVoiceFolders), then of DATA/voices, then of USER/voices; each folder's by name, a
// folder named twice read once. A pack's id is its folder's name: of two packs of one name
// the first found is kept and the other logged. A bad languages.json or pack.json is logged
// and left out. Without `systemFolders`, those of $XDG_DATA_DIRS.
std::vector<VoiceDef> findVoices(const std::string& dataRoot, const std::string& userDir, Log* log);
std::vector<VoiceDef> findVoices(const std::string& dataRoot, const std::string& userDir, Log* log,
                                 const std::vector<std::string>& systemFolders);
// Lists the voice's ASSET.ogg files again (English's are the sound catalogue's own: none), for
// a voice whose files came after findVoices (a browser fetches a language's voice when chosen).
void listVoiceFiles(VoiceDef& voice);
// DIR/little-puzzles/voices for each DIR of a $XDG_DATA_DIRS value, in its order (null or
// empty: /usr/local/share:/usr/share); a relative DIR is ignored.
std::vector<std::string> systemVoiceFolders(const char* xdgDataDirs);
// The message locale of the environment (LC_ALL, else LC_MESSAGES, else LANG; empty if none).
std::string systemMessageLocale();

}  // namespace lp
