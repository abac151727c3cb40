// Fuzz target: the settings file, read and saved.
// Any bytes as a store's file: opening the store never crashes (a garbled file reads as
// empty); the values read, with the difficulty set as the game sets it, are saved and a
// fresh open of the folder reads exactly them back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/common/file_storage.hpp"

namespace {

namespace fs = std::filesystem;

class QuietLog : public lp::Log {
public:
    void line(const std::string&) override {}
};

// A scratch folder of this process's own, removed at exit.
const fs::path& folder() {
    static const fs::path d = [] {
        // In memory where there is such a folder: every save syncs the file and the folder.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("lp-settings-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return p;
    }();
    return d;
}

const char* const kStore = "DifficultyChosen";
const char* const kKey = "DifficultyText";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = folder();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    std::ofstream(dir / (std::string(kStore) + ".json"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    QuietLog log;
    std::map<std::string, std::string> expected;
    {
        auto storage = lp::makeFileStorage(dir.string(), log);
        auto store = storage->open(kStore);
        if (storage->open(kStore) != store) std::abort();  // one object per name
        if (auto v = store->get(kKey)) expected[kKey] = *v;
        // The game writes one of its three texts; which one, the input's last byte says.
        static const char* const texts[] = {"Easy", "Normal", "Hard"};
        const std::string chosen = texts[size ? data[size - 1] % 3 : 0];
        store->set(kKey, chosen);
        expected[kKey] = chosen;
        if (!store->flush()) std::abort();
    }
    auto storage = lp::makeFileStorage(dir.string(), log);
    auto store = storage->open(kStore);
    for (const auto& [k, v] : expected)
        if (store->get(k) != v) std::abort();
    if (fs::exists(dir / (std::string(kStore) + ".json.tmp"))) std::abort();  // no temporary file left
    return 0;
}
