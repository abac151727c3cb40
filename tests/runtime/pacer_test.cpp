// Pacing of the live loop, on made-up real times.
#include <gtest/gtest.h>

#include "runtime/pacer.hpp"

namespace lp {
namespace {

constexpr double kTick = 1000.0 / 60;

// Runs one pass of the loop at real time `now`: the ticks it runs.
int round(Pacer& p, double now, int64_t& ticks, bool moving) {
    p.beginRound();
    int n = 0;
    while (p.due(now, ticks, moving)) {
        ++ticks;
        ++n;
    }
    return n;
}

TEST(Pacer, MovingTicksFollowRealTimeAndNeverSpiralAfterAStall) {
    Pacer p(0);
    int64_t ticks = 0;
    EXPECT_EQ(round(p, 0, ticks, true), 0);
    EXPECT_EQ(p.waitMs(0, ticks, true, -1), 17);  // 16.67 ms, rounded up: never wake early
    for (int i = 1; i <= 120; ++i) EXPECT_EQ(round(p, i * kTick + 0.5, ticks, true), 1);
    EXPECT_EQ(ticks, 120);

    // A 1 s stall: five ticks catch up, the other 55 are dropped, and the pace
    // goes on from the time of the stall's end.
    const double stallEnd = 120 * kTick + 1000;
    EXPECT_EQ(round(p, stallEnd, ticks, true), Pacer::kMaxCatchUp);
    EXPECT_EQ(round(p, stallEnd + 1, ticks, true), 0);
    EXPECT_DOUBLE_EQ(p.dueAt(ticks + 1), stallEnd + kTick);
    EXPECT_EQ(round(p, stallEnd + kTick, ticks, true), 1);
}

TEST(Pacer, IdleSleepsUntilTheNextDelayedCallOrForever) {
    Pacer p(1000);  // tick 0 at real time 1000 ms
    int64_t ticks = 0;
    // A call due at 500 ms of tick time fires on tick 30: sleep until then.
    EXPECT_EQ(p.waitMs(1000, ticks, false, 500), 500);
    // Woken late at 1600 ms, the 36 ticks due by then all run: nothing moved on them, none is dropped.
    EXPECT_EQ(round(p, 1600, ticks, false), 36);
    // A call between ticks (701 ms) fires on the tick after it (43, at 716.67 ms).
    EXPECT_EQ(p.waitMs(1600, ticks, false, 701), 117);

    // Nothing pending: no limit; the idle time is not caught up afterwards.
    EXPECT_EQ(p.waitMs(1600, ticks, false, -1), -1);
    p.resumeAfterIdle(9000, ticks);
    EXPECT_EQ(round(p, 9000, ticks, true), 0);
    EXPECT_EQ(round(p, 9000 + kTick, ticks, true), 1);
    EXPECT_EQ(ticks, 37);
}

}  // namespace
}  // namespace lp
