#include "runtime/pacer.hpp"

#include <algorithm>
#include <cmath>

#include "automation/script.hpp"

namespace lp {

double Pacer::dueAt(int64_t tick) const {
    return anchorMs_ + static_cast<double>(tick - anchorTick_) * 1000.0 / Env::kTicksPerSecond;
}

bool Pacer::due(double nowMs, int64_t ticks, bool moving) {
    if (dueAt(ticks + 1) > nowMs) return false;
    if (!moving) return true;  // nothing changes on these ticks: they are cheap, run them all
    if (run_ < kMaxCatchUp) {
        ++run_;
        return true;
    }
    anchor(nowMs, ticks);      // a stall: drop the backlog
    return false;
}

int Pacer::waitMs(double nowMs, int64_t ticks, bool moving, double nextDelayedMs) const {
    int64_t next = ticks + 1;
    if (!moving) {
        if (nextDelayedMs < 0) return -1;
        next = std::max(next, waitTicks(nextDelayedMs));  // the tick on which the call fires
    }
    const double ms = dueAt(next) - nowMs;
    return ms <= 0 ? 0 : static_cast<int>(std::ceil(ms));
}

}  // namespace lp
