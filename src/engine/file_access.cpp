#include "engine/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "engine/text_escape.hpp"

namespace lp {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// What a file of this type is called when it is refused; "" for a regular file.
std::string notRegular(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "is a directory";
    return "not a regular file";
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Reads up to `limit` bytes (one more tells a file that is longer); "" or why not.
std::string readUpTo(int fd, size_t limit, std::string& out) {
    out.clear();
    char buf[64 * 1024];
    while (out.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errnoText(errno);
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return "";
}

FileBytes readFile(const std::string& path, size_t maxBytes, bool head) {
    FileBytes r;
    std::string reason;
    Fd fd(openFileToRead(path, reason));
    if (fd.get() < 0) {
        // (a path through a plain file, "file/x", is as missing as one through no folder)
        r.missing = reason == errnoText(ENOENT) || reason == errnoText(ENOTDIR);
        r.reason = std::move(reason);
        return r;
    }
    struct stat st{};
    if (!head && ::fstat(fd.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
        r.tooLarge = true;
        r.reason = "larger than " + byteSizeText(maxBytes);
        return r;
    }
    // Read to one byte past the cap, whatever the size said (a file may grow, /proc says 0).
    const size_t limit = head ? maxBytes : maxBytes + 1;
    if (std::string why = readUpTo(fd.get(), limit, r.bytes); !why.empty()) {
        r.bytes.clear();
        r.reason = std::move(why);
    } else if (!head && r.bytes.size() > maxBytes) {
        r.bytes.clear();
        r.tooLarge = true;
        r.reason = "larger than " + byteSizeText(maxBytes);
    }
    return r;
}

// The components of a relative path; false when one is empty, "." or "..".
bool splitRelative(const std::string& rel, std::vector<std::string>& parts) {
    parts.clear();
    size_t at = 0;
    while (at <= rel.size()) {
        const size_t slash = std::min(rel.find('/', at), rel.size());
        parts.push_back(rel.substr(at, slash - at));
        at = slash + 1;
    }
    return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) {
        return p.empty() || p == "." || p == "..";
    });
}

// The folder `root` (made when missing; the data folder may itself be a link), then each
// folder of `parts` but the last, made when missing and never followed when a link. Returns
// the last folder's descriptor, or -1 with `why`.
int openFolders(const std::string& root, const std::vector<std::string>& parts, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);  // opened below: the error, if any, is said there
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        why = escapePathForMessage(root) + ": " + errnoText(errno);
        return -1;
    }
    std::string at = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at += "/" + parts[i];
        if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            why = escapePathForMessage(at) + ": " + errnoText(errno);
            return -1;
        }
        Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            const int err = errno;
            const bool notFolder = err == ELOOP || err == ENOTDIR;
            why = escapePathForMessage(at) + ": " + (notFolder ? std::string("not a folder (a link?)") : errnoText(err));
            return -1;
        }
        dir = std::move(next);
    }
    return dir.release();
}

std::string randomLetters() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 gen{std::random_device{}() ^ (counter++ * 2654435761u)};
    std::string s(6, 'x');
    for (char& c : s) c = kLetters[gen() % (sizeof kLetters - 1)];
    return s;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string byteSizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

int openFileToRead(const std::string& path, std::string& reason) {
    // Non-blocking, so that a FIFO nobody writes to cannot hold the open; refused once open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        reason = errnoText(errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        reason = errnoText(errno);
        return -1;
    }
    if (std::string why = notRegular(st.st_mode); !why.empty()) {
        reason = std::move(why);
        return -1;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.release();
}

FileBytes readFileCapped(const std::string& path, size_t maxBytes) { return readFile(path, maxBytes, false); }
FileBytes readFileHead(const std::string& path, size_t n) { return readFile(path, n, true); }

std::string writeFileAtomic(const std::string& root, const std::string& rel, std::string_view bytes) {
    const std::string file = escapePathForMessage(root + "/" + rel);  // as messages show it
    std::vector<std::string> parts;
    if (!splitRelative(rel, parts)) return "cannot write " + file + ": not a plain name";
    std::string why;
    Fd dir(openFolders(root, parts, why));
    if (dir.get() < 0) return "cannot write " + file + ": " + why;
    const std::string& name = parts.back();
    // A name of its own, made with O_EXCL: whatever already stands at a temporary name (a link
    // planted to a file elsewhere, a FIFO) is never opened.
    std::string tmp;
    Fd fd;
    for (int tries = 0; fd.get() < 0; ++tries) {
        tmp = name + ".tmp-" + randomLetters();
        fd = Fd(::openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0 && (errno != EEXIST || tries == 100))
            return "cannot write a temporary file for " + file + ": " + errnoText(errno);
    }
    const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const int err = errno;
    fd.reset();
    if (!written) {
        ::unlinkat(dir.get(), tmp.c_str(), 0);
        return "cannot write " + file + ": " + errnoText(err);
    }
    if (::renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) {
        const int e = errno;
        ::unlinkat(dir.get(), tmp.c_str(), 0);
        return "cannot replace " + file + ": " + errnoText(e);
    }
    ::fsync(dir.get());  // the rename itself is durable once the folder is synced
    return "";
}

std::string moveFileWithin(const std::string& root, const std::string& fromRel, const std::string& toRel) {
    const std::string to = escapePathForMessage(root + "/" + toRel);
    std::vector<std::string> from, dest;
    if (!splitRelative(fromRel, from) || !splitRelative(toRel, dest)) return "cannot write " + to + ": not a plain name";
    std::string why;
    Fd fromDir(openFolders(root, from, why));
    if (fromDir.get() < 0) return "cannot write " + to + ": " + why;
    Fd toDir(openFolders(root, dest, why));
    if (toDir.get() < 0) return "cannot write " + to + ": " + why;
    if (::renameat(fromDir.get(), from.back().c_str(), toDir.get(), dest.back().c_str()) != 0)
        return "cannot write " + to + ": " + errnoText(errno);
    ::fsync(toDir.get());
    return "";
}

int openOutputFile(const std::string& path, bool append, std::string& reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) reason = errnoText(errno);
    return fd;
}

bool isTemporaryFileName(std::string_view name) {
    const size_t at = name.rfind(".tmp");
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view rest = name.substr(at + 4);
    if (rest.empty()) return true;
    return rest.size() == 7 && rest[0] == '-' &&
           std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

void clearTemporaryFiles(const std::string& root, const std::string& rel) {
    std::vector<std::string> parts;
    if (!splitRelative(rel + "/x", parts)) return;
    // Opened as the writer opens it: a link standing for one of these folders is left alone.
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; dir.get() >= 0 && i + 1 < parts.size(); ++i)
        dir = Fd(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return;
    const int listFd = ::dup(dir.get());
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d))
        if (isTemporaryFileName(e->d_name)) stale.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : stale) {
        struct stat st{};
        if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(dir.get(), n.c_str(), 0);
    }
}

}  // namespace lp
