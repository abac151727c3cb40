// The voices the game can speak in: the built-in languages listed in
// content/voices/languages.json and the voice packs found in voices/ folders:
// the system's ($XDG_DATA_DIRS/little-puzzles/voices), the installed data's
// and the user's, in that order.
#include "platform/voices.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

void say(Log* log, const std::string& text) {
    if (log) log->line(text);
}

// The ASSET.ogg files of a folder, by asset name.
std::set<std::string> oggFiles(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and
    // the set holds what was found so far. The extension match is exact, so cat.ogg gives "cat"
    // while cat.OGG is passed over.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".ogg" && it->is_regular_file(ec)) out.insert(p.stem().string());
    }
    return out;
}

// The JSON document of `file` (at most `maxBytes`); a discarded value, with `why` said, when
// it cannot be read.
nlohmann::json readJson(const fs::path& file, size_t maxBytes, std::string& why) {
    const FileBytes f = readFileCapped(file.string(), maxBytes);
    if (!f.ok()) {
        why = "cannot be read (" + f.reason + ")";
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(f.bytes, nullptr, false);
}

void builtIn(const std::string& dataRoot, std::vector<VoiceDef>& out, Log* log) {
    const fs::path content = fs::path(dataRoot) / "content";
    const std::string rel = "content/voices/languages.json";
    std::string why;
    const nlohmann::json doc = readJson(content / "voices" / "languages.json", file_caps::kContent, why);
    if (!doc.is_object() || !doc.contains("languages") || !doc["languages"].is_array()) {
        say(log, rel + ": cannot be read; speaking English only");
        return;
    }
    int i = 0;
    for (const auto& l : doc["languages"]) {
        const std::string at = rel + ": languages[" + std::to_string(i++) + "]";
        if (!l.is_object() || !l.contains("code") || !l["code"].is_string() || !l.contains("name") ||
            !l["name"].is_string() || !l.contains("folder") || !l["folder"].is_string()) {
            say(log, at + ": expected code, name and folder");
            continue;
        }
        VoiceDef v;
        v.id = v.language = l["code"].get<std::string>();
        v.name = l["name"].get<std::string>();
        v.folder = (content / l["folder"].get<std::string>()).string();
        listVoiceFiles(v);
        const bool taken = std::any_of(out.begin(), out.end(), [&](const VoiceDef& o) { return o.id == v.id; });
        if (taken || v.id.empty()) continue;
        out.push_back(std::move(v));
    }
}

// The packs of one voices/ folder, by folder name. A pack whose name is taken already (by a
// built-in language or a pack of a folder read before) is left out and logged.
void packs(const fs::path& dir, std::vector<VoiceDef>& out, Log* log) {
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : folders) {
        const fs::path file = f / "pack.json";
        if (!fs::is_regular_file(file, ec)) continue;  // not a pack
        std::string why;
        const nlohmann::json doc = readJson(file, file_caps::kPackJson, why);
        if (!why.empty()) {
            say(log, "voice pack " + escapePathForMessage(file.string()) + ": " + why + "; left out");
            continue;
        }
        if (!doc.is_object() || !doc.contains("name") || !doc["name"].is_string() ||
            doc["name"].get<std::string>().empty() ||
            (doc.contains("language") && !doc["language"].is_string())) {
            say(log, "voice pack " + escapePathForMessage(file.string()) + ": expected {\"name\": \"...\", \"language\": \"...\"}; left out");
            continue;
        }
        VoiceDef v;
        v.id = f.filename().string();
        if (!isUtf8(v.id)) {  // the id is text everywhere: the store, the trace, --voice
            say(log, "voice pack " + escapeForMessage(f.string(), {}, 200, true) +
                         ": the folder's name is not UTF-8 text; rename it; left out");
            continue;
        }
        if (auto o = std::find_if(out.begin(), out.end(), [&](const VoiceDef& o) { return o.id == v.id; });
            o != out.end()) {
            say(log, "voice pack " + escapePathForMessage(f.string()) + ": the voice " + escapeForMessage(v.id) +
                         " exists already" + (o->pack ? " (" + escapePathForMessage(o->folder) + ")" : std::string()) +
                         "; left out");
            continue;
        }
        v.name = doc["name"].get<std::string>();
        v.language = doc.value("language", std::string());
        v.folder = f.string();
        v.pack = true;
        v.assets = oggFiles(f);
        out.push_back(std::move(v));
    }
}

}  // namespace

void listVoiceFiles(VoiceDef& voice) {
    if (voice.pack || voice.id != "en") voice.assets = oggFiles(voice.folder);  // English is the sound catalogue itself
}

std::vector<std::string> systemVoiceFolders(const char* xdgDataDirs) {
    const std::string dirs = xdgDataDirs && *xdgDataDirs ? xdgDataDirs : "/usr/local/share:/usr/share";
    std::vector<std::string> out;
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && dir.front() == '/')  // a relative folder is no folder of the system's
            out.push_back((fs::path(dir) / "little-puzzles" / "voices").lexically_normal().string());
        at = end + 1;
    }
    return out;
}

std::vector<VoiceDef> findVoices(const std::string& dataRoot, const std::string& userDir, Log* log,
                                 const std::vector<std::string>& systemFolders) {
    std::vector<VoiceDef> out;
    builtIn(dataRoot, out, log);
    auto en = std::find_if(out.begin(), out.end(), [](const VoiceDef& v) { return v.id == "en"; });
    if (en == out.end()) {
        VoiceDef v;
        v.id = v.language = "en";
        v.name = "English";
        out.insert(out.begin(), v);
    } else {
        std::rotate(out.begin(), en, en + 1);
    }
    std::vector<fs::path> folders(systemFolders.begin(), systemFolders.end());
    if (!dataRoot.empty()) folders.push_back(fs::path(dataRoot) / "voices");
    if (!userDir.empty()) folders.push_back(fs::path(userDir) / "voices");
    // A folder named twice (the prefix layout's data is also $XDG_DATA_DIRS's) is read once.
    std::vector<fs::path> read;
    for (const fs::path& dir : folders) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(dir, ec);
        const fs::path& key = ec ? dir : real;
        if (std::find(read.begin(), read.end(), key) != read.end()) continue;
        read.push_back(key);
        packs(dir, out, log);
    }
    return out;
}

std::vector<VoiceDef> findVoices(const std::string& dataRoot, const std::string& userDir, Log* log) {
    return findVoices(dataRoot, userDir, log, systemVoiceFolders(std::getenv("XDG_DATA_DIRS")));
}

// The first variable that is set and not empty wins, and its value is returned unparsed: with
// LC_ALL empty, LC_MESSAGES unset and LANG=de_DE.UTF-8 the result is "de_DE.UTF-8".
std::string systemMessageLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "";
}

}  // namespace lp
