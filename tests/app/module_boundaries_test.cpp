// Every folder of src/ keeps to its layer: the engine includes nothing of the project's but
// itself, the platform's interfaces none of their implementations, a game module the shared
// context and the data it reads but never another module, and only platform/sdl includes
// SDL's headers. No folder includes one that includes it back, and no file grows past 500
// lines. A folder with no row in the table fails the test, so that a new one gets its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one line of a source file includes.
struct Included {
    bool project = false;  // a header of the project's ("folder/name.hpp", or <folder/name.hpp>)
    std::string folder;    // its folder ("puzzle/catalogue"); empty for a bare name
    bool sdl = false;      // a header of SDL or its libraries (<SDL.h>, <SDL2/...>, "SDL_mixer.h")
};

// `top`: the folders of src/ itself, so that <engine/env.hpp> counts as the project's too.
Included includedBy(const std::string& line, const std::set<std::string>& top) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') return {};
    const size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) return {};
    const size_t open = line.find_first_of("\"<", word + 7);
    if (open == std::string::npos) return {};
    const size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
    if (close == std::string::npos) return {};
    const std::string path = line.substr(open + 1, close - open - 1);
    const size_t slash = path.rfind('/');
    Included in;
    in.sdl = path.rfind("SDL", 0) == 0;
    in.project = !in.sdl && (line[open] == '"' || (slash != std::string::npos && top.count(path.substr(0, path.find('/')))));
    if (in.project && slash != std::string::npos) in.folder = path.substr(0, slash);
    return in;
}

// The folders of src/ itself.
std::set<std::string> topFolders(const fs::path& src) {
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(src))
        if (entry.is_directory()) top.insert(entry.path().filename().string());
    return top;
}

// Folder of src/ ("" is main.cpp's own) -> the folders its files may include besides itself.
// One row per folder; a row whose folder does not exist (yet) is left alone.
const std::map<std::string, std::set<std::string>> kAllowed = {
    // the engine: plain C++, driven from outside
    {"engine", {}},
    // the platform: its interfaces, then what implements them
    {"platform", {"engine"}},
    {"platform/common", {"engine", "platform"}},
    {"platform/render", {}},
    {"platform/null", {"platform", "platform/common"}},
    {"platform/sdl", {"engine", "platform", "platform/common", "platform/null", "platform/render"}},
    // the game's modules; the game records into the trace through automation/trace.hpp (the
    // context holds it)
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
    // replay, recording, trace
    {"automation", {"engine", "platform"}},
    // the session, its pacer, the loops and the launch: they run the game (app, its settings,
    // the settings the context is given, the sound catalogue and the boards it loads with the
    // content)
    {"runtime", {"app", "app/context", "app/settings", "app/sound", "automation", "engine", "platform",
                 "platform/common", "puzzle/catalogue", "shell"}},
    // the command line (it checks --puzzle against the boards; its messages escape what they quote)
    {"shell", {"app", "app/settings", "engine", "puzzle/catalogue"}},
    // the shells, desktop (main.cpp) and browser (which reads the trace back: engine/file_access)
    {"", {"runtime"}},
    {"web", {"automation", "engine", "runtime"}},
};

// Files that may include one folder more than their folder's row. The launch makes the SDL
// platform (its shell, the offscreen backend, the memory set-up) and the loops drive its shell:
// runtime/ reaches platform/sdl through these alone. --show-config reads the stored voice
// through the file store (platform/common).
const std::map<std::string, std::set<std::string>> kFileExceptions = {
    {"runtime/launch.hpp", {"platform/sdl"}},
    {"runtime/launch.cpp", {"platform/sdl", "platform/common"}},
    {"runtime/loops.hpp", {"platform/sdl"}},
};

// The folders whose files may include SDL's headers.
const std::set<std::string> kSdlFolders = {"platform/sdl"};

TEST(ModuleBoundaries, IncludeLinesAreReadForTheirFolderAndForSdl) {
    struct Case {
        const char* line;
        bool project;
        const char* folder;
        bool sdl;
    };
    const Case cases[] = {
        {"#include \"puzzle/catalogue/catalogue.hpp\"", true, "puzzle/catalogue", false},
        {"  #  include \"engine/env.hpp\"  // the display tree", true, "engine", false},
        {"#include \"local.hpp\"", true, "", false},
        {"#include <SDL.h>", false, "", true},
        {"#include <SDL2/SDL_mixer.h>", false, "", true},
        {"#include \"SDL_mixer.h\"", false, "", true},
        {"#include <SDL_ttf.h>", false, "", true},
        {"#include <string>", false, "", false},
        {"#include <platform/sdl/fonts.hpp>", true, "platform/sdl", false},
        {"#include <nlohmann/json.hpp>", false, "", false},
        {"// #include \"menu/menu.hpp\"", false, "", false},
        {"#define INCLUDE \"menu/menu.hpp\"", false, "", false},
        {"#include", false, "", false},
    };
    const std::set<std::string> top = {"engine", "platform"};
    for (const Case& c : cases) {
        const Included in = includedBy(c.line, top);
        EXPECT_EQ(in.project, c.project) << c.line;
        EXPECT_EQ(in.folder, c.folder) << c.line;
        EXPECT_EQ(in.sdl, c.sdl) << c.line;
    }
}

// Each folder names only folders that have rows, and following the rows never leads back.
TEST(ModuleBoundaries, TheTableHasNoCycle) {
    std::map<std::string, int> state;  // 1: being followed, 2: done
    std::vector<std::string> path;
    std::function<void(const std::string&)> follow = [&](const std::string& folder) {
        if (state[folder] == 2) return;
        path.push_back(folder);
        if (state[folder] == 1) {
            std::string loop;
            for (const std::string& f : path) loop += (loop.empty() ? "" : " -> ") + (f.empty() ? "src" : f);
            ADD_FAILURE() << "cycle: " << loop;
        } else {
            state[folder] = 1;
            for (const std::string& to : kAllowed.at(folder)) {
                if (!kAllowed.count(to)) {
                    ADD_FAILURE() << (folder.empty() ? "src" : folder) << " names " << to << ", which has no row";
                    continue;
                }
                follow(to);
            }
            state[folder] = 2;
        }
        path.pop_back();
    };
    for (const auto& [folder, allowed] : kAllowed) follow(folder);
}

TEST(ModuleBoundaries, EachFolderIncludesOnlyWhatItMay) {
    const fs::path src = fs::path(LP_SOURCE_DIR) / "src";
    const std::set<std::string> top = topFolders(src);
    std::vector<fs::path> folders = {src};
    for (const auto& entry : fs::recursive_directory_iterator(src))
        if (entry.is_directory()) folders.push_back(entry.path());
    size_t files = 0;
    for (const fs::path& dir : folders) {
        const std::string folder = dir == src ? "" : fs::relative(dir, src).generic_string();
        const auto row = kAllowed.find(folder);
        if (row == kAllowed.end()) {
            ADD_FAILURE() << "src/" << folder << " has no row in the table of who may include whom";
            continue;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            const std::string name = (folder.empty() ? "" : folder + "/") + entry.path().filename().string();
            std::ifstream in(entry.path());
            std::string line;
            size_t lines = 0;
            while (std::getline(in, line)) {
                ++lines;
                const Included inc = includedBy(line, top);
                if (inc.sdl) {
                    EXPECT_TRUE(kSdlFolders.count(folder)) << name << ":" << lines << " includes SDL: " << line;
                }
                if (!inc.project || inc.folder.empty()) continue;
                const auto extra = kFileExceptions.find(name);
                EXPECT_TRUE(inc.folder == folder || row->second.count(inc.folder) ||
                            (extra != kFileExceptions.end() && extra->second.count(inc.folder)))
                    << name << ":" << lines << " includes " << inc.folder;
            }
            EXPECT_LE(lines, 500u) << name;
        }
    }
    EXPECT_GT(files, 100u);  // the folders were found
}

}  // namespace
