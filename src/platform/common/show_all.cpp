/*
 * Fits the whole stage into the output by taking the smaller of the two side ratios.
 */
#include "platform/common/show_all.hpp"

#include <algorithm>

namespace lp {

ShowAll showAll(double outW, double outH, double stageW, double stageH) {
    if (outW <= 0 || outH <= 0 || stageW <= 0 || stageH <= 0) return {};
    ShowAll m;
    // Output 1000 x 500, stage 500 x 500: min(2, 1) = 1, offsetX = 250.
    m.scale = std::min(outW / stageW, outH / stageH);
    m.offsetX = (outW - stageW * m.scale) / 2;
    m.offsetY = 0;
    return m;
}

}  // namespace lp
