// The difficulty: persisted in the store "DifficultyChosen" under
// "DifficultyText", shown on the menu label and mapped to the snap tolerance.
// The settings files give the difficulty used while the store holds none
// (and may lock it); --difficulty gives one for a single run.
#pragma once
#include <optional>
#include <string>

#include "app/settings/choice.hpp"

namespace lp {

class DifficultyStore {
public:
    explicit DifficultyStore(GameContext& g);
    // Reads `Difficulty` and writes the label. In force, first to last: the
    // locked difficulty; the run's (--difficulty) until a grown-up saves one
    // in this run; the stored one; the settings file's; Easy.
    void loadDifficulty();
    // A check box of the panel: `Difficulty` in memory, saved by saveDifficulty().
    void choose(const std::string& difficulty) { choice_.choose(difficulty); }
    // Writes `Difficulty` to the store ("Easy", "Hard", else "Normal") and flushes, then the
    // label. While the difficulty is locked only the label is written: nobody chose.
    void saveDifficulty();
    // `overlap` from `Difficulty`: 60, 35 or 15.
    void applyTolerance();
    // The settings lock the difficulty: the panel cannot change it.
    bool locked() const { return choice_.locked(); }

    // The label again in the screens' language, saying what it said (the last save's).
    void retextLabel();

private:
    void writeDifficultyLabel();
    GameContext& g_;
    const char* label_ = "";  // what the label says, in English
    Choice<std::optional<std::string>> choice_;
};

}  // namespace lp
