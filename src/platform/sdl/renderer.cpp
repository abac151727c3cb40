// Draws the engine's draw list with an SDL_Renderer: into the window (scaled
// "show all") or into an offscreen surface at stage size (screenshots).
//
// Cost on the software renderer: a 1:1 copy is a plain blend, while a scaled
// copy makes SDL stretch the picture again every frame and a rotated one also
// scales before it rotates. So pictures, rounded rectangles and text are kept
// as textures at the pixel size they are drawn at on the output (built once
// per size, dropped when no frame used them for a while); frames of a still
// scene are plain copies, and a rotated item only pays for the rotation.
// A copy with an alpha modulation costs three times a plain blend, so an
// item's alpha is baked into its texture too (a fade makes one per step,
// which still costs less than modulating); an opaque picture at full alpha
// is copied without blending at all.
//
// The window keeps its pixels between frames, so a window frame redraws only
// what changed: each item's look (what it shows, where, at what alpha) is
// compared with the previous frame's, and the boxes of items that came, went,
// changed or changed places in the drawing order are drawn again (everything
// under them, in order, clipped to them) and sent to the screen; a frame that
// changes most of the stage is drawn whole.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "platform/headless/headless.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace fs = std::filesystem;

namespace lp {

ShowAll showAll(double outW, double outH, double stageW, double stageH) {
    if (outW <= 0 || outH <= 0 || stageW <= 0 || stageH <= 0) return {};
    ShowAll m;
    m.scale = std::min(outW / stageW, outH / stageH);
    m.offsetX = (outW - stageW * m.scale) / 2;
    m.offsetY = 0;
    return m;
}

namespace render {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/andika/Andika-Bold.ttf";
constexpr int kMaskSize = 64;          // hit masks are at most 64 x 64 cells
constexpr uint8_t kOpaqueAlpha = 32;   // alpha above this takes touches
constexpr int kMaxTexturePx = 4096;    // larger draws are left to SDL's scaling
constexpr uint64_t kKeepFrames = 3;    // derived textures unused this many frames are dropped
constexpr uint32_t kPixelFormat = SDL_PIXELFORMAT_ARGB8888;
constexpr uint32_t kBackdrop = 0xffffff;  // the stage behind everything (bands outside it are black)

SDL_Color rgb(uint32_t c, uint8_t a = 255) {
    return SDL_Color{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), a};
}

uint8_t alpha255(double a) { return static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255)); }

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr newSurface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, kPixelFormat));
}

// ---- pictures: decoded once, shared by every drawer, with their hit masks ----------

struct Picture {
    int w = 0, h = 0;                   // kept
    SurfacePtr pixels;                  // ARGB8888, straight alpha; only while textures are made from it
    SurfacePtr premultiplied;           // made on first linear downscale; dropped with pixels
    bool opaque = false;                // every pixel has alpha 255 (drawn without blending)
    int maskW = 0, maskH = 0;
    std::vector<bool> mask;             // maskW * maskH cells, row by row; kept
    uint64_t used = 0;                  // the store's frame count when last drawn
};

// Decoded pictures take memory (a 1024 x 768 background: 3 MB) and a drawer keeps what it
// draws as textures anyway: the pixels only serve to make those, and a picture whose pixels
// no texture was made from for kKeepPictureFrames frames gives them back (decoded again when
// a new size or alpha is needed). Size, opacity and hit mask stay. The pictures a frame needs
// afresh (a board being entered) are decoded in parallel.
constexpr uint64_t kKeepPictureFrames = 1;
constexpr unsigned kDecodeThreads = 4;

class PictureStore {
public:
    PictureStore(std::string dataRoot, Log& log) : root_(std::move(dataRoot)), log_(log) {
        IMG_Init(IMG_INIT_PNG);  // once here, before any decoding thread asks for it
    }

    // nullptr when the picture is missing or broken (logged once by name). The pixels are there.
    Picture* pixels(const std::string& key) {
        Picture* p = entry(key);
        if (p && !p->pixels) {
            Decoded d = decode(key);
            if (!d.pixels) {
                report(key, d);
                return nullptr;
            }
            p->pixels = std::move(d.pixels);
        }
        if (p) p->used = frames_;
        return p;
    }

    // Size, opacity and hit mask (maybe without pixels): decodes the picture the first time only.
    Picture* info(const std::string& key) { return entry(key); }

    // What the store knows of a picture, without decoding; nullptr when never seen or missing.
    const Picture* known(const std::string& key) const {
        auto it = pictures_.find(key);
        return it == pictures_.end() ? nullptr : it->second.get();
    }

    // Decodes, several at once, those of `keys` that are not decoded now.
    void prefetch(const std::vector<std::string>& keys) {
        std::vector<std::string> todo;
        for (const std::string& k : keys) {
            auto it = pictures_.find(k);
            if (it == pictures_.end() ? !failed(k) : it->second && !it->second->pixels) todo.push_back(k);
        }
        std::sort(todo.begin(), todo.end());
        todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        if (todo.size() < 2) return;  // one picture: no thread needed
        std::vector<Decoded> out(todo.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next++) < todo.size();) out[i] = decode(todo[i]);
        };
        const unsigned n = std::min<unsigned>(kDecodeThreads, static_cast<unsigned>(todo.size()));
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t)
            threads.emplace_back([&] {
                work();
                SDL_TLSCleanup();  // SDL's per-thread error text, which only its own threads free
            });
        work();
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < todo.size(); ++i) adopt(todo[i], std::move(out[i]));
    }

    // One more frame drawn; pictures no texture was made from for a while give their pixels back.
    void frameDone() {
        ++frames_;
        for (auto& [key, p] : pictures_) {
            if (p && p->pixels && p->used + kKeepPictureFrames < frames_) {
                p->pixels.reset();
                p->premultiplied.reset();
            }
        }
    }

private:
    struct Decoded {
        SurfacePtr pixels;
        std::string error;  // why there are no pixels
        const char* what = "missing";
    };

    Picture* entry(const std::string& key) {
        auto it = pictures_.find(key);
        if (it != pictures_.end()) return it->second.get();
        Decoded d = decode(key);
        return adopt(key, std::move(d));
    }

    bool failed(const std::string& key) const {
        auto it = pictures_.find(key);
        return it != pictures_.end() && !it->second;
    }

    // Safe on any thread: touches nothing of the store.
    Decoded decode(const std::string& key) const {
        Decoded d;
        const fs::path path = fs::path(root_) / ("art/" + key + ".png");
        SurfacePtr raw(IMG_Load(path.c_str()));
        if (!raw) {
            d.error = SDL_GetError();
            std::error_code ec;
            if (fs::exists(path, ec)) d.what = "broken";
            return d;
        }
        d.pixels.reset(SDL_ConvertSurfaceFormat(raw.get(), kPixelFormat, 0));
        if (!d.pixels) {
            d.error = SDL_GetError();
            d.what = "broken";
        }
        return d;
    }

    Picture* adopt(const std::string& key, Decoded d) {
        auto& slot = pictures_[key];
        if (!d.pixels) {
            if (!slot) report(key, d);
            return slot.get();
        }
        if (!slot) {
            slot = std::make_unique<Picture>();
            slot->w = d.pixels->w, slot->h = d.pixels->h;
            buildMask(*slot, d.pixels.get());
        }
        slot->pixels = std::move(d.pixels);
        slot->used = frames_;
        return slot.get();
    }

    void report(const std::string& key, const Decoded& d) {
        const std::string rel = "art/" + key + ".png";
        log_.once("picture:" + key, std::string("picture ") + d.what + ": " + key + " (" + rel + "): " + d.error);
    }

    // A cell is opaque when any of its pixels is, so thin parts of a picture still take touches.
    static void buildMask(Picture& p, SDL_Surface* s) {
        p.maskW = std::min(kMaskSize, s->w);
        p.maskH = std::min(kMaskSize, s->h);
        p.mask.assign(static_cast<size_t>(p.maskW) * p.maskH, false);
        bool opaque = true;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            const int my = y * p.maskH / s->h;
            for (int x = 0; x < s->w; ++x) {
                const uint32_t a = row[x] >> 24;
                opaque = opaque && a == 255;
                if (a > kOpaqueAlpha) p.mask[static_cast<size_t>(my) * p.maskW + x * p.maskW / s->w] = true;
            }
        }
        SDL_UnlockSurface(s);
        p.opaque = opaque;
    }

    std::string root_;
    Log& log_;
    uint64_t frames_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;  // null: missing or broken
};

// Multiplies the alpha of every pixel by a / 255 (straight alpha: the colours stay).
void bakeAlpha(SDL_Surface* s, uint8_t a) {
    if (a == 255) return;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const uint32_t p = row[x];
            row[x] = ((((p >> 24) * a + 127) / 255) << 24) | (p & 0xffffff);
        }
    }
    SDL_UnlockSurface(s);
}

// Straight alpha -> premultiplied and back, so linear filtering does not pull the
// colour of transparent pixels (black) into the edges of a picture.
void premultiply(SDL_Surface* s, bool forward) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 255) continue;
            uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (forward) {
                r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
            } else if (a > 0) {
                r = std::min(255u, (r * 255 + a / 2) / a), g = std::min(255u, (g * 255 + a / 2) / a),
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    SDL_UnlockSurface(s);
}

// ---- rounded rectangles, rasterised with anti-aliased edges -------------------------

struct RectLook {
    int w, h;
    double radius, stroke;
    uint32_t fill, strokeColour;
    uint8_t alpha;  // baked into the pixels
    auto tie() const { return std::tie(w, h, radius, stroke, fill, strokeColour, alpha); }
    bool operator<(const RectLook& o) const { return tie() < o.tie(); }
};

SurfacePtr rasteriseRect(const RectLook& k) {
    SurfacePtr s = newSurface(k.w, k.h);
    if (!s) return s;
    const double r = std::clamp(k.radius, 0.0, std::min(k.w, k.h) / 2.0);
    const double hw = k.w / 2.0, hh = k.h / 2.0;
    const SDL_Color f = rgb(k.fill), st = rgb(k.strokeColour);
    const double a = k.alpha / 255.0;
    // Pixels deeper inside than the stroke and the edge's half pixel of coverage are plain fill.
    const double depth = 0.5 + std::max(k.stroke, 0.0);
    const uint32_t inside = (static_cast<uint32_t>(k.alpha) << 24) | (k.fill & 0xffffff);
    SDL_LockSurface(s.get());
    for (int y = 0; y < k.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        const double qy = std::abs(y + 0.5 - hh) - (hh - r);
        // The row's run of plain fill: |x + 0.5 - hw| <= reach (none when reach < 0).
        double reach = -1;
        if (qy <= 0 && qy - r <= -depth) reach = hw - depth;          // beside the corners
        else if (qy - r <= -depth) reach = hw - r;                    // between two corners
        int x0 = k.w, x1 = k.w;
        if (reach >= 0) {
            x0 = std::max(0, static_cast<int>(std::ceil(hw - reach - 0.5)));
            x1 = std::min(k.w, static_cast<int>(std::floor(hw + reach - 0.5)) + 1);
            if (x1 <= x0) x0 = x1 = k.w;
        }
        for (int x = 0; x < k.w; ++x) {
            if (x == x0) {
                std::fill(row + x0, row + x1, inside);
                x = x1 - 1;
                continue;
            }
            // Signed distance from the pixel centre to the rounded outline (negative inside).
            const double qx = std::abs(x + 0.5 - hw) - (hw - r);
            const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
            const double outer = std::clamp(0.5 - d, 0.0, 1.0);
            const double inner = k.stroke > 0 ? std::clamp(0.5 - (d + k.stroke), 0.0, 1.0) : outer;
            if (outer <= 0) {
                row[x] = 0;
                continue;
            }
            const double band = outer - inner;
            auto mix = [&](uint8_t c0, uint8_t c1) { return static_cast<uint32_t>(std::lround((c0 * inner + c1 * band) / outer)); };
            row[x] = (static_cast<uint32_t>(std::lround(outer * a * 255)) << 24) | (mix(f.r, st.r) << 16) |
                     (mix(f.g, st.g) << 8) | mix(f.b, st.b);
        }
    }
    SDL_UnlockSurface(s.get());
    return s;
}

// ---- fonts, one per pixel size --------------------------------------------------------

class Fonts {
public:
    explicit Fonts(Log& log) : log_(log), ttf_(TTF_Init() == 0) {
        if (!ttf_) log_.once("font:init", std::string("text cannot be drawn: ") + TTF_GetError());
    }
    ~Fonts() {
        for (auto& [px, f] : fonts_)
            if (f) TTF_CloseFont(f);
        if (ttf_) TTF_Quit();
    }
    TTF_Font* get(int px) {
        if (!ttf_) return nullptr;
        auto it = fonts_.find(px);
        if (it != fonts_.end()) return it->second;
        // The font opens even with damaged glyph data: its checksum is looked at first, once.
        if (!checked_) {
            checked_ = true;
            broken_ = checkFontFile(kFontPath);
            if (!broken_.empty() && std::filesystem::exists(kFontPath))
                log_.once("font:open", std::string("font broken: ") + kFontPath + ": " + broken_);
        }
        if (!broken_.empty() && std::filesystem::exists(kFontPath)) return fonts_[px] = nullptr;
        TTF_Font* f = TTF_OpenFont(kFontPath, px);
        if (!f) log_.once("font:open", std::string("font missing: ") + kFontPath + ": " + TTF_GetError());
        return fonts_[px] = f;
    }

private:
    Log& log_;
    bool ttf_;
    bool checked_ = false;
    std::string broken_;
    std::map<int, TTF_Font*> fonts_;
};

// ---- one drawer per SDL_Renderer: its textures and the drawing itself ---------------

struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct Cached {
    TexturePtr tex;
    int w = 0, h = 0;
    uint64_t used = 0;  // frame number of the last use
};

// The output transform of one item, split the way SDL_RenderCopyExF wants it.
struct Placement {
    double a, b, c, d, tx, ty;  // layer-local -> output pixels
    bool rotated() const { return std::abs(b) > 1e-9 || std::abs(c) > 1e-9; }
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
};

class Drawer {
public:
    Drawer(SDL_Renderer* r, PictureStore& pictures, Fonts& fonts, std::shared_ptr<RenderSettings> settings)
        : r_(r), pictures_(pictures), fonts_(fonts), settings_(std::move(settings)) {
        seenVersion_ = settings_->version;
    }

    // Draws a frame into the output. With `incremental` the output must still hold the previous
    // frame this drawer drew: only the boxes that differ from it are drawn again, and `changed`
    // (when given) receives them, or the whole output when everything was drawn; empty when
    // nothing changed.
    void draw(const Env& env, int outW, int outH, bool incremental = false, std::vector<SDL_Rect>* changed = nullptr) {
        ++frame_;
        const bool qualityChanged = followQuality();
        const double sw = env.stageWidth(), sh = env.stageHeight();
        map_ = showAll(outW, outH, sw, sh);
        const Point tl = map_.toOutput(0, 0), br = map_.toOutput(sw, sh);
        const SDL_Rect stage{static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)),
                             static_cast<int>(std::lround(br.x - tl.x)), static_cast<int>(std::lround(br.y - tl.y))};
        const std::vector<DrawItem> items = env.drawList();
        prefetch(items);
        std::vector<Shown> now;
        now.reserve(items.size());
        for (const DrawItem& item : items) now.push_back(shownOf(item));
        bool whole = !incremental || qualityChanged || drawAll_ || outW != lastW_ || outH != lastH_;
        std::vector<SDL_Rect> dirty;
        if (!whole) {
            dirty = changedBoxes(shown_, now, stage);
            long area = 0;
            for (const SDL_Rect& r : dirty) area += static_cast<long>(r.w) * r.h;
            whole = area * 10 > static_cast<long>(stage.w) * stage.h * 6;  // most of it: draw it all at once
        }
        if (whole) {
            SDL_RenderSetClipRect(r_, nullptr);
            SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
            SDL_RenderClear(r_);
            dirty.assign(1, stage);
        }
        const SDL_Color bg = rgb(kBackdrop);
        std::vector<bool> drawn(items.size(), false);
        for (const SDL_Rect& box : dirty) {
            SDL_RenderSetClipRect(r_, &box);
            SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);  // a blended fill of the stage costs ~2.5 ms
            SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
            SDL_RenderFillRect(r_, &box);
            for (size_t i = 0; i < items.size(); ++i)
                if (SDL_HasIntersection(&now[i].box, &box)) drawItem(items[i]), drawn[i] = true;
        }
        SDL_RenderSetClipRect(r_, nullptr);
        // The rest (off the stage, or where nothing changed) keep their textures, or get them now,
        // as a whole frame would: a tile scrolling in or a balloon rising into view costs nothing then.
        blit_ = false;
        for (size_t i = 0; i < items.size(); ++i)
            if (!drawn[i]) drawItem(items[i]);
        blit_ = true;
        shown_ = std::move(now);
        lastW_ = outW, lastH_ = outH;
        drawAll_ = false;
        if (changed) {
            if (whole) changed->assign(1, SDL_Rect{0, 0, outW, outH});
            else *changed = std::move(dirty);
        }
        evict(bases_);
        evict(scaled_);
        evict(rects_);
        evict(texts_);
        pictures_.frameDone();
    }

    // The next incremental frame is drawn whole (the output lost its pixels: exposed, resized).
    void drawAllNext() { drawAll_ = true; }

private:
    using PicKey = std::tuple<std::string, int64_t, uint8_t>;  // art key, tint (-1: none), baked alpha
    using ScaledKey = std::tuple<std::string, int64_t, int, int, uint8_t>;
    using TextKey = std::tuple<std::string, int, uint32_t, int, int, uint8_t>;  // text, px, colour, wrap, align, alpha

    // ---- what changed since the previous frame

    // What one item of a frame shows, and the output box its pixels fall in (empty: none).
    struct Shown {
        uint64_t look = 0;
        SDL_Rect box{0, 0, 0, 0};
    };

    static uint64_t mix(uint64_t h, uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h * 0xff51afd7ed558ccdull;
    }
    static uint64_t bits(double d) {
        uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        return u;
    }

    Shown shownOf(const DrawItem& item) {
        Shown s;
        if (!item.layer) return s;
        const Layer& l = *item.layer;
        if (item.alpha <= 0 || l.w <= 0 || l.h <= 0) return s;
        if (l.kind == Layer::Kind::Text && l.text.empty()) return s;
        if (l.kind == Layer::Kind::Ring && l.progress <= 0) return s;
        uint64_t h = mix(0, static_cast<uint64_t>(l.kind));
        h = mix(h, std::hash<std::string>{}(l.image));
        h = mix(h, std::hash<std::string>{}(l.text));
        h = mix(h, l.tint ? *l.tint : 0x1000000u);
        for (double d : {l.w, l.h, l.strokeWidth, l.radius, l.fontSize, l.progress, l.thickness, item.alpha})
            h = mix(h, bits(d));
        h = mix(h, (static_cast<uint64_t>(l.fill) << 32) ^ l.stroke ^ (static_cast<uint64_t>(l.align) << 60));
        const Affine& t = item.transform;
        for (double d : {t.a, t.b, t.c, t.d, t.tx, t.ty}) h = mix(h, bits(d));
        s.look = h | 1;  // never 0
        // The layer's rect in output pixels (a text's own box may reach past it), with a margin
        // for rounding and filtering.
        const Placement p = placement(item);
        if (l.kind == Layer::Kind::Rect) {  // a shown item keeps its texture, drawn again this frame or not
            auto it = rects_.find(rectLook(l, p, item.alpha));
            if (it != rects_.end()) it->second.used = frame_;
        }
        double x0 = 0, y0 = 0, x1 = l.w, y1 = l.h;
        if (l.kind == Layer::Kind::Text) {
            if (const Cached* c = textTexture(l, p, item.alpha)) {
                const double tw = c->w / p.scaleX(), th = c->h / p.scaleY();
                const int align = std::clamp(l.align, 0, 2);
                const double tx = align == 0 ? 0 : align == 2 ? l.w - tw : (l.w - tw) / 2;
                x0 = std::min(x0, tx), x1 = std::max(x1, tx + tw);
                y0 = std::min(y0, (l.h - th) / 2), y1 = std::max(y1, (l.h + th) / 2);
            }
        }
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (double x : {x0, x1})
            for (double y : {y0, y1}) {
                const double ox = p.a * x + p.c * y + p.tx, oy = p.b * x + p.d * y + p.ty;
                minX = std::min(minX, ox), maxX = std::max(maxX, ox), minY = std::min(minY, oy), maxY = std::max(maxY, oy);
            }
        constexpr double kMargin = 2, kFar = 1e6;
        minX = std::clamp(std::floor(minX) - kMargin, -kFar, kFar), minY = std::clamp(std::floor(minY) - kMargin, -kFar, kFar);
        maxX = std::clamp(std::ceil(maxX) + kMargin, -kFar, kFar), maxY = std::clamp(std::ceil(maxY) + kMargin, -kFar, kFar);
        s.box = SDL_Rect{static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX),
                         static_cast<int>(maxY - minY)};
        return s;
    }

    // The boxes to draw again, inside the stage, merged where they overlap: those of items that
    // came or went, and of items whose place in the drawing order changed (all but a longest run
    // of items that kept their order).
    static std::vector<SDL_Rect> changedBoxes(const std::vector<Shown>& before, const std::vector<Shown>& now,
                                              const SDL_Rect& stage) {
        std::vector<SDL_Rect> boxes;
        std::unordered_map<uint64_t, std::vector<size_t>> unmatched;  // look -> indices in `before`, last first
        for (size_t i = before.size(); i-- > 0;)
            if (before[i].look) unmatched[before[i].look].push_back(i);
        std::vector<std::pair<size_t, size_t>> kept;  // (index in before, index in now), in the order of now
        for (size_t j = 0; j < now.size(); ++j) {
            if (!now[j].look) continue;
            auto it = unmatched.find(now[j].look);
            if (it == unmatched.end() || it->second.empty()) {
                boxes.push_back(now[j].box);  // came or changed
                continue;
            }
            kept.emplace_back(it->second.back(), j);
            it->second.pop_back();
        }
        for (const auto& [look, rest] : unmatched)
            for (size_t i : rest) boxes.push_back(before[i].box);  // went or changed
        // Longest increasing run of `before` indices (patience sorting); the others moved.
        std::vector<size_t> tails, prev(kept.size(), SIZE_MAX), tailAt;
        for (size_t k = 0; k < kept.size(); ++k) {
            const size_t v = kept[k].first;
            const size_t pos = static_cast<size_t>(
                std::lower_bound(tails.begin(), tails.end(), v) - tails.begin());
            if (pos == tails.size()) tails.push_back(v), tailAt.push_back(k);
            else tails[pos] = v, tailAt[pos] = k;
            if (pos > 0) prev[k] = tailAt[pos - 1];
        }
        std::vector<bool> inRun(kept.size(), false);
        for (size_t k = tailAt.empty() ? SIZE_MAX : tailAt.back(); k != SIZE_MAX; k = prev[k]) inRun[k] = true;
        for (size_t k = 0; k < kept.size(); ++k)
            if (!inRun[k]) boxes.push_back(now[kept[k].second].box);
        // Inside the stage, and merged until none overlap.
        std::vector<SDL_Rect> out;
        for (const SDL_Rect& b : boxes) {
            SDL_Rect r;
            if (SDL_IntersectRect(&b, &stage, &r)) out.push_back(r);
        }
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < out.size() && !merged; ++i)
                for (size_t j = i + 1; j < out.size(); ++j)
                    if (SDL_HasIntersection(&out[i], &out[j])) {
                        SDL_UnionRect(&out[i], &out[j], &out[i]);
                        out.erase(out.begin() + static_cast<long>(j));
                        merged = true;
                        break;
                    }
        }
        return out;
    }

    Placement placement(const DrawItem& item) const {
        const Affine& t = item.transform;
        const double s = map_.scale;
        return Placement{t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s + map_.offsetX, t.ty * s + map_.offsetY};
    }

    // The pictures whose textures this frame lacks (a board being entered) are decoded together;
    // before that, the picture textures this frame does not use (the screen being left) go, so
    // the two screens' pictures are not held at once.
    void prefetch(const std::vector<DrawItem>& items) {
        std::vector<std::string> keys;
        for (const DrawItem& item : items) {
            if (!item.layer || item.layer->kind != Layer::Kind::Image || item.alpha <= 0) continue;
            const Picture* pic = pictures_.known(item.layer->image);
            if (!pic) {
                keys.push_back(item.layer->image);  // never seen (or missing: the store knows)
                continue;
            }
            const ImageLook k = look(*item.layer, placement(item), item.alpha, *pic);
            if (k.pw <= 0 || k.ph <= 0) continue;
            if (Cached* c = cachedTexture(item.layer->image, k)) c->used = frame_;
            else keys.push_back(item.layer->image);
        }
        if (keys.size() < 2) return;
        evict(bases_, 0);
        evict(scaled_, 0);
        pictures_.prefetch(keys);
    }

    void drawItem(const DrawItem& item) {
        if (!item.layer) return;
        const Layer& l = *item.layer;
        const double alpha = item.alpha;  // the clip chain's alpha times the layer's own
        if (alpha <= 0 || l.w <= 0 || l.h <= 0) return;
        const Placement p = placement(item);
        switch (l.kind) {
            case Layer::Kind::Image: drawImage(l, p, alpha); break;
            case Layer::Kind::Text: drawText(l, p, alpha); break;
            case Layer::Kind::Rect: drawRect(l, p, alpha); break;
            case Layer::Kind::Ring: drawRing(l, p, alpha); break;
        }
    }

    // Copies `tex` onto the local rect (x, y, w, h) of the item. When the texture already has the
    // drawn pixel size, an unrotated copy is snapped to whole pixels (a plain 1:1 blend).
    // The texture carries the item's alpha. `opaque`: every pixel of it is opaque, so an unrotated
    // copy needs no blending (about half the cost).
    void copy(SDL_Texture* tex, double x, double y, double w, double h, const Placement& p, bool opaque = false) {
        if (!blit_) return;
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

    // Output pixel size of a local extent.
    static int px(double v) { return static_cast<int>(std::lround(v)); }

    // How a picture is drawn: at its own size (`base`) or scaled, with a tint and a baked alpha.
    struct ImageLook {
        int64_t tint;
        int pw, ph;
        uint8_t a;
        bool base;
    };
    static ImageLook look(const Layer& l, const Placement& p, double alpha, const Picture& pic) {
        ImageLook k{l.tint ? static_cast<int64_t>(*l.tint & 0xffffff) : -1, px(l.w * p.scaleX()), px(l.h * p.scaleY()),
                    alpha255(alpha), false};
        k.base = (k.pw == pic.w && k.ph == pic.h) || k.pw > kMaxTexturePx || k.ph > kMaxTexturePx;
        return k;
    }
    Cached* cachedTexture(const std::string& key, const ImageLook& k) {
        if (k.base) {
            auto it = bases_.find(PicKey{key, k.tint, k.a});
            return it != bases_.end() && it->second.tex ? &it->second : nullptr;
        }
        auto it = scaled_.find(ScaledKey{key, k.tint, k.pw, k.ph, k.a});
        return it != scaled_.end() && it->second.tex ? &it->second : nullptr;
    }

    void drawImage(const Layer& l, const Placement& p, double alpha) {
        Picture* pic = pictures_.info(l.image);
        if (!pic) return drawPlaceholder(l, p, alpha);
        const ImageLook k = look(l, p, alpha, *pic);
        if (k.pw <= 0 || k.ph <= 0) return;
        SDL_Texture* tex = k.base ? base(l.image, k.tint, k.a) : scaledTexture(l.image, k.tint, k.pw, k.ph, k.a);
        if (tex) copy(tex, 0, 0, l.w, l.h, p, pic->opaque && k.a == 255);
    }

    SDL_Texture* base(const std::string& key, int64_t tint, uint8_t a) {
        Cached& c = bases_[PicKey{key, tint, a}];
        c.used = frame_;
        if (!c.tex) {
            Picture* pic = pictures_.pixels(key);
            if (!pic) return nullptr;
            SurfacePtr s = tint >= 0 ? tinted(*pic, tint) : nullptr;
            if (!s && a < 255) s.reset(SDL_ConvertSurfaceFormat(pic->pixels.get(), kPixelFormat, 0));
            if (s) bakeAlpha(s.get(), a);
            c.tex = makeTexture(s ? s.get() : pic->pixels.get());
            c.w = pic->w, c.h = pic->h;
        }
        return c.tex.get();
    }

    // The picture's alpha in one flat colour (silhouettes).
    static SurfacePtr tinted(const Picture& pic, int64_t tint) {
        SurfacePtr s(SDL_ConvertSurfaceFormat(pic.pixels.get(), kPixelFormat, 0));
        if (!s) return s;
        SDL_LockSurface(s.get());
        for (int y = 0; y < s->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) row[x] = (row[x] & 0xff000000u) | static_cast<uint32_t>(tint);
        }
        SDL_UnlockSurface(s.get());
        return s;
    }

    SDL_Texture* scaledTexture(const std::string& key, int64_t tint, int pw, int ph, uint8_t a) {
        Cached& c = scaled_[ScaledKey{key, tint, pw, ph, a}];
        c.used = frame_;
        if (c.tex) return c.tex.get();
        Picture* got = pictures_.pixels(key);
        if (!got) return nullptr;
        Picture& pic = *got;
        const bool linear = settings_->quality == Quality::High;
        SurfacePtr src;
        SDL_Surface* from = pic.pixels.get();
        if (tint >= 0) {
            src = tinted(pic, tint);  // one colour: nothing to premultiply
            from = src.get();
        } else if (linear) {
            if (!pic.premultiplied) {
                pic.premultiplied.reset(SDL_ConvertSurfaceFormat(pic.pixels.get(), kPixelFormat, 0));
                if (pic.premultiplied) premultiply(pic.premultiplied.get(), true);
            }
            if (pic.premultiplied) from = pic.premultiplied.get();
        }
        SurfacePtr dst = newSurface(pw, ph);
        if (!from || !dst) return base(key, tint, a);
        const int rc = linear ? SDL_SoftStretchLinear(from, nullptr, dst.get(), nullptr)
                              : SDL_SoftStretch(from, nullptr, dst.get(), nullptr);
        if (rc != 0) return base(key, tint, a);
        if (linear && tint < 0) premultiply(dst.get(), false);
        bakeAlpha(dst.get(), a);
        c.tex = makeTexture(dst.get());
        c.w = pw, c.h = ph;
        return c.tex.get();
    }

    void drawPlaceholder(const Layer& l, const Placement& p, double alpha) {
        Layer ph = l;
        ph.kind = Layer::Kind::Rect;
        const double side = std::min(l.w, l.h);
        ph.fill = 0xd9d9d9;
        ph.stroke = 0x8a8a8a;
        ph.strokeWidth = std::max(2.0, side * 0.05);
        ph.radius = side * 0.18;
        drawRect(ph, p, alpha);
    }

    static RectLook rectLook(const Layer& l, const Placement& p, double alpha) {
        const double unit = std::min(p.scaleX(), p.scaleY());  // stroke and radius follow the smaller scale
        return RectLook{px(l.w * p.scaleX()), px(l.h * p.scaleY()), std::round(l.radius * unit * 4) / 4,
                        std::round(l.strokeWidth * unit * 4) / 4, l.fill & 0xffffff, l.stroke & 0xffffff, alpha255(alpha)};
    }

    void drawRect(const Layer& l, const Placement& p, double alpha) {
        const double sx = p.scaleX(), sy = p.scaleY();
        const double unit = std::min(sx, sy);  // stroke and radius follow the smaller scale
        const bool plain = l.radius * unit < 0.5 && l.strokeWidth * unit < 0.5;
        if (plain && !p.rotated()) {
            const double x0 = std::min(p.tx, p.a * l.w + p.tx), y0 = std::min(p.ty, p.d * l.h + p.ty);
            const SDL_FRect dst{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(std::abs(p.a * l.w)),
                                static_cast<float>(std::abs(p.d * l.h))};
            if (!blit_) return;
            const SDL_Color f = rgb(l.fill);
            const uint8_t a = alpha255(alpha);
            SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r_, f.r, f.g, f.b, a);
            SDL_RenderFillRectF(r_, &dst);
            return;
        }
        const RectLook k = rectLook(l, p, alpha);
        if (k.w <= 0 || k.h <= 0 || k.w > kMaxTexturePx || k.h > kMaxTexturePx) return;
        Cached& c = rects_[k];
        c.used = frame_;
        if (!c.tex) {
            SurfacePtr s = rasteriseRect(k);
            if (!s) return;
            c.tex = makeTexture(s.get());
            c.w = k.w, c.h = k.h;
        }
        if (c.tex) copy(c.tex.get(), 0, 0, l.w, l.h, p);
    }

    // The text rendered at its drawn size (made on first use), or nullptr.
    Cached* textTexture(const Layer& l, const Placement& p, double alpha) {
        if (l.text.empty()) return nullptr;
        const double sx = p.scaleX(), sy = p.scaleY();
        const int size = px(l.fontSize * sy);
        if (size < 1 || sx <= 0) return nullptr;
        const int wrap = px(l.w * sx);
        const int align = std::clamp(l.align, 0, 2);
        const uint8_t a = alpha255(alpha);
        Cached& c = texts_[TextKey{l.text, size, l.fill & 0xffffff, wrap, align, a}];
        c.used = frame_;
        if (!c.tex) {
            TTF_Font* font = fonts_.get(size);
            if (!font) return nullptr;
            TTF_SetFontWrappedAlign(font, align == 0 ? TTF_WRAPPED_ALIGN_LEFT
                                          : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                       : TTF_WRAPPED_ALIGN_CENTER);
            SurfacePtr s(TTF_RenderUTF8_Blended_Wrapped(font, l.text.c_str(), rgb(l.fill), wrap));
            if (!s) return nullptr;
            if (a < 255) {
                if (s->format->format != kPixelFormat) s.reset(SDL_ConvertSurfaceFormat(s.get(), kPixelFormat, 0));
                if (!s) return nullptr;
                bakeAlpha(s.get(), a);
            }
            c.tex = makeTexture(s.get());
            c.w = s->w, c.h = s->h;
        }
        return c.tex ? &c : nullptr;
    }

    void drawText(const Layer& l, const Placement& p, double alpha) {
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
    void drawRing(const Layer& l, const Placement& p, double alpha) {
        const double progress = std::clamp(l.progress, 0.0, 1.0);
        if (progress <= 0 || !blit_) return;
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
                v.push_back(SDL_Vertex{{static_cast<float>(p.a * lx + p.c * ly + p.tx),
                                        static_cast<float>(p.b * lx + p.d * ly + p.ty)},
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

    TexturePtr makeTexture(SDL_Surface* s) {
        TexturePtr t(SDL_CreateTextureFromSurface(r_, s));
        if (t) {
            SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t.get(), scaleMode());
        }
        return t;
    }

    SDL_ScaleMode scaleMode() const {
        return settings_->quality == Quality::High ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    }

    // A quality change applies to every texture: cached ones switch their filter, and
    // pictures pre-scaled with the old filter are scaled again.
    // True when the quality changed (every texture switched: the frame is drawn whole).
    bool followQuality() {
        if (settings_->version == seenVersion_) return false;
        seenVersion_ = settings_->version;
        scaled_.clear();
        for (auto& [k, c] : bases_)
            if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
        for (auto& [k, c] : rects_)
            if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
        for (auto& [k, c] : texts_)
            if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
        return true;
    }

    // Drops what no frame used for more than `keep` frames.
    template <class Map>
    void evict(Map& m, uint64_t keep = kKeepFrames) {
        for (auto it = m.begin(); it != m.end();) {
            if (it->second.used + keep < frame_) it = m.erase(it);
            else ++it;
        }
    }

    SDL_Renderer* r_;
    PictureStore& pictures_;
    Fonts& fonts_;
    std::shared_ptr<RenderSettings> settings_;
    uint64_t seenVersion_ = 0;
    uint64_t frame_ = 0;
    ShowAll map_;
    std::map<PicKey, Cached> bases_;
    std::map<ScaledKey, Cached> scaled_;
    std::map<RectLook, Cached> rects_;
    std::map<TextKey, Cached> texts_;
    // the previous frame (incremental drawing)
    std::vector<Shown> shown_;
    int lastW_ = -1, lastH_ = -1;
    bool drawAll_ = true;
    bool blit_ = true;  // false: items only get their textures, nothing is drawn
};

}  // namespace render

// ---- shared resources and the surface renderer ------------------------------------------

struct RenderResources {
    RenderResources(const std::string& dataRoot, Log& l) : log(l), pictures(dataRoot, l), fonts(l) {}
    Log& log;
    render::PictureStore pictures;
    render::Fonts fonts;
};

std::shared_ptr<RenderResources> makeRenderResources(const std::string& dataRoot, Log& log) {
    return std::make_shared<RenderResources>(dataRoot, log);
}

bool opaqueAt(RenderResources& r, const std::string& image, double u, double v) {
    const render::Picture* pic = r.pictures.info(image);
    if (!pic) return true;  // unknown picture: its whole box takes touches
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return false;
    const int x = std::min(pic->maskW - 1, static_cast<int>(u * pic->maskW));
    const int y = std::min(pic->maskH - 1, static_cast<int>(v * pic->maskH));
    return pic->mask[static_cast<size_t>(y) * pic->maskW + x];
}

namespace {
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
}  // namespace

struct SurfaceRenderer::Impl {
    std::shared_ptr<RenderResources> res;
    render::SurfacePtr surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<render::Drawer> drawer;  // declared last: its textures go before the renderer
    std::string error;
    bool incremental = false;
};

SurfaceRenderer::SurfaceRenderer(std::shared_ptr<RenderResources> res, int outW, int outH,
                                 std::shared_ptr<RenderSettings> settings, bool incremental)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.incremental = incremental;
    m.res = std::move(res);
    if (!settings) settings = std::make_shared<RenderSettings>();
    m.surface = render::newSurface(outW, outH);
    if (m.surface) m.renderer.reset(SDL_CreateSoftwareRenderer(m.surface.get()));
    if (m.renderer) m.drawer = std::make_unique<render::Drawer>(m.renderer.get(), m.res->pictures, m.res->fonts, settings);
    else m.error = std::string("no offscreen renderer: ") + SDL_GetError();
}

SurfaceRenderer::~SurfaceRenderer() = default;
bool SurfaceRenderer::ok() const { return impl_->drawer != nullptr; }
const std::string& SurfaceRenderer::error() const { return impl_->error; }
SDL_Surface* SurfaceRenderer::surface() const { return impl_->surface.get(); }

void SurfaceRenderer::draw(const Env& env) {
    if (!ok()) return;
    impl_->drawer->draw(env, impl_->surface->w, impl_->surface->h, impl_->incremental);
    SDL_RenderFlush(impl_->renderer.get());
}

bool SurfaceRenderer::savePng(const std::string& file) {
    if (!ok()) return false;
    // Through a file of our own, so that a write that fails when the file is closed
    // (a full disk) is seen too.
    SDL_RWops* out = SDL_RWFromFile(file.c_str(), "wb");
    if (!out) return false;
    const bool saved = IMG_SavePNG_RW(impl_->surface.get(), out, 0) == 0;
    return SDL_RWclose(out) == 0 && saved;
}

// ---- renderers ---------------------------------------------------------------------------

namespace {

class SdlRendererBase : public Renderer {
public:
    SdlRendererBase(const std::string& dataRoot, double stageW, double stageH, Log& log,
                    std::shared_ptr<RenderSettings> settings)
        : log_(log), settings_(std::move(settings)), res_(makeRenderResources(dataRoot, log)),
          stageW_(static_cast<int>(std::lround(stageW))), stageH_(static_cast<int>(std::lround(stageH))) {}

    bool opaqueAt(const std::string& image, double u, double v) const override {
        return lp::opaqueAt(*res_, image, u, v);
    }

    // The stage at its own size, whatever the window shows.
    bool screenshot(const Env& env, const std::string& file) override {
        int w = static_cast<int>(std::lround(env.stageWidth())), h = static_cast<int>(std::lround(env.stageHeight()));
        if (w <= 0 || h <= 0) w = stageW_, h = stageH_;
        if (!shot_ || shot_->surface()->w != w || shot_->surface()->h != h) {
            shot_.reset();
            shot_ = std::make_unique<SurfaceRenderer>(res_, w, h, settings_);
        }
        if (!shot_->ok()) {
            log_.line("screenshot: " + shot_->error());
            return false;
        }
        shot_->draw(env);
        if (!shot_->savePng(file)) {
            log_.line("screenshot: cannot write " + file + ": " + SDL_GetError());
            return false;
        }
        return true;
    }

protected:
    Log& log_;
    std::shared_ptr<RenderSettings> settings_;
    std::shared_ptr<RenderResources> res_;
    int stageW_, stageH_;
    std::unique_ptr<SurfaceRenderer> shot_;
};

class WindowRenderer : public SdlRendererBase {
public:
    WindowRenderer(SDL_Window* window, SDL_Renderer* renderer, const std::string& dataRoot, double stageW,
                   double stageH, Log& log, std::shared_ptr<RenderSettings> settings, std::shared_ptr<bool> redraw)
        : SdlRendererBase(dataRoot, stageW, stageH, log, settings), window_(window), renderer_(renderer),
          redraw_(std::move(redraw)), drawer_(renderer, res_->pictures, res_->fonts, settings_) {}

    // Only what changed is drawn and sent to the screen; all of it after an expose or a resize.
    void present(const Env& env) override {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
        if (redraw_ && *redraw_) drawer_.drawAllNext();
        drawer_.draw(env, w, h, true, &changed_);
        if (changed_.size() == 1 && changed_[0].x == 0 && changed_[0].y == 0 && changed_[0].w == w && changed_[0].h == h) {
            SDL_RenderPresent(renderer_);
        } else if (!changed_.empty()) {
            SDL_RenderFlush(renderer_);
            SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
        }
        if (redraw_) *redraw_ = false;
    }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::shared_ptr<bool> redraw_;
    render::Drawer drawer_;
    std::vector<SDL_Rect> changed_;
};

// Draws nothing on present(): headless runs only draw for screenshots.
class OffscreenRenderer : public SdlRendererBase {
public:
    using SdlRendererBase::SdlRendererBase;
    void present(const Env&) override {}
};

}  // namespace

std::unique_ptr<Renderer> makeWindowRenderer(SDL_Window* window, SDL_Renderer* renderer, const std::string& dataRoot,
                                             double stageW, double stageH, Log& log,
                                             std::shared_ptr<RenderSettings> settings, std::shared_ptr<bool> redraw) {
    return std::make_unique<WindowRenderer>(window, renderer, dataRoot, stageW, stageH, log, std::move(settings),
                                            std::move(redraw));
}

std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log,
                                                std::shared_ptr<RenderSettings> settings) {
    return std::make_unique<OffscreenRenderer>(dataRoot, stageW, stageH, log, std::move(settings));
}

std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log) {
    return makeOffscreenRenderer(dataRoot, stageW, stageH, log, std::make_shared<RenderSettings>());
}

}  // namespace lp
