// The grown-ups' choices of the settings panel, one bundle for the menu and
// the start-up: the difficulty, the toggles (kToggles), the switch scan, the
// volume and the voice, each kept in a store of its own.
#pragma once
#include <vector>

#include "app/settings/choice.hpp"
#include "app/settings/difficulty_store.hpp"
#include "app/settings/scan_store.hpp"
#include "app/settings/volume_store.hpp"
#include "app/settings/voice_store.hpp"

namespace lp {

class Choices {
public:
    explicit Choices(GameContext& g);
    Choices(const Choices&) = delete;
    Choices& operator=(const Choices&) = delete;

    // At every entry to the menu, after the voice and its catalogue: the difficulty, the
    // toggles, the scan, then the volume.
    void load();
    // What the settings panel's close path saves, in the same order.
    void save();

    DifficultyStore difficulty;
    // Toggle i of kToggles: its value lives in its shared field ("on" or "off" in its store;
    // the settings files' default while none is stored; on for a run that the command line
    // turns it on for, the store then neither read nor written for it).
    std::vector<Choice<bool>> toggles;
    ScanStore scan;
    VolumeStore volume;
    VoiceStore voice;
};

}  // namespace lp
