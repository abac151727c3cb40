#include "engine/ticker.hpp"

#include <algorithm>

namespace lp {

namespace {
// Tick times are sums of 1000/60: allow for rounding when comparing with a due time.
constexpr double kDueSlackMs = 1e-6;
}  // namespace

void Ticker::add(const std::string& key, std::function<void()> fn) {
    if (has(key)) return;
    cbs_.push_back({key, std::move(fn), true});
}

void Ticker::remove(const std::string& key) {
    for (auto it = cbs_.begin(); it != cbs_.end(); ++it) {
        if (!it->alive || it->key != key) continue;
        if (running_ > 0)
            it->alive = false;  // swept after the tick; a dead entry never runs
        else
            cbs_.erase(it);
        return;
    }
}

bool Ticker::has(const std::string& key) const {
    return std::any_of(cbs_.begin(), cbs_.end(), [&](const Cb& c) { return c.alive && c.key == key; });
}

size_t Ticker::count() const {
    return static_cast<size_t>(std::count_if(cbs_.begin(), cbs_.end(), [](const Cb& c) { return c.alive; }));
}

std::vector<std::string> Ticker::keys() const {
    std::vector<std::string> out;
    for (const Cb& c : cbs_)
        if (c.alive) out.push_back(c.key);
    return out;
}

void Ticker::runTick() {
    // Only the callbacks registered when the tick starts run; ones added now wait for the next tick.
    const size_t n = cbs_.size();
    ++running_;
    for (size_t i = 0; i < n && i < cbs_.size(); ++i) {
        if (!cbs_[i].alive) continue;
        // A copy: the callback may add entries (reallocating the vector) or remove itself.
        std::function<void()> fn = cbs_[i].fn;
        if (fn) fn();
    }
    --running_;
    if (running_ == 0)
        cbs_.erase(std::remove_if(cbs_.begin(), cbs_.end(), [](const Cb& c) { return !c.alive; }), cbs_.end());
}

void Ticker::delay(double nowMs, double ms, std::string key, std::function<void()> fn) {
    if (!(ms > 0)) ms = 0;  // negative or NaN: as soon as possible
    delayed_.push_back({nowMs + ms, seq_++, std::move(key), std::move(fn)});
}

void Ticker::runDelayed(double nowMs) {
    // The due calls are taken out first: calls scheduled while they fire wait for
    // a later tick, so a call that schedules itself with no delay cannot spin here.
    std::vector<Delayed> due;
    auto keep = std::stable_partition(delayed_.begin(), delayed_.end(),
                                      [&](const Delayed& d) { return d.due > nowMs + kDueSlackMs; });
    due.assign(std::make_move_iterator(keep), std::make_move_iterator(delayed_.end()));
    delayed_.erase(keep, delayed_.end());
    std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (Delayed& d : due)
        if (d.fn) d.fn();
}

double Ticker::nextDueMs() const {
    double best = -1;
    for (const Delayed& d : delayed_)
        if (best < 0 || d.due < best) best = d.due;
    return best;
}

size_t Ticker::pendingDelayed(const std::string& key) const {
    return static_cast<size_t>(std::count_if(delayed_.begin(), delayed_.end(), [&](const Delayed& d) { return d.key == key; }));
}

}  // namespace lp
