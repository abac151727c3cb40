/*
 * Sets up a balloon screen, then draws attention to Home once the balloons are gone.
 * celebrationSetup() creates the balloons and puts watchHome() on the ticker, where it waits for
 * them and afterwards scales Home from tick to tick. Taps and keyboard choices both burst a
 * balloon through burst001(). pulseStart_ separates waiting (-1) from pulsing, and stopPulse()
 * returns to the idle state from either, whether the pulses are finished, Home has left the stage
 * or the screen is left.
 */
#include "reward/celebration.hpp"

#include <algorithm>
#include <cmath>

#include "app/context/tween_specs.hpp"

namespace lp {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void Celebration::serve(ScreenTable& screens) {
    for (int p = 1; p <= g_.layout.positions; ++p) {
        // A position that already has an enter keeps it, which is why this has to be served after
        // the other modules.
        if (screens[p].enter) continue;
        screens[p].enter = [this] { celebrationSetup(); };
        screens[p].focusables = [this] { return focusables(); };
        screens[p].choose = [this](const ClipPtr& c) { choose(c); };
        screens[p].leave = [this] { stopPulse(); };  // Home from here ends the pulse
    }
}

void Celebration::celebrationSetup() {
    stopPulse();
    balloons_.clear();
    if (ClipPtr s = g_.named("startMC")) s->setVisible(false);
    g_.play(SoundCatalogue::pick(g_.sounds.praise(), g_.random()));
    for (int i = 0; i < 10; ++i) createballoon001();
    if (ClipPtr home = g_.named("Home_btn")) {
        home->setVisible(true);
        home_ = home;
        watching_ = true;
        pulseStart_ = -1;
        g_.env.ticker().add(kTickKey, [this] { watchHome(); });
    }
}

void Celebration::watchHome() {
    ClipPtr home = home_.lock();
    if (!home || !home->onStage()) return stopPulse();
    if (pulseStart_ < 0) {
        for (const ClipWeak& w : balloons_) {
            // A balloon is done when its clip is gone, off the stage, or at the end of its rise.
            // The tween stops exactly at view.y minus the height, so the strict comparison counts
            // that point as gone.
            ClipPtr b = w.lock();
            if (b && b->onStage() && b->y() > g_.env.view().y - b->height()) return;  // still rising, or bursting
        }
        pulseStart_ = g_.env.ticks();
        // Home's scale is taken just before the first pulse, so the pulses multiply it and
        // stopPulse() can put it back.
        homeScaleX_ = home->scaleX();
        homeScaleY_ = home->scaleY();
    }
    const int64_t age = g_.env.ticks() - pulseStart_;
    const int64_t cycle = kPulseTicks + kRestTicks;
    // A cycle is 60 + 120 = 180 ticks, so three of them end at tick 540.
    if (age >= cycle * kPulses) return stopPulse();
    const int64_t k = age % cycle;
    if (k >= kPulseTicks) {
        home->setScaleX(homeScaleX_);
        home->setScaleY(homeScaleY_);
        return;
    }
    // Up and back down, eased in and out at both ends.
    const double s = 1 + (kPulseScale - 1) * (1 - std::cos(2 * kPi * static_cast<double>(k) / kPulseTicks)) / 2;
    home->setScaleX(homeScaleX_ * s);
    home->setScaleY(homeScaleY_ * s);
}

void Celebration::stopPulse() {
    g_.env.ticker().remove(kTickKey);
    // The saved scales belong to this Home only once pulsing has begun; before that they are
    // defaults or left from an earlier screen.
    if (watching_ && pulseStart_ >= 0)
        if (ClipPtr home = home_.lock()) {
            home->setScaleX(homeScaleX_);
            home->setScaleY(homeScaleY_);
        }
    watching_ = false;
    pulseStart_ = -1;
    home_.reset();
}

void Celebration::createballoon001() {
    ClipPtr b = g_.env.create("Balloon");
    if (!b) {
        if (g_.platform.log) g_.platform.log->once("balloon-class", "the Balloon class is missing from the content");
        return;
    }
    // Whole durations from 6 to 11, together with the random extra depth below, keep the balloons
    // from rising in step.
    const double d = 6 + std::floor(g_.random() * 6);
    // Across the window and from below its bottom edge (the view: the stage itself on a 4:3 one).
    const Rect& view = g_.env.view();
    b->setX(view.x + g_.random() * view.w);
    const double extra = std::floor(g_.random() * 500);
    b->setY(view.y + view.h + b->height() + extra);
    b->gotoAndStop(static_cast<int>(std::floor(g_.random() * 8 + 1)));
    b->setCacheAsBitmap(true);
    g_.env.root()->addChild(b);
    g_.env.tweens().start(b, moveTo(b->x(), view.y - b->height(), d));  // to just above its top edge
    b->on("click", "burst001", [this](Event& e) { burst001(e); });
    balloons_.push_back(b);
}

void Celebration::burst001(Event& e) {
    Clip* b = e.currentTarget;
    // Frames from 11 on count as already bursting, so a second tap neither restarts the burst nor
    // adds to the count.
    if (!b || b->currentFrame() >= 11) return;
    b->gotoAndPlay("explode");
    g_.play(SoundCatalogue::pick(g_.sounds.pops(), g_.random()));
    g_.fields.count = g_.fields.count + 1;
    // The third pop plays "b3"; beyond ten only the pop itself sounds.
    if (g_.fields.count >= 1 && g_.fields.count <= 10) {
        std::string countSound = "b";
        countSound += std::to_string(g_.fields.count);
        g_.play(countSound);
    }
}

std::vector<ClipPtr> Celebration::focusables() const {
    std::vector<ClipPtr> out;
    const Rect& v = g_.env.view();  // (what shows)
    for (const ClipPtr& c : g_.env.root()->children()) {
        if (c->cls().name != "Balloon" || c->currentFrame() >= 11 || !c->visible()) continue;
        if (c->x() < v.x || c->x() > v.x + v.w || c->y() < v.y || c->y() > v.y + v.h) continue;
        out.push_back(c);
    }
    // Stable, so balloons at the same x keep their order among the root's children and the focus
    // order does not jump.
    std::stable_sort(out.begin(), out.end(), [](const ClipPtr& a, const ClipPtr& b) { return a->x() < b->x(); });
    if (ClipPtr home = g_.named("Home_btn"); home && home->visible()) out.push_back(home);
    return out;
}

void Celebration::choose(const ClipPtr& c) {
    if (!c) return;
    if (c == g_.named("Home_btn")) {
        g_.home();
        return;
    }
    // Builds the click a tap would send, so both ways share the burst guard and the count.
    // currentTarget is a bare pointer, kept alive by c during the call.
    Event click;
    click.type = "click";
    click.target = c;
    click.currentTarget = c.get();
    burst001(click);
}

}  // namespace lp
