// The voices' and effects' volume: a grown-up's choice of five levels, kept in the
// store "Volume" under "VolumePercent" (100 while nothing is stored, else the
// settings files' `volume`); --volume N sets it for one run without the store
// being written, `mandatory = volume` holds it. The music keeps its own level.
#pragma once
#include <optional>

#include "app/settings/choice.hpp"

namespace lp {

class VolumeStore {
public:
    // What the panel's button steps through, loudest first: 3 dB apart (each step is heard
    // as one, and the quietest, a quarter of the amplitude, still carries a name across a
    // quiet room). No step is silent: the names are the game.
    static constexpr int kLevels[] = {100, 70, 50, 35, 25};

    explicit VolumeStore(GameContext& g);
    // Reads the stored level (or the run's) and hands it to the audio when it differs from what
    // the audio plays at (100 until told; a level a setting names is handed over even then).
    void load();
    // The panel's button: the next level down, from the quietest back to the loudest; in memory.
    void next();
    // Writes and flushes the level when the button changed it, and hands it to the audio.
    void save();
    int percent() const { return percent_; }
    bool locked() const { return choice_.locked(); }

private:
    void apply();

    GameContext& g_;
    int percent_ = 100;
    std::optional<int> applied_;  // what the audio was last given
    Choice<int> choice_;
};

}  // namespace lp
