// Key-value stores kept as one small JSON file each ({"key": "value", ...}), written by the
// atomic writer (engine/file_access.hpp): a crash leaves either the old or the new file (and a
// temporary file, cleared at the next start).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"
#include "platform/common/file_storage.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

// A save writes NAME.json.tmp-XXXXXX (six random letters or digits) and renames it over NAME.json.
constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempRandom = 6;

using Values = std::map<std::string, std::string>;

// Store names become file names: letters, digits, '_' and '-' stay, every other
// byte (the '/' and '.' of "../x" included) is written as %XX, so a name can
// never leave the folder or hide as a dot file.
std::string fileNameFor(const std::string& name) { return percentEncode(name, "_-") + ".json"; }

class FileStore : public KeyValueStore {
public:
    FileStore(std::string name, fs::path dir, Log& log) : name_(std::move(name)), dir_(std::move(dir)), log_(log) {
        if (!name_.empty()) {
            path_ = dir_ / fileNameFor(name_);
            read();
        }
    }

    std::optional<std::string> get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const std::string& value) override { values_[key] = value; }

    bool flush() override {
        if (name_.empty()) return fail("store with an empty name is kept in memory only");
        // JSON holds UTF-8 text only; a value that is not (an id taken from a folder's name) fails
        // the save as any other failure does, and the file keeps what it had.
        for (const auto& [k, v] : values_)
            if (!isUtf8(k) || !isUtf8(v)) return fail("the value of " + escapeForMessage(k) + " is not UTF-8 text");
        const std::string data = nlohmann::json(values_).dump() + "\n";
        if (const std::string why = writeFileAtomic(dir_.string(), fileNameFor(name_), data); !why.empty())
            return fail(why);
        failing_ = false;
        return true;
    }

private:
    // One line for a spell of failed flushes (a folder that cannot be written fails every
    // save the same way); a flush that works again ends the spell.
    bool fail(const std::string& why) {
        if (!failing_) log_.line("store " + name_ + ": flush failed, " + why + " (the values stay in memory)");
        failing_ = true;
        return false;
    }

    void read() {
        const FileBytes f = readFileCapped(path_.string(), file_caps::kStore);
        if (f.missing) return;  // never written: empty, nothing to say
        if (!f.ok()) return empty(f.reason);
        const nlohmann::json j = nlohmann::json::parse(f.bytes, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return empty("not a JSON object");
        Values v;
        for (const auto& [k, val] : j.items()) {
            if (!val.is_string()) return empty("value of " + escapeForMessage(k) + " is not a string");
            v[k] = val.get<std::string>();
        }
        values_ = std::move(v);
    }

    void empty(const std::string& why) {
        log_.once("store-read:" + path_.string(),
                  "store " + name_ + ": " + escapePathForMessage(path_.string()) + " " + why + ", reads as empty");
    }

    std::string name_;
    fs::path dir_, path_;
    Log& log_;
    Values values_;
    bool failing_ = false;
};

// A temporary file of a save: STORE.json.tmp-XXXXXX, or STORE.json.tmp (the name saves used
// before), where STORE is an encoded store name.
bool isTempName(const std::string& n) {
    const size_t at = n.find(".json.tmp");
    if (at == std::string::npos || at == 0) return false;
    for (size_t i = 0; i < at; ++i) {
        const unsigned char c = static_cast<unsigned char>(n[i]);
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '%') return false;
    }
    const std::string rest = n.substr(at + 9);
    if (rest.empty()) return true;
    if (rest.size() != 1 + kTempRandom || rest[0] != '-') return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes the temporary files a crashed save left in `dir`. unlink() removes a link itself,
// never what it points to; folders are left alone.
void clearStaleTemps(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTempName(name)) continue;
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(it->path().c_str());
    }
}

class FileStorage : public Storage {
public:
    FileStorage(std::string dir, Log& log) : dir_(std::move(dir)), log_(log) {
        clearStaleTemps(dir_);
        // The recorder's, in the voices' folders of the same data folder.
        for (const char* voices : {"voices/.takes", "voices/our-voices"}) clearTemporaryFiles(dir_.string(), voices);
    }
    std::shared_ptr<KeyValueStore> open(const std::string& name) override {
        auto& s = stores_[name];
        if (!s) s = std::make_shared<FileStore>(name, dir_, log_);
        return s;
    }

private:
    fs::path dir_;
    Log& log_;
    std::map<std::string, std::shared_ptr<KeyValueStore>> stores_;
};

}  // namespace

std::unique_ptr<Storage> makeFileStorage(const std::string& dir, Log& log) {
    return std::make_unique<FileStorage>(dir, log);
}

}  // namespace lp
