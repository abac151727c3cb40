// Fuzz target: the voice packs found in a data folder. The input is a folder tree: records of
// [path length (1 byte)][path][content length (2 bytes, little-endian)][content], each a file at
// voices/PATH (a path's "." and ".." parts are dropped; a last part "/" makes a folder). Finding
// the voices and checking every clip of every pack never crashes; every voice has an id of its own
// that is UTF-8 text, and a pack's folder is where it says.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/text_escape.hpp"
#include "fuzz_files.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/platform.hpp"

namespace {
namespace fs = std::filesystem;

class QuietLog : public lp::Log {
public:
    void line(const std::string&) override {}
};

fs::path safeRelative(const std::string& path) {
    fs::path out;
    for (const auto& part : fs::path(path))
        if (const std::string p = part.string(); !p.empty() && p != "." && p != ".." && p != "/") out /= part;
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path root = lp::fuzz::scratch("pack");
    lp::fuzz::emptyFolder(root);
    const fs::path voices = root / "voices";
    fs::create_directories(voices);
    std::error_code ec;
    size_t at = 0;
    for (int files = 0; at < size && files < 64; ++files) {
        const size_t n = data[at++];
        if (size - at < n) break;
        const std::string path(reinterpret_cast<const char*>(data + at), n);
        at += n;
        size_t len = 0;
        if (size - at >= 2) {
            len = data[at] | (data[at + 1] << 8);
            at += 2;
        }
        len = std::min(len, size - at);
        const fs::path rel = safeRelative(path);
        if (rel.empty()) { at += len; continue; }
        const fs::path where = voices / rel;
        if (!path.empty() && path.back() == '/') {
            fs::create_directories(where, ec);
        } else {
            fs::create_directories(where.parent_path(), ec);
            if (!fs::is_directory(where, ec)) lp::fuzz::writeBytes(where, data + at, len);
        }
        at += len;
    }
    QuietLog log;
    const auto found = lp::findVoices("", root.string(), &log);
    std::set<std::string> ids;
    for (const lp::VoiceDef& v : found) {
        if (!ids.insert(v.id).second || !lp::isUtf8(v.id)) std::abort();
        if (!v.pack) continue;
        if (fs::path(v.folder).parent_path() != voices || !fs::is_directory(v.folder, ec)) std::abort();
        for (const std::string& asset : v.assets)
            (void)lp::voiceFileRefusal(v.folder + "/" + asset + ".ogg", asset, true);
    }
    return 0;
}
