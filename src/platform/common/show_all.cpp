/*
 * Fits the stage into an output and derives the visible area and the control size from that fit.
 */
#include "platform/common/show_all.hpp"

#include <algorithm>

namespace lp {

ShowAll showAll(double outW, double outH, double stageW, double stageH) {
    if (outW <= 0 || outH <= 0 || stageW <= 0 || stageH <= 0) return {};
    ShowAll m;
    // A 1024 x 768 stage in 1920 x 1080 takes min(1.875, 1.40625), leaving offsetX 240 and offsetY
    // 0.
    m.scale = std::min(outW / stageW, outH / stageH);
    m.offsetX = (outW - stageW * m.scale) / 2;
    m.offsetY = (outH - stageH * m.scale) / 2;
    return m;
}

Rect viewOf(const ShowAll& m, double outW, double outH) {
    if (outW <= 0 || outH <= 0) return {};
    const Point tl = m.toStage(0, 0), br = m.toStage(outW, outH);
    return Rect{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
}

double controlScaleOf(const ShowAll& m) {
    constexpr double kButtonPx = 96;
    // At scale 0.5 this is 72 / 48 = 1.5.
    return m.scale > 0 ? std::max(1.0, kMinControlPx / (kButtonPx * m.scale)) : 1.0;
}

}  // namespace lp
