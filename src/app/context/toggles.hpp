// The grown-ups' on/off choices on the settings panel's first page. Each is a
// check box, a store of its own holding "on" or "off", a key of the settings
// files giving its default (an option of the command line, "--tap-to-place" or
// "--no-music", sets it for one run) and the shared field the game reads it from.
#pragma once
#include <cstddef>
#include <iterator>

#include "app/context/shared_fields.hpp"

namespace lp {

struct ToggleDef {
    const char* key;           // the settings files' key
    const char* store;         // the store's name
    const char* storeKey;      // its one key
    const char* checkbox;      // the panel's check box; its tap handler is "fl_" + checkbox
    bool SharedFields::*field;  // what the game reads
    bool on;                    // its value while neither a settings file nor a grown-up chose one
};

inline constexpr ToggleDef kToggles[] = {
    {"tap-to-place", "TapToPlace", "TapToPlace", "TapCheckbox", &SharedFields::TapToPlace, false},
    {"music", "Music", "MusicOn", "MusicCheckbox", &SharedFields::MusicOn, true},
};
inline constexpr std::size_t kToggleCount = std::size(kToggles);

}  // namespace lp
