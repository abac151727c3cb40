// When the audio's stream closes in the quiet and opens again, on a clock the test moves.
#include <gtest/gtest.h>

#include <limits>

#include "platform/common/quiet_stream.hpp"

namespace lp {
namespace {

using State = QuietStream::State;
constexpr double kNever = std::numeric_limits<double>::infinity();

// Open at 0, a sound asked for at 1000 that ends at 3000: quiet from 3000, closing at 8000.
QuietStream openWithOneSound() {
    QuietStream q(5000);
    q.opened(0);
    EXPECT_FALSE(q.asked(1000, 3000));
    return q;
}

TEST(QuietStream, ClosesOnlyOnceQuietForItsTimeAfterTheLastSoundEnded) {
    struct Case {
        const char* name;
        double at;
        bool sounding;
        bool closes;
        double nextCloseMs;  // closesAtMs() after the check
    };
    const Case cases[] = {
        {"before the sound's end", 2000, false, false, 8000},
        {"a moment too early", 7999, false, false, 8000},
        {"quiet for its time", 8000, false, true, kNever},
        {"late, but the device still plays", 9000, true, false, 14000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuietStream q = openWithOneSound();
        EXPECT_EQ(q.closesAtMs(), 8000);
        EXPECT_EQ(q.closeNow(c.at, c.sounding), c.closes);
        EXPECT_EQ(q.state(), c.closes ? State::Closing : State::Open);
        EXPECT_EQ(q.closesAtMs(), c.nextCloseMs);
    }
}

TEST(QuietStream, NeverClosesWhileTheMusicPlaysOrBeforeItFirstOpened) {
    QuietStream q(5000);
    EXPECT_FALSE(q.asked(0, 100));  // the first opening is under way
    EXPECT_FALSE(q.closeNow(1e6, false));
    EXPECT_EQ(q.state(), State::Opening);
    q.opened(10);
    q.music(true);
    EXPECT_EQ(q.closesAtMs(), kNever);
    EXPECT_FALSE(q.closeNow(1e6, false));
    q.music(false);  // stopped: quiet counts from the last request
    EXPECT_EQ(q.closesAtMs(), 5100);
    EXPECT_TRUE(q.closeNow(1e6, false));
}

// Each request that finds it closed opens it once; one made while it closes opens it again as
// soon as it has closed; opened again, the quiet counts afresh.
TEST(QuietStream, TheNextRequestOpensItOnceWhetherClosedOrClosing) {
    for (const bool whileClosing : {false, true}) {
        SCOPED_TRACE(whileClosing ? "asked while closing" : "asked once closed");
        QuietStream q = openWithOneSound();
        ASSERT_TRUE(q.closeNow(8000, false));
        if (whileClosing) {
            EXPECT_FALSE(q.asked(8100, 9000));  // the caller is busy closing: it opens after
            EXPECT_TRUE(q.closed());
        } else {
            EXPECT_FALSE(q.closed());
            EXPECT_EQ(q.state(), State::Closed);
            EXPECT_EQ(q.closesAtMs(), kNever);
            EXPECT_TRUE(q.asked(8100, 9000));
        }
        EXPECT_EQ(q.state(), State::Opening);
        EXPECT_FALSE(q.asked(8200, 8300));  // already opening: not twice
        EXPECT_FALSE(q.closeNow(20000, false));
        q.opened(8150);
        EXPECT_EQ(q.state(), State::Open);
        EXPECT_EQ(q.closesAtMs(), 14000);  // from the end of the sound asked for meanwhile
    }
}

}  // namespace
}  // namespace lp
