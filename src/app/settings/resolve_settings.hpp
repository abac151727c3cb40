// From what the settings files and the command line say to the settings the
// game reads.
#pragma once
#include "app/context/game_settings.hpp"
#include "app/settings/config_file.hpp"

namespace lp {

// The settings in force: a command-line difficulty, toggle or scan step holds
// for the run, a file's is the default; unset keys stay unset.
GameSettings resolveSettings(const config::Settings& s);

}  // namespace lp
