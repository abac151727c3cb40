// The cheer of a placement (sparkles, the squash of the placed picture) and the
// guiding hand: clips of their own that leave the board's play exactly as it was.
#include <cmath>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class Cheer : public GameFixture {
protected:
    void enter(int tile = 1) {
        openTile(tile);
        F().overlap = 60;
    }
    ClipPtr front() { return F().shuffledDeck.front(); }
    int slotOf(const ClipPtr& piece) {
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == piece) return i;
        return -1;
    }
    ClipPtr frontTarget() { return F().drop[slotOf(front())]; }
    // Places the front piece; returns its target.
    ClipPtr placeFront() {
        ClipPtr t = frontTarget();
        const Point p = t->stagePosition();
        dragFront(p.x, p.y);
        return t;
    }
    // The run-time clips of the class on the stage (names: class + creation number).
    std::vector<ClipPtr> ofClass(const std::string& cls) {
        std::vector<ClipPtr> out;
        for (const ClipPtr& c : env.root()->children())
            if (c->cls().name == cls) out.push_back(c);
        return out;
    }
    bool rootHearsTouches() {
        return !env.root()->listenerKeys("touchBegin").empty() || !env.root()->listenerKeys("touchEnd").empty();
    }
};

struct Look {
    double x, y, w, h, rotation, alpha;
    int frame;
    bool visible;
    bool operator==(const Look&) const = default;
};
Look lookOf(const Clip& c) {
    return {c.x(), c.y(), c.width(), c.height(), c.rotation(), c.alpha(), c.currentFrame(), c.visible()};
}

TEST_F(Cheer, APlacementCheersOverTheTargetAndLeavesItAsThePlacementSetIt) {
    enter();
    ClipPtr next = F().shuffledDeck[1];
    const std::string name = B().board()->slot(char('A' + slotOf(front())))->sound;
    clearCalls();
    ClipPtr target = placeFront();
    const Look placed = lookOf(*target);
    EXPECT_EQ(placed.alpha, 1);
    EXPECT_EQ(placed.frame, 2);
    // The sounds and the next piece are the drag's and the placement's own, at once.
    EXPECT_EQ(sounds(), std::vector<std::string>({"dragstart", name}));
    ASSERT_EQ(front(), next);
    EXPECT_DOUBLE_EQ(next->x(), clip("startMC")->x());
    EXPECT_TRUE(next->visible());

    auto squash = ofClass("Squash");
    auto stars = ofClass("Sparkle");
    ASSERT_EQ(squash.size(), 1u);
    EXPECT_GE(stars.size(), 6u);
    ClipPtr copy = squash[0]->childByName("picture");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->currentFrame(), 2);  // the placed look
    EXPECT_EQ(squash[0]->stagePosition().x, target->stagePosition().x);
    EXPECT_EQ(squash[0]->stagePosition().y, target->stagePosition().y);

    double widest = 0, tallest = 0;
    int flashes = 0;  // rises then falls
    double lastAlpha = 0;
    bool rose = false;
    for (int t = 0; t < 40; ++t) {
        EXPECT_EQ(lookOf(*target), placed) << "tick " << t;
        for (const ClipPtr& c : ofClass("Squash")) {
            EXPECT_FALSE(c->touchable());
            EXPECT_GE(c->scaleX(), 1.0);  // never smaller than the target it lies on
            EXPECT_GE(c->scaleY(), 1.0);
            widest = std::max(widest, c->scaleX() / c->scaleY());
            tallest = std::max(tallest, c->scaleY() / c->scaleX());
        }
        auto now = ofClass("Sparkle");
        for (const ClipPtr& s : now) EXPECT_FALSE(s->touchable());
        if (!now.empty()) {
            const double a = now.front()->alpha();
            if (a > lastAlpha) rose = true;
            if (a < lastAlpha && rose) ++flashes, rose = false;
            lastAlpha = a;
        }
        ticks(1);
    }
    EXPECT_GT(widest, 1.1);   // squashed ...
    EXPECT_GT(tallest, 1.08); // ... and stretched
    EXPECT_EQ(flashes, 1);    // the sparkles come and fade once
    EXPECT_TRUE(ofClass("Squash").empty());
    EXPECT_TRUE(ofClass("Sparkle").empty());
    EXPECT_FALSE(env.ticker().has(PlacementCheer::kTickKey));
}

TEST_F(Cheer, ThePlacementSaysOnlyTheNameAndTheTargetStillTakesItsTap) {
    enter();
    const int slot = slotOf(front());
    const std::string name = B().board()->slot(char('A' + slot))->sound;
    ClipPtr target = frontTarget();
    const Point p = target->stagePosition();
    Point s = front()->stagePosition();
    down(1, s.x, s.y);
    clearCalls();
    move(1, p.x, p.y);
    EXPECT_EQ(sounds(), std::vector<std::string>{name});
    up(1, p.x, p.y);
    ticks(3);
    ASSERT_FALSE(ofClass("Squash").empty());
    clearCalls();
    tap(p.x, p.y);  // lands on the squash's copy, which takes no touch: the target spins and speaks
    EXPECT_EQ(sounds(), std::vector<std::string>{name});
    EXPECT_TRUE(B().rotating(slot));
}

TEST_F(Cheer, HomeDuringTheCheerTakesItAllAway) {
    enter();
    placeFront();
    ticks(2);
    ASSERT_FALSE(ofClass("Sparkle").empty());
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_EQ(B().cheer().running(), 0u);
    EXPECT_FALSE(env.ticker().has(PlacementCheer::kTickKey));
    ticks(60);
    EXPECT_TRUE(ofClass("Sparkle").empty());
    EXPECT_TRUE(ofClass("Squash").empty());
}

// Leaving a board by its last placement leaves that placement's cheer playing over
// the celebration; Home there takes it away.
TEST_F(Cheer, TheLastPlacementsCheerPlaysOnOverTheCelebration) {
    enter(2);
    solveBoard();
    ASSERT_EQ(app->currentPosition(), 5);
    EXPECT_FALSE(ofClass("Sparkle").empty()) << "leaving the board did not cut the cheer short";
    EXPECT_EQ(B().cheer().running(), 1u);
    ticks(2);
    EXPECT_FALSE(ofClass("Sparkle").empty());
    tap("Home_btn");
    EXPECT_TRUE(ofClass("Sparkle").empty());
    ticks(1);
    EXPECT_EQ(B().cheer().running(), 0u);
    EXPECT_FALSE(env.ticker().has(PlacementCheer::kTickKey));
}

// ---- the guiding hand -------------------------------------------------------------------

constexpr int kQuietTicks = 360;  // 6 s

TEST_F(Cheer, AfterSixQuietSecondsAHandShowsTheDragTwiceThenRests) {
    enter();
    ClipPtr piece = front();
    const Look pieceAt = lookOf(*piece);
    const Point from = piece->stagePosition(), to = frontTarget()->stagePosition();
    clearCalls();
    ticks(kQuietTicks - 1);
    EXPECT_TRUE(ofClass("Hand").empty());
    ticks(1);
    auto hands = ofClass("Hand");
    ASSERT_EQ(hands.size(), 1u);
    ClipPtr hand = hands[0];
    EXPECT_FALSE(hand->touchable());
    EXPECT_EQ(hand->stagePosition().x, from.x);
    EXPECT_EQ(hand->stagePosition().y, from.y);
    int arrivals = 0;
    bool there = false;
    for (int t = 0; t < 2 * GuideHand::kPassTicks + 5 && hand->onStage(); ++t) {
        ticks(1);
        EXPECT_EQ(lookOf(*piece), pieceAt) << "the hand moved the piece, tick " << t;
        const Point h = hand->stagePosition();
        const bool atTarget = std::hypot(h.x - to.x, h.y - to.y) < 1e-6;
        if (atTarget && !there) ++arrivals;
        there = atTarget;
    }
    EXPECT_EQ(arrivals, 2);
    EXPECT_FALSE(hand->onStage());
    EXPECT_FALSE(env.ticker().has(GuideHand::kTickKey));
    // It rests: no sound, and no hand again while nothing happens.
    ticks(3 * kQuietTicks);
    EXPECT_TRUE(ofClass("Hand").empty());
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Cheer, AnyTouchHidesTheHandAndTheQuietTimeStartsAgain) {
    // A touch on the piece reaches the board: the hand goes in the same event and the
    // wait counts from the lift. One on no clip at all is seen by the next tick, and
    // while it rests (every kRecheckMs): the wait counts from when it was last seen.
    const int recheck = static_cast<int>(GuideHand::kRecheckMs * 60 / 1000);
    struct Case { const char* what; bool onPiece; int ticksToHide, stillQuiet; } cases[] = {
        {"piece", true, 0, kQuietTicks - 1}, {"nothing", false, 1, kQuietTicks - recheck - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        ticks(kQuietTicks + 60);
        ASSERT_EQ(ofClass("Hand").size(), 1u);
        const Point p = c.onPiece ? front()->stagePosition() : Point{980, 740};
        ASSERT_EQ(env.hitTest(p.x, p.y) != nullptr, c.onPiece);
        down(1, p.x, p.y);
        ticks(c.ticksToHide);
        EXPECT_TRUE(ofClass("Hand").empty());
        ticks(2 * kQuietTicks);  // a finger that rests does not bring it back
        EXPECT_TRUE(ofClass("Hand").empty());
        up(1, p.x, p.y);
        ticks(c.stillQuiet);
        EXPECT_TRUE(ofClass("Hand").empty());
        ticks(kQuietTicks - c.stillQuiet);
        EXPECT_EQ(ofClass("Hand").size(), 1u);
        tap("Home_btn");
    }
}

TEST_F(Cheer, AKeyOrSwitchPressIsInputToo) {
    // A child playing by keys or one switch touches nothing: each press hides the
    // hand and starts the quiet time again, as a touch does.
    for (const char* k : {"Tab", "Space"}) {
        SCOPED_TRACE(k);
        enter();
        ticks(kQuietTicks + 60);
        ASSERT_EQ(ofClass("Hand").size(), 1u);
        key(k);
        EXPECT_TRUE(ofClass("Hand").empty());
        ticks(kQuietTicks - 1);
        EXPECT_TRUE(ofClass("Hand").empty());
        ticks(1);
        EXPECT_EQ(ofClass("Hand").size(), 1u);
        tap("Home_btn");
    }
}

TEST_F(Cheer, APlacementStartsTheWaitAgainAndTheHandLeadsTheNewPiece) {
    enter();
    ticks(240);
    placeFront();
    ticks(kQuietTicks - 1);
    EXPECT_TRUE(ofClass("Hand").empty());
    ticks(1);
    ASSERT_EQ(ofClass("Hand").size(), 1u);
    const Point to = frontTarget()->stagePosition();
    ticks(100);  // carried all the way in the first pass
    const Point h = ofClass("Hand")[0]->stagePosition();
    EXPECT_NEAR(h.x, to.x, 1e-6);
    EXPECT_NEAR(h.y, to.y, 1e-6);
}

TEST_F(Cheer, TheHandNeverOutlivesItsBoard) {
    // Home while it shows: gone, and nothing of it waits or listens on the menu.
    const size_t menuAppListeners = env.appListenerCount();
    enter();
    ticks(kQuietTicks + 30);
    ASSERT_EQ(ofClass("Hand").size(), 1u);
    tap("Home_btn");
    EXPECT_TRUE(ofClass("Hand").empty());
    EXPECT_FALSE(B().guide().shown());
    EXPECT_FALSE(env.ticker().has(GuideHand::kTickKey));
    EXPECT_FALSE(rootHearsTouches());
    EXPECT_EQ(env.appListenerCount(), menuAppListeners);
    ticks(kQuietTicks * 2);
    EXPECT_TRUE(ofClass("Hand").empty());
    EXPECT_EQ(env.ticker().pendingDelayed(), 0u);
    // The last placement leads to the celebration, where the hand never shows.
    enter(2);
    solveBoard();
    ASSERT_EQ(app->currentPosition(), 5);
    EXPECT_FALSE(rootHearsTouches());
    ticks(kQuietTicks * 3);
    EXPECT_TRUE(ofClass("Hand").empty());
}

TEST_F(Cheer, TheSceneShowsTheHandOnBothStages) {
    enter(8);
    ASSERT_EQ(app->currentPosition(), 16);
    solveBoard();
    ASSERT_EQ(app->currentPosition(), 17);
    ticks(kQuietTicks);
    ASSERT_EQ(ofClass("Hand").size(), 1u);
    EXPECT_EQ(ofClass("Hand")[0]->stagePosition().x, front()->stagePosition().x);
}

// Home is the way back: nothing of the cheer or the hand lies over it, on any board.
TEST_F(Cheer, NothingOfTheCheerOrTheHandCoversHome) {
    for (int p : {2, 4, 6, 8, 10, 12, 14, 16, 17}) {
        SCOPED_TRACE(p);
        reach(p);
        F().overlap = 60;
        ClipPtr home = clip("Home_btn");
        ASSERT_TRUE(home);
        const Rect h = home->stageTransform().mapRect(home->localBounds());
        int checked = 0;
        auto checkClear = [&](const char* when) {
            for (const char* cls : {"Sparkle", "Squash", "Hand"})
                for (const ClipPtr& c : ofClass(cls)) {
                    if (c->alpha() <= 0) continue;
                    const Rect r = c->stageTransform().mapRect(c->localBounds());
                    const bool over = r.x < h.x + h.w && h.x < r.x + r.w && r.y < h.y + h.h && h.y < r.y + r.h;
                    EXPECT_FALSE(over) << c->name() << " over Home " << when;
                    ++checked;
                }
        };
        while (app->currentPosition() == p && !F().shuffledDeck.empty()) {
            ticks(kQuietTicks);
            for (int t = 0; t < 2 * GuideHand::kPassTicks; t += 5, ticks(5)) checkClear("(hand)");
            placeFront();
            for (int t = 0; t < PlacementCheer::kSparkleTicks; t += 3, ticks(3)) checkClear("(cheer)");
            ticks(40);
        }
        EXPECT_GT(checked, 100);  // the hand and the cheer of every piece were looked at
        tap("Home_btn");
    }
}

}  // namespace
}  // namespace lp::test
