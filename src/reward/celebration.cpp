#include "reward/celebration.hpp"

#include <algorithm>
#include <cmath>

#include "app/context/tween_specs.hpp"

namespace lp {

void Celebration::serve(ScreenTable& screens) {
    for (int p = 1; p <= g_.layout.positions; ++p)
        if (!screens[p].enter) {
            screens[p].enter = [this] { celebrationSetup(); };
            screens[p].focusables = [this] { return focusables(); };
            screens[p].choose = [this](const ClipPtr& c) { choose(c); };
        }
}

void Celebration::celebrationSetup() {
    if (ClipPtr s = g_.named("startMC")) s->setVisible(false);
    g_.play(SoundCatalogue::pick(g_.sounds.praise(), g_.random()));
    for (int i = 0; i < 10; ++i) createballoon001();
    if (ClipPtr home = g_.named("Home_btn")) home->setVisible(true);
}

void Celebration::createballoon001() {
    ClipPtr b = g_.env.create("Balloon");
    if (!b) {
        if (g_.platform.log) g_.platform.log->once("balloon-class", "the Balloon class is missing from the content");
        return;
    }
    const double d = 6 + std::floor(g_.random() * 6);
    b->setX(g_.random() * g_.env.stageWidth());
    const double extra = std::floor(g_.random() * 500);
    b->setY(g_.env.stageHeight() + b->height() + extra);
    b->gotoAndStop(static_cast<int>(std::floor(g_.random() * 8 + 1)));
    b->setCacheAsBitmap(true);
    g_.env.root()->addChild(b);
    g_.env.tweens().start(b, moveTo(b->x(), -b->height(), d));
    b->on("click", "burst001", [this](Event& e) { burst001(e); });
}

void Celebration::burst001(Event& e) {
    Clip* b = e.currentTarget;
    if (!b || b->currentFrame() >= 11) return;
    b->gotoAndPlay("explode");
    g_.play(SoundCatalogue::pick(g_.sounds.pops(), g_.random()));
    g_.fields.count = g_.fields.count + 1;
    if (g_.fields.count >= 1 && g_.fields.count <= 10) {
        std::string countSound = "b";
        countSound += std::to_string(g_.fields.count);
        g_.play(countSound);
    }
}

std::vector<ClipPtr> Celebration::focusables() const {
    std::vector<ClipPtr> out;
    const double W = g_.env.stageWidth(), H = g_.env.stageHeight();
    for (const ClipPtr& c : g_.env.root()->children()) {
        if (c->cls().name != "Balloon" || c->currentFrame() >= 11 || !c->visible()) continue;
        if (c->x() < 0 || c->x() > W || c->y() < 0 || c->y() > H) continue;
        out.push_back(c);
    }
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
    Event click;
    click.type = "click";
    click.target = c;
    click.currentTarget = c.get();
    burst001(click);
}

}  // namespace lp
