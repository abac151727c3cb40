// The items of a frame: pictures, rounded rectangles, text and rings, each drawn from a
// texture made once at the size it shows (warm) and copied onto the output (draw).
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/sdl/drawer.hpp"
#include "platform/render/blend.hpp"
#include "platform/render/stretch.hpp"

namespace lp::render {

namespace {
constexpr int kMaxTexturePx = 4096;  // larger draws are left to SDL's scaling
constexpr double kRequalifyMs = 4;   // a frame's time for scaling pictures again after a quality change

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

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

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

// ---- pictures

Drawer::ImageLook Drawer::look(const Layer& l, const Placement& p, double alpha, const Picture& pic) const {
    ImageLook k{l.tint ? static_cast<int64_t>(*l.tint & 0xffffff) : -1, px(l.w * p.scaleX()), px(l.h * p.scaleY()),
                alpha255(alpha), false};
    k.base = (k.pw == pic.w && k.ph == pic.h) || k.pw > kMaxTexturePx || k.ph > kMaxTexturePx;
    // (unmirrored and unrotated: placed as a scaled texture of it would be, at whole pixels)
    k.partScaled = !k.base && p.a > 0 && p.d > 0 && !p.rotated() && largeOpaque(k.tint, k.pw, k.ph, k.a, pic);
    k.base = k.base || k.partScaled;
    return k;
}

bool Drawer::largeOpaque(int64_t tint, int pw, int ph, uint8_t a, const Picture& pic) const {
    return software_ && tint < 0 && a == 255 && pic.opaque && pic.w >= 2 && pic.h >= 2 &&
           uint64_t(std::max(pw, 0)) * uint64_t(std::max(ph, 0)) * 4 >= settings_->scaledWhenDrawnBytes;
}

SDL_Rect Drawer::clipBox() const {
    SDL_Rect clip{0, 0, outW_, outH_}, in{0, 0, 0, 0};
    if (SDL_RenderIsClipEnabled(r_)) SDL_RenderGetClipRect(r_, &clip);
    const SDL_Rect output{0, 0, outW_, outH_};
    SDL_IntersectRect(&clip, &output, &in);
    return in;
}

bool Drawer::targetPixels(const SDL_Rect& box, PixelView& view, SDL_Rect& at, bool& alpha) {
    if (!software_ || !target_) return false;
    const SDL_Rect clip = clipBox();
    if (!SDL_IntersectRect(&box, &clip, &at)) return false;
    if (SDL_RenderFlush(r_) != 0) return false;  // (what lies under it is drawn first)
    SDL_Surface* s = target_();
    if (!s || SDL_MUSTLOCK(s) || !s->pixels || s->w < outW_ || s->h < outH_ || s->format->BytesPerPixel != 4 ||
        s->format->Rmask != 0x00ff0000 || s->format->Gmask != 0x0000ff00 || s->format->Bmask != 0x000000ff)
        return false;
    const int pitch = s->pitch / 4;
    view = PixelView{static_cast<uint32_t*>(s->pixels) + static_cast<size_t>(at.y) * pitch + at.x, at.w, at.h, pitch};
    alpha = s->format->Amask != 0;
    return true;
}

bool Drawer::drawScaledPart(SDL_Texture* tex, const SDL_Rect& at) {
    const SDL_Rect clip = clipBox();
    SDL_Rect part;
    if (!SDL_IntersectRect(&at, &clip, &part)) return true;  // nothing shows
    int tw = 0, th = 0;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0)
        return false;
    const PixelView from{static_cast<uint32_t*>(pixels), tw, th, pitch / 4};
    // The frame of a change to the smoother filter shows the new screen at once: scaled as
    // before, like the pictures that keep their textures of the old quality, and again after.
    bool linear = settings_->quality == Quality::High;
    if (linear && !exact_ && !requalify_) linear = false, drewStale_ = true;
    PixelView into;
    SDL_Rect onto;
    bool alpha = false;
    if (targetPixels(part, into, onto, alpha)) {  // straight onto the output: an opaque copy replaces its pixels
        stretchPart(from, at.w, at.h, onto.x - at.x, onto.y - at.y, into, linear);
        SDL_UnlockTexture(tex);
        return true;
    }
    // A band of a quarter of a MiB, reused from frame to frame.
    constexpr int kBandBytes = 1 << 18;
    const int rows = std::clamp(kBandBytes / (4 * part.w), 1, part.h);
    if (!band_ || bandW_ < part.w || bandH_ < rows) {
        bandW_ = std::max(bandW_, part.w), bandH_ = std::max(bandH_, rows);
        band_.reset(SDL_CreateTexture(r_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING, bandW_, bandH_));
        if (band_) SDL_SetTextureBlendMode(band_.get(), SDL_BLENDMODE_NONE);
    }
    bool ok = band_ != nullptr;
    for (int y = part.y; ok && y < part.y + part.h; y += rows) {
        const int n = std::min(rows, part.y + part.h - y);
        void* out = nullptr;
        int outPitch = 0;
        if (SDL_LockTexture(band_.get(), nullptr, &out, &outPitch) != 0) {
            ok = false;
            break;
        }
        stretchPart(from, at.w, at.h, part.x - at.x, y - at.y, PixelView{static_cast<uint32_t*>(out), part.w, n, outPitch / 4},
                    linear);
        SDL_UnlockTexture(band_.get());
        const SDL_Rect src{0, 0, part.w, n}, dst{part.x, y, part.w, n};
        SDL_RenderCopy(r_, band_.get(), &src, &dst);
    }
    SDL_UnlockTexture(tex);
    return ok;
}

Cached* Drawer::cachedTexture(const std::string& key, const ImageLook& k, bool orOther) {
    if (k.base) {
        auto it = bases_.find(PicKey{key, k.tint, k.a});
        return it != bases_.end() && it->second.tex ? &it->second : nullptr;
    }
    const bool linear = settings_->quality == Quality::High;
    auto it = scaled_.find(ScaledKey{key, k.tint, k.pw, k.ph, k.a, linear});
    if (it != scaled_.end() && it->second.tex) return &it->second;
    if (!orOther) return nullptr;
    it = scaled_.find(ScaledKey{key, k.tint, k.pw, k.ph, k.a, !linear});
    return it != scaled_.end() && it->second.tex ? &it->second : nullptr;
}

SDL_Texture* Drawer::imageTexture(const Layer& l, const Placement& p, double alpha, bool& opaque, bool& placeholder,
                                  ImageLook* drawn) {
    Picture* pic = pictures_.info(l.image);
    placeholder = !pic;
    if (!pic) return nullptr;
    const ImageLook k = look(l, p, alpha, *pic);
    if (drawn) *drawn = k;
    if (k.pw <= 0 || k.ph <= 0) return nullptr;
    opaque = pic->opaque && k.a == 255;
    return k.base ? base(l.image, k.tint, k.a) : scaledTexture(l.image, k.tint, k.pw, k.ph, k.a);
}

SDL_Texture* Drawer::base(const std::string& key, int64_t tint, uint8_t a) {
    Cached& c = bases_[PicKey{key, tint, a}];
    c.used = frame_;
    if (!c.tex) {
        Picture* pic = pictures_.pixels(key);
        if (!pic) return nullptr;
        if (tint >= 0 || a < 255 || software_) {
            // Changed as it is copied into the texture's own memory: no copy of the picture
            // between. (On the software renderer such a texture's pixels can be read again:
            // drawScaledPart.)
            ScaledTarget t = startScaled(pic->w, pic->h);
            const bool ok = t.surface && copyPixels(pic->pixels.get(), t.surface.get());
            if (ok)
                onPixels(t.surface.get(), [&](PixelView v) {
                    if (tint >= 0) render::tint(v, static_cast<uint32_t>(tint));
                    bakeAlpha(v, a);
                });
            c.tex = finishScaled(t, ok);
        } else {
            c.tex = makeTexture(pic->pixels.get());
        }
        c.w = pic->w, c.h = pic->h;
        made(key);
    }
    return c.tex.get();
}

// A picture whose textures were made in the frame before too is being animated (a sparkle
// growing, a piece squashed, a fade): it keeps its pixels for the next step rather than being
// decoded again for it each frame; the store gives them back once the frames stop using it.
void Drawer::made(const std::string& key) {
    uint64_t& at = madeAt_[key];
    const bool animated = at > 0 && at + 1 >= frame_;
    at = frame_;
    auto it = toMake_.find(key);
    if (it == toMake_.end() || --it->second > 0) return;
    toMake_.erase(it);
    if (!animated) pictures_.release(key);
}

// `from`'s pixels into `to`, of the same size (both ARGB8888).
bool Drawer::copyPixels(SDL_Surface* from, SDL_Surface* to) {
    if (from->w != to->w || from->h != to->h || SDL_LockSurface(from) != 0) return false;
    bool ok = false;
    onPixels(to, [&](PixelView v) {
        ok = SDL_ConvertPixels(v.w, v.h, kPixelFormat, from->pixels, from->pitch, kPixelFormat, v.px, v.pitch * 4) == 0;
    });
    SDL_UnlockSurface(from);
    return ok;
}

SDL_Texture* Drawer::scaledTexture(const std::string& key, int64_t tint, int pw, int ph, uint8_t a) {
    const bool linear = settings_->quality == Quality::High;
    auto found = scaled_.find(ScaledKey{key, tint, pw, ph, a, linear});
    if (found != scaled_.end() && found->second.tex) {
        found->second.used = frame_;
        return found->second.tex.get();
    }
    // Scaled with the other filter: drawn as it is while this frame has no time left to make it again.
    if (!exact_ && (!requalify_ || madeMs_ >= kRequalifyMs)) {
        auto old = scaled_.find(ScaledKey{key, tint, pw, ph, a, !linear});
        if (old != scaled_.end() && old->second.tex) {
            old->second.used = frame_;
            drewStale_ = true;
            return old->second.tex.get();
        }
    }
    const double start = steadyMs();
    SDL_Texture* made = makeScaled(key, tint, pw, ph, a, linear);
    madeMs_ += steadyMs() - start;
    return made;
}

SDL_Texture* Drawer::makeScaled(const std::string& key, int64_t tint, int pw, int ph, uint8_t a, bool linear) {
    Cached& c = scaled_[ScaledKey{key, tint, pw, ph, a, linear}];
    c.used = frame_;
    Picture* pic = pictures_.pixels(key);
    if (!pic) return nullptr;
    ScaledTarget t = startScaled(pw, ph);
    const bool ok = t.surface && scaleInto(pic->pixels.get(), pic->premultiplied, tint, a, linear, t.surface.get());
    TexturePtr tex = finishScaled(t, ok);
    if (!tex) return base(key, tint, a);
    c.tex = std::move(tex);
    c.w = pw, c.h = ph;
    made(key);
    return c.tex.get();
}

Drawer::ScaledTarget Drawer::startScaled(int pw, int ph) {
    ScaledTarget t;
    if (software_) {
        t.tex.reset(SDL_CreateTexture(r_, kPixelFormat, SDL_TEXTUREACCESS_STREAMING, pw, ph));
        void* pixels = nullptr;
        int pitch = 0;
        if (t.tex && SDL_LockTexture(t.tex.get(), nullptr, &pixels, &pitch) == 0) {
            t.locked = true;
            t.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(pixels, pw, ph, 32, pitch, kPixelFormat));
            if (t.surface) return t;
        }
        if (t.locked) SDL_UnlockTexture(t.tex.get());
        t = ScaledTarget{};
    }
    t.surface = newSurface(pw, ph);
    return t;
}

TexturePtr Drawer::finishScaled(ScaledTarget& t, bool ok) {
    TexturePtr tex;
    if (t.locked) {
        t.surface.reset();  // only a view of the texture's memory
        SDL_UnlockTexture(t.tex.get());
        if (ok) {
            tex = std::move(t.tex);
            SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex.get(), scaleMode());
        }
    } else if (ok && t.surface) {
        tex = makeTexture(t.surface.get());
    }
    t = ScaledTarget{};
    return tex;
}

bool Drawer::scaleInto(SDL_Surface* pixels, SurfacePtr& premultiplied, int64_t tint, uint8_t a, bool linear,
                       SDL_Surface* dst) {
    // A silhouette is one colour: its alpha is scaled as the picture's (each channel is filtered
    // on its own) and the colour set afterwards, so the picture is neither copied nor premultiplied.
    SDL_Surface* from = pixels;
    if (linear && tint < 0) {
        if (!premultiplied) {
            premultiplied.reset(SDL_ConvertSurfaceFormat(pixels, kPixelFormat, 0));
            if (premultiplied) onPixels(premultiplied.get(), [](PixelView v) { premultiply(v, true); });
        }
        if (premultiplied) from = premultiplied.get();
    }
    if (!from) return false;
    const int rc = linear ? SDL_SoftStretchLinear(from, nullptr, dst, nullptr) : SDL_SoftStretch(from, nullptr, dst, nullptr);
    if (rc != 0) return false;
    onPixels(dst, [&](PixelView v) {
        if (tint >= 0) render::tint(v, static_cast<uint32_t>(tint));
        else if (linear) premultiply(v, false);
        bakeAlpha(v, a);
    });
    return true;
}

void Drawer::scaleAhead(const std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks) {
    const bool linear = settings_->quality == Quality::High;
    struct Look {
        ScaledKey key;
        ScaledTarget target;
        bool ok = false;
    };
    struct Job {
        Picture* pic = nullptr;
        std::vector<Look> looks;
    };
    std::map<std::string, Job> jobs;
    size_t n = 0;
    for (const auto& [key, tint, pw, ph, a] : looks) {
        if (pw <= 0 || ph <= 0 || pw > kMaxTexturePx || ph > kMaxTexturePx) continue;
        Picture* pic = pictures_.pixels(key);
        // missing, drawn at its own size, or scaled as it is drawn (a rotated one: made when drawn)
        if (!pic || (pw == pic->w && ph == pic->h) || largeOpaque(tint, pw, ph, a, *pic)) continue;
        Job& j = jobs[key];
        j.pic = pic;
        j.looks.push_back(Look{ScaledKey{key, tint, pw, ph, a, linear}, {}, false});
        ++n;
    }
    if (n < 2) return;  // one: made when drawn
    for (auto& [key, j] : jobs)
        for (Look& l : j.looks) l.target = startScaled(std::get<2>(l.key), std::get<3>(l.key));
    Background& bg = pictures_.background();
    std::vector<uint64_t> tickets;
    for (auto& [key, j] : jobs) {
        Job* job = &j;
        tickets.push_back(bg.post([job] {
            for (Look& l : job->looks) {
                const auto& [k, tint, pw, ph, a, lin] = l.key;
                l.ok = l.target.surface &&
                       scaleInto(job->pic->pixels.get(), job->pic->premultiplied, tint, a, lin, l.target.surface.get());
            }
        }));
    }
    for (uint64_t t : tickets) bg.wait(t);
    for (auto& [key, j] : jobs)
        for (Look& l : j.looks) {
            TexturePtr tex = finishScaled(l.target, l.ok);
            if (!tex) continue;  // made (or its fallback) when drawn
            Cached& c = scaled_[l.key];
            c.tex = std::move(tex);
            c.w = std::get<2>(l.key), c.h = std::get<3>(l.key);
            c.used = frame_;
            made(key);
        }
}

// A missing picture shows as a light rounded box with a darker outline.
Layer Drawer::placeholderOf(const Layer& l) {
    Layer ph = l;
    ph.kind = Layer::Kind::Rect;
    const double side = std::min(l.w, l.h);
    ph.fill = 0xd9d9d9;
    ph.stroke = 0x8a8a8a;
    ph.strokeWidth = std::max(2.0, side * 0.05);
    ph.radius = side * 0.18;
    return ph;
}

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
