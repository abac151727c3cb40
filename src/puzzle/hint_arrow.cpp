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
    const double dy = f_.targety.num() - a->y();
    const double dx = f_.targetx.num() - a->x();
    const double angle = std::atan2(dy, dx) * 180 / M_PI;
    a->setRotation(angle);
    const double gapX = std::fabs(a->x() - f_.targetx.num());
    const double gapY = std::fabs(a->y() - f_.targety.num());
    const double gap = std::sqrt(gapX * gapX + gapY * gapY);
    a->setAlpha(gap / 100);
    const double s = gap < 200 ? gap / 200 : 1;
    a->setScaleX(s);
    a->setScaleY(s);
    dumped_.dX = dx;
    dumped_.dY = dy;
    dumped_.degrees = angle;
    dumped_.xDist = gapX;
    dumped_.yDist = gapY;
    dumped_.distance = gap;
}

}  // namespace lp
