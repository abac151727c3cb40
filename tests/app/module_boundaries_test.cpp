// The game's folders keep to their boundaries: a module includes the shared
// context and the data it reads, never another module, so no folder includes
// one that includes it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder of a project include ("puzzle/catalogue" of `#include "puzzle/catalogue/catalogue.hpp"`),
// or empty when the line includes nothing of the project's.
std::string includedFolder(const std::string& line) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') return {};
    const size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) return {};
    const size_t open = line.find('"', word + 7);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return {};
    const std::string path = line.substr(open + 1, close - open - 1);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Folder -> the folders its files may include (besides itself). The game records into the
// trace through automation/trace.hpp (the context holds it).
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"app/context", {"app/sound", "automation", "engine", "platform"}},
    {"app/sound", {"engine", "platform"}},
    {"app/settings", {"app/context", "engine", "platform"}},
    {"menu", {"app/context", "app/sound", "app/settings", "puzzle/catalogue", "engine", "platform"}},
    {"puzzle", {"app/context", "app/sound", "puzzle/catalogue", "engine", "platform"}},
    {"puzzle/catalogue", {"engine"}},
    {"reward", {"app/context", "app/sound", "engine", "platform"}},
    {"recorder", {"app/context", "app/sound", "app/settings", "engine", "platform"}},
    {"app", {"app/context", "app/sound", "app/settings", "menu", "puzzle", "puzzle/catalogue", "reward", "recorder",
             "automation", "engine", "platform"}},
};

TEST(ModuleBoundaries, EachFolderIncludesOnlyWhatItMay) {
    const fs::path src = fs::path(LP_SOURCE_DIR) / "src";
    size_t files = 0;
    for (const auto& [folder, allowed] : kAllowed) {
        for (const auto& entry : fs::directory_iterator(src / folder)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            size_t lines = 0;
            while (std::getline(in, line)) {
                ++lines;
                const std::string to = includedFolder(line);
                if (to.empty()) continue;
                EXPECT_TRUE(to == folder || allowed.count(to))
                    << folder << "/" << entry.path().filename().string() << " includes " << to;
            }
            EXPECT_LE(lines, 500u) << folder << "/" << entry.path().filename().string();
        }
    }
    EXPECT_GT(files, 20u);  // the folders were found
}

}  // namespace
