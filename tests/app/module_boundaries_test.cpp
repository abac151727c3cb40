// The game's folders keep to their boundaries: a module includes the shared
// context and the data it reads, never another module, so no folder includes
// one that includes it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Folder -> the folders its files may include (besides itself).
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"app/context", {"app/sound", "engine", "platform"}},
    {"app/sound", {"engine", "platform"}},
    {"app/settings", {"app/context", "engine", "platform"}},
    {"menu", {"app/context", "app/sound", "app/settings", "puzzle/catalogue", "engine", "platform"}},
    {"puzzle", {"app/context", "app/sound", "puzzle/catalogue", "engine", "platform"}},
    {"puzzle/catalogue", {"engine"}},
    {"reward", {"app/context", "app/sound", "engine", "platform"}},
    {"app", {"app/context", "app/sound", "app/settings", "menu", "puzzle", "puzzle/catalogue", "reward", "engine",
             "platform"}},
};

TEST(ModuleBoundaries, EachFolderIncludesOnlyWhatItMay) {
    const fs::path src = fs::path(LP_SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)/[^/"]+")re");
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
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string to = m[1];
                EXPECT_TRUE(to == folder || allowed.count(to))
                    << folder << "/" << entry.path().filename().string() << " includes " << to;
            }
            EXPECT_LE(lines, 500u) << folder << "/" << entry.path().filename().string();
        }
    }
    EXPECT_GT(files, 20u);  // the folders were found
}

}  // namespace
