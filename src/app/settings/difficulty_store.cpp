/*
 * Keeps the chosen difficulty in the shared fields, in storage, on the menu's label and in the
 * snap tolerance. loadDifficulty opens the store that saveDifficulty later writes to, so it has to
 * run first for a choice to be kept.
 */
#include "app/settings/difficulty_store.hpp"

namespace lp {

namespace {
const char* kStore = "DifficultyChosen";
const char* kKey = "DifficultyText";
}  // namespace

void DifficultyStore::writeDifficultyLabel() {
    ClipPtr label = g_.named("textDifficulty");
    if (!label) return;
    // Any text but these two, "Normal" included, leaves the label empty and so hides its pill.
    if (g_.fields.Difficulty == std::optional<std::string>("Easy"))
        label->setText("Easy Mode");
    else if (g_.fields.Difficulty == std::optional<std::string>("Hard"))
        label->setText("Hard Mode");
    else
        label->setText("");
    // The label's pill shows only with a text on it.
    if (ClipPtr back = g_.named("textDifficultyBack")) back->setVisible(!label->text().empty());
}

void DifficultyStore::loadDifficulty() {
    mySO = g_.platform.storage ? g_.platform.storage->open(kStore) : nullptr;
    std::optional<std::string> stored = mySO ? mySO->get(kKey) : std::nullopt;
    // A missing or empty entry means "Easy"; other text is taken unchecked.
    g_.fields.Difficulty = (stored && !stored->empty()) ? *stored : std::string("Easy");
    writeDifficultyLabel();
}

void DifficultyStore::saveDifficulty() {
    const std::optional<std::string>& d = g_.fields.Difficulty;
    // Unknown or unset text is stored as "Normal", matching the middle tolerance it gets in
    // applyTolerance.
    const std::string value = d == std::optional<std::string>("Easy")   ? "Easy"
                              : d == std::optional<std::string>("Hard") ? "Hard"
                                                                        : "Normal";
    if (mySO) mySO->set(kKey, value);
    writeDifficultyLabel();
    if (mySO) mySO->flush();
}

void DifficultyStore::applyTolerance() {
    if (g_.fields.Difficulty == std::optional<std::string>("Easy"))
        g_.fields.overlap = 60;
    else if (g_.fields.Difficulty == std::optional<std::string>("Hard"))
        g_.fields.overlap = 15;
    else
        g_.fields.overlap = 35;
}

}  // namespace lp
