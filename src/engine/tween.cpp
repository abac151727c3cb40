/*
 * Moves clip properties from their current values to requested ends over time. start records both
 * ends and takes its start time from now_, which update sets; update then writes the eased values
 * and runs completions last. Targets are held weakly, so a tween whose clip is gone writes nothing
 * but still completes on time.
 */
#include "engine/tween.hpp"

#include <algorithm>

namespace lp {

namespace {
constexpr double kEndSlackSec = 1e-9;  // tick times are sums of 1/60

double read(const Clip& c, Tweens::Prop p) {
    switch (p) {
    case Tweens::PX: return c.x();
    case Tweens::PY: return c.y();
    case Tweens::PW: return c.width();
    case Tweens::PH: return c.height();
    case Tweens::PR:
    case Tweens::PCOUNT: break;
    }
    return c.rotation();
}

void write(Clip& c, Tweens::Prop p, double v) {
    switch (p) {
    case Tweens::PX: c.setX(v); break;
    case Tweens::PY: c.setY(v); break;
    case Tweens::PW: c.setWidth(v); break;
    case Tweens::PH: c.setHeight(v); break;
    case Tweens::PR:
    case Tweens::PCOUNT: c.setRotation(v); break;
    }
}
}  // namespace

uint64_t Tweens::start(const ClipPtr& target, TweenSpec request) {
    Tween tw;
    tw.id = next_++;
    tw.target = target;
    tw.t0 = now_;
    // A negative or NaN duration becomes 0; the end values are then written by the next update,
    // not here.
    tw.dur = request.seconds > 0 ? request.seconds : 0;
    tw.ease = request.ease;
    tw.onComplete = std::move(request.onComplete);
    const std::optional<double>* ends[PCOUNT] = {&request.x, &request.y, &request.width, &request.height, &request.rotation};
    for (int p = 0; p < PCOUNT; ++p) {
        if (!ends[p]->has_value()) continue;
        tw.has[p] = true;
        tw.to[p] = **ends[p];
        tw.from[p] = target ? read(*target, Prop(p)) : tw.to[p];
    }
    // The newest tween owns each of its properties: older tweens let go of them
    // but still complete at their own end time.
    if (target) {
        // The new tween is not in list_ yet, so it cannot strip itself. If an older tween moves x
        // and y and the new one sets x, the older keeps moving y.
        for (Tween& old : list_) {
            if (old.target.lock() != target) continue;
            for (int p = 0; p < PCOUNT; ++p)
                if (tw.has[p]) old.has[p] = false;
        }
    }
    list_.push_back(std::move(tw));
    return list_.back().id;
}

void Tweens::update(double nowSec) {
    now_ = nowSec;
    std::vector<std::function<void()>> done;
    std::vector<Tween> keep;
    keep.reserve(list_.size());
    // Take the list: completions may start new tweens, which go to the (now empty) list_.
    std::vector<Tween> cur = std::move(list_);
    list_.clear();
    for (Tween& tw : cur) {
        // With dur 0 this holds as long as time does not run backwards, which keeps the division
        // below away from zero.
        const bool finished = nowSec + kEndSlackSec >= tw.t0 + tw.dur;
        double k = 1;
        if (!finished) k = ease(tw.ease, (nowSec - tw.t0) / tw.dur);
        if (ClipPtr c = tw.target.lock()) {
            for (int p = 0; p < PCOUNT; ++p) {
                if (!tw.has[p]) continue;
                // The last step writes the end value itself, free of rounding; before that, 100 to
                // 300 at k 0.25 gives 150.
                write(*c, Prop(p), finished ? tw.to[p] : tw.from[p] + (tw.to[p] - tw.from[p]) * k);
            }
        }
        if (finished)
            done.push_back(std::move(tw.onComplete));
        else
            keep.push_back(std::move(tw));
    }
    // Restored before the completions run, so a tween started by one joins the survivors and can
    // take properties over from them.
    list_ = std::move(keep);
    for (auto& fn : done)
        if (fn) fn();
}

}  // namespace lp
