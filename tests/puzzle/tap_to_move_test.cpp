// Tap to move: a tap lifts the front piece, a tap on its target places it,
// a tap elsewhere is a failed drop; and the touches that must change nothing.
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class TapToMove : public GameFixture {
protected:
    // Board 001 from its tile, with tap to move on and the given tolerance.
    void enter(double overlap = 60) {
        openTile(1);
        F().overlap = overlap;
        F().TapToPlace = true;
    }
    ClipPtr front() { return F().shuffledDeck.front(); }
    int slotOf(const ClipPtr& piece) {
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == piece) return i;
        return -1;
    }
    ClipPtr ownTarget() { return F().drop[slotOf(front())]; }
    ClipPtr otherTarget() {
        for (int i = 0; i < kSlots; ++i)
            if (F().drop[i] && F().drop[i] != ownTarget() && F().drop[i]->alpha() != 1) return F().drop[i];
        return nullptr;
    }
    void tapAt(const ClipPtr& c, double dx = 0, double dy = 0, int id = 9) {
        Point p = c->stagePosition();
        tap(p.x + dx, p.y + dy, id);
    }
    void liftFront(int id = 9) { tapAt(front(), 0, 0, id); }
    int count(const std::string& asset) {
        const auto s = sounds();
        return static_cast<int>(std::count(s.begin(), s.end(), asset));
    }
};

TEST_F(TapToMove, ATapLiftsTheFrontPieceAndATapOnItsTargetPlacesItAfterTheGlide) {
    enter();
    ClipPtr piece = front(), target = ownTarget();
    clearCalls();
    liftFront();
    EXPECT_EQ(B().liftedSlot(), slotOf(piece));
    EXPECT_TRUE(F().dragging.isTrue());
    EXPECT_EQ(F().failcounter, 0);
    EXPECT_EQ(sounds(), std::vector<std::string>{"dragstart"});
    ASSERT_EQ(trace.of("lift").size(), 1u);
    EXPECT_EQ(trace.of("lift")[0]["clip"], piece->name());
    ClipPtr glow = clip("LiftGlow1");
    ASSERT_TRUE(glow);
    EXPECT_FALSE(glow->touchable());
    EXPECT_DOUBLE_EQ(glow->x(), piece->x());
    ticks(60);  // it stays lifted, grown to its drag size
    EXPECT_EQ(B().liftedSlot(), slotOf(piece));
    EXPECT_DOUBLE_EQ(piece->width(), F().newWidth);

    tapAt(target);
    EXPECT_FALSE(clip("LiftGlow1"));
    EXPECT_NE(target->alpha(), 1) << "placed before the glide";
    ticks(9);
    EXPECT_GT(piece->y(), target->y());
    EXPECT_LT(piece->y(), F().startdragy.num()) << "half way there";
    ticks(10);  // 0.3 s and a tick
    EXPECT_EQ(target->alpha(), 1);
    EXPECT_EQ(target->currentFrame(), 2);
    EXPECT_FALSE(piece->onStage());
    EXPECT_EQ(sounds().size(), 2u);  // dragstart, then the name
    EXPECT_FALSE(F().dragging.isTrue());
    EXPECT_EQ(F().shuffledDeck.size(), 5u);
    EXPECT_EQ(B().liftedSlot(), -1);
}

// Where a tap puts the lifted piece: on its silhouette or within the snap
// window of its centre it is placed; anywhere else it is sent back.
TEST_F(TapToMove, ATapPlacesOnTheSilhouetteOrWithinTheSnapWindowAndFailsElsewhere) {
    struct Case { double overlap, dx, dy; bool places; };
    const Case cases[] = {
        {60, 0, 0, true},
        {15, 70, 0, true},     // outside the window, on the silhouette (the fixture hits bounding boxes)
        {60, 0, -78, false},   // off the silhouette, beyond the window: the sky above
        {15, 0, -78, false},
    };
    for (const Case& c : cases) {
        enter(c.overlap);
        ClipPtr target = ownTarget();
        liftFront();
        tapAt(target, c.dx, c.dy);
        ticks(20);
        EXPECT_EQ(target->alpha() == 1, c.places) << c.overlap << " " << c.dx << "," << c.dy;
        EXPECT_EQ(F().failcounter, c.places ? 0 : 1) << c.overlap << " " << c.dx << "," << c.dy;
        tap("Home_btn");
    }
}

TEST_F(TapToMove, AWrongTapIsAFailedDropAndTheThirdAttemptShowsTheArrow) {
    enter();
    ClipPtr piece = front();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        liftFront();
        tapAt(otherTarget());
        EXPECT_EQ(B().liftedSlot(), -1);
        EXPECT_EQ(F().failcounter, attempt);
        EXPECT_TRUE(clip("notouch")) << "the shield is up";
        EXPECT_FALSE(clip("LiftGlow1"));
        ticks(1);
        EXPECT_NE(anyClip("bounceMC")->currentFrame(), 1) << "the bounce plays";
        waitMs(500);
        EXPECT_FALSE(clip("notouch"));
        EXPECT_FALSE(F().dragging.isTrue());
        EXPECT_DOUBLE_EQ(piece->x(), F().startdragx.num());
        EXPECT_DOUBLE_EQ(piece->y(), F().startdragy.num());
        EXPECT_FALSE(clip("myarrow"));
    }
    liftFront();
    EXPECT_TRUE(clip("myarrow")) << "from the third attempt the arrow shows the way";
    EXPECT_EQ(count("dragstart"), 3);
    tapAt(ownTarget());
    ticks(20);
    EXPECT_EQ(F().failcounter, 0);
    EXPECT_FALSE(clip("myarrow"));
}

TEST_F(TapToMove, ATapDuringTheShieldLiftsNothing) {
    enter();
    liftFront();
    tapAt(otherTarget());
    ASSERT_TRUE(clip("notouch"));
    clearCalls();
    liftFront();  // a tap on the piece while the shield stands
    EXPECT_EQ(B().liftedSlot(), -1);
    EXPECT_EQ(count("dragstart"), 0);
    EXPECT_EQ(trace.of("lift").size(), 1u);
    waitMs(500);
    liftFront();
    EXPECT_EQ(B().liftedSlot(), slotOf(front())) << "once the shield is down a tap lifts it again";
}

TEST_F(TapToMove, ATapOnAWaitingPieceLiftsNothing) {
    enter();
    ClipPtr waiting = F().shuffledDeck[1];
    waiting->setVisible(true);
    waiting->setX(200);
    waiting->setY(650);
    G().env.root()->addChild(waiting);
    tapAt(waiting);
    EXPECT_EQ(B().liftedSlot(), -1);
    EXPECT_TRUE(trace.of("lift").empty());
}

TEST_F(TapToMove, ASecondFingerWhileAPieceIsLiftedChangesNothing) {
    enter();
    ClipPtr piece = front();
    liftFront(1);
    clearCalls();
    tapAt(piece, 0, 0, 2);   // a second finger on the lifted piece
    Point p = piece->stagePosition();
    down(3, p.x, p.y);       // and one that stays on it, moving a little
    move(3, p.x + 30, p.y - 30);
    EXPECT_EQ(B().liftedSlot(), slotOf(piece));
    EXPECT_EQ(F().failcounter, 0);
    EXPECT_TRUE(sounds().empty());
    EXPECT_DOUBLE_EQ(piece->x(), F().startdragx.num()) << "a lifted piece does not follow a finger";
    up(3, p.x + 30, p.y - 30);
    EXPECT_EQ(F().failcounter, 0);
    tapAt(ownTarget(), 0, 0, 4);
    ticks(20);
    EXPECT_FALSE(piece->onStage()) << "any finger's tap on the target puts it there";
}

TEST_F(TapToMove, DraggingStillWorksAndPlacedTargetsStillSpin) {
    enter();
    ClipPtr first = ownTarget();
    dragFront(first->x(), first->y());
    EXPECT_EQ(first->alpha(), 1);
    EXPECT_TRUE(trace.of("lift").empty());
    ticks(40);
    liftFront();
    clearCalls();
    tapAt(first);
    EXPECT_EQ(sounds().size(), 1u) << "the placed target says its name";
    int firstSlot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (F().drop[i] == first) firstSlot = i;
    EXPECT_TRUE(B().rotating(firstSlot)) << "and spins";
    EXPECT_NE(B().liftedSlot(), -1) << "and the piece stays up";
    EXPECT_EQ(F().failcounter, 0);
}

TEST_F(TapToMove, HomeWhileLiftedOrGlidingGoesHomeAndPlacesNothing) {
    enter();
    liftFront();
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_EQ(B().liftedSlot(), -1);
    enter();
    ClipPtr target = ownTarget();
    liftFront();
    tapAt(target);
    ticks(5);
    tap("Home_btn");
    clearCalls();
    ticks(30);
    EXPECT_TRUE(sounds().empty()) << "the glide's end on a board left says nothing";
    EXPECT_EQ(app->currentPosition(), 1);
}

// Home during a glide and the board opened again before that glide would have ended:
// the old glide's end must not end the new one, whose piece is placed and the drag over.
TEST_F(TapToMove, AnOldGlideEndingDuringANewOneLeavesTheNewOneToPlaceItsPiece) {
    enter();
    liftFront();
    tapAt(ownTarget());
    ticks(5);
    tap("Home_btn");
    enter();
    ClipPtr piece = front(), target = ownTarget();
    liftFront();
    tapAt(target);  // the old glide ends some 13 ticks into this one
    ticks(20);
    EXPECT_EQ(target->alpha(), 1) << "the new glide placed its piece";
    EXPECT_FALSE(piece->onStage());
    EXPECT_FALSE(F().dragging.isTrue());
    ClipPtr next = front(), nextTarget = ownTarget();
    liftFront();
    tapAt(nextTarget);
    ticks(20);
    EXPECT_EQ(nextTarget->alpha(), 1) << "and the board plays on";
    EXPECT_NE(next, piece);
}

// With tap to move off a tap on the piece counts a failure as it always has.
TEST_F(TapToMove, OffATapOnThePieceIsAFailureAsBefore) {
    openTile(1);
    F().overlap = 60;
    liftFront();
    EXPECT_EQ(B().liftedSlot(), -1);
    EXPECT_EQ(F().failcounter, 1);
    EXPECT_TRUE(trace.of("lift").empty());
}

// A second finger lifting off a dragged piece used to end the first finger's
// drag and count a failure.
TEST_F(TapToMove, ASecondFingerOnADraggedPieceLeavesTheDragAlone) {
    openTile(1);
    F().overlap = 60;
    ClipPtr piece = front(), target = ownTarget();
    Point s = piece->stagePosition();
    down(1, s.x, s.y);
    move(1, s.x + 40, s.y - 60);
    ticks(1);
    Point p = piece->stagePosition();
    tap(p.x, p.y, 2);
    EXPECT_EQ(F().failcounter, 0);
    EXPECT_TRUE(G().env.isDragged(piece.get()));
    move(1, target->x(), target->y());
    EXPECT_EQ(target->alpha(), 1);
}

}  // namespace
}  // namespace lp::test
