// The guiding hand. The quiet wait is one delayed call at a time (a board at
// rest costs nothing); the hand moves by a per-tick callback only while shown.
#include "puzzle/guide_hand.hpp"

#include <algorithm>
#include <cmath>

namespace lp {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sineInOut(double t) { return (1 - std::cos(kPi * std::clamp(t, 0.0, 1.0))) / 2; }

// One pass, by tick: fade in on the piece, press, carry to the target, lift, fade out, pause.
constexpr int kFadeIn = 15, kPress = 30, kCarried = 100, kLift = 115, kFadeOut = 132;
constexpr double kPressed = 0.9;  // the hand's scale while it "holds" the piece

}  // namespace

void GuideHand::arm(const PuzzleDef& b) {
    if (board_ != &b) disarm();
    board_ = &b;
    hide();
    const ClipPtr& root = g_.env.root();
    root->on("touchBegin", std::string(kTouchKey) + "Begin", [this](Event&) { touched(); });
    root->on("touchEnd", std::string(kTouchKey) + "End", [this](Event&) { touched(); });
    g_.env.onApp("keyDown", kKeyKey, [this](const std::string&) { touched(); });
    quietSince_ = g_.env.nowMs();
    schedule(quietSince_ + kQuietMs);
}

void GuideHand::disarm() {
    hide();
    if (board_) {
        const ClipPtr& root = g_.env.root();
        root->off("touchBegin", std::string(kTouchKey) + "Begin");
        root->off("touchEnd", std::string(kTouchKey) + "End");
        g_.env.offApp("keyDown", kKeyKey);
    }
    board_ = nullptr;
    ++epoch_;
    pending_ = false;
}

// Any touch that reaches a clip of the board (it bubbles up to the root), or a
// key or switch press: the hand goes at once and the quiet time starts again.
void GuideHand::touched() {
    if (!board_) return;
    hide();
    quietSince_ = g_.env.nowMs();
    schedule(quietSince_ + kQuietMs);
}

// One wait at a time: a wait that comes too early schedules the next itself.
void GuideHand::schedule(double atMs) {
    if (pending_) return;
    pending_ = true;
    const uint64_t epoch = epoch_;
    g_.env.delay(std::max(0.0, atMs - g_.env.nowMs()), kDueKey, [this, epoch] { due(epoch); });
}

void GuideHand::due(uint64_t epoch) {
    if (epoch != epoch_) return;  // the board it waited on was left
    pending_ = false;
    if (!board_ || hand_) return;
    const double now = g_.env.nowMs();
    if (now + 1e-6 < quietSince_ + kQuietMs) return schedule(quietSince_ + kQuietMs);
    // A finger resting on the screen (also one on no clip, which tells the board
    // nothing): it still touches. The shield up: look again soon.
    if (g_.env.activeTouches() > 0) quietSince_ = now;
    if (g_.env.activeTouches() > 0 || g_.fields.dragging.isTrue()) return schedule(now + kRecheckMs);
    if (g_.position() != board_->position) return;
    show();
}

void GuideHand::show() {
    const auto& deck = g_.fields.shuffledDeck;
    if (deck.empty() || !deck.front() || !deck.front()->onStage()) return;
    const ClipPtr& piece = deck.front();
    ClipPtr target;
    for (int i = 0; i < kSlots; ++i)
        if (g_.fields.drag[i] == piece) target = g_.fields.drop[i];
    if (!target || !target->onStage()) return;
    hand_ = g_.env.create("Hand");
    if (!hand_) {
        if (g_.platform.log) g_.platform.log->once("hand-class", "the Hand class is missing from the content");
        return;
    }
    from_ = piece->stagePosition();
    to_ = target->stagePosition();
    hand_->setTouchable(false);
    hand_->setAlpha(0);
    hand_->setX(from_.x);
    hand_->setY(from_.y);
    g_.env.root()->addChild(hand_);
    shownAt_ = g_.env.ticks();
    g_.env.ticker().add(kTickKey, [this] { tick(); });
}

void GuideHand::hide() {
    g_.env.ticker().remove(kTickKey);
    if (!hand_) return;
    hand_->removeFromParent();
    hand_.reset();
}

void GuideHand::tick() {
    if (!hand_ || !hand_->onStage()) return hide();
    if (g_.env.activeTouches() > 0) return touched();  // a finger on no clip at all
    const int64_t age = g_.env.ticks() - shownAt_;
    if (age >= static_cast<int64_t>(kPassTicks) * kPasses) return hide();  // shown twice: it rests
    const int k = static_cast<int>(age % kPassTicks);
    double alpha = 1, scale = 1, along = 0;
    if (k < kFadeIn) {
        alpha = sineInOut(static_cast<double>(k) / kFadeIn);
    } else if (k < kPress) {
        scale = 1 - (1 - kPressed) * sineInOut(static_cast<double>(k - kFadeIn) / (kPress - kFadeIn));
    } else if (k < kCarried) {
        scale = kPressed;
        along = sineInOut(static_cast<double>(k - kPress) / (kCarried - kPress));
    } else if (k < kLift) {
        along = 1;
        scale = kPressed + (1 - kPressed) * sineInOut(static_cast<double>(k - kCarried) / (kLift - kCarried));
    } else {
        along = 1;
        alpha = k < kFadeOut ? 1 - sineInOut(static_cast<double>(k - kLift) / (kFadeOut - kLift)) : 0;
    }
    hand_->setX(from_.x + (to_.x - from_.x) * along);
    hand_->setY(from_.y + (to_.y - from_.y) * along);
    hand_->setScaleX(scale);
    hand_->setScaleY(scale);
    hand_->setAlpha(alpha);
}

}  // namespace lp
