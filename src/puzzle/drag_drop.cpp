// Dragging a piece: begin picks up the front piece, move snaps it onto its
// target or sends it back from the stage edge, end counts a failed drop.
#include <cmath>

#include "app/context/tween_specs.hpp"
#include "puzzle/board_play.hpp"

namespace lp {

namespace {
constexpr double kTweenSeconds = 0.5;
constexpr double kTapTravel = 12;  // px a finger may wander during a tap that lifts a piece
}

void BoardPlay::dragBegin(const PuzzleDef& b, int slot, Event& e) {
    if (f_.dragging.isTrue()) return;
    ClipPtr piece = f_.drag[slot];
    if (!piece) return;
    pickUp(b, slot, piece, &e);
}

// The begin of a drag, and of a lift by a tap or a key (no touch then: nothing to follow).
void BoardPlay::pickUp(const PuzzleDef& b, int slot, const ClipPtr& piece, const Event* touch) {
    if (ClipPtr t = f_.drop[slot]) {
        f_.targetx = t->x();
        f_.targety = t->y();
    }
    g_.play(g_.sounds.field("dragstartSound"));
    g_.env.root()->addChild(piece);
    g_.env.tweens().start(piece, sizeTo(f_.newWidth, f_.newHeight, kTweenSeconds));
    if (touch) {
        auto bounds = f_.dragBounds.find(b.key(Handler::DragBounds, char('A' + slot)));
        const Rect stage{0, 0, g_.env.stageWidth(), g_.env.stageHeight()};
        g_.env.startTouchDrag(piece, touch->touchId, bounds != f_.dragBounds.end() ? bounds->second : stage);
        dragTouch_ = touch->touchId;
        downAt_ = {touch->stageX, touch->stageY};
        pickedAt_ = {piece->x(), piece->y()};
    }
    if (f_.failcounter > 1) startArrow(b);
    f_.dragging = true;
}

void BoardPlay::dragMove(const PuzzleDef& b, int slot, Event&) {
    ClipPtr piece = f_.drag[slot];
    ClipPtr target = f_.drop[slot];
    if (!piece || !target) return;
    if (liftedSlot_ == slot || gliding_) return;  // a lifted piece waits for a tap; a gliding one is on its way
    const double px = piece->x(), py = piece->y();
    const double tx = target->x(), ty = target->y();
    const double ov = f_.overlap.num();  // NaN while unset: nothing snaps
    if (tx - ov < px && px < tx + ov && ty - ov < py && py < ty + ov) {
        place(b, slot, piece);
        return;
    }
    const double d = f_.dragoffset.num();
    const double W = g_.env.stageWidth(), H = g_.env.stageHeight();
    if (px > W - d || py > H - d || px < d || py < d) {
        g_.env.stopTouchDrag(piece);
        failureReturn(b, piece, true, true);
        if (ClipPtr a = g_.named("myarrow")) a->setVisible(false);
    }
}

void BoardPlay::place(const PuzzleDef& b, int slot, const ClipPtr& piece) {
    ClipPtr target = f_.drop[slot];
    piece->setX(target->x());
    piece->setY(target->y());
    g_.env.stopTouchDrag(piece);
    f_.dragging = false;
    const char letter = char('A' + slot);
    piece->off("touchBegin", b.key(Handler::DragBegin, letter));
    piece->off("touchEnd", b.key(Handler::DragEnd, letter));
    piece->off("touchMove", b.key(Handler::DragMove, letter));
    if (f_.failcounter > 1) stopArrow(b);
    f_.failcounter = 0;
    target->setAlpha(1);
    target->gotoAndStop(2);
    if (!b.slot(letter)->shadow.empty() && f_.shadow[slot]) f_.shadow[slot]->setVisible(false);
    cheer_.cheer(target);  // clips of its own over the target: no sound, no field, no touch
    piece->removeFromParent();
    const SlotDef* def = b.slot(letter);
    if (def) g_.play(def->sound);
    if (!f_.shuffledDeck.empty()) f_.shuffledDeck.erase(f_.shuffledDeck.begin());
    if (f_.shuffledDeck.empty()) {
        g_.goToNextPosition();  // leaving the board puts the hand away
    } else {
        fitFrontPiece();
        guide_.arm(b);  // the quiet time counts from this placement
    }
}

// End's first steps, shared by a drop and a tap that puts a lifted piece down wrongly.
void BoardPlay::endSteps(const PuzzleDef& b, const ClipPtr& piece) {
    piece->setAlpha(1);
    g_.env.stopTouchDrag(piece);
    if (f_.failcounter > 1) stopArrow(b);
}

// Counts a failure, raises the shield for `delaytouch` ms and brings the piece
// back to its fitted size (and, when `moveBack`, to the start slot with a bounce).
void BoardPlay::failureReturn(const PuzzleDef& b, const ClipPtr& piece, bool bounce, bool moveBack) {
    if (bounce)
        if (ClipPtr bc = g_.named("bounceMC"); bc && bc->currentFrame() == 1) bc->gotoAndPlay(2);
    g_.env.tweens().start(piece, sizeTo(f_.oldWidth, f_.oldHeight, kTweenSeconds));
    if (moveBack)
        g_.env.tweens().start(piece, moveTo(f_.startdragx.num(), f_.startdragy.num(), kTweenSeconds, Ease::BackOut));
    f_.failcounter = f_.failcounter + 1;
    ClipPtr shield = g_.named("notouch");
    if (shield) shield->setVisible(true);
    g_.env.delay(f_.delaytouch, b.key(Handler::DelayedNoTouch), [this, shield] { delayedNoTouch(shield); });
}

void BoardPlay::dragEnd(const PuzzleDef& b, int slot, Event& e) {
    ClipPtr piece = f_.drag[slot];
    if (!piece) return;
    if (liftedSlot_ == slot || gliding_) return;
    const bool dragged = g_.env.isDragged(piece.get());
    // A second finger lifting off the piece leaves the drag of the first alone.
    if (dragged && e.touchId != dragTouch_) return;
    // Tap to move: a touch that went down and up on the front piece without
    // travelling lifts it instead of counting a failure.
    if (f_.TapToPlace && dragged && !f_.shuffledDeck.empty() && f_.shuffledDeck.front() == piece &&
        std::hypot(e.stageX - downAt_.x, e.stageY - downAt_.y) < kTapTravel) {
        lift(b, slot, piece);
        return;
    }
    endSteps(b, piece);
    const bool movedBoth = piece->x() != f_.startdragx.num() && piece->y() != f_.startdragy.num();
    if (movedBoth)
        failureReturn(b, piece, true, true);
    else
        failureReturn(b, piece, false, false);  // the size restore
}

}  // namespace lp
