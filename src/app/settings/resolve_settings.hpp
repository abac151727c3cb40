// From what the settings files and the command line say to the settings the
// game reads.
#pragma once
#include "app/context/game_settings.hpp"
#include "app/settings/config_file.hpp"

namespace lp {

// The settings in force: a command-line difficulty becomes the run's
// difficulty, a file's the default difficulty; unset keys stay unset.
GameSettings resolveSettings(const config::Settings& s);

}  // namespace lp
