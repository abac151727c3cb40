// Points, rectangles and 2D affine transforms in stage pixels.
#pragma once
#include <algorithm>
#include <cmath>

namespace lp {

struct Point { double x = 0, y = 0; };

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    Rect unite(const Rect& o) const;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const;  // this after o
    Affine inverse() const;
    // translate(x,y) * rotate(deg) * scale(sx,sy)
    static Affine make(double x, double y, double sx, double sy, double rotationDeg);
    Rect mapRect(const Rect& r) const;  // bounding box of the mapped rectangle
};

}  // namespace lp
