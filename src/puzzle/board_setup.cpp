// Board set-up: binds the slots, shuffles the pieces, fits the front piece
// into the start slot and wires the handlers of pieces, targets and Home.
#include <cmath>

#include "app/state.hpp"

namespace lp {

namespace {
std::string L(int slot) { return std::string(1, static_cast<char>('A' + slot)); }
}  // namespace

// Steps shared by every board: the arrow ignores touches, the counters are
// cleared, the shield is down and the start slot shown.
void AppRoot::State::boardOpening() {
    if (ClipPtr a = named("myarrow")) a->setTouchable(false);
    failcounter = 0;
    count = 0;
    if (ClipPtr n = named("notouch")) n->setVisible(false);
    if (ClipPtr s = named("startMC")) s->setVisible(true);
}

void AppRoot::State::bindSlots(const PuzzleDef& b) {
    board = &b;
    for (const auto& s : b.slots) {
        drag[s.index()] = s.piece.empty() ? nullptr : named(s.piece);
        if (!s.piece.empty() && !drag[s.index()]) log("board " + b.id + " lacks " + s.piece);
    }
    for (const auto& s : b.slots) {
        drop[s.index()] = named(s.target);
        if (!drop[s.index()]) log("board " + b.id + " lacks " + s.target);
        if (!s.shadow.empty()) shadow[s.index()] = named(s.shadow);
    }
}

// Shuffles the deck, fits the front piece and wires the pieces' handlers.
void AppRoot::State::deal(const PuzzleDef& b) {
    startDeck.clear();
    shuffledDeck.clear();
    for (char letter : b.deck)
        if (ClipPtr p = drag[letter - 'A']) startDeck.push_back(p);
    while (!startDeck.empty()) {
        r = toInt32(std::floor(random() * static_cast<double>(startDeck.size())));
        if (r < 0 || static_cast<size_t>(r) >= startDeck.size()) r = static_cast<int32_t>(startDeck.size()) - 1;
        shuffledDeck.push_back(startDeck[static_cast<size_t>(r)]);
        startDeck.erase(startDeck.begin() + r);
    }
    // The pieces not in play wait out of sight, so only the front piece can be touched.
    for (const auto& p : shuffledDeck) p->setVisible(false);
    ResetDragObject();
    screenX = 0 - newWidth / 2.0;
    screeny = 0 - newHeight / 2.0;
    screenXend = newWidth / 2.0 + env.stageWidth();
    screenyend = newHeight / 2.0 + env.stageHeight();
    for (char letter : b.deck) {
        const int i = letter - 'A';
        ClipPtr piece = drag[i];
        if (!piece) continue;
        const std::string id = b.id;
        piece->on("touchBegin", "drag" + L(i) + "_Touch" + id + "BeginHandler",
                  [this, &b, i](Event& e) { dragBegin(b, i, e); });
        piece->on("touchEnd", "drag" + L(i) + "_Touch" + id + "EndHandler",
                  [this, &b, i](Event& e) { dragEnd(b, i, e); });
        piece->on("touchMove", "drag" + L(i) + "_onTouch" + id + "Move",
                  [this, &b, i](Event& e) { dragMove(b, i, e); });
        dragBounds["drag" + L(i) + id + "_DragBounds"] = {screenX, screeny, screenXend, screenyend};
    }
}

void AppRoot::State::registerTargetTaps(const PuzzleDef& b) {
    for (const auto& s : b.slots) {
        ClipPtr target = drop[s.index()];
        if (!target) continue;
        const int i = s.index();
        if (b.tap == TapStyle::SpinAndSay)
            target->on("touchTap", s.tapHandler, [this, i](Event&) { spinTap(i); });
        else
            target->on("touchTap", s.tapHandler, [this, i](Event&) { sayTap(i); });
    }
}

void AppRoot::State::boardSetup(const PuzzleDef& b) {
    boardOpening();
    bindSlots(b);
    deal(b);
    if (ClipPtr home = named("Home_btn"))
        home->on("touchTap", b.op("HomeHandler"), [this, &b](Event&) { HomeHandler(b); });
    registerTargetTaps(b);
}

void AppRoot::State::stage2Setup(const PuzzleDef& b) {
    boardOpening();
    bindSlots(b);
    deal(b);
    for (const auto& s : b.slots)
        if (s.preplaced && drop[s.index()]) drop[s.index()]->gotoAndStop(2);
    // The targets carried over from stage 1 still hold stage 1's tap; with the
    // stage-2 tap beside it one tap would say the name twice at once.
    if (const PuzzleDef* first = boardAtPosition(b.position - 1))
        for (const auto& s : first->slots)
            if (ClipPtr t = named(s.target)) t->off("touchTap", s.tapHandler);
    registerTargetTaps(b);
}

// Fits the front piece into the start slot and records where it waits.
void AppRoot::State::ResetDragObject() {
    if (shuffledDeck.empty()) return;
    ClipPtr piece = shuffledDeck.front();
    ClipPtr slot = named("startMC");
    newHeight = toUint32(piece->height());
    newWidth = toUint32(piece->width());
    if (slot) {
        const double maxW = slot->width() - 10, maxH = slot->height() - 10;
        if (newWidth > maxW || newHeight > maxH) {
            // Uniform fit: the smaller ratio makes the piece fit on both axes.
            const double s = std::min(maxW / piece->width(), maxH / piece->height());
            if (std::isfinite(s) && s > 0) {
                piece->setScaleX(piece->scaleX() * s);
                piece->setScaleY(piece->scaleY() * s);
            }
        }
    }
    oldHeight = toUint32(piece->height());
    oldWidth = toUint32(piece->width());
    if (slot) {
        piece->setX(slot->x());
        piece->setY(slot->y());
    }
    piece->setVisible(true);
    startdragx = piece->x();
    startdragy = piece->y();
}

void AppRoot::State::delayedNoTouch(const ClipPtr& shield) {
    if (shield) shield->setVisible(false);
    dragging = false;
}

}  // namespace lp
