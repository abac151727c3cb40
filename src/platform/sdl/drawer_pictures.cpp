// The drawer's pictures: the texture of each at the size and alpha it is drawn at, made from
// the store's pixels (scaled on the drawing thread, or ahead on the store's workers), a large
// opaque one scaled a box at a time into the output, and the placeholder of a missing one.
#include <algorithm>
#include <cmath>

#include "platform/sdl/drawer.hpp"
#include "platform/render/blend.hpp"
#include "platform/render/stretch.hpp"

namespace lp::render {

namespace {
constexpr double kRequalifyMs = 4;  // a frame's time for scaling pictures again after a quality change
}  // namespace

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
    SurfacePtr premultiplied;  // (made for this look only: none is kept beside the picture's pixels)
    const bool ok = t.surface && scaleInto(pic->pixels.get(), premultiplied, tint, a, linear, t.surface.get(), pic->opaque);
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
                       SDL_Surface* dst, bool opaque) {
    // A silhouette is one colour: its alpha is scaled as the picture's (each channel is filtered
    // on its own) and the colour set afterwards, so the picture is neither copied nor premultiplied.
    // An opaque picture (a background) is its own premultiplied copy.
    SDL_Surface* from = pixels;
    const bool premultiply = linear && tint < 0 && !opaque;
    if (premultiply) {
        if (!premultiplied) {
            premultiplied.reset(SDL_ConvertSurfaceFormat(pixels, kPixelFormat, 0));
            if (premultiplied) onPixels(premultiplied.get(), [](PixelView v) { render::premultiply(v, true); });
        }
        if (premultiplied) from = premultiplied.get();
    }
    if (!from) return false;
    const int rc = linear ? SDL_SoftStretchLinear(from, nullptr, dst, nullptr) : SDL_SoftStretch(from, nullptr, dst, nullptr);
    if (rc != 0) return false;
    onPixels(dst, [&](PixelView v) {
        if (tint >= 0) render::tint(v, static_cast<uint32_t>(tint));
        else if (premultiply) render::premultiply(v, false);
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
                       scaleInto(job->pic->pixels.get(), job->pic->premultiplied, tint, a, lin, l.target.surface.get(),
                                 job->pic->opaque);
            }
            job->pic->premultiplied.reset();  // (its looks are made: a copy less held meanwhile)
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
}  // namespace lp::render
