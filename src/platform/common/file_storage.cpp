// Key-value stores kept as one small JSON file each ({"key": "value", ...}),
// written atomically: a fresh temporary file in the same folder, fsync, rename over
// the old file, fsync the folder. A crash leaves either the old or the new file
// (and a temporary file, cleared at the next start).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/text_escape.hpp"
#include "platform/common/file_storage.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

constexpr std::uintmax_t kMaxStoreBytes = 64 * 1024;
// A save writes NAME.json.tmp-XXXXXX (six random letters or digits) and renames it over NAME.json.
constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempRandom = 6;

using Values = std::map<std::string, std::string>;

// Store names become file names: letters, digits, '_' and '-' stay, every other
// byte (the '/' and '.' of "../x" included) is written as %XX, so a name can
// never leave the folder or hide as a dot file.
std::string fileNameFor(const std::string& name) { return percentEncode(name, "_-") + ".json"; }

std::string errnoText() { return std::strerror(errno); }

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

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
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec) return fail("cannot create " + dir_.string() + ": " + ec.message());

        // JSON holds UTF-8 text only; a value that is not (an id taken from a folder's name) fails
        // the save as any other failure does, and the file keeps what it had.
        for (const auto& [k, v] : values_)
            if (!isUtf8(k) || !isUtf8(v)) return fail("the value of " + escapeForMessage(k) + " is not UTF-8 text");
        const std::string data = nlohmann::json(values_).dump() + "\n";
        // A fresh file of a name of its own: whatever already stands at a temporary name (a link
        // planted to a file elsewhere, a FIFO) is never opened.
        std::string tmpName = path_.string() + kTempMark + "XXXXXX";
        const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
        if (fd < 0) return fail("cannot write a temporary file in " + dir_.string() + ": " + errnoText());
        const fs::path tmp = tmpName;
        const bool written = writeAll(fd, data) && ::fsync(fd) == 0;  // (mode 0600: the user's own)
        const std::string why = errnoText();
        ::close(fd);
        if (!written) {
            ::unlink(tmp.c_str());
            return fail("cannot write " + tmp.string() + ": " + why);
        }
        if (::rename(tmp.c_str(), path_.c_str()) != 0) {
            const std::string err = errnoText();
            ::unlink(tmp.c_str());
            return fail("cannot replace " + path_.string() + ": " + err);
        }
        // The rename itself is durable once the folder is synced.
        const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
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
        std::error_code ec;
        const auto status = fs::status(path_, ec);
        if (ec || !fs::exists(status)) return;  // never written: empty, nothing to say
        if (!fs::is_regular_file(status)) return empty("not a file");
        const auto size = fs::file_size(path_, ec);
        if (ec) return empty(ec.message());
        if (size > kMaxStoreBytes) return empty("larger than 64 KiB");
        std::ifstream in(path_, std::ios::binary);
        if (!in) return empty("unreadable (" + errnoText() + ")");
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in && !in.eof()) return empty("unreadable");
        const nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return empty("not a JSON object");
        Values v;
        for (const auto& [k, val] : j.items()) {
            if (!val.is_string()) return empty("value of " + k + " is not a string");
            v[k] = val.get<std::string>();
        }
        values_ = std::move(v);
    }

    void empty(const std::string& why) {
        log_.once("store-read:" + path_.string(), "store " + name_ + ": " + path_.string() + " " + why + ", reads as empty");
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
    FileStorage(std::string dir, Log& log) : dir_(std::move(dir)), log_(log) { clearStaleTemps(dir_); }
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
