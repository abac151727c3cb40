/*
 * Builds the toggles' choices from kToggles and passes load and save on to the stores in one fixed
 * order. toggleRule supplies the callbacks that each Choice consults.
 */
#include "app/settings/choices.hpp"

namespace lp {

namespace {
// The callbacks hold a reference to s, so the settings must outlive the rule.
ChoiceRule<bool> toggleRule(const ToggleDef& t, const ToggleSetting& s) {
    ChoiceRule<bool> rule{t.store, t.storeKey,
                          [](const std::string& v) {
                              return v == "on" ? std::optional<bool>(true)
                                               : v == "off" ? std::optional<bool>(false) : std::nullopt;
                          },
                          [](const bool& on) { return std::string(on ? "on" : "off"); },
                          [&s] { return s.byDefault; }};
    rule.forced = [&s] { return s.forRun; };
    // The run's value beats the file's even under a lock: byDefault false with forRun true locks
    // it on.
    rule.locked = [&s] { return s.locked ? std::optional<bool>(s.forRun.value_or(s.byDefault)) : std::nullopt; };
    return rule;
}
}  // namespace

Choices::Choices(GameContext& g) : difficulty(g), scan(g), volume(g), voice(g) {
    toggles.reserve(kToggleCount);
    for (size_t i = 0; i < kToggleCount; ++i)
        toggles.emplace_back(g, toggleRule(kToggles[i], g.settings.toggles[i]), g.fields.*kToggles[i].field);
}

void Choices::load() {
    difficulty.loadDifficulty();
    for (Choice<bool>& t : toggles) t.load();
    scan.load();
    volume.load();
}

void Choices::save() {
    difficulty.saveDifficulty();
    for (Choice<bool>& t : toggles) t.save();
    scan.save();
    volume.save();
}

}  // namespace lp
