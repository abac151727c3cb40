// The command line of little-puzzles: its options, their checks, the usage text,
// and --show-config.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/config_file.hpp"
#include "engine/translation.hpp"

namespace lp::shell {

// --help in the language of `t` (null: English).
std::string usage(const Translation* t);

struct Options {
    bool headless = false, fullscreen = false, kiosk = false, help = false, version = false, tapToPlace = false;
    bool noMusic = false, showConfig = false, listPuzzles = false;
    int scanMs = 0;
    std::string replay, record, trace, dataDir, difficulty, volume;
    std::string voice, captureFrom;
    std::string config;  // --config FILE: a class profile, above the user's file
    std::optional<uint64_t> seed;
    std::optional<int> puzzle;  // --puzzle N, or the tile of --puzzle NAME once applyOptions found it
    std::string puzzleName;     // --puzzle NAME
    int windowW = 1024, windowH = 768;
    std::string renderer = "auto";  // --renderer: auto, software or gpu
};

// Reads argv into `o`; the error message, or "" when every option is good.
std::string parseArgs(int argc, char** argv, Options& o);
// Lays the options that are settings over what the settings files say, each
// checked as a file's line is; the error message, or "" when all are good.
// --puzzle must name a tile that opens a board of the boards under `contentDir`,
// or a board's name (then `o.puzzle` is set to its tile).
std::string applyOptions(Options& o, config::Settings& s, const std::string& contentDir);
// --list-puzzles: each tile's number, name and piece count; false when the boards do not load.
bool listPuzzles(const std::string& contentDir);
// --show-config: which files were read, then every setting with its source.
void showConfig(const config::Loaded& c, const std::vector<std::string>& looked);

}  // namespace lp::shell
