// A scratch folder of the fuzz process's own (in memory where there is such a folder),
// emptied for each input and removed at exit.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace lp::fuzz {

inline const std::filesystem::path& scratch(const char* what) {
    namespace fs = std::filesystem;
    static const fs::path d = [what] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("lp-" + std::string(what) + "-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
        fs::create_directories(p);
        std::atexit([] {
            std::error_code e;
            fs::remove_all(scratch(""), e);
        });
        return p;
    }();
    return d;
}

inline void emptyFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
}

inline void writeBytes(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace lp::fuzz
