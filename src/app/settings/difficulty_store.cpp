#include "app/settings/difficulty_store.hpp"

namespace lp {

namespace {
const char* kStore = "DifficultyChosen";
const char* kKey = "DifficultyText";
}  // namespace

void DifficultyStore::writeDifficultyLabel() {
    ClipPtr label = g_.named("textDifficulty");
    if (!label) return;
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
    const GameSettings& s = g_.settings;
    store_ = g_.platform.storage ? g_.platform.storage->open(kStore) : nullptr;
    if (s.lockDifficulty) {
        g_.fields.Difficulty = s.lockedDifficulty();
    } else if (s.runDifficulty && !savedThisRun_) {
        g_.fields.Difficulty = *s.runDifficulty;
    } else {
        std::optional<std::string> stored = store_ ? store_->get(kKey) : std::nullopt;
        g_.fields.Difficulty = (stored && !stored->empty()) ? *stored : s.fileDifficulty.value_or("Easy");
    }
    writeDifficultyLabel();
}

void DifficultyStore::saveDifficulty() {
    if (locked()) {
        writeDifficultyLabel();
        return;
    }
    savedThisRun_ = true;
    const std::optional<std::string>& d = g_.fields.Difficulty;
    const std::string value = d == std::optional<std::string>("Easy")   ? "Easy"
                              : d == std::optional<std::string>("Hard") ? "Hard"
                                                                        : "Normal";
    if (store_) store_->set(kKey, value);
    writeDifficultyLabel();
    if (store_) store_->flush();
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
