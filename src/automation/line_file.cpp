/*
 * Writes text lines through a stdio stream and keeps the first failure as a lasting message: once
 * it is set, writing stops and closing reports false until the next open clears it.
 */
#include "automation/line_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/file_access.hpp"

namespace lp {

bool LineFile::open(const std::string& file) {
    close();
    file_ = file;
    error_.clear();
    std::string why;
    const int fd = openOutputFile(file, false, why);
    f_ = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f_ && fd >= 0) {
        // Taken before ::close, which may overwrite errno.
        why = std::strerror(errno);
        ::close(fd);
    }
    if (!f_) error_ = file_ + ": " + why;
    return f_ != nullptr;
}

void LineFile::fail() {
    if (error_.empty()) error_ = file_ + ": " + std::strerror(errno ? errno : EIO);
}

void LineFile::write(const std::string& line) {
    if (!f_ || failed()) return;
    // Cleared so that fail() does not report a stale reason; if it stays zero, EIO is used.
    errno = 0;
    if (std::fputs(line.c_str(), f_) == EOF || std::fputc('\n', f_) == EOF || std::fflush(f_) != 0) fail();
}

bool LineFile::close() {
    if (f_) {
        errno = 0;
        if (std::fclose(f_) != 0) fail();
    }
    f_ = nullptr;
    return !failed();
}

}  // namespace lp
