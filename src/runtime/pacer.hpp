// Pacing of the live loop: 60 ticks a second of tick time tied to real time.
// While something moves, ticks run as they fall due, at most kMaxCatchUp at
// once after a stall (the rest are dropped, so a slow frame never spirals).
// While nothing moves, ticks only carry time to the next delayed call: the
// loop sleeps until that call is due (or for input, with no limit when none
// is pending), and time spent waiting with nothing pending is not caught up.
// Times are real milliseconds from any fixed origin.
#pragma once
#include <cstdint>

namespace lp {

class Pacer {
public:
    static constexpr int kMaxCatchUp = 5;

    explicit Pacer(double nowMs, int64_t ticks = 0) { anchor(nowMs, ticks); }

    // Starts one pass of the loop (the catch-up count starts again).
    void beginRound() { run_ = 0; }
    // Whether tick number ticks + 1 runs now. Call again after each tick.
    bool due(double nowMs, int64_t ticks, bool moving);
    // How long the loop may wait for input: -1 for no limit.
    int waitMs(double nowMs, int64_t ticks, bool moving, double nextDelayedMs) const;
    // After a wait with no limit: the ticks of that time are not caught up.
    void resumeAfterIdle(double nowMs, int64_t ticks) { anchor(nowMs, ticks); }
    // Real time at which tick number `tick` falls due.
    double dueAt(int64_t tick) const;

private:
    void anchor(double nowMs, int64_t ticks) {
        anchorMs_ = nowMs;
        anchorTick_ = ticks;
    }
    double anchorMs_ = 0;
    int64_t anchorTick_ = 0;
    int run_ = 0;
};

}  // namespace lp
