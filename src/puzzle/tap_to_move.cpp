// Tap to move (a grown-up's choice) and the keys: a tap on the front piece
// lifts it; a tap on its target glides it there and places it as a drop
// does; a tap anywhere else on the board is a failed drop.
#include <algorithm>
#include <cmath>

#include "app/context/tween_specs.hpp"
#include "puzzle/board_play.hpp"

namespace lp {

namespace {
constexpr double kGlideSeconds = 0.3;
constexpr double kGlowScale = 1.3;   // the glow's size to the piece's longer side
constexpr double kRowTolerance = 60; // targets whose centres differ less in y share a row

bool within(const Clip* c, const ClipPtr& outer) {
    for (; c; c = c->parent())
        if (c == outer.get()) return true;
    return false;
}
}  // namespace

void BoardPlay::resetTapState() {
    liftedSlot_ = -1;
    gliding_ = false;
    ++glides_;  // a glide still under way ends as nothing
    dragTouch_ = -1;
    g_.env.root()->off("touchTap", "liftedPieceTap");
    if (glow_) glow_->removeFromParent();
}

// The piece stays up, grown to its drag size, with a glow; the board's taps decide what follows.
void BoardPlay::lift(const PuzzleDef& b, int slot, const ClipPtr& piece) {
    if (g_.env.isDragged(piece.get())) {
        g_.env.stopTouchDrag(piece);
        piece->setX(pickedAt_.x);  // a finger's small wander during the tap is undone
        piece->setY(pickedAt_.y);
    }
    liftedSlot_ = slot;
    if (!glow_) glow_ = g_.env.create("LiftGlow");
    if (glow_) {
        glow_->setTouchable(false);
        const double side = std::max(f_.newWidth, f_.newHeight) * kGlowScale;
        glow_->setWidth(side);
        glow_->setHeight(side);
        glow_->setX(piece->x());
        glow_->setY(piece->y());
        g_.env.root()->addChild(glow_);
    }
    // Empty places of the board take taps while a piece is up, so that a tap there counts.
    if (ClipPtr bg = g_.named("background")) bg->setTouchable(true);
    g_.env.root()->on("touchTap", "liftedPieceTap", [this, &b](Event& e) { boardTap(b, e); });
    g_.record("lift", {{"clip", piece->name()}});
}

void BoardPlay::endLift() {
    liftedSlot_ = -1;
    g_.env.root()->off("touchTap", "liftedPieceTap");
    if (ClipPtr bg = g_.named("background")) bg->setTouchable(false);
    if (glow_) glow_->removeFromParent();
}

// A tap anywhere on the board while a piece is lifted; it reaches here after
// the tapped clip's own listeners (a placed target has said its name and spun).
void BoardPlay::boardTap(const PuzzleDef& b, Event& e) {
    const int slot = liftedSlot_;
    if (slot < 0 || &b != board_) return;
    ClipPtr piece = f_.drag[slot];
    const Clip* hit = e.target.get();
    if (!piece || within(hit, piece)) return;          // the lifted piece itself: it stays up
    if (within(hit, g_.named("Home_btn"))) return;     // Home goes home
    for (int i = 0; i < kSlots; ++i)
        if (f_.drop[i] && f_.drop[i]->alpha() == 1 && within(hit, f_.drop[i])) return;  // placed: said and spun
    ClipPtr target = f_.drop[slot];
    if (!target) return;
    const double ov = f_.overlap.num();
    const Point t = target->stagePosition();
    const bool nearCentre = std::fabs(e.stageX - t.x) < ov && std::fabs(e.stageY - t.y) < ov;
    const bool onSilhouette = within(hit, target) || (f_.shadow[slot] && within(hit, f_.shadow[slot]));
    if (nearCentre || onSilhouette)
        glideAndPlace(b, slot, piece);
    else
        tapFailure(b, piece);
}

// The piece glides onto its target, then is placed by the drop's own placement.
void BoardPlay::glideAndPlace(const PuzzleDef& b, int slot, const ClipPtr& piece) {
    endLift();
    ClipPtr target = f_.drop[slot];
    if (!target) return;
    gliding_ = true;
    const uint64_t glide = ++glides_;
    TweenSpec spec = moveTo(target->x(), target->y(), kGlideSeconds, Ease::SineInOut);
    spec.onComplete = [this, &b, slot, piece, glide] {
        // The board was left or set up again meanwhile: a later glide is not this one's to end.
        if (!gliding_ || glide != glides_) return;
        gliding_ = false;
        if (board_ != &b || !piece->onStage() || f_.shuffledDeck.empty() || f_.shuffledDeck.front() != piece) return;
        place(b, slot, piece);
    };
    g_.env.tweens().start(piece, spec);
}

// A lifted piece put down anywhere but on its target: End's steps and the failure return.
void BoardPlay::tapFailure(const PuzzleDef& b, const ClipPtr& piece) {
    endLift();
    endSteps(b, piece);
    failureReturn(b, piece, true, true);
}

std::vector<ClipPtr> BoardPlay::focusTargets() const {
    std::vector<ClipPtr> out;
    if (!board_ || f_.shuffledDeck.empty()) return out;
    for (char letter : board_->deck) {
        const int i = letter - 'A';
        const ClipPtr& piece = f_.drag[i];
        if (!piece || !f_.drop[i] || f_.drop[i]->alpha() == 1) continue;
        if (std::find(f_.shuffledDeck.begin(), f_.shuffledDeck.end(), piece) == f_.shuffledDeck.end()) continue;
        out.push_back(f_.drop[i]);
    }
    // Reading order: rows from the top (centres within kRowTolerance share a row), each from the left.
    std::sort(out.begin(), out.end(), [](const ClipPtr& a, const ClipPtr& c) { return a->y() < c->y(); });
    std::vector<std::pair<int, ClipPtr>> rows;
    int row = 0;
    double rowY = out.empty() ? 0 : out.front()->y();
    for (const ClipPtr& c : out) {
        if (c->y() - rowY >= kRowTolerance) {
            ++row;
            rowY = c->y();
        }
        rows.push_back({row, c});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& c) {
        return a.first != c.first ? a.first < c.first : a.second->x() < c.second->x();
    });
    for (size_t k = 0; k < rows.size(); ++k) out[k] = rows[k].second;
    return out;
}

// Return or Space on a target: the front piece is picked up (as a tap lifts
// it) and put there; nothing happens while a drag, the shield or a glide is on.
void BoardPlay::chooseTarget(const ClipPtr& target) {
    if (!board_ || gliding_ || f_.shuffledDeck.empty() || !target) return;
    const PuzzleDef& b = *board_;
    ClipPtr piece = f_.shuffledDeck.front();
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (f_.drag[i] == piece) slot = i;
    if (slot < 0) return;
    if (liftedSlot_ != slot) {
        if (f_.dragging.isTrue()) return;
        pickUp(b, slot, piece, nullptr);
        lift(b, slot, piece);
    }
    if (target == f_.drop[slot])
        glideAndPlace(b, slot, piece);
    else
        tapFailure(b, piece);
}

}  // namespace lp
