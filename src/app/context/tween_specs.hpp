// Short constructors for the tweens the game starts.
#pragma once
#include "engine/tween.hpp"

namespace lp {

// Fills in only size and duration; the other fields keep TweenSpec's defaults.
inline TweenSpec sizeTo(double w, double h, double seconds) {
    TweenSpec t;
    t.width = w;
    t.height = h;
    t.seconds = seconds;
    return t;
}

inline TweenSpec moveTo(double x, double y, double seconds, Ease ease = Ease::Default) {
    TweenSpec t;
    t.x = x;
    t.y = y;
    t.seconds = seconds;
    t.ease = ease;
    return t;
}

// The callback is moved into the spec, so whatever it captures by reference must still exist when
// it is called.
inline TweenSpec turnTo(double degrees, double seconds, Ease ease, std::function<void()> done) {
    TweenSpec t;
    t.rotation = degrees;
    t.seconds = seconds;
    t.ease = ease;
    t.onComplete = std::move(done);
    return t;
}

}  // namespace lp
