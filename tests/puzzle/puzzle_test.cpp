// Boards: set-up, drag and drop, the hint arrow and taps on placed pieces.
#include <algorithm>
#include <cmath>
#include <set>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class Board : public GameFixture {
protected:
    // Enters board 001 from its tile, then sets the tolerance.
    void enter(double overlap = 60, int tile = 1) {
        openTile(tile);
        F().overlap = overlap;
    }
    ClipPtr front() { return F().shuffledDeck.front(); }
    int frontSlot() {
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == front()) return i;
        return -1;
    }
    ClipPtr frontTarget() { return F().drop[frontSlot()]; }
    // Grabs the front piece and moves the finger so the piece lands at (x, y) in one step.
    void grabAndPut(double x, double y) {
        Point p = front()->stagePosition();
        down(1, p.x, p.y);
        move(1, x, y);
    }
    void failByTap() {
        Point p = front()->stagePosition();
        tap(p.x, p.y, 1);
        waitMs(500);
    }
};

TEST_F(Board, SetUpDealsEveryPieceAndOnlyTheFrontOneIsShown) {
    enter();
    EXPECT_EQ(F().shuffledDeck.size(), 6u);
    std::set<std::string> names;
    for (auto& p : F().shuffledDeck) names.insert(p->name());
    EXPECT_EQ(names.size(), 6u);
    for (auto& p : F().shuffledDeck) EXPECT_EQ(p->visible(), p == front()) << p->name();
    ClipPtr tray = clip("startMC");
    EXPECT_DOUBLE_EQ(front()->x(), tray->x());
    EXPECT_DOUBLE_EQ(F().startdragx.num(), tray->x());
    EXPECT_DOUBLE_EQ(F().startdragy.num(), tray->y());
    EXPECT_FALSE(clip("notouch"));
    EXPECT_FALSE(anyClip("myarrow")->touchable());
    // every slot's rectangle reaches exactly to the stage's right and bottom edges
    for (const auto& [k, r] : F().dragBounds) {
        if (k.find("001_") == std::string::npos) continue;
        EXPECT_DOUBLE_EQ(r.x + r.w, 1024 + 0.0) << k;
        EXPECT_DOUBLE_EQ(r.x, -(F().newWidth / 2.0)) << k;
        EXPECT_DOUBLE_EQ(r.y + r.h, 768.0) << k;
    }
}

TEST_F(Board, ShuffleDrawsOncePerPieceAndFollowsTheDraws) {
    rnd.queued = {0.99, 0.0, 0.5, 0.0, 0.0, 0.0};  // indices 5, 0, 2, 0, 0, 0 of the shrinking list
    enter();
    std::vector<std::string> order;
    for (auto& p : F().shuffledDeck) order.push_back(p->name());
    EXPECT_EQ(order, (std::vector<std::string>{"drag001_5", "drag001_0", "drag001_3", "drag001_1", "drag001_2",
                                               "drag001_4"}));
}

TEST_F(Board, SnapWindowIsOpenAndSquare) {
    struct { double dx, dy; bool snaps; } cases[] = {
        {34, 34, true}, {-34, -34, true}, {35, 0, false}, {0, -35, false}, {34.9, -34.9, true}, {-35, 20, false}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        enter(35);
        ClipPtr piece = front();
        ClipPtr target = frontTarget();
        Point t = target->stagePosition();
        grabAndPut(t.x + c.dx, t.y + c.dy);
        EXPECT_EQ(piece->parent() == nullptr, c.snaps);
        EXPECT_EQ(target->alpha() == 1, c.snaps);
        up(1, t.x + c.dx, t.y + c.dy);
        tap("Home_btn");
    }
}

TEST_F(Board, PlacementShowsThePictureSaysTheNameAndBringsTheNextPiece) {
    enter();
    ClipPtr piece = front();
    const int slot = frontSlot();
    ClipPtr target = F().drop[slot];
    F().failcounter = 0;
    clearCalls();
    Point t = target->stagePosition();
    grabAndPut(t.x, t.y);
    EXPECT_EQ(target->alpha(), 1);
    EXPECT_EQ(target->currentFrame(), 2);
    EXPECT_FALSE(piece->parent());
    EXPECT_EQ(piece->listenerCount(), 0u);
    EXPECT_TRUE(F().dragging.isFalse());
    EXPECT_EQ(sounds(), (std::vector<std::string>{"dragstart", B().board()->slots[slot].sound}));
    EXPECT_EQ(F().shuffledDeck.size(), 5u);
    EXPECT_TRUE(front()->visible());
    EXPECT_DOUBLE_EQ(front()->x(), clip("startMC")->x());
}

TEST_F(Board, EdgeTestIsStrict) {
    struct { double x; bool fails; } cases[] = {{3, false}, {2.9, true}, {1021, false}, {1021.1, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.x);
        enter();
        const double y = front()->y();
        grabAndPut(c.x, y);
        EXPECT_EQ(F().failcounter, c.fails ? 1 : 0);
        EXPECT_EQ(anyClip("notouch")->visible(), c.fails);
        up(1, c.x, y);
        tap("Home_btn");
    }
}

TEST_F(Board, UnmovedTapRestoresSizeCountsAFailureAndShieldsFor500ms) {
    enter();
    ClipPtr piece = front();
    const double w = piece->width();
    Point p = piece->stagePosition();
    tap(p.x, p.y, 1);
    EXPECT_EQ(F().failcounter, 1);
    EXPECT_TRUE(anyClip("notouch")->visible());
    EXPECT_TRUE(F().dragging.isTrue());
    EXPECT_DOUBLE_EQ(piece->x(), p.x);
    ticks(29);
    EXPECT_TRUE(F().dragging.isTrue());
    down(1, p.x, p.y);  // refused while shielded: no drag begins
    up(1, p.x, p.y);
    EXPECT_EQ(F().failcounter, 2);  // but the end still counts
    ticks(1);
    EXPECT_TRUE(F().dragging.isFalse());
    EXPECT_FALSE(anyClip("notouch")->visible());
    ticks(60);
    EXPECT_NEAR(piece->width(), w, 1e-9);
}

// Two failed drops 100 ms apart leave two shield-ending calls pending. The first
// opens the board and a new drag begins; the second fires during that drag and
// must leave it alone, or a second finger could take the piece from the first.
TEST_F(Board, StaleShieldCallLeavesARunningDragToItsFinger) {
    enter();
    ClipPtr piece = front();
    const Point p = piece->stagePosition();
    tap(p.x, p.y, 1);  // failed drop: its call ends the shield at 500 ms
    waitMs(100);
    tap(p.x, p.y, 1);  // refused while shielded, but its end fails again: a call at 600 ms
    ASSERT_EQ(F().failcounter, 2);
    waitMs(400);
    ASSERT_TRUE(F().dragging.isFalse());
    ASSERT_FALSE(anyClip("notouch")->visible());
    down(1, p.x, p.y);  // a new drag
    move(1, p.x + 20, p.y - 40);
    ASSERT_TRUE(F().dragging.isTrue());
    waitMs(100);  // the second call: the shield stays down, the drag stays on
    EXPECT_FALSE(anyClip("notouch")->visible());
    EXPECT_TRUE(F().dragging.isTrue());
    // A second finger on the piece does not take it: it stays with the first.
    const Point q = piece->stagePosition();
    down(2, q.x, q.y);
    move(2, q.x + 120, q.y + 10);
    EXPECT_NEAR(piece->x(), q.x, 1e-9);
    move(1, p.x + 40, p.y - 80);
    EXPECT_NEAR(piece->x(), p.x + 40, 1e-9);
    EXPECT_NEAR(piece->y(), p.y - 80, 1e-9);
    // Once the fingers are off, the board opens again after the shield.
    up(1, p.x + 40, p.y - 80);
    up(2, q.x + 120, q.y + 10);
    waitMs(600);
    EXPECT_TRUE(F().dragging.isFalse());
    EXPECT_FALSE(anyClip("notouch")->visible());
}

TEST_F(Board, OneAxisDropStaysWhereReleased) {
    enter();
    ClipPtr piece = front();
    const double y = piece->y();
    grabAndPut(300, y);
    up(1, 300, y);
    ticks(40);
    EXPECT_DOUBLE_EQ(piece->x(), 300);
    EXPECT_DOUBLE_EQ(piece->y(), y);
    EXPECT_EQ(F().failcounter, 1);
    EXPECT_DOUBLE_EQ(F().startdragx.num(), clip("startMC")->x());
}

TEST_F(Board, OutOfScreenDropEndingOverThePieceCountsTwoFailures) {
    enter();
    ClipPtr piece = front();
    grabAndPut(2, 300);
    EXPECT_EQ(F().failcounter, 1);
    up(1, 2, 300);  // the piece is still under the finger: End runs as well
    EXPECT_EQ(F().failcounter, 2);
    ticks(30);  // the first shield-ending call
    EXPECT_TRUE(F().dragging.isFalse());
    ticks(30);
    EXPECT_NEAR(piece->x(), F().startdragx.num(), 1e-6);
    EXPECT_NEAR(piece->y(), F().startdragy.num(), 1e-6);
}

TEST_F(Board, ArrowGuidesFromTheThirdAttemptFadesNearTheTargetAndEndsWithThePlacement) {
    rnd.queued = {0.2};  // the front piece is slot B, whose target stands at the top centre
    enter(15);
    ASSERT_EQ(frontSlot(), 1);
    failByTap();
    EXPECT_FALSE(anyClip("myarrow")->visible());
    failByTap();
    Point finger = front()->stagePosition();
    down(1, finger.x, finger.y);
    ClipPtr arrow = clip("myarrow");
    ASSERT_TRUE(arrow);
    EXPECT_EQ(env.root()->children().back(), arrow);
    EXPECT_TRUE(env.ticker().has("updateArrow"));
    Point t = frontTarget()->stagePosition();
    struct { double dx, dy, alpha, scale, rotation; } cases[] = {
        {-250, 0, 1, 1, 0}, {-200, 0, 1, 1, 0}, {-100, 0, 1, 0.5, 0}, {-50, 0, 0.5, 0.25, 0},
        {0, 120, 1, 0.6, -90}, {130, 0, 1, 0.65, 180}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        finger = {finger.x + (t.x + c.dx - front()->x()), finger.y + (t.y + c.dy - front()->y())};
        move(1, finger.x, finger.y);
        ticks(1);
        ASSERT_NEAR(front()->x(), t.x + c.dx, 1e-6);
        EXPECT_NEAR(arrow->x(), front()->x(), 1e-9);
        EXPECT_NEAR(std::min(arrow->alpha(), 1.0), c.alpha, 1e-9);
        EXPECT_NEAR(arrow->scaleX(), c.scale, 1e-9);
        EXPECT_NEAR(arrow->scaleY(), c.scale, 1e-9);
        EXPECT_NEAR(arrow->rotation(), c.rotation, 1e-9);
    }
    up(1, finger.x, finger.y);  // a failed drop stops the arrow
    EXPECT_FALSE(arrow->parent());
    EXPECT_FALSE(env.ticker().has("updateArrow"));
}

TEST_F(Board, ArrowStopsOnPlacementAndTheNextPieceBeginsWithout) {
    enter(60);
    failByTap();
    failByTap();
    Point t = frontTarget()->stagePosition();
    grabAndPut(t.x, t.y);
    ASSERT_TRUE(G().named("myarrow"));
    EXPECT_FALSE(G().named("myarrow")->visible());
    EXPECT_FALSE(G().named("myarrow")->parent());  // taken out of the display
    EXPECT_FALSE(env.ticker().has("updateArrow"));
    EXPECT_EQ(F().failcounter, 0);
    up(1, t.x, t.y);
    Point p = front()->stagePosition();
    down(2, p.x, p.y);
    EXPECT_FALSE(G().named("myarrow")->visible());
    up(2, p.x, p.y);
}

// Dump records show the deal, the drag bounds and the arrow's last update under the
// design's names, NaN for what has not happened yet.
TEST_F(Board, DumpShowsTheDealTheDragBoundsAndTheArrowsLastUpdate) {
    rnd.queued = {0.2};
    enter(15);
    nlohmann::json d = app->dumpFields();
    EXPECT_EQ(d["r"], 0);  // the last draw is of the one piece left
    EXPECT_EQ(d["startDeck"], nlohmann::json::array());
    EXPECT_EQ(d["screenX"], 0 - F().newWidth / 2.0);
    EXPECT_EQ(d["screeny"], 0 - F().newHeight / 2.0);
    EXPECT_EQ(d["screenXend"], F().newWidth / 2.0 + 1024);
    EXPECT_EQ(d["screenyend"], F().newHeight / 2.0 + 768);
    for (const char* k : {"dX", "dY", "degrees", "xDist", "yDist", "distance"}) EXPECT_EQ(d[k], "NaN") << k;

    failByTap();
    failByTap();
    Point finger = front()->stagePosition();
    down(1, finger.x, finger.y);
    const Point t = frontTarget()->stagePosition();
    move(1, finger.x + (t.x - 30 - front()->x()), finger.y + (t.y + 40 - front()->y()));
    ticks(1);
    d = app->dumpFields();
    EXPECT_NEAR(d["dX"].get<double>(), 30, 1e-6);
    EXPECT_NEAR(d["dY"].get<double>(), -40, 1e-6);
    EXPECT_NEAR(d["degrees"].get<double>(), std::atan2(-40, 30) * 180 / M_PI, 1e-6);
    EXPECT_NEAR(d["xDist"].get<double>(), 30, 1e-6);
    EXPECT_NEAR(d["yDist"].get<double>(), 40, 1e-6);
    EXPECT_NEAR(d["distance"].get<double>(), 50, 1e-6);
}

TEST_F(Board, PlacedTargetSpinsOnceAndIgnoresTapsWhileSpinning) {
    enter();
    const int slot = frontSlot();
    ClipPtr target = frontTarget();
    Point t = target->stagePosition();
    tap(t.x, t.y);  // unplaced: nothing at all
    EXPECT_FALSE(B().rotating(slot));
    grabAndPut(t.x, t.y);
    up(1, t.x, t.y);
    ticks(31);
    clearCalls();
    tap(t.x, t.y);
    EXPECT_TRUE(B().rotating(slot));
    ticks(10);
    tap(t.x, t.y);
    EXPECT_EQ(sounds().size(), 1u);
    ticks(44);
    EXPECT_GT(std::fabs(target->rotation()), 90);
    ticks(36);
    EXPECT_FALSE(B().rotating(slot));
    EXPECT_NEAR(target->rotation(), 0, 1e-9);
    tap(t.x, t.y);
    EXPECT_EQ(sounds().size(), 2u);
    EXPECT_TRUE(B().rotating(slot));
}

TEST_F(Board, LastPlacementAdvancesInTheSameHandler) {
    enter();
    while (F().shuffledDeck.size() > 1) {
        Point t = frontTarget()->stagePosition();
        grabAndPut(t.x, t.y);
        up(1, t.x, t.y);
    }
    Point t = frontTarget()->stagePosition();
    grabAndPut(t.x, t.y);
    EXPECT_EQ(app->currentPosition(), 3);
    up(1, t.x, t.y);
}

// A piece that overflows the start slot is fitted uniformly on both axes.
TEST_F(Board, FrontPieceIsFittedUniformly) {
    enter();
    ClipPtr tray = clip("startMC");
    const double maxW = tray->width() - 10, maxH = tray->height() - 10;
    struct { double w, h; } cases[] = {{150, 300}, {400, 190}, {300, 300}, {120, 100}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ClipPtr p = front();
        p->setWidth(c.w);
        p->setHeight(c.h);
        B().fitFrontPiece();
        EXPECT_EQ(F().newWidth, uint32_t(c.w));
        EXPECT_EQ(F().newHeight, uint32_t(c.h));
        const bool overflows = c.w > maxW || c.h > maxH;
        const double s = overflows ? std::min(maxW / c.w, maxH / c.h) : 1;
        EXPECT_NEAR(p->width(), c.w * s, 1e-6);
        EXPECT_NEAR(p->height(), c.h * s, 1e-6);
        EXPECT_LE(p->width(), std::max(maxW, c.w * s) + 1e-6);
        EXPECT_EQ(F().oldWidth, uint32_t(p->width()));
    }
}

TEST_F(Board, EnteringAgainAfterHomeStartsFromTheAuthoredState) {
    enter();
    Point t = frontTarget()->stagePosition();
    grabAndPut(t.x, t.y);
    up(1, t.x, t.y);
    tap("Home_btn");
    enter();
    int placed = 0;
    for (int i = 0; i < 6; ++i) placed += F().drop[i]->alpha() == 1;
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(F().shuffledDeck.size(), 6u);
}

TEST_F(Board, SecondFingerOnHomeDuringADragEndsThePuzzle) {
    enter();
    Point p = front()->stagePosition();
    down(1, p.x, p.y);
    move(1, p.x + 40, p.y - 80);
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_TRUE(F().dragging.isFalse());
    move(1, p.x + 80, p.y - 120);
    up(1, p.x + 80, p.y - 120);
    EXPECT_EQ(app->currentPosition(), 1);
}

}  // namespace
}  // namespace lp::test
