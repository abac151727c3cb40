// Tweens of width/height, x/y and rotation. A tween holds its target weakly:
// when the target is gone it stops moving it, but its completion still runs at
// its end time. When two tweens animate one property, the one started last wins.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/clip.hpp"
#include "engine/easing.hpp"

namespace lp {

struct TweenSpec {
    std::optional<double> x, y, width, height, rotation;  // end values
    double seconds = 0.5;
    Ease ease = Ease::Default;
    std::function<void()> onComplete;
};

class Tweens {
public:
    // Starts at the current tick time; the values are read from the target now.
    uint64_t start(const ClipPtr& target, TweenSpec request);
    // Advances every tween to nowSec (tick time in seconds), firing completions in start order.
    void update(double nowSec);
    size_t active() const { return list_.size(); }
    void setNow(double nowSec) { now_ = nowSec; }

    // The properties a tween can move, in the order of TweenSpec's end values.
    enum Prop { PX, PY, PW, PH, PR, PCOUNT };

private:
    struct Tween {
        uint64_t id;
        ClipWeak target;
        double t0, dur;
        Ease ease;
        bool has[PCOUNT] = {};
        double from[PCOUNT] = {}, to[PCOUNT] = {};
        std::function<void()> onComplete;
    };
    std::vector<Tween> list_;
    uint64_t next_ = 1;
    double now_ = 0;
};

}  // namespace lp
