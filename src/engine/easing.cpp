/*
 * Turns linear time into eased progress, pinned to 0 up to the start and to 1 from the end on.
 */
#include "engine/easing.hpp"

#include <cmath>

namespace lp {

double ease(Ease e, double t) {
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    switch (e) {
    case Ease::Default:
        // Halfway through, this is already at 0.75.
        return t * (2 - t);
    case Ease::BackOut: {
        constexpr double s = 1.70158;
        const double u = t - 1;
        return u * u * ((s + 1) * u + s) + 1;
    }
    case Ease::SineInOut:
        return -(std::cos(M_PI * t) - 1) / 2;
    case Ease::Linear:
        return t;
    }
    return t;
}

}  // namespace lp
