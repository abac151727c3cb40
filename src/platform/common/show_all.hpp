// "Show all" scaling of the stage into an output (a window, a surface): one uniform scale,
// the stage as large as it fits and centred, the scene's own continuation filling the bands
// beside it (or above and below it). Drawing and input both map through it, so a touch lands
// where its picture was drawn.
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
// The whole output in stage coordinates (it reaches past the stage on the banded sides).
Rect viewOf(const ShowAll& m, double outW, double outH);
// How much larger than authored the controls in the output's corners are drawn, so that a
// 96 px button shows at least kMinControlPx output pixels whatever the stage's scale.
constexpr double kMinControlPx = 72;
double controlScaleOf(const ShowAll& m);

}  // namespace lp
