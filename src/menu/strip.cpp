// The menu's swipe strip: follows the finger, coasts with friction after a
// swipe, tells swipes from taps and comes back where it was left.
#include "menu/menu_screen.hpp"

namespace lp {

namespace {
// While dragging, velocity.x is half the sum of its old value and the last tick's travel, so a
// steady drag of 10 a tick reads 5, 7.5, 8.75 and closes in on 10.
constexpr double kSmoothing = 0.5;
constexpr double kFriction = 0.9;
constexpr double kRightLimit = 1024;
constexpr double kLeftLimit = -809.2;
constexpr double kStopSpeed = 0.05;
// A travel of exactly 106 already counts as a swipe, because fl_TouchEndHandler() tests with
// strict comparisons.
constexpr double kSwipe = 106;
}  // namespace

void MenuScreen::stripSetup() {
    swipedragA = g_.named("swipedragA");
    g_.fields.movingtouch = false;
    velocity = {0, 0};
    previousv = {0, 0};
    isDragging_ = false;
    friction = kFriction;
    if (swipedragA && (g_.fields.newdragposition.lt(dragposition) || g_.fields.newdragposition.gt(dragposition)))
        swipedragA->setX(g_.fields.newdragposition.num());
    if (swipedragA) {
        swipedragA->on("touchBegin", "fl_TouchBeginHandler", [this](Event& e) { fl_TouchBeginHandler(e); });
        swipedragA->on("touchEnd", "fl_TouchEndHandler", [this](Event& e) { fl_TouchEndHandler(e); });
    }
    fl_DragBounds = {-809.2, 492.15, 1833.25, 0};
}

void MenuScreen::fl_TouchBeginHandler(Event& e) {
    if (!swipedragA) return;
    isDragging_ = true;
    g_.env.startTouchDrag(swipedragA, e.touchId, fl_DragBounds);
    positionX = e.stageX;
    // Start the speed measurement from where the strip stands now, so the first
    // dragging tick does not add the strip's whole x (or the coasting travel).
    previousv.x = swipedragA->x();
    g_.env.ticker().add("enterFrameHandler", [this] { enterFrameHandler(); });
}

void MenuScreen::fl_TouchEndHandler(Event& e) {
    isDragging_ = false;
    if (swipedragA) g_.env.stopTouchDrag(swipedragA);
    positionXmove = e.stageX;
    g_.fields.difference = positionX.num() - positionXmove.num();
    g_.fields.movingtouch = !(g_.fields.difference.gt(-kSwipe) && g_.fields.difference.lt(kSwipe));
}

void MenuScreen::enterFrameHandler() {
    if (!swipedragA) {
        g_.env.ticker().remove("enterFrameHandler");
        return;
    }
    Clip& s = *swipedragA;
    if (isDragging_) {
        velocity.x = (velocity.x + s.x() - previousv.x) * kSmoothing;
        previousv.x = s.x();
        return;
    }
    velocity.x *= friction;
    if (g_.fields.movingtouch) {
        if (s.x() < kRightLimit) {
            s.setX(s.x() + velocity.x);
        } else {
            velocity.x = 0;
            s.setX(kRightLimit);
        }
        if (s.x() > kLeftLimit) {
            s.setX(s.x() + velocity.x);
        } else {
            velocity.x = 0;
            s.setX(kLeftLimit);
        }
    }
    if (velocity.x > -kStopSpeed && velocity.x < kStopSpeed) g_.env.ticker().remove("enterFrameHandler");
}

void MenuScreen::setStripReference() { dragposition = 1024.05; }

}  // namespace lp
