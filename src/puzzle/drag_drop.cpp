// Dragging a piece: begin picks up the front piece, move snaps it onto its
// target or sends it back from the stage edge, end counts a failed drop.
#include "app/state.hpp"
#include "app/tween_specs.hpp"

namespace lp {

namespace {
constexpr double kTweenSeconds = 0.5;
}

void AppRoot::State::dragBegin(const PuzzleDef& b, int slot, Event& e) {
    if (dragging.isTrue()) return;
    ClipPtr piece = drag[slot];
    if (!piece) return;
    if (ClipPtr t = drop[slot]) {
        targetx = t->x();
        targety = t->y();
    }
    play(sounds.field("dragstartSound"));
    env.root()->addChild(piece);
    env.tweens().start(piece, sizeTo(newWidth, newHeight, kTweenSeconds));
    auto bounds = dragBounds.find("drag" + std::string(1, char('A' + slot)) + b.id + "_DragBounds");
    env.startTouchDrag(piece, e.touchId, bounds != dragBounds.end() ? bounds->second : Rect{0, 0, env.stageWidth(), env.stageHeight()});
    if (failcounter > 1) startArrow(b);
    dragging = true;
}

void AppRoot::State::dragMove(const PuzzleDef& b, int slot, Event&) {
    ClipPtr piece = drag[slot];
    ClipPtr target = drop[slot];
    if (!piece || !target) return;
    const double px = piece->x(), py = piece->y();
    const double tx = target->x(), ty = target->y();
    const double ov = overlap.num();  // NaN while unset: nothing snaps
    if (tx - ov < px && px < tx + ov && ty - ov < py && py < ty + ov) {
        place(b, slot, piece);
        return;
    }
    const double d = dragoffset.num();
    const double W = env.stageWidth(), H = env.stageHeight();
    if (px > W - d || py > H - d || px < d || py < d) {
        env.stopTouchDrag(piece);
        failureReturn(b, piece, true, true);
        if (ClipPtr a = named("myarrow")) a->setVisible(false);
    }
}

void AppRoot::State::place(const PuzzleDef& b, int slot, const ClipPtr& piece) {
    ClipPtr target = drop[slot];
    piece->setX(target->x());
    piece->setY(target->y());
    env.stopTouchDrag(piece);
    dragging = false;
    const std::string id = b.id, l(1, char('A' + slot));
    piece->off("touchBegin", "drag" + l + "_Touch" + id + "BeginHandler");
    piece->off("touchEnd", "drag" + l + "_Touch" + id + "EndHandler");
    piece->off("touchMove", "drag" + l + "_onTouch" + id + "Move");
    if (failcounter > 1) stopArrow(b);
    failcounter = 0;
    target->setAlpha(1);
    target->gotoAndStop(2);
    if (!b.slot(char('A' + slot))->shadow.empty() && shadow[slot]) shadow[slot]->setVisible(false);
    piece->removeFromParent();
    const SlotDef* def = b.slot(char('A' + slot));
    if (def) play(def->sound);
    if (!shuffledDeck.empty()) shuffledDeck.erase(shuffledDeck.begin());
    if (shuffledDeck.empty())
        advance();
    else
        ResetDragObject();
}

// Counts a failure, raises the shield for `delaytouch` ms and brings the piece
// back to its fitted size (and, when `moveBack`, to the start slot with a bounce).
void AppRoot::State::failureReturn(const PuzzleDef& b, const ClipPtr& piece, bool bounce, bool moveBack) {
    if (bounce)
        if (ClipPtr bc = named("bounceMC"); bc && bc->currentFrame() == 1) bc->gotoAndPlay(2);
    env.tweens().start(piece, sizeTo(oldWidth, oldHeight, kTweenSeconds));
    if (moveBack)
        env.tweens().start(piece, moveTo(startdragx.num(), startdragy.num(), kTweenSeconds, Ease::BackOut));
    failcounter = failcounter + 1;
    ClipPtr shield = named("notouch");
    if (shield) shield->setVisible(true);
    env.delay(delaytouch, b.id == "001" ? "delayedNoTouch001" : b.op("delayedNoTouch"),
              [this, shield] { delayedNoTouch(shield); });
}

void AppRoot::State::dragEnd(const PuzzleDef& b, int slot, Event&) {
    ClipPtr piece = drag[slot];
    if (!piece) return;
    piece->setAlpha(1);
    env.stopTouchDrag(piece);
    if (failcounter > 1) stopArrow(b);
    const bool movedBoth = piece->x() != startdragx.num() && piece->y() != startdragy.num();
    if (movedBoth)
        failureReturn(b, piece, true, true);
    else
        failureReturn(b, piece, false, false);  // the size restore
}

}  // namespace lp
