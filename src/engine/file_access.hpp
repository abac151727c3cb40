// The game's one way to open files. Every file whose bytes come from outside (settings
// files, stores, content, voice packs, WAV files, scripts, pictures) is read here: only a
// regular file is read, up to a cap of its kind, and a failure is a reason, never an
// exception. Every file the game keeps is written here, atomically, without following a
// link anywhere below the data folder. Nothing else in src/ opens a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

// How large a file of each kind may be.
namespace file_caps {
constexpr size_t kStore = 64 * 1024;             // a store, a settings file
constexpr size_t kPackJson = 64 * 1024;          // a voice pack's pack.json
constexpr size_t kMedia = 64 * 1024 * 1024;      // a sound, music or font file
constexpr size_t kWav = 64 * 1024 * 1024;        // a WAV file in place of the microphone
constexpr size_t kContent = 16 * 1024 * 1024;    // a layout or class document
constexpr size_t kPicture = 64 * 1024 * 1024;    // a PNG
constexpr size_t kScript = 64 * 1024 * 1024;     // a script to replay
}  // namespace file_caps

// "64 KiB", "16 MiB", "100 bytes".
std::string byteSizeText(size_t bytes);

struct FileBytes {
    std::string bytes;
    std::string reason;    // "" when read; else why not ("is a directory", "larger than 64 KiB", ...)
    bool missing = false;   // nothing stands at the path (the reason says so too)
    bool tooLarge = false;  // longer than the cap ("larger than ...")
    bool ok() const { return reason.empty(); }
};

// The whole file, at most `maxBytes` (a longer one is refused, whatever its size claims).
// A folder, a FIFO, a device or a socket is refused before a byte is read, and opening never
// blocks. Links are followed: reading through one changes nothing.
FileBytes readFileCapped(const std::string& path, size_t maxBytes);
// The first `n` bytes of a regular file (fewer when it is shorter).
FileBytes readFileHead(const std::string& path, size_t n);
// A descriptor of the regular file at `path`, open for reading (blocking, close-on-exec), for a
// reader that reads a file as it goes (libpng); -1 and `reason` when it is none.
int openFileToRead(const std::string& path, std::string& reason);

// Writes `bytes` to `root`/`rel` atomically: a fresh temporary file of a name of its own beside
// it (NAME.tmp-XXXXXX, mode 0600), fsync, rename over NAME, fsync of the folder. The folders of
// `rel` are made when missing. Below `root` nothing is followed: a link standing for a folder of
// `rel` or at a temporary name is refused or never opened, and the rename replaces a link at
// NAME rather than writing through it. "" or why not.
std::string writeFileAtomic(const std::string& root, const std::string& rel, std::string_view bytes);
inline std::string writeFileAtomic(const std::string& root, const std::string& rel, const std::vector<uint8_t>& bytes) {
    return writeFileAtomic(root, rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Renames `root`/`fromRel` (a file written whole) to `root`/`toRel`, making the folders of
// `toRel`, with the same care; "" or why not.
std::string moveFileWithin(const std::string& root, const std::string& fromRel, const std::string& toRel);
// A descriptor of `path` open for writing a stream the user asked for (a log, a trace): created
// or emptied, or appended to; -1 and `reason` on failure.
int openOutputFile(const std::string& path, bool append, std::string& reason);

// NAME.tmp-XXXXXX (six letters or digits) or NAME.tmp: a temporary file of the writer (or the
// fixed name of older saves).
bool isTemporaryFileName(std::string_view name);
// Removes the temporary files a killed write left in `root`/`rel` (a link itself, never what
// it points to; folders stay).
void clearTemporaryFiles(const std::string& root, const std::string& rel);

}  // namespace lp
