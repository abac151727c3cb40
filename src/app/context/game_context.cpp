/*
 * Gives the game's modules logging, trace, sound, music and random numbers through platform parts
 * that may be absent, and moves between screens by label or by step. Work that needs packages goes
 * through whenReady, which runs it at once or fetches what is lacking and lets pollWait check
 * again tick by tick.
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
    // Advances even without an audio device, and never moves back: 500 ms started at 1000, then
    // 200 ms at 1100, still ends at 1500.
    if (s) soundUntilMs_ = std::max(soundUntilMs_, env.nowMs() + s->lengthMs());
}

double GameContext::random() const { return platform.random ? platform.random->next() : 0.0; }

namespace {
constexpr int kMusicLoops = 2147483647;  // 2^31 - 1: until something stops it
}

void GameContext::startMusic() {
    if (fields.musicPlaying || !fields.MusicOn) return;
    if (!atHand({kMusicPackage})) return;  // the menu starts it once its package came
    // Returning before the flag is set lets a later call try again.
    fields.musicPlaying = true;
    if (platform.audio) platform.audio->playMusic("music.mp3", kMusicLoops);
}

int GameContext::positionOf(const std::string& label) const {
    for (const auto& [p, l] : layout.labels)
        if (l == label) return p;
    return 0;
}

void GameContext::jumpToLabel(const std::string& label) {
    if (const int p = positionOf(label); p > 0) return goToPosition(p);
    log("no position carries the label " + label);
}

bool GameContext::atHand(const PackageNames& packages) const {
    if (!platform.packages) return true;
    for (const std::string& p : packages)
        if (!p.empty() && !platform.packages->ready(p)) return false;
    return true;
}

void GameContext::whenReady(const PackageNames& packages, const std::string& key, std::function<void()> fn) {
    // Raised even when fn runs at once, so an older poll of this key finds its serial outdated and
    // ends without running its own fn.
    const int serial = ++waits_[key];
    waiting_.erase(key);
    if (atHand(packages)) return fn();
    for (const std::string& p : packages)
        if (!p.empty() && !platform.packages->ready(p)) platform.packages->fetch(p);
    waiting_[key] = serial;
    pollWait(packages, key, serial, std::move(fn));
}

void GameContext::pollWait(const PackageNames& packages, const std::string& key, int serial, std::function<void()> fn) {
    env.delay(1000.0 / Env::kTicksPerSecond, "packageWait:" + key, [this, packages, key, serial, fn]() mutable {
        if (waits_[key] != serial) return;  // replaced or dropped
        if (!atHand(packages)) return pollWait(packages, key, serial, std::move(fn));
        // Cleared before fn runs, so that fn may start a new wait under the same key without its
        // entry being erased afterwards.
        waiting_.erase(key);
        fn();
    });
}

void GameContext::goToNextPosition() {
    // Does nothing on the last position.
    if (position_ < layout.positions) goToPosition(position_ + 1);
}

}  // namespace lp
