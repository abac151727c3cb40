// The menu's swipe strip: follows the finger, coasts with friction after a
// swipe, tells swipes from taps and comes back where it was left.
#include "app/state.hpp"

namespace lp {

namespace {
constexpr double kSmoothing = 0.5;
constexpr double kFriction = 0.9;
constexpr double kRightLimit = 1024;
constexpr double kLeftLimit = -809.2;
constexpr double kStopSpeed = 0.05;
constexpr double kSwipe = 106;
}  // namespace

void AppRoot::State::stripSetup() {
    swipedragA = named("swipedragA");
    movingtouch = false;
    velocity = {0, 0};
    previousv = {0, 0};
    isDragging = false;
    friction = kFriction;
    if (swipedragA && (newdragposition.lt(dragposition) || newdragposition.gt(dragposition)))
        swipedragA->setX(newdragposition.num());
    if (swipedragA) {
        swipedragA->on("touchBegin", "fl_TouchBeginHandler", [this](Event& e) { fl_TouchBeginHandler(e); });
        swipedragA->on("touchEnd", "fl_TouchEndHandler", [this](Event& e) { fl_TouchEndHandler(e); });
    }
    fl_DragBounds = {-809.2, 492.15, 1833.25, 0};
}

void AppRoot::State::fl_TouchBeginHandler(Event& e) {
    if (!swipedragA) return;
    isDragging = true;
    env.startTouchDrag(swipedragA, e.touchId, fl_DragBounds);
    positionX = e.stageX;
    // Start the speed measurement from where the strip stands now, so the first
    // dragging tick does not add the strip's whole x (or the coasting travel).
    previousv.x = swipedragA->x();
    env.ticker().add("enterFrameHandler", [this] { enterFrameHandler(); });
}

void AppRoot::State::fl_TouchEndHandler(Event& e) {
    isDragging = false;
    if (swipedragA) env.stopTouchDrag(swipedragA);
    positionXmove = e.stageX;
    difference = positionX.num() - positionXmove.num();
    movingtouch = !(difference.gt(-kSwipe) && difference.lt(kSwipe));
}

void AppRoot::State::enterFrameHandler() {
    if (!swipedragA) {
        env.ticker().remove("enterFrameHandler");
        return;
    }
    Clip& s = *swipedragA;
    if (isDragging) {
        velocity.x = (velocity.x + s.x() - previousv.x) * kSmoothing;
        previousv.x = s.x();
        return;
    }
    velocity.x *= friction;
    if (movingtouch) {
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
    if (velocity.x > -kStopSpeed && velocity.x < kStopSpeed) env.ticker().remove("enterFrameHandler");
}

}  // namespace lp
