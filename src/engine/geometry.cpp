/*
 * Rectangle union plus building, chaining, inverting and applying 2D affine transforms. A
 * placement from make is chained with operator*, its inverse carries points back, and mapRect
 * bounds what it does to a rectangle. Each result depends on the operands alone, with no shared
 * state.
 */
#include "engine/geometry.hpp"

#include <limits>

namespace lp {

Rect Rect::unite(const Rect& o) const {
    // An empty side is dropped, not merged, so a default Rect can start a running union without
    // pulling in the origin.
    if (o.empty()) return *this;
    if (empty()) return o;
    const double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

Affine Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

Affine Affine::inverse() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
        // A collapsed transform has no inverse: map everything far away so nothing hits.
        const double inf = std::numeric_limits<double>::infinity();
        return {0, 0, 0, 0, inf, inf};
    }
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // Chosen so that (tx, ty) maps back to the origin: with scale 2 and tx 10, r.a is 0.5 and r.tx
    // is -5, so 14 returns to 2.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Affine Affine::make(double x, double y, double sx, double sy, double rotationDeg) {
    double s = 0, co = 1;
    if (rotationDeg != 0) {
        const double rad = rotationDeg * (M_PI / 180.0);
        s = std::sin(rad);
        co = std::cos(rad);
    }
    return {co * sx, s * sx, -s * sy, co * sy, x, y};
}

Rect Affine::mapRect(const Rect& r) const {
    // Rotation can make any corner the extreme one: a 10 by 4 rectangle at the origin, turned 90
    // degrees, spans x -4 to 0 and y 0 to 10.
    const Point p[4] = {apply({r.x, r.y}), apply({r.x + r.w, r.y}), apply({r.x, r.y + r.h}),
                        apply({r.x + r.w, r.y + r.h})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace lp
