// Easing curves: t in [0, 1] -> progress.
#pragma once

namespace lp {

enum class Ease { Default, BackOut, SineInOut, Linear };

double ease(Ease e, double t);  // Default is quadratic ease-out; BackOut overshoots with s = 1.70158

}  // namespace lp
