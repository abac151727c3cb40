// The celebration and its balloons.
#include <algorithm>
#include <cmath>

#include "reward/celebration.hpp"
#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

// The balloons are looked up afresh on each call as direct children of the root whose names start
// with "Balloon", so a removed one drops out of the list. The board helper starts from the menu
// and stops at the moment the celebration is entered, with no tick spent in it. Its assertion ends
// only the helper, so a test carries on after that failure.
class Celebration : public GameFixture {
protected:
    std::vector<ClipPtr> balloons() {
        std::vector<ClipPtr> b;
        for (const auto& c : env.root()->children())
            if (c->name().rfind("Balloon", 0) == 0) b.push_back(c);
        return b;
    }
    void finishBoard() {
        openTile(1);
        solveBoard();
        ASSERT_EQ(app->currentPosition(), 3);
    }
};

TEST_F(Celebration, TenBalloonsWithinTheirRangesForManySeeds) {
    for (uint64_t seed : {1u, 2u, 3u, 42u, 1000u, 65535u}) {
        SCOPED_TRACE(seed);
        // Nothing is queued here, so every draw comes from this stream and a failing seed can be
        // replayed. Tapping Home at the end of the pass puts the game back at the menu, which the
        // next seed's finishBoard needs.
        rnd.gen.seed(seed);
        finishBoard();
        auto b = balloons();
        ASSERT_EQ(b.size(), 10u);
        EXPECT_EQ(env.root()->children().back()->name().rfind("Balloon", 0), 0u);  // above Home
        for (auto& c : b) {
            EXPECT_GE(c->currentFrame(), 1);
            EXPECT_LE(c->currentFrame(), 8);
            EXPECT_FALSE(c->isPlaying());
            EXPECT_TRUE(c->cacheAsBitmap());
            EXPECT_GE(c->x(), 0);
            EXPECT_LT(c->x(), 1024);
            EXPECT_GE(c->y(), 768 + c->height());
            // Balloons start below the 768 high stage, with an extra depth of 0 to 499.
            EXPECT_LE(c->y(), 768 + c->height() + 499);
        }
        EXPECT_FALSE(clip("startMC"));
        EXPECT_TRUE(clip("Home_btn"));
        tap("Home_btn");
        EXPECT_TRUE(balloons().empty());
    }
}

// The four draws per balloon, in order: rise time, x, extra depth, colour.
TEST_F(Celebration, BalloonDrawsDecideRiseTimePlaceAndColour) {
    // The expected values fit 6 + floor(6d) seconds, 1024x across, floor(500 extra) deeper and
    // frame 1 + floor(8 colour). For the draws 0.5, 0.25, 0.5, 0.5 that is 9 seconds, x 256, depth
    // 250 and frame 5.
    struct { double d, x, extra, colour; int seconds; double px; int depth; int frame; } cases[] = {
        {0.0, 0.0, 0.0, 0.0, 6, 0, 0, 1}, {0.99999, 0.99999, 0.99999, 0.99999, 11, 1023.98976, 499, 8},
        {0.5, 0.25, 0.5, 0.5, 9, 256, 250, 5}};
    for (auto c : cases) {
        SCOPED_TRACE(c.seconds);
        openTile(1);
        // All pieces but one are placed first, because the last one ends the board and sets off
        // the draws that the queue must feed.
        while (F().shuffledDeck.size() > 1) {
            ClipPtr p = F().shuffledDeck.front();
            for (int i = 0; i < kSlots; ++i)
                if (F().drag[i] == p) { Point t = F().drop[i]->stagePosition(); dragFront(t.x, t.y); }
            ticks(40);
        }
        rnd.queued = {0.0};  // the praise
        // All ten balloons get the same four numbers, so looking at the first in the list is
        // enough. The praise takes its number before them; without that entry every balloon's
        // draws would shift by one.
        for (int i = 0; i < 10; ++i) rnd.queued.insert(rnd.queued.end(), {c.d, c.x, c.extra, c.colour});
        ClipPtr p = F().shuffledDeck.front();
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == p) { Point t = F().drop[i]->stagePosition(); dragFront(t.x, t.y); }
        ASSERT_EQ(app->currentPosition(), 3);
        ClipPtr b = balloons().front();
        EXPECT_NEAR(b->x(), c.px, 1e-6);
        EXPECT_DOUBLE_EQ(b->y(), 768 + b->height() + c.depth);
        EXPECT_EQ(b->currentFrame(), c.frame);
        // The drag stops without a tick once the piece is placed, so the rise is counted from its
        // very start. At 60 ticks a second, 6 seconds means still on the way after 359 ticks and
        // exactly at the top after 360.
        ticks(c.seconds * 60 - 1);
        EXPECT_GT(b->y(), -b->height());
        ticks(1);
        EXPECT_DOUBLE_EQ(b->y(), -b->height());
        EXPECT_NEAR(b->x(), c.px, 1e-6);
        tap("Home_btn");
    }
}

TEST_F(Celebration, BurstingAllTenCountsInOrderEachWithAPop) {
    finishBoard();
    clearCalls();
    auto b = balloons();
    for (size_t i = 0; i < b.size(); ++i) {
        // No tick passes between the taps, so the rise can't move the balloon away from the point
        // where it is put.
        b[i]->setX(512);
        b[i]->setY(384);
        tap(512, 384);
        EXPECT_GE(b[i]->currentFrame(), 11);
        env.root()->addChild(b[i]);  // keep it out of the way: nothing else moves it here
        b[i]->setX(-500);
    }
    auto s = sounds();
    ASSERT_EQ(s.size(), 20u);
    for (int n = 1; n <= 10; ++n) {
        // Each burst adds two sounds, the pop and then the number: for n = 3 they are s[4] and
        // s[5], the latter "b3".
        const std::string pop = s[2 * (n - 1)];
        EXPECT_TRUE(pop == "balloon1" || pop == "balloon2" || pop == "balloon3") << pop;
        EXPECT_EQ(s[2 * (n - 1) + 1], "b" + std::to_string(n));
    }
    ticks(12);
    EXPECT_TRUE(balloons().empty());  // each burst took itself away at frame 21
}

TEST_F(Celebration, SecondClickOnABurstingBalloonAndCountsAboveTenStaySilent) {
    finishBoard();
    auto b = balloons();
    b[0]->setX(512);
    b[0]->setY(384);
    tap(512, 384);
    clearCalls();
    // The other balloons still wait below the stage, so this tap can only meet the one already
    // bursting.
    tap(512, 384);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(F().count, 1);
    // Setting the count by hand saves ten bursts. The next one still raises it to 11 and pops, but
    // no number is spoken.
    F().count = 10;
    b[1]->setX(300);
    b[1]->setY(300);
    tap(300, 300);
    EXPECT_EQ(F().count, 11);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].rfind("balloon", 0), 0u);
}

TEST_F(Celebration, HomeDuringABurstLeavesNothingBehind) {
    finishBoard();
    auto b = balloons();
    b[0]->setX(512);
    b[0]->setY(384);
    tap(512, 384);
    tap("Home_btn");
    EXPECT_TRUE(balloons().empty());
    EXPECT_EQ(F().count, 0);
    // Long enough for the interrupted burst to have run out, so anything it left behind would show
    // by now.
    ticks(30);
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_TRUE(balloons().empty());
}

// ---- Home's pulse --------------------------------------------------------------------------

bool anyBalloonUp(const std::vector<ClipPtr>& b) {
    // A balloon is done when it has left the stage list or reached -height, the exact end of its
    // rise. The caller's pointers keep removed clips alive, so they can still be asked.
    for (const ClipPtr& c : b)
        if (c->onStage() && c->y() > -c->height()) return true;
    return false;
}

TEST_F(Celebration, HomePulsesOnceTheBalloonsHaveRisenAndComesBackToItsOwnSize) {
    finishBoard();
    ClipPtr home = clip("Home_btn");
    const double sx = home->scaleX(), sy = home->scaleY(), x = home->x(), y = home->y();
    auto b = balloons();
    clearCalls();
    int risen = 0;
    // The slowest rise takes 11 seconds, or 660 ticks, so the limit of 720 only stops a loop that
    // would never end.
    for (; anyBalloonUp(b) && risen < 12 * 60; ++risen) {
        ASSERT_EQ(home->scaleX(), sx) << "Home pulses while balloons still rise, tick " << risen;
        ticks(1);
    }
    ASSERT_LT(risen, 12 * 60);
    // Three pulses of a second, each up to 1.1 and back, then Home rests at its own size.
    int pulses = 0, bigTicks = 0;
    double peak = 0;
    bool big = false;
    for (int t = 0; t < 3 * (lp::Celebration::kPulseTicks + lp::Celebration::kRestTicks) + 10; ++t) {
        ticks(1);
        EXPECT_DOUBLE_EQ(home->scaleX() / sx, home->scaleY() / sy);
        EXPECT_EQ(home->x(), x);
        EXPECT_EQ(home->y(), y);
        peak = std::max(peak, home->scaleX() / sx);
        // A pulse is counted when the scale goes from resting to larger, so one long swell counts
        // once however many ticks it lasts.
        const bool nowBig = home->scaleX() > sx;
        if (nowBig && !big) ++pulses;
        bigTicks += nowBig;
        big = nowBig;
    }
    EXPECT_EQ(pulses, 3);
    EXPECT_NEAR(peak, 1.1, 1e-9);
    EXPECT_NEAR(bigTicks / 3.0, lp::Celebration::kPulseTicks, 2);  // about a second each
    EXPECT_EQ(home->scaleX(), sx);  // exactly its own values again
    EXPECT_EQ(home->scaleY(), sy);
    EXPECT_FALSE(env.ticker().has(lp::Celebration::kTickKey));
    EXPECT_TRUE(sounds().empty());
    // Ten more seconds show that the pulsing doesn't start again.
    ticks(600);
    EXPECT_EQ(home->scaleX(), sx);
}

TEST_F(Celebration, BurstingEveryBalloonStartsThePulseAndATapOnPulsingHomeGoesHome) {
    finishBoard();
    ClipPtr home = clip("Home_btn");
    const double sx = home->scaleX();
    auto b = balloons();
    for (size_t i = 0; i < b.size(); ++i) {
        b[i]->setX(512);
        b[i]->setY(384);
        tap(512, 384);
        env.root()->addChild(b[i]);
        b[i]->setX(-500);
    }
    ticks(5);
    EXPECT_EQ(home->scaleX(), sx);  // the bursts are still playing
    // Now 35 ticks after the last burst, the bursts have ended and the first pulse, about a second
    // long, is under way.
    ticks(30);
    ASSERT_GT(home->scaleX(), sx);
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    // Leaving in the middle of a pulse must also remove its ticker entry, or it would go on
    // running at the menu.
    EXPECT_FALSE(env.ticker().has(lp::Celebration::kTickKey));
}

}  // namespace
}  // namespace lp::test
