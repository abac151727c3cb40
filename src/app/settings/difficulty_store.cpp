/*
 * Carries the difficulty from its stored text through a Choice to the menu label and the snap
 * overlap. Loading and saving go through the Choice first and rewrite the label afterwards, so the
 * label follows the field they share, g.fields.Difficulty. applyTolerance only reads that field,
 * so it has to run after the difficulty is loaded or chosen.
 */
#include "app/settings/difficulty_store.hpp"

namespace lp {

namespace {
using Text = std::optional<std::string>;

// The lambdas hold `s` by reference, so the settings must outlive the rule.
ChoiceRule<Text> difficultyRule(const GameSettings& s) {
    ChoiceRule<Text> rule{"DifficultyChosen", "DifficultyText",
                          // any text but the empty one is a choice, kept as it is
                          [](const std::string& t) { return t.empty() ? std::optional<Text>() : Text(t); },
                          [](const Text& d) {
                              // The match is exact: a field holding "easy" is written as "Normal",
                              // as is an unset one.
                              return d == Text("Easy") ? "Easy" : d == Text("Hard") ? "Hard" : "Normal";
                          },
                          [&s] { return Text(s.fileDifficulty.value_or("Easy")); }};
    rule.forced = [&s] { return s.runDifficulty ? std::optional<Text>(s.runDifficulty) : std::nullopt; };
    rule.locked = [&s] { return s.lockDifficulty ? std::optional<Text>(s.lockedDifficulty()) : std::nullopt; };
    rule.writes = Writes::EverySave;  // every button of the panel saves it
    rule.forcedUntilSaved = true;
    return rule;
}
}  // namespace

DifficultyStore::DifficultyStore(GameContext& g) : g_(g), choice_(g, difficultyRule(g.settings), g.fields.Difficulty) {}

void DifficultyStore::writeDifficultyLabel() {
    ClipPtr label = g_.named("textDifficulty");
    if (!label) return;
    // Normal, and any other text, gives an empty label, which hides its pill in retextLabel().
    label_ = g_.fields.Difficulty == Text("Easy")   ? N_("Easy Mode")
             : g_.fields.Difficulty == Text("Hard") ? N_("Hard Mode")
                                                    : "";
    retextLabel();
}

void DifficultyStore::retextLabel() {
    ClipPtr label = g_.named("textDifficulty");
    if (!label) return;
    // The empty text must not reach tr(): in a gettext catalogue the empty message id is the
    // header entry.
    label->setText(*label_ ? g_.env.tr(label_) : std::string());
    // The label's pill shows only with a text on it.
    if (ClipPtr back = g_.named("textDifficultyBack")) back->setVisible(!label->text().empty());
}

void DifficultyStore::loadDifficulty() {
    choice_.load();
    writeDifficultyLabel();
}

void DifficultyStore::saveDifficulty() {
    choice_.save();
    writeDifficultyLabel();
}

void DifficultyStore::applyTolerance() {
    if (g_.fields.Difficulty == Text("Easy"))
        g_.fields.overlap = 60;
    else if (g_.fields.Difficulty == Text("Hard"))
        g_.fields.overlap = 15;
    else
        g_.fields.overlap = 35;
}

}  // namespace lp
