// The items of a frame: pictures, rounded rectangles, text and rings, each drawn from a
// texture made once at the size it shows (warm) and copied onto the output (draw); and the
// panels ahead, whose items are warmed in spare time. Pictures: drawer_pictures.cpp;
// rectangles, text and rings: drawer_shapes.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/sdl/drawer.hpp"

namespace lp::render {

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Drawer::warmItem(const DrawItem& item) {
    if (!item.layer) return;
    const Layer& l = *item.layer;
    const double alpha = item.alpha;
    if (alpha <= 0 || l.w <= 0 || l.h <= 0) return;
    const Placement p = placement(item);
    bool opaque = false, placeholder = false;
    switch (l.kind) {
        case Layer::Kind::Image:
            imageTexture(l, p, alpha, opaque, placeholder);
            if (placeholder) rectTexture(placeholderOf(l), p, alpha);
            break;
        case Layer::Kind::Text: textTexture(l, p, alpha); break;
        case Layer::Kind::Rect: rectTexture(l, p, alpha); break;
        case Layer::Kind::Ring: break;  // drawn as geometry, no texture
    }
}

void Drawer::drawItem(const DrawItem& item) {
    if (!item.layer) return;
    const Layer& l = *item.layer;
    const double alpha = item.alpha;  // the clip chain's alpha times the layer's own
    if (alpha <= 0 || l.w <= 0 || l.h <= 0) return;
    const Placement p = placement(item);
    switch (l.kind) {
        case Layer::Kind::Image: {
            bool opaque = false, placeholder = false;
            ImageLook k{};
            SDL_Texture* tex = imageTexture(l, p, alpha, opaque, placeholder, &k);
            if (placeholder) drawRect(placeholderOf(l), p, alpha);
            else if (tex && !(k.partScaled && drawScaledPart(tex, SDL_Rect{snap(p.tx), snap(p.ty), k.pw, k.ph})))
                copy(tex, 0, 0, l.w, l.h, p, opaque);
            break;
        }
        case Layer::Kind::Text: drawText(l, p, alpha); break;
        case Layer::Kind::Rect: drawRect(l, p, alpha); break;
        case Layer::Kind::Ring: drawRing(l, p, alpha); break;
    }
}

// Copies `tex` onto the local rect (x, y, w, h) of the item. When the texture already has the
// drawn pixel size, an unrotated copy is snapped to whole pixels (a plain 1:1 blend).
// The texture carries the item's alpha. `opaque`: every pixel of it is opaque, so an unrotated
// copy needs no blending (about half the cost).
void Drawer::copy(SDL_Texture* tex, double x, double y, double w, double h, const Placement& p, bool opaque) {
    SDL_SetTextureBlendMode(tex, opaque && !p.rotated() ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (!p.rotated()) {
        double x0 = p.a * x + p.tx, x1 = p.a * (x + w) + p.tx;
        double y0 = p.d * y + p.ty, y1 = p.d * (y + h) + p.ty;
        int flip = SDL_FLIP_NONE;
        if (x1 < x0) std::swap(x0, x1), flip |= SDL_FLIP_HORIZONTAL;
        if (y1 < y0) std::swap(y0, y1), flip |= SDL_FLIP_VERTICAL;
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        SDL_FRect dst{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
                      static_cast<float>(y1 - y0)};
        if (std::lround(x1 - x0) == tw && std::lround(y1 - y0) == th) {
            dst = SDL_FRect{std::round(dst.x), std::round(dst.y), static_cast<float>(tw), static_cast<float>(th)};
        }
        if (flip == SDL_FLIP_NONE) SDL_RenderCopyF(r_, tex, nullptr, &dst);
        else SDL_RenderCopyExF(r_, tex, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    const double sx = p.scaleX(), sy = p.scaleY();
    const double cx = x + w / 2, cy = y + h / 2;
    const double ox = p.a * cx + p.c * cy + p.tx, oy = p.b * cx + p.d * cy + p.ty;
    const float dw = static_cast<float>(w * sx), dh = static_cast<float>(h * sy);
    const SDL_FRect dst{static_cast<float>(ox) - dw / 2, static_cast<float>(oy) - dh / 2, dw, dh};
    const double angle = std::atan2(p.b, p.a) * 180.0 / M_PI;
    const bool mirrored = p.a * p.d - p.b * p.c < 0;
    SDL_RenderCopyExF(r_, tex, nullptr, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

// ---- panels ahead

void Drawer::prepareItems(const std::vector<DrawItem>& items) {
    ahead_.clear();
    for (const DrawItem& item : items) {
        if (!item.layer || (item.layer->kind != Layer::Kind::Text && item.layer->kind != Layer::Kind::Rect)) continue;
        DrawItem own = item;
        own.swept = std::make_shared<Layer>(*item.layer);
        own.layer = own.swept.get();
        own.clip = nullptr;
        ahead_.push_back(std::move(own));
    }
    aheadWarmed_ = 0;
}

void Drawer::warmAhead(double budgetMs) {
    if (!warmingAhead()) return;
    const double started = steadyMs();
    aheadScale_ = map_.scale;
    while (aheadWarmed_ < ahead_.size()) {
        warmItem(ahead_[aheadWarmed_++]);
        if (steadyMs() - started >= budgetMs) break;
    }
}

void Drawer::keepAhead() {
    if (aheadScale_ != map_.scale) aheadWarmed_ = 0;  // a new size: made again, in spare time
    for (size_t i = 0; i < aheadWarmed_; ++i) {
        const DrawItem& item = ahead_[i];
        const Placement p = placement(item);
        if (item.layer->kind == Layer::Kind::Text) {
            if (const auto key = textKey(*item.layer, p, item.alpha))
                if (auto it = texts_.find(*key); it != texts_.end()) it->second.used = frame_;
        } else if (!plainRect(*item.layer, p)) {
            if (auto it = rects_.find(rectSlices(*item.layer, p, item.alpha).small); it != rects_.end()) it->second.used = frame_;
        }
    }
}

// ---- textures

TexturePtr Drawer::makeTexture(SDL_Surface* s) {
    TexturePtr t(SDL_CreateTextureFromSurface(r_, s));
    if (t) {
        SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t.get(), scaleMode());
    }
    return t;
}

SDL_ScaleMode Drawer::scaleMode() const {
    return settings_->quality == Quality::High ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
}

}  // namespace lp::render
