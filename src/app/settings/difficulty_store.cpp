// The difficulty: persisted in the store "DifficultyChosen" under
// "DifficultyText", shown on the menu label and mapped to the snap tolerance.
#include "app/state.hpp"

namespace lp {

namespace {
const char* kStore = "DifficultyChosen";
const char* kKey = "DifficultyText";
}  // namespace

void AppRoot::State::writeDifficultyLabel() {
    ClipPtr label = named("textDifficulty");
    if (!label) return;
    if (Difficulty == std::optional<std::string>("Easy"))
        label->setText("Easy Mode");
    else if (Difficulty == std::optional<std::string>("Hard"))
        label->setText("Hard Mode");
    else
        label->setText("");
    // The label's pill shows only with a text on it.
    if (ClipPtr back = named("textDifficultyBack")) back->setVisible(!label->text().empty());
}

void AppRoot::State::loadDifficulty() {
    mySO = platform.storage ? platform.storage->open(kStore) : nullptr;
    std::optional<std::string> stored = mySO ? mySO->get(kKey) : std::nullopt;
    Difficulty = (stored && !stored->empty()) ? *stored : std::string("Easy");
    writeDifficultyLabel();
}

void AppRoot::State::saveDifficulty() {
    const std::string value = Difficulty == std::optional<std::string>("Easy")   ? "Easy"
                              : Difficulty == std::optional<std::string>("Hard") ? "Hard"
                                                                                 : "Normal";
    if (mySO) mySO->set(kKey, value);
    writeDifficultyLabel();
    if (mySO) mySO->flush();
}

void AppRoot::State::applyTolerance() {
    if (Difficulty == std::optional<std::string>("Easy"))
        overlap = 60;
    else if (Difficulty == std::optional<std::string>("Hard"))
        overlap = 15;
    else
        overlap = 35;
}

}  // namespace lp
