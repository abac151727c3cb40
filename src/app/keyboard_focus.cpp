#include "app/keyboard_focus.hpp"

#include <algorithm>

namespace lp {

namespace {
constexpr double kMargin = 10;     // between the ring and what it surrounds, px
constexpr double kDark = 8;        // the ring's dark frame
constexpr double kLight = 4;       // its white line inside
constexpr double kBracket = 14;    // the corner brackets' width
constexpr double kBracketLen = 44;
constexpr double kOut = (kBracket - kDark) / 2 + kDark / 2;  // how far the brackets stand out of the frame
constexpr double kMinSide = 2 * (kDark + kLight) + 8;        // the smallest ring, for a clip mostly off the stage
const char* kFollow = "focusFollow";
const char* kScan = "focusScan";

void bar(const ClipPtr& ring, const std::string& name, double x, double y, double w, double h) {
    ClipPtr b = ring->childByName(name);
    if (!b) return;
    b->setX(x);
    b->setY(y);
    b->setWidth(std::max(w, 1.0));
    b->setHeight(std::max(h, 1.0));
}

// The stage rectangle that a clip's current frame and children cover.
Rect stageBounds(const Clip& c) { return c.stageTransform().mapRect(c.localBounds()); }

// One side of the ring, [a, b] kept within [lo, hi]: a thing at the stage's edge
// gets its ring moved in on that side (over its own edge) so none of it is cut off.
void keepInside(double& a, double& b, double lo, double hi) {
    a = std::max(a, lo);
    b = std::min(b, hi);
    if (b - a >= kMinSide) return;
    if (a + kMinSide <= hi) b = a + kMinSide;
    else a = b - kMinSide;
}
}  // namespace

const Screen* KeyboardFocus::screen() const {
    auto s = screens_.find(g_.position());
    return s == screens_.end() ? nullptr : &s->second;
}

std::vector<ClipPtr> KeyboardFocus::choices() const {
    const Screen* s = screen();
    return s && s->focusables ? s->focusables() : std::vector<ClipPtr>{};
}

void KeyboardFocus::key(const std::string& name) {
    if (name == "back") return;
    if (name == "Tab" || name == "Right" || name == "Down")
        step(1);
    else if (name == "Shift+Tab" || name == "Left" || name == "Up")
        step(-1);
    else if (name == "Return" || name == "Space")
        chooseFocused();
    else
        return;
    if (scanMs_ > 0) scheduleScan();  // a key press starts the scan's wait afresh
}

// Moves to the next (or previous) choice; a focus whose clip is gone (a burst
// balloon, a placed target) goes on from the first.
void KeyboardFocus::step(int by) {
    const std::vector<ClipPtr> list = choices();
    if (list.empty()) return;
    auto at = std::find(list.begin(), list.end(), focused_);
    long i;
    if (at == list.end())
        i = by > 0 ? 0 : static_cast<long>(list.size()) - 1;
    else
        i = ((at - list.begin()) + by + static_cast<long>(list.size())) % static_cast<long>(list.size());
    focused_ = list[static_cast<size_t>(i)];
    if (const Screen* s = screen(); s && s->focused) s->focused(focused_);
    placeRing();
    g_.record("focus", {{"clip", focused_->name()}});
}

void KeyboardFocus::chooseFocused() {
    const std::vector<ClipPtr> list = choices();
    if (!focused_ || std::find(list.begin(), list.end(), focused_) == list.end()) return;
    const Screen* s = screen();
    if (!s || !s->choose) return;
    const ClipPtr chosen = focused_;
    s->choose(chosen);
    // Choosing may have left the screen (positionChanged ran) or used the choice up.
    if (focused_ == chosen) {
        const std::vector<ClipPtr> now = choices();
        if (std::find(now.begin(), now.end(), chosen) == now.end()) {
            focused_.reset();
            if (ring_) ring_->setVisible(false);
            g_.env.ticker().remove(kFollow);
        }
    }
}

void KeyboardFocus::positionChanged() {
    focused_.reset();
    if (ring_) ring_->removeFromParent();
    g_.env.ticker().remove(kFollow);
}

void KeyboardFocus::placeRing() {
    if (!ring_) {
        ring_ = g_.env.create("FocusRing");
        if (!ring_) return;
        ring_->setTouchable(false);
    }
    ring_->setVisible(true);
    follow();
    g_.env.ticker().add(kFollow, [this] { follow(); });
}

void KeyboardFocus::follow() {
    if (!ring_ || !focused_ || !focused_->onStage()) {
        if (ring_) ring_->setVisible(false);
        g_.env.ticker().remove(kFollow);
        return;
    }
    const ClipPtr& root = g_.env.root();
    if (ring_->parent() != root.get() || root->children().back() != ring_) root->addChild(ring_);
    const Rect r = stageBounds(*focused_);
    double x0 = r.x - kMargin, x1 = r.x + r.w + kMargin, y0 = r.y - kMargin, y1 = r.y + r.h + kMargin;
    keepInside(x0, x1, kOut, g_.layout.stageWidth - kOut);
    keepInside(y0, y1, kOut, g_.layout.stageHeight - kOut);
    const double w = x1 - x0, h = y1 - y0;
    ring_->setX(x0);
    ring_->setY(y0);
    const double k = std::min(kBracketLen, std::min(w, h) / 2);
    bar(ring_, "outerTop", 0, 0, w, kDark);
    bar(ring_, "outerBottom", 0, h - kDark, w, kDark);
    bar(ring_, "outerLeft", 0, 0, kDark, h);
    bar(ring_, "outerRight", w - kDark, 0, kDark, h);
    bar(ring_, "innerTop", kDark, kDark, w - 2 * kDark, kLight);
    bar(ring_, "innerBottom", kDark, h - kDark - kLight, w - 2 * kDark, kLight);
    bar(ring_, "innerLeft", kDark, kDark, kLight, h - 2 * kDark);
    bar(ring_, "innerRight", w - kDark - kLight, kDark, kLight, h - 2 * kDark);
    const double o = kOut;
    bar(ring_, "cornerTLh", -o, -o, k, kBracket);
    bar(ring_, "cornerTLv", -o, -o, kBracket, k);
    bar(ring_, "cornerTRh", w + o - k, -o, k, kBracket);
    bar(ring_, "cornerTRv", w + o - kBracket, -o, kBracket, k);
    bar(ring_, "cornerBLh", -o, h + o - kBracket, k, kBracket);
    bar(ring_, "cornerBLv", -o, h + o - k, kBracket, k);
    bar(ring_, "cornerBRh", w + o - k, h + o - kBracket, k, kBracket);
    bar(ring_, "cornerBRv", w + o - kBracket, h + o - k, kBracket, k);
}

// ---- one switch ------------------------------------------------------------------

void KeyboardFocus::setScanMs(int ms) {
    scanMs_ = ms;
    g_.env.ticker().remove(kScan);
    if (ms > 0) scheduleScan();
}

void KeyboardFocus::scheduleScan() {
    nextScanMs_ = g_.env.nowMs() + scanMs_;
    g_.env.ticker().add(kScan, [this] { scanTick(); });
}

// The scan waits while the game says something: it steps on once the wait
// has run out and no sound of the game is playing.
void KeyboardFocus::scanTick() {
    if (g_.env.nowMs() + 1e-9 < nextScanMs_ || g_.soundPlaying()) return;
    nextScanMs_ = g_.env.nowMs() + scanMs_;
    step(1);
}

}  // namespace lp
