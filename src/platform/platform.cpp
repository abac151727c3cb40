/*
 * Finds the game's folders from environment variables and the binary's own place, and keeps
 * repeated log lines out. The data folder is the first candidate that holds content/manifest.json;
 * the store folder is only named, not checked or created.
 */
#include "platform/platform.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace lp {

void Log::once(const std::string& key, const std::string& text) {
    // The key alone decides: another text under a key already seen is dropped.
    if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) return;
    seen_.push_back(key);
    line(text);
}

namespace {

std::string envVar(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty come out the same, so callers test only for empty.
    return v ? std::string(v) : std::string();
}

// The folder of the running binary: /proc/self/exe, else the folder named by argv[0].
fs::path exeDir(const std::string& argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = fs::absolute(fs::path(argv0), ec);
    return exe.parent_path();
}

}  // namespace

std::string findDataDir(const std::string& argv0) {
    std::vector<fs::path> candidates;
    if (std::string d = envVar("LITTLE_PUZZLES_DATA"); !d.empty()) candidates.emplace_back(d);
    const fs::path dir = exeDir(argv0);
    candidates.push_back(dir / "data");
    // Resolved as text, without the disk: /usr/bin/../share/little-puzzles becomes
    // /usr/share/little-puzzles.
    candidates.push_back((dir / ".." / "share" / "little-puzzles").lexically_normal());
    candidates.push_back((dir / ".." / "share" / "games" / "little-puzzles").lexically_normal());  // games/ layout
    for (const fs::path& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c / "content" / "manifest.json", ec)) return c.string();
    }
    // No candidate has a manifest: the caller still gets a path, the variable's folder if set,
    // else EXE_DIR/data.
    return candidates.front().string();
}

std::string defaultStoreDir() {
    // A relative value is ignored, as if it were unset (it would depend on the working folder).
    if (std::string x = envVar("XDG_DATA_HOME"); !x.empty() && fs::path(x).is_absolute())
        return (fs::path(x) / "little-puzzles").string();
    const std::string home = envVar("HOME");
    const fs::path base = home.empty() ? fs::current_path() : fs::path(home);
    return (base / ".local" / "share" / "little-puzzles").string();
}

}  // namespace lp
