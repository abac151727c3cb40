// The view: the part of stage space the output shows. Anchored instances keep to its corners,
// and a picture with an extension continues past its edges up to the view's edges.
#include "engine/env.hpp"

#include <cmath>

namespace lp {

void Env::setView(const Rect& v, double controlScale) {
    if (v.empty() || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.w) || !std::isfinite(v.h) ||
        !(controlScale > 0))
        return;
    if (v.x == view_.x && v.y == view_.y && v.w == view_.w && v.h == view_.h && controlScale == controlScale_) return;
    view_ = v;
    controlScale_ = controlScale;
    for (Clip* c : clips_)
        if (c->anchor_) anchor(*c);
    markChanged();
}

void Env::anchor(Clip& c) const {
    const uint8_t a = c.anchor_;
    const double dx = (a & kAnchorLeft) ? view_.x : (a & kAnchorRight) ? view_.x + view_.w - w_ : 0;
    const double dy = (a & kAnchorTop) ? view_.y : (a & kAnchorBottom) ? view_.y + view_.h - h_ : 0;
    // Grown about the corner it keeps to, so that a larger control stays as far inside it.
    const double cx = (a & kAnchorRight) ? w_ : 0, cy = (a & kAnchorBottom) ? h_ : 0;
    const double k = controlScale_ / c.anchorScale_;  // (its scale holds the last one's)
    const double ax = c.x_ - c.anchorDx_, ay = c.y_ - c.anchorDy_;  // where it stands in the stage's frame
    const double gx = cx + (ax - cx) * controlScale_ - ax, gy = cy + (ay - cy) * controlScale_ - ay;
    c.setX(ax + gx + dx);
    c.setY(ay + gy + dy);
    c.setScaleX(c.sx_ * k);
    c.setScaleY(c.sy_ * k);
    c.anchorDx_ = gx + dx;  // (all of what the view adds now)
    c.anchorDy_ = gy + dy;
    c.anchorScale_ = controlScale_;
}

void Env::reachView(DrawItem& item) const {
    const Affine& t = item.transform;
    const Layer& L = *item.layer;
    if (std::abs(t.b) > 1e-9 || std::abs(t.c) > 1e-9 || !(t.a > 0) || !(t.d > 0) || L.rotation != 0) return;  // (upright only)
    const double x0 = t.tx, x1 = t.tx + t.a * L.w, y0 = t.ty, y1 = t.ty + t.d * L.h;
    const double pad = L.radius * std::max(t.a, t.d) + 2;  // its rounded ends out of view
    const bool all = L.reach == Layer::Reach::All;
    const double left = std::min(x0, view_.x - pad), right = std::max(x1, view_.x + view_.w + pad);
    const double top = all ? std::min(y0, view_.y - pad) : y0, bottom = all ? std::max(y1, view_.y + view_.h + pad) : y1;
    if (left == x0 && right == x1 && top == y0 && bottom == y1) return;
    auto wide = std::make_shared<Layer>(L);
    wide->x = L.x - (x0 - left) / t.a;
    wide->w = (right - left) / t.a;
    wide->y = L.y - (y0 - top) / t.d;
    wide->h = (bottom - top) / t.d;
    item.transform = Affine{t.a, 0, 0, t.d, left, top};
    item.layer = wide.get();
    item.swept = std::move(wide);
}

void Env::extendItems(const DrawItem& item, std::vector<DrawItem>& out) const {
    const Layer& L = *item.layer;
    const Extension& ext = *L.extend;
    const Affine& t = item.transform;  // the layer's own rect (0, 0, w, h) -> stage
    if (std::abs(t.b) > 1e-9 || std::abs(t.c) > 1e-9 || !(t.a > 0) || !(t.d > 0)) return;  // (upright only)
    const double x0 = t.tx, y0 = t.ty, x1 = t.tx + t.a * L.w, y1 = t.ty + t.d * L.h;
    // The far edges of the view, and an overlap into what lies before, so no seam shows.
    const double left = view_.x, right = view_.x + view_.w, top = view_.y, bottom = view_.y + view_.h;
    constexpr double kOverlap = 1;  // stage px
    auto piece = [&](const std::string& image, double px, double py, double pw, double ph) {
        auto l = std::make_shared<Layer>();
        l->kind = Layer::Kind::Image;
        l->image = image;
        l->w = pw, l->h = ph;
        DrawItem d = item;
        d.transform = Affine{1, 0, 0, 1, px, py};
        d.layer = l.get();
        d.swept = std::move(l);
        out.push_back(std::move(d));
    };
    // Top and bottom span the view's width where the picture is as wide as the stage shown
    // (a tall output); the sides the picture's height (a wide one). Each side goes outwards.
    for (int side = 0; side < 4; ++side) {
        const std::vector<ExtensionPiece>& pieces = ext.sides[side];
        const bool vertical = side == Extension::Top || side == Extension::Bottom;
        const double scale = vertical ? t.d : t.a;
        double edge = side == Extension::Top ? y0 : side == Extension::Bottom ? y1 : side == Extension::Left ? x0 : x1;
        const double limit = side == Extension::Top ? top : side == Extension::Bottom ? bottom : side == Extension::Left ? left : right;
        const double dir = (side == Extension::Top || side == Extension::Left) ? -1 : 1;
        for (const ExtensionPiece& p : pieces) {
            const double room = (limit - edge) * dir;  // stage px still to cover
            if (room <= 1e-6) break;
            const double deep = p.depth > 0 ? p.depth * scale : room;
            const double from = edge - dir * kOverlap, to = edge + dir * deep;
            const double a = std::min(from, to), b = std::max(from, to);
            if (vertical) piece(p.image, std::min(x0, left), a, std::max(x1, right) - std::min(x0, left), b - a);
            else piece(p.image, a, y0, b - a, y1 - y0);
            edge = to;
        }
    }
}

}  // namespace lp
