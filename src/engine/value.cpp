/*
 * Writes a Var as dump text and narrows doubles to 32-bit integers, saturating at the type's
 * limits instead of wrapping.
 */
#include "engine/value.hpp"

#include "engine/number_format.hpp"

#include <cstdint>
#include <limits>

namespace lp {

std::string Var::toJson() const {
    if (isBool()) return isTrue() ? "true" : "false";
    if (!isNumber()) return "null";
    const double d = num();
    // JSON has no literal for NaN or the infinities, so they become quoted strings.
    if (std::isnan(d)) return "\"NaN\"";
    if (std::isinf(d)) return d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return shortestNumber(d);
}

int32_t toInt32(double d) {
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // Casting an out-of-range double is undefined behaviour, so both ends clamp first: 3e9 gives
    // 2147483647.
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

uint32_t toUint32(double d) {
    if (std::isnan(d)) return 0;
    const double t = std::trunc(d);
    // Negatives store 0: -5.7 truncates to -5, then clamps.
    if (t <= 0) return 0;
    if (t >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(t);
}

}  // namespace lp
