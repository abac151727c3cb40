// Board set-up: binds the slots, shuffles the pieces, fits the front piece
// into the start slot and wires the handlers of pieces, targets and Home.
#include <cmath>

#include "app/context/dump_table.hpp"
#include "puzzle/board_play.hpp"

namespace lp {

void BoardPlay::serve(ScreenTable& screens) {
    for (const PuzzleDef& b : g_.catalogue.boards()) {
        Screen& s = screens[b.position];
        if (b.secondStage)
            s.enter = [this, &b] { stage2Setup(b); };
        else
            s.enter = [this, &b] { boardSetup(b); };
        s.leave = [this, &b] { leaveBoard(b); };
        s.focusables = [this] { return focusTargets(); };
        s.choose = [this](const ClipPtr& c) { chooseTarget(c); };
    }
}

// Steps shared by every board: the arrow ignores touches, the counters are
// cleared, the shield is down and the start slot shown.
void BoardPlay::boardOpening() {
    resetTapState();
    if (ClipPtr a = g_.named("myarrow")) a->setTouchable(false);
    f_.failcounter = 0;
    f_.count = 0;
    if (ClipPtr n = g_.named("notouch")) n->setVisible(false);
    if (ClipPtr s = g_.named("startMC")) s->setVisible(true);
}

void BoardPlay::bindSlots(const PuzzleDef& b) {
    board_ = &b;
    for (const auto& s : b.slots) {
        f_.drag[s.index()] = s.piece.empty() ? nullptr : g_.named(s.piece);
        if (!s.piece.empty() && !f_.drag[s.index()]) g_.log("board " + b.id + " lacks " + s.piece);
    }
    for (const auto& s : b.slots) {
        f_.drop[s.index()] = g_.named(s.target);
        if (!f_.drop[s.index()]) g_.log("board " + b.id + " lacks " + s.target);
        if (!s.shadow.empty()) f_.shadow[s.index()] = g_.named(s.shadow);
    }
}

// Shuffles the deck, fits the front piece and wires the pieces' handlers.
void BoardPlay::deal(const PuzzleDef& b) {
    std::vector<ClipPtr> undealt;
    f_.shuffledDeck.clear();
    for (char letter : b.deck)
        if (ClipPtr p = f_.drag[letter - 'A']) undealt.push_back(p);
    while (!undealt.empty()) {
        int32_t pick = toInt32(std::floor(g_.random() * static_cast<double>(undealt.size())));
        if (pick < 0 || static_cast<size_t>(pick) >= undealt.size()) pick = static_cast<int32_t>(undealt.size()) - 1;
        f_.shuffledDeck.push_back(undealt[static_cast<size_t>(pick)]);
        undealt.erase(undealt.begin() + pick);
        dumped_.r = pick;
    }
    // The pieces not in play wait out of sight, so only the front piece can be touched.
    for (const auto& p : f_.shuffledDeck) p->setVisible(false);
    fitFrontPiece();
    // A piece may be dragged until half the front piece's size lies beyond the stage's edge.
    const Rect bounds{0 - f_.newWidth / 2.0, 0 - f_.newHeight / 2.0, f_.newWidth / 2.0 + g_.env.stageWidth(),
                      f_.newHeight / 2.0 + g_.env.stageHeight()};
    dumped_.screenX = bounds.x;
    dumped_.screeny = bounds.y;
    dumped_.screenXend = bounds.w;
    dumped_.screenyend = bounds.h;
    for (char letter : b.deck) {
        const int i = letter - 'A';
        ClipPtr piece = f_.drag[i];
        if (!piece) continue;
        piece->on("touchBegin", b.key(Handler::DragBegin, letter), [this, &b, i](Event& e) { dragBegin(b, i, e); });
        piece->on("touchEnd", b.key(Handler::DragEnd, letter), [this, &b, i](Event& e) { dragEnd(b, i, e); });
        piece->on("touchMove", b.key(Handler::DragMove, letter), [this, &b, i](Event& e) { dragMove(b, i, e); });
        f_.dragBounds[b.key(Handler::DragBounds, letter)] = bounds;
    }
}

void BoardPlay::registerTargetTaps(const PuzzleDef& b) {
    for (const auto& s : b.slots) {
        ClipPtr target = f_.drop[s.index()];
        if (!target) continue;
        const int i = s.index();
        if (b.tap == TapStyle::SpinAndSay)
            target->on("touchTap", b.key(Handler::TargetTap, s.letter), [this, i](Event&) { spinTap(i); });
        else
            target->on("touchTap", b.key(Handler::TargetTap, s.letter), [this, i](Event&) { sayTap(i); });
    }
}

void BoardPlay::boardSetup(const PuzzleDef& b) {
    boardOpening();
    bindSlots(b);
    deal(b);
    if (ClipPtr home = g_.named("Home_btn"))
        home->on("touchTap", b.key(Handler::Home), [this](Event&) { g_.home(); });
    registerTargetTaps(b);
    guide_.arm(b);
}

// The second stage keeps the first stage's Home_btn and with it its Home handler.
void BoardPlay::stage2Setup(const PuzzleDef& b) {
    boardOpening();
    bindSlots(b);
    deal(b);
    for (const auto& s : b.slots)
        if (s.preplaced && f_.drop[s.index()]) f_.drop[s.index()]->gotoAndStop(2);
    // The targets carried over from stage 1 still hold stage 1's tap; with the
    // stage-2 tap beside it one tap would say the name twice at once.
    if (const PuzzleDef* first = g_.catalogue.boardAtPosition(b.position - 1))
        for (const auto& s : first->slots)
            if (ClipPtr t = g_.named(s.target)) t->off("touchTap", first->key(Handler::TargetTap, s.letter));
    registerTargetTaps(b);
    guide_.arm(b);
}

// The board is left, by its last placement or by Home: the arrow is hidden and
// its update stopped, a lifted piece and the hand are put away. The cheer of the
// last placement plays on over the next screen; one that Home took off the
// stage ends here.
void BoardPlay::leaveBoard(const PuzzleDef& b) {
    if (ClipPtr arrow = g_.named("myarrow"); arrow && arrow->visible()) arrow->setVisible(false);
    g_.env.ticker().remove(b.key(Handler::UpdateArrow));
    resetTapState();
    cheer_.endOffStage();
    guide_.disarm();
}

void BoardPlay::fitFrontPiece() {
    if (f_.shuffledDeck.empty()) return;
    ClipPtr piece = f_.shuffledDeck.front();
    ClipPtr slot = g_.named("startMC");
    f_.newHeight = toUint32(piece->height());
    f_.newWidth = toUint32(piece->width());
    if (slot) {
        const double maxW = slot->width() - 10, maxH = slot->height() - 10;
        if (f_.newWidth > maxW || f_.newHeight > maxH) {
            // Uniform fit: the smaller ratio makes the piece fit on both axes.
            const double s = std::min(maxW / piece->width(), maxH / piece->height());
            if (std::isfinite(s) && s > 0) {
                piece->setScaleX(piece->scaleX() * s);
                piece->setScaleY(piece->scaleY() * s);
            }
        }
    }
    f_.oldHeight = toUint32(piece->height());
    f_.oldWidth = toUint32(piece->width());
    if (slot) {
        piece->setX(slot->x());
        piece->setY(slot->y());
    }
    piece->setVisible(true);
    f_.startdragx = piece->x();
    f_.startdragy = piece->y();
}

// Ends the shield. A call that fires while a drag is under way (a drag that
// began after an earlier call ended the shield) leaves `dragging` to that drag,
// so a second finger cannot take its piece.
void BoardPlay::delayedNoTouch(const ClipPtr& shield) {
    if (shield) shield->setVisible(false);
    for (const ClipPtr& piece : f_.drag)
        if (piece && g_.env.isDragged(piece.get())) return;
    if (liftedSlot_ >= 0 || gliding_) return;  // likewise a piece lifted by a tap, or gliding
    f_.dragging = false;
}

void BoardPlay::dump(nlohmann::json& out) const {
    static const DumpField<Dumped> kFields[] = {
        {"r", [](const Dumped& d) { return nlohmann::json(d.r); }},
        {"screenX", [](const Dumped& d) { return dumpNum(d.screenX); }},
        {"screeny", [](const Dumped& d) { return dumpNum(d.screeny); }},
        {"screenXend", [](const Dumped& d) { return dumpNum(d.screenXend); }},
        {"screenyend", [](const Dumped& d) { return dumpNum(d.screenyend); }},
        {"dX", [](const Dumped& d) { return dumpNum(d.dX); }},
        {"dY", [](const Dumped& d) { return dumpNum(d.dY); }},
        {"degrees", [](const Dumped& d) { return dumpNum(d.degrees); }},
        {"xDist", [](const Dumped& d) { return dumpNum(d.xDist); }},
        {"yDist", [](const Dumped& d) { return dumpNum(d.yDist); }},
        {"distance", [](const Dumped& d) { return dumpNum(d.distance); }},
    };
    dumpInto(out, dumped_, kFields);
    // The deal draws until no piece is left undealt, and a dump never comes in the middle of one.
    out["startDeck"] = nlohmann::json::array();
    for (int i = 0; i < kSlots; ++i) out["drop" + std::string(1, char('A' + i)) + "rotating"] = rotating_[i];
}

}  // namespace lp
