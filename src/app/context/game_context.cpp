/*
 * Carries out the services the modules share: clip lookup by name, trace, log, sound, random
 * numbers and moves, doing without a platform service that is absent.
 */
#include "app/context/game_context.hpp"

#include <algorithm>

namespace lp {

ClipPtr GameContext::named(const std::string& name) const {
    auto it = authored_.find(name);
    return it == authored_.end() ? nullptr : it->second;
}

void GameContext::record(const std::string& ev, nlohmann::json f) const {
    if (trace) trace->record(ev, std::move(f));
}

void GameContext::log(const std::string& line) const {
    if (platform.log) platform.log->line(line);
}

void GameContext::play(const SoundRef& s) const {
    if (s && platform.audio) platform.audio->play(s);
    // Counted even without audio output. The later end wins: at 5000 ms, a 500 ms sound leaves an
    // end of 7000 unchanged.
    if (s) soundUntilMs_ = std::max(soundUntilMs_, env.nowMs() + s->lengthMs());
}

double GameContext::random() const { return platform.random ? platform.random->next() : 0.0; }

void GameContext::jumpToLabel(const std::string& label) {
    for (const auto& [p, l] : layout.labels)
        if (l == label) return goToPosition(p);
    log("no position carries the label " + label);
}

void GameContext::advance() {
    if (position_ < layout.positions) goToPosition(position_ + 1);
}

}  // namespace lp
