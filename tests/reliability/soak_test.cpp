// A short soak: rounds of play through all eight puzzles and their celebrations; the engine's
// object counts come back to the same values after every round (bench/soak runs the hour).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "monkey.hpp"
#include "play.hpp"
#include "proc.hpp"

namespace lp::rel {
namespace {

TEST(Soak, RoundsOfPlayLeaveNoObjectsBehind) {
    const int rounds = std::getenv("LP_SOAK_ROUNDS") ? std::atoi(std::getenv("LP_SOAK_ROUNDS")) : 5;
    Game g(dataDir(), 11);
    Session& s = *g.session;
    const LineRunner run = runOn(s);
    std::vector<Counts> after;
    for (int r = 1; r <= rounds; ++r) {
        std::string why;
        ASSERT_TRUE(playRound(s, run, &why)) << "round " << r << ": " << why;
        after.push_back(countsOf(s));
        const Counts& c = after.back();
        std::cout << "round " << r << " at " << s.env().nowMs() / 60000 << " min: " << c.residentKb << " kB, "
                  << c.clips << " clips, " << c.listeners << " listeners, " << c.tweens << " tweens, "
                  << c.tickCallbacks << " tick callbacks, " << c.delayedCalls << " delayed calls\n";
    }
    ASSERT_GE(after.size(), 3u);
    for (size_t r = 2; r < after.size(); ++r) {
        EXPECT_EQ(after[r].clips, after[1].clips) << "round " << r + 1;
        EXPECT_EQ(after[r].listeners, after[1].listeners) << "round " << r + 1;
        EXPECT_EQ(after[r].tweens, after[1].tweens) << "round " << r + 1;
        EXPECT_EQ(after[r].tickCallbacks, after[1].tickCallbacks) << "round " << r + 1;
        EXPECT_EQ(after[r].delayedCalls, after[1].delayedCalls) << "round " << r + 1;
    }
    // Between rounds the menu is at rest: nothing left running.
    EXPECT_EQ(after.back().tweens + after.back().tickCallbacks + after.back().delayedCalls, 0u);
}

}  // namespace
}  // namespace lp::rel
