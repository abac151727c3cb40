/*
 * Keeps the volume as a stored choice and passes it to the audio only when it differs from what
 * was last given. Loading and saving both end in apply(), while stepping makes no audio call, so a
 * new level is heard only once save() succeeds.
 */
#include "app/settings/volume_store.hpp"

#include <iterator>
#include <string>

namespace lp {

namespace {
// A stored text that is not a whole number from 0 to 100 reads as no choice.
ChoiceRule<int> volumeRule(const GameSettings& s) {
    ChoiceRule<int> rule{"Volume", "VolumePercent",
                         [](const std::string& v) -> std::optional<int> {
                             // The three-character limit comes before stoi, so the number cannot
                             // overflow: "999" parses and is then refused, "007" reads as 7.
                             if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
                                 return std::nullopt;
                             const int p = std::stoi(v);
                             return p <= 100 ? std::optional<int>(p) : std::nullopt;
                         },
                         [](const int& p) { return std::to_string(p); },
                         [&s] { return s.volume.value_or(100); }};
    rule.forced = [&s] { return s.runVolume; };
    rule.locked = [&s] {
        return s.lockVolume ? std::optional<int>(s.runVolume.value_or(s.volume.value_or(100))) : std::nullopt;
    };
    return rule;
}
}  // namespace

VolumeStore::VolumeStore(GameContext& g) : g_(g), choice_(g, volumeRule(g.settings), percent_) {}

void VolumeStore::load() {
    choice_.load();
    apply();
}

void VolumeStore::next() {
    // From 70 the scan stops at 50; from 25 it runs off the end and wraps to 100.
    size_t i = 0;
    while (i < std::size(kLevels) && kLevels[i] >= percent_) ++i;  // the first level below this one
    choice_.choose(i < std::size(kLevels) ? kLevels[i] : kLevels[0]);
}

void VolumeStore::save() {
    if (choice_.save()) apply();
}

void VolumeStore::apply() {
    const bool named = g_.settings.volume || g_.settings.runVolume;
    // Until a first hand-over, 100 is skipped unless a setting names a volume.
    if (applied_ ? *applied_ == percent_ : percent_ == 100 && !named) return;
    applied_ = percent_;
    if (g_.platform.audio) g_.platform.audio->setVolume(percent_);
}

}  // namespace lp
