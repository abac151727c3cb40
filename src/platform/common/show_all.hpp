// "Show all" scaling of the stage into an output (a window, a surface): one uniform scale,
// centred across, aligned to the top, so letterbox bands fall at the bottom or at the sides.
// Drawing and input both map through it, so a touch lands where its picture was drawn.
#pragma once
#include "engine/geometry.hpp"

namespace lp {

struct ShowAll {
    double scale = 1, offsetX = 0, offsetY = 0;
    // Output (window or renderer) coordinates -> stage coordinates, and back.
    Point toStage(double x, double y) const { return {(x - offsetX) / scale, (y - offsetY) / scale}; }
    Point toOutput(double x, double y) const { return {offsetX + x * scale, offsetY + y * scale}; }
};

// The stage (stageW x stageH) shown in an output of outW x outH. An empty output (a minimised
// window) gives the identity mapping.
ShowAll showAll(double outW, double outH, double stageW, double stageH);

}  // namespace lp
