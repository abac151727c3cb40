// The drawer's rounded rectangles (whole, or sliced from a small texture of their kind and,
// on the software renderer, their middle written into the output), text and progress rings.
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/drawer.hpp"
#include "platform/render/blend.hpp"

namespace lp::render {

namespace {
// The one pixel of each row between the first and the last `corner` columns (empty when a
// row holds more than one, or there are no such columns).
std::vector<uint32_t> middleRows(PixelView v, int corner) {
    if (v.w <= 2 * corner) return {};  // (no middle)
    std::vector<uint32_t> rows;
    for (int y = 0; y < v.h; ++y) {
        const uint32_t* row = v.row(y);
        for (int x = corner + 1; x < v.w - corner; ++x)
            if (row[x] != row[corner]) return {};
        rows.push_back(row[corner]);
    }
    return rows;
}
}  // namespace

// ---- rectangles

RectLook Drawer::rectLook(const Layer& l, const Placement& p, double alpha) {
    const double unit = std::min(p.scaleX(), p.scaleY());  // stroke and radius follow the smaller scale
    return RectLook{px(l.w * p.scaleX()), px(l.h * p.scaleY()), std::round(l.radius * unit * 4) / 4,
                    std::round(l.strokeWidth * unit * 4) / 4, l.fill & 0xffffff, l.stroke & 0xffffff, alpha255(alpha)};
}

bool Drawer::plainRect(const Layer& l, const Placement& p) {
    const double unit = std::min(p.scaleX(), p.scaleY());
    return l.radius * unit < 0.5 && l.strokeWidth * unit < 0.5 && !p.rotated();
}

RectSlices Drawer::rectSlices(const Layer& l, const Placement& p, double alpha) {
    const RectLook k = rectLook(l, p, alpha);
    return p.rotated() ? RectSlices{k, 0} : sliceRect(k);  // (a rotated one is copied whole)
}

// The texture a rectangle is drawn from: the whole rectangle, or the small one it is sliced from.
Cached* Drawer::rectTexture(const Layer& l, const Placement& p, double alpha) {
    if (plainRect(l, p)) return nullptr;
    const RectSlices s = rectSlices(l, p, alpha);
    const RectLook& k = s.small;
    if (k.w <= 0 || k.h <= 0 || k.w > kMaxTexturePx || k.h > kMaxTexturePx) return nullptr;
    Cached& c = rects_[k];
    c.used = frame_;
    if (!c.tex) {
        ScaledTarget t = startScaled(k.w, k.h);
        if (!t.surface) return nullptr;
        // (whichever rectangle makes the texture: those that share it are sliced alike)
        onPixels(t.surface.get(), [&](PixelView v) {
            rasteriseRect(k, v);
            if (s.sliced()) c.middleRows = middleRows(v, s.corner);
        });
        c.tex = finishScaled(t, true);
        c.w = k.w, c.h = k.h;
    }
    return c.tex ? &c : nullptr;
}

void Drawer::drawRect(const Layer& l, const Placement& p, double alpha) {
    if (plainRect(l, p)) {
        const double x0 = std::min(p.tx, p.a * l.w + p.tx), y0 = std::min(p.ty, p.d * l.h + p.ty);
        const SDL_FRect dst{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(std::abs(p.a * l.w)),
                            static_cast<float>(std::abs(p.d * l.h))};
        const SDL_Color f = rgb(l.fill);
        const uint8_t a = alpha255(alpha);
        PixelView into;
        SDL_Rect at;
        bool keepAlpha = false;
        // (placed as the renderer places a filled rectangle: truncated, at least a pixel)
        const SDL_Rect box{static_cast<int>(dst.x), static_cast<int>(dst.y), std::max(static_cast<int>(dst.w), 1),
                           std::max(static_cast<int>(dst.h), 1)};
        if (a < 255 && targetPixels(box, into, at, keepAlpha)) return blendFill(into, l.fill & 0xffffff, a, keepAlpha);
        SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r_, f.r, f.g, f.b, a);
        SDL_RenderFillRectF(r_, &dst);
        return;
    }
    Cached* c = rectTexture(l, p, alpha);
    if (!c) return;
    const RectSlices s = rectSlices(l, p, alpha);
    if (!s.sliced()) {
        copy(c->tex.get(), 0, 0, l.w, l.h, p);
        return;
    }
    // Placed as a whole texture of the rectangle would be (snapped to whole pixels; a mirror
    // changes nothing, the rectangle being symmetric), then drawn in 1:1 copies of the small
    // texture's parts.
    const double x0 = std::min(p.tx, p.a * l.w + p.tx), y0 = std::min(p.ty, p.d * l.h + p.ty);
    const int ox = static_cast<int>(std::round(static_cast<float>(x0))), oy = static_cast<int>(std::round(static_cast<float>(y0)));
    const RectLook k = rectLook(l, p, alpha);
    const SDL_Rect clip = clipBox();
    SDL_SetTextureBlendMode(c->tex.get(), SDL_BLENDMODE_BLEND);
    const SDL_Color f = rgb(k.fill);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, f.r, f.g, f.b, 255);
    const int cw = c->w, ch = c->h, corner = s.corner;
    // Runs along one axis: [start, end) of the large rectangle, each from the source column of its start.
    auto runs = [corner](int large, int small, std::vector<std::pair<int, int>>& out) {
        out.clear();
        if (large == small) return out.emplace_back(0, large), void();
        const int middle = small - 2 * corner;
        out.emplace_back(0, corner);
        for (int i = corner; i < large - corner; i += middle) out.emplace_back(i, std::min(i + middle, large - corner));
        out.emplace_back(large - corner, large);
    };
    std::vector<std::pair<int, int>> xs, ys;
    runs(k.w, cw, xs), runs(k.h, ch, ys);
    // Between the corners' columns each row is one pixel: blended over the whole run at once,
    // as the renderer blits it, where the output can be written here. Else the inside of an
    // opaque one is one fill, and the rest runs of the small texture's middle, as the edges.
    PixelView into;
    SDL_Rect at;
    bool keepAlpha = false;
    bool middleDone = false, insideDone = false;
    if (kBlitsAsBlendPixel && cw != k.w && static_cast<int>(c->middleRows.size()) == ch &&
        targetPixels(SDL_Rect{ox + corner, oy, k.w - 2 * corner, k.h}, into, at, keepAlpha)) {
        for (int y = 0; y < at.h; ++y)
            blendPixel(PixelView{into.row(y), at.w, 1, into.pitch}, c->middleRows[sliceSource(k.h, ch, corner, at.y - oy + y)]);
        middleDone = true;
    } else if (cw != k.w && ch != k.h && k.alpha == 255) {
        const SDL_Rect inside{ox + corner, oy + corner, k.w - 2 * corner, k.h - 2 * corner};
        SDL_RenderFillRect(r_, &inside);
        insideDone = true;
    }
    for (const auto& [ya, yb] : ys)
        for (const auto& [xa, xb] : xs) {
            const SDL_Rect dst{ox + xa, oy + ya, xb - xa, yb - ya};
            if (!SDL_HasIntersection(&dst, &clip)) continue;
            const bool middle = xa >= corner && xb <= k.w - corner;
            if (middle && (middleDone || (insideDone && ya >= corner && yb <= k.h - corner))) continue;
            const SDL_Rect src{sliceSource(k.w, cw, corner, xa), sliceSource(k.h, ch, corner, ya), dst.w, dst.h};
            SDL_RenderCopy(r_, c->tex.get(), &src, &dst);
        }
}

// ---- text and rings

std::optional<Drawer::TextKey> Drawer::textKey(const Layer& l, const Placement& p, double alpha) const {
    if (l.text.empty()) return std::nullopt;
    const double sx = p.scaleX(), sy = p.scaleY();
    const int size = px(l.fontSize * sy);
    if (size < 1 || sx <= 0) return std::nullopt;
    return TextKey{l.text, size, l.fill & 0xffffff, px(l.w * sx), std::clamp(l.align, 0, 2), alpha255(alpha)};
}

// The text rendered at its drawn size (made on first use), or nullptr.
Cached* Drawer::textTexture(const Layer& l, const Placement& p, double alpha) {
    const std::optional<TextKey> key = textKey(l, p, alpha);
    if (!key) return nullptr;
    const std::string& text = std::get<0>(*key);
    const int size = std::get<1>(*key), wrap = std::get<3>(*key), align = std::get<4>(*key);
    const uint32_t colour = std::get<2>(*key);
    const uint8_t a = std::get<5>(*key);  // (no structured binding: lambdas below capture it)
    Cached& c = texts_[*key];
    c.used = frame_;
    if (!c.tex) {
        TTF_Font* font = fonts_.get(size);
        if (!font) return nullptr;
        TTF_SetFontWrappedAlign(font, align == 0 ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                   : TTF_WRAPPED_ALIGN_CENTER);
        SurfacePtr s(TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), rgb(colour), wrap));
        if (!s) return nullptr;
        ++textsMade_;
        if (a < 255) {
            if (s->format->format != kPixelFormat) s.reset(SDL_ConvertSurfaceFormat(s.get(), kPixelFormat, 0));
            if (!s) return nullptr;
            onPixels(s.get(), [&](PixelView v) { bakeAlpha(v, a); });
        }
        c.tex = makeTexture(s.get());
        c.w = s->w, c.h = s->h;
    }
    return c.tex ? &c : nullptr;
}
void Drawer::drawText(const Layer& l, const Placement& p, double alpha) {
    const Cached* c = textTexture(l, p, alpha);
    if (!c) return;
    // The text's box in the layer's own units, placed by alignment and centred vertically.
    const double sx = p.scaleX(), sy = p.scaleY();
    const int align = std::clamp(l.align, 0, 2);
    const double tw = c->w / sx, th = c->h / sy;
    const double x = align == 0 ? 0 : align == 2 ? l.w - tw : (l.w - tw) / 2;
    copy(c->tex.get(), x, (l.h - th) / 2, tw, th, p);
}

// An annulus inside the layer rect, filled clockwise from 12 o'clock to `progress`.
void Drawer::drawRing(const Layer& l, const Placement& p, double alpha) {
    const double progress = std::clamp(l.progress, 0.0, 1.0);
    if (progress <= 0) return;
    const double outer = std::min(l.w, l.h) / 2, inner = std::max(0.0, outer - l.thickness);
    const double cx = l.w / 2, cy = l.h / 2;
    const int segments = std::max(2, static_cast<int>(std::ceil(96 * progress)));
    const SDL_Color col = rgb(l.fill, alpha255(alpha));
    std::vector<SDL_Vertex> v;
    v.reserve(static_cast<size_t>(segments + 1) * 2);
    for (int i = 0; i <= segments; ++i) {
        const double th = 2 * M_PI * progress * i / segments;
        const double dx = std::sin(th), dy = -std::cos(th);
        for (double r : {outer, inner}) {
            const double lx = cx + r * dx, ly = cy + r * dy;
            v.push_back(SDL_Vertex{{static_cast<float>(p.a * lx + p.c * ly + p.tx), static_cast<float>(p.b * lx + p.d * ly + p.ty)},
                                   col,
                                   {0, 0}});
        }
    }
    std::vector<int> idx;
    idx.reserve(static_cast<size_t>(segments) * 6);
    for (int i = 0; i < segments; ++i) {
        const int o0 = 2 * i, i0 = o0 + 1, o1 = o0 + 2, i1 = o0 + 3;
        idx.insert(idx.end(), {o0, o1, i0, i0, o1, i1});
    }
    SDL_RenderGeometry(r_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}
}  // namespace lp::render
