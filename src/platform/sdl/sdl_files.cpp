/*
 * Wraps a descriptor from the engine's file access in a stdio file, then in an SDL stream that
 * owns both.
 */
#include "platform/sdl/sdl_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/file_access.hpp"

namespace lp {

namespace {
SDL_RWops* streamOf(int fd, const char* mode, std::string& why) {
    // Leaves why as the opener left it.
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        // Read before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) {
        why = SDL_GetError();
        // Closes fd too, so no failure leaks it.
        std::fclose(f);
    }
    return rw;
}
}  // namespace

SDL_RWops* openFileForSdl(const std::string& path, std::string& why) {
    return streamOf(openFileToRead(path, why), "rb", why);
}

SDL_RWops* createFileForSdl(const std::string& path, std::string& why) {
    return streamOf(openOutputFile(path, false, why), "wb", why);
}

}  // namespace lp
