/*
 * Keeps the scan step in ms_, which the Choice and this class share, and passes it to the apply_
 * callback. The callback has to be registered before load(), or the loaded step is not announced;
 * next() changes only memory, and save() makes the new step take effect.
 */
#include "app/settings/scan_store.hpp"

#include <string>

namespace lp {

namespace {
constexpr int kMin = 500, kMax = 5000;

// A stored value outside 500 to 5000 ms (or not a number) reads as off; while a
// grown-up has chosen none, the settings file's `scan` holds.
ChoiceRule<int> scanRule(const GameSettings& s) {
    ChoiceRule<int> rule{"SwitchScan", "ScanMs",
                         [](const std::string& v) -> std::optional<int> {
                             // Five digits at most keep stoi from overflowing. "-500" and "123456"
                             // read as 0, "00750" as 750.
                             if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos)
                                 return 0;
                             const int ms = std::stoi(v);
                             return ms >= kMin && ms <= kMax ? ms : 0;
                         },
                         [](const int& ms) { return std::to_string(ms); },
                         [&s] { return s.scanMs.value_or(0); }};
    rule.forced = [&s] { return s.runScanMs; };
    rule.locked = [&s] { return s.lockScan ? std::optional<int>(s.runScanMs.value_or(s.scanMs.value_or(0))) : std::nullopt; };
    return rule;
}
}  // namespace

ScanStore::ScanStore(GameContext& g) : choice_(g, scanRule(g.settings), ms_) {}

void ScanStore::load() {
    choice_.load();
    if (apply_) apply_(ms_);
}

void ScanStore::next() {
    // A step outside kChoices, such as 750 from a file, runs i to the end and so wraps to 0, as
    // 5000 does.
    size_t i = 0;
    while (i < std::size(kChoices) && kChoices[i] != ms_) ++i;
    choice_.choose(i + 1 < std::size(kChoices) ? kChoices[i + 1] : kChoices[0]);
}

void ScanStore::save() {
    if (choice_.save() && apply_) apply_(ms_);
}

}  // namespace lp
