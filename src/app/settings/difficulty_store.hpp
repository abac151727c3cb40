// The difficulty: persisted in the store "DifficultyChosen" under
// "DifficultyText", shown on the menu label and mapped to the snap tolerance.
#pragma once
#include <memory>

#include "app/context/game_context.hpp"

namespace lp {

class DifficultyStore {
public:
    explicit DifficultyStore(GameContext& g) : g_(g) {}
    // Reads `Difficulty` from the store (Easy when none) and writes the label.
    void loadDifficulty();
    // Writes `Difficulty` to the store, then the label, then flushes.
    void saveDifficulty();
    // `overlap` from `Difficulty`: 60, 35 or 15.
    void applyTolerance();

private:
    void writeDifficultyLabel();
    GameContext& g_;
    std::shared_ptr<KeyValueStore> mySO;
};

}  // namespace lp
