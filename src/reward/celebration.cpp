// The celebration: a praise sound, ten rising balloons, and a count for each
// one popped.
#include <cmath>

#include "app/state.hpp"
#include "app/tween_specs.hpp"

namespace lp {

void AppRoot::State::celebrationSetup() {
    if (ClipPtr s = named("startMC")) s->setVisible(false);
    play(SoundCatalogue::pick(sounds.praise(), random()));
    for (int i = 0; i < 10; ++i) createballoon001();
    if (ClipPtr home = named("Home_btn")) home->setVisible(true);
}

void AppRoot::State::createballoon001() {
    ClipPtr b = env.create("Balloon");
    if (!b) {
        if (platform.log) platform.log->once("balloon-class", "the Balloon class is missing from the content");
        return;
    }
    const double d = 6 + std::floor(random() * 6);
    b->setX(random() * env.stageWidth());
    const double extra = std::floor(random() * 500);
    b->setY(env.stageHeight() + b->height() + extra);
    b->gotoAndStop(static_cast<int>(std::floor(random() * 8 + 1)));
    b->setCacheAsBitmap(true);
    env.root()->addChild(b);
    env.tweens().start(b, moveTo(b->x(), -b->height(), d));
    b->on("click", "burst001", [this](Event& e) { burst001(e); });
}

void AppRoot::State::burst001(Event& e) {
    Clip* b = e.currentTarget;
    if (!b || b->currentFrame() >= 11) return;
    b->gotoAndPlay("explode");
    play(SoundCatalogue::pick(sounds.pops(), random()));
    count = count + 1;
    if (count >= 1 && count <= 10) {
        std::string countSound = "b";
        countSound += std::to_string(count);
        play(countSound);
    }
}

}  // namespace lp
