// The hint arrow: from the third attempt after two failures it sits on the
// carried piece, points at its target and fades and shrinks near it.
#include <cmath>

#include "puzzle/board_play.hpp"

namespace lp {

void BoardPlay::startArrow(const PuzzleDef& b) {
    ClipPtr a = g_.named("myarrow");
    if (!a) return;
    g_.env.root()->addChild(a);
    a->setVisible(true);
    g_.env.ticker().add(b.key(Handler::UpdateArrow), [this] { updateArrow(); });  // arrowFollow
}

// Taking the arrow out when it is not in the tree does nothing; the rest goes on.
void BoardPlay::stopArrow(const PuzzleDef& b) {
    if (ClipPtr a = g_.named("myarrow")) {
        a->removeFromParent();
        a->setVisible(false);
    }
    g_.env.ticker().remove(b.key(Handler::UpdateArrow));
}

void BoardPlay::updateArrow() {
    ClipPtr a = g_.named("myarrow");
    if (!a || f_.shuffledDeck.empty()) return;
    const ClipPtr& front = f_.shuffledDeck.front();
    a->setX(front->x());
    a->setY(front->y());
    dY = f_.targety.num() - a->y();
    dX = f_.targetx.num() - a->x();
    degrees = std::atan2(dY, dX) * 180 / M_PI;
    a->setRotation(degrees);
    xDist = std::fabs(a->x() - f_.targetx.num());
    yDist = std::fabs(a->y() - f_.targety.num());
    distance = std::sqrt(xDist * xDist + yDist * yDist);
    a->setAlpha(distance / 100);
    const double s = distance < 200 ? distance / 200 : 1;
    a->setScaleX(s);
    a->setScaleY(s);
}

}  // namespace lp
