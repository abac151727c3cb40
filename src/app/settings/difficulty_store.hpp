// The difficulty: persisted in the store "DifficultyChosen" under
// "DifficultyText", shown on the menu label and mapped to the snap tolerance.
// The settings files give the difficulty used while the store holds none
// (and may lock it); --difficulty gives one for a single run.
#pragma once
#include <memory>

#include "app/context/game_context.hpp"

namespace lp {

class DifficultyStore {
public:
    explicit DifficultyStore(GameContext& g) : g_(g) {}
    // Reads `Difficulty` and writes the label. In force, first to last: the
    // locked difficulty; the run's (--difficulty) until a grown-up saves one
    // in this run; the stored one; the settings file's; Easy.
    void loadDifficulty();
    // Writes `Difficulty` to the store, then the label, then flushes. While the
    // difficulty is locked only the label is written: nobody chose, nothing is stored.
    void saveDifficulty();
    // `overlap` from `Difficulty`: 60, 35 or 15.
    void applyTolerance();
    // The settings lock the difficulty: the panel cannot change it.
    bool locked() const { return g_.settings.lockDifficulty; }

private:
    void writeDifficultyLabel();
    GameContext& g_;
    std::shared_ptr<KeyValueStore> store_;
    bool savedThisRun_ = false;  // a grown-up saved a choice: the run's difficulty gives way to it
};

}  // namespace lp
