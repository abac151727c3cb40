// The cheer of a placement: sparkles fly out from the target and fade once,
// and a copy of the placed picture squashes and stretches over it for 0.3 s.
#include "puzzle/placement_cheer.hpp"

#include <algorithm>
#include <cmath>

namespace lp {

namespace {

constexpr double kPi = 3.14159265358979323846;

double sineInOut(double t) { return (1 - std::cos(kPi * std::clamp(t, 0.0, 1.0))) / 2; }
double quadOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

// Stage box of what a clip draws.
Rect stageBox(const Clip& c) { return c.stageTransform().mapRect(c.localBounds()); }

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

void PlacementCheer::cheer(const ClipPtr& target) {
    if (!target || !target->onStage()) return;
    Env& env = g_.env;
    const ClipPtr& root = env.root();
    const Point at = target->stagePosition();
    const double half = std::max(target->width(), target->height()) / 2;
    Burst b{env.ticks(), at.x, at.y, 0.4 * half, half + 36, nullptr, target, {}};

    // The squash: a holder at the target's centre with a copy of the target's
    // look inside; the holder's scale squashes and stretches it.
    if (ClipPtr holder = env.create("Squash")) {
        ChildDef def;
        def.name = "picture";
        def.inlineClass = std::make_shared<ClipClass>(target->cls());
        def.inlineClass->touchable = false;
        def.scaleX = target->scaleX();
        def.scaleY = target->scaleY();
        def.rotation = target->rotation();
        def.frame = target->currentFrame();
        if (ClipPtr copy = env.instantiate(def)) {
            copy->stop();
            holder->addChild(copy);
        }
        holder->setTouchable(false);
        holder->setX(at.x);
        holder->setY(at.y);
        root->addChild(holder);
        b.squash = holder;
    }

    // The sparkles, evenly round the target (no random draw: the game's random
    // numbers stay the Parts' own). Home stays clear of them.
    Rect home;
    if (ClipPtr h = g_.named("Home_btn"); h && h->onStage()) home = stageBox(*h);
    for (int i = 0; i < kSparkles; ++i) {
        const double angle = (i + 0.5) * 2 * kPi / kSparkles;
        const double reach = i % 2 ? 0.8 : 1.0;
        const double dx = std::cos(angle) * reach, dy = std::sin(angle) * reach;
        ClipPtr s = env.create("Sparkle");
        if (!s) break;
        s->setTouchable(false);
        s->setX(at.x + dx * b.r1);
        s->setY(at.y + dy * b.r1);
        s->setScaleX(1.1);  // the largest it grows to
        s->setScaleY(1.1);
        if (!home.empty()) {
            const Rect r = stageBox(*s);
            if (overlaps(r, Rect{home.x - 4, home.y - 4, home.w + 8, home.h + 8})) continue;
        }
        b.stars.push_back({s, dx, dy});
    }
    for (Star& s : b.stars) root->addChild(s.clip);
    squashAt(b, 0);
    sparkleAt(b, 0);
    bursts_.push_back(std::move(b));
    env.ticker().add(kTickKey, [this] { tick(); });
}

void PlacementCheer::squashAt(Burst& b, int age) {
    if (!b.squash) return;
    const ClipPtr target = b.target.lock();
    if (age >= kSquashTicks || !target || !target->onStage() || !b.squash->onStage()) {
        b.squash->removeFromParent();
        b.squash.reset();
        return;
    }
    // Squash (wider) then stretch (taller), eased in and out, never smaller than
    // the target, so the target under it never shows round its edges.
    const double u = sineInOut(static_cast<double>(age) / kSquashTicks);
    double sx = 1, sy = 1;
    if (u < 0.45) {
        const double k = std::sin(kPi * u / 0.45);
        sx = 1 + 0.16 * k;
        sy = 1 + 0.03 * k;
    } else {
        const double k = std::sin(kPi * (u - 0.45) / 0.55);
        sx = 1 + 0.03 * k;
        sy = 1 + 0.13 * k;
    }
    b.squash->setScaleX(sx);
    b.squash->setScaleY(sy);
}

void PlacementCheer::sparkleAt(Burst& b, int age) {
    if (age >= kSparkleTicks) {
        for (Star& s : b.stars) s.clip->removeFromParent();
        b.stars.clear();
        return;
    }
    const double t = static_cast<double>(age) / kSparkleTicks;
    // In over 4 ticks, out over the second half: one soft flash.
    double alpha = sineInOut(age / 4.0);
    if (t > 0.45) alpha *= 1 - sineInOut((t - 0.45) / 0.55);
    const double r = b.r0 + (b.r1 - b.r0) * quadOut(t);
    const double scale = 0.6 + 0.5 * std::sin(kPi * t);
    for (Star& s : b.stars) {
        s.clip->setX(b.x + s.dx * r);
        s.clip->setY(b.y + s.dy * r);
        s.clip->setScaleX(scale);
        s.clip->setScaleY(scale);
        s.clip->setAlpha(alpha);
    }
}

void PlacementCheer::tick() {
    const int64_t now = g_.env.ticks();
    for (Burst& b : bursts_) {
        const int age = static_cast<int>(now - b.born);
        squashAt(b, age);
        // Sparkles that left the stage (Home cleared it) are done.
        if (!b.stars.empty() && !b.stars.front().clip->onStage()) b.stars.clear();
        sparkleAt(b, age);
    }
    dropEnded();
}

void PlacementCheer::endOffStage() {
    for (Burst& b : bursts_) {
        if (b.squash && !b.squash->onStage()) b.squash.reset();
        if (!b.stars.empty() && !b.stars.front().clip->onStage()) b.stars.clear();
    }
    dropEnded();
}

void PlacementCheer::dropEnded() {
    bursts_.erase(std::remove_if(bursts_.begin(), bursts_.end(),
                                 [](const Burst& b) { return !b.squash && b.stars.empty(); }),
                  bursts_.end());
    if (bursts_.empty()) g_.env.ticker().remove(kTickKey);
}

}  // namespace lp
