// The hint arrow: from the third attempt after two failures it sits on the
// carried piece, points at its target and fades and shrinks near it.
#include <cmath>

#include "app/state.hpp"

namespace lp {

void AppRoot::State::startArrow(const PuzzleDef& b) {
    ClipPtr a = named("myarrow");
    if (!a) return;
    env.root()->addChild(a);
    a->setVisible(true);
    env.ticker().add(b.op("updateArrow"), [this] { updateArrow(); });  // arrowFollow
}

// Taking the arrow out when it is not in the tree does nothing; the rest goes on.
void AppRoot::State::stopArrow(const PuzzleDef& b) {
    if (ClipPtr a = named("myarrow")) {
        a->removeFromParent();
        a->setVisible(false);
    }
    env.ticker().remove(b.op("updateArrow"));
}

void AppRoot::State::updateArrow() {
    ClipPtr a = named("myarrow");
    if (!a || shuffledDeck.empty()) return;
    const ClipPtr& front = shuffledDeck.front();
    a->setX(front->x());
    a->setY(front->y());
    dY = targety.num() - a->y();
    dX = targetx.num() - a->x();
    degrees = std::atan2(dY, dX) * 180 / M_PI;
    a->setRotation(degrees);
    xDist = std::fabs(a->x() - targetx.num());
    yDist = std::fabs(a->y() - targety.num());
    distance = std::sqrt(xDist * xDist + yDist * yDist);
    a->setAlpha(distance / 100);
    const double s = distance < 200 ? distance / 200 : 1;
    a->setScaleX(s);
    a->setScaleY(s);
}

}  // namespace lp
