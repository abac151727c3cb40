#include "app/idle_home.hpp"

#include <algorithm>

namespace lp {

namespace {
constexpr double kSlackMs = 1e-6;  // the ticker fires at or after the due time; rounding must not put it off a tick
}

void IdleHome::entered(int position) {
    ++round_;
    if (g_.settings.homeAfterIdleSeconds <= 0 || position == 1) return;
    enteredMs_ = g_.env.nowMs();
    checkAt(enteredMs_ + g_.settings.homeAfterIdleSeconds * 1000.0);
}

// One delayed call at a time: when it fires it either goes Home or sets the
// next one for the moment the wait would end, had no touch come since.
void IdleHome::checkAt(double dueMs) {
    const uint64_t round = round_;
    g_.env.delay(std::max(0.0, dueMs - g_.env.nowMs()), "homeAfterIdle", [this, round] { check(round); });
}

void IdleHome::check(uint64_t round) {
    if (round != round_ || g_.position() == 1) return;
    const double waitMs = g_.settings.homeAfterIdleSeconds * 1000.0;
    const double now = g_.env.nowMs();
    if (g_.env.activeTouches() > 0) {  // a finger resting on the screen is no idleness
        checkAt(now + waitMs);
        return;
    }
    const double since = std::max(enteredMs_, g_.env.lastTouchMs());
    if (now + kSlackMs < since + waitMs) {
        checkAt(since + waitMs);
        return;
    }
    g_.log("home after " + std::to_string(g_.settings.homeAfterIdleSeconds) + " s without a touch");
    g_.home();
}

}  // namespace lp
