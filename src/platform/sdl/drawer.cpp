// The frames of a drawer: what each item shows, what changed, and what is drawn again.
#include "platform/sdl/drawer.hpp"

#include "platform/sdl/sdl_memory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace lp::render {

namespace {
constexpr uint64_t kKeepFrames = 3;       // derived textures unused this many frames are dropped
constexpr uint32_t kBackdrop = 0xffffff;  // the stage behind everything (past it: the clear colour)
constexpr uint64_t kStaleLook = 2;        // a look's bit for "drawn from an old-quality texture"
constexpr double kOffOutputMs = 4;        // a frame's time after which items off the output wait

SDL_Rect sdlRect(const Box& b) { return SDL_Rect{b.x, b.y, b.w, b.h}; }
// What the output is cleared to where nothing is drawn past the stage: black, or the colour
// of $LITTLE_PUZZLES_TEST_CLEAR (RRGGBB), one no art uses, for tests that count such pixels.
uint32_t clearColour() {
    const char* v = std::getenv("LITTLE_PUZZLES_TEST_CLEAR");
    if (!v || std::strlen(v) != 6) return 0x000000;
    char* end = nullptr;
    const unsigned long c = std::strtoul(v, &end, 16);
    return end && *end == '\0' ? static_cast<uint32_t>(c) : 0x000000;
}
double msSince(uint64_t counter) {
    return double(SDL_GetPerformanceCounter() - counter) * 1000 / double(SDL_GetPerformanceFrequency());
}
}  // namespace

Drawer::Drawer(SDL_Renderer* r, PictureStore& pictures, Fonts& fonts, std::shared_ptr<RenderSettings> settings)
    : r_(r), pictures_(pictures), fonts_(fonts), settings_(std::move(settings)), clear_(clearColour()) {
    seenVersion_ = settings_->version;
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

void Drawer::draw(const Env& env, int outW, int outH, bool incremental, std::vector<SDL_Rect>* changed) {
    const uint64_t started = SDL_GetPerformanceCounter();
    const uint64_t keptMark = keptBlocksMark();
    madeMs_ = 0;
    outW_ = outW, outH_ = outH;
    pictures_.collect();  // what was decoded ahead since the last frame
    const double sw = env.stageWidth(), sh = env.stageHeight();
    map_ = showAll(outW, outH, sw, sh);
    const std::vector<DrawItem> items = env.drawList();
    if (holdForPictures(items, uint64_t(std::max(0, outW)) * uint64_t(std::max(0, outH)))) {  // (the output keeps the last frame: nothing of this one is drawn)
        if (changed) changed->clear();
        return;
    }
    ++frame_;
    const bool qualityChanged = followQuality();
    requalify_ = !qualityChanged;  // the frame of the change makes none: it shows the new screen at once
    const Point tl = map_.toOutput(0, 0), br = map_.toOutput(sw, sh);
    const Box stage{static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)),
                    static_cast<int>(std::lround(br.x - tl.x)), static_cast<int>(std::lround(br.y - tl.y))};
    const Box output{0, 0, outW, outH};  // (the scene runs past the stage to the output's edges)
    const bool newScreen = prefetch(items);
    std::vector<Shown> now;
    now.reserve(items.size());
    for (const DrawItem& item : items) now.push_back(shownOf(item));
    bool whole = !incremental || qualityChanged || drawAll_ || outW != lastW_ || outH != lastH_;
    std::vector<Box> dirty;
    if (!whole) {
        dirty = changedBoxes(shown_, now, output);
        whole = mostOf(dirty, output);  // most of it: draw it all at once
    }
    if (whole) {
        SDL_RenderSetClipRect(r_, nullptr);
        const SDL_Color clear = rgb(clear_);
        SDL_SetRenderDrawColor(r_, clear.r, clear.g, clear.b, 255);
        SDL_RenderClear(r_);
        dirty.assign(1, output);
    }
    const SDL_Color bg = rgb(kBackdrop);
    std::vector<bool> drawn(items.size(), false);
    stale_ = false;
    for (const Box& box : dirty) {
        const SDL_Rect clip = sdlRect(box);
        SDL_RenderSetClipRect(r_, &clip);
        // What lies under an opaque picture covering the whole box (a background) is not drawn.
        const size_t from = coverOf(items, now, box);
        if (from == items.size()) {
            SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);  // a blended fill of the stage costs ~2.5 ms
            const SDL_Color clear = rgb(clear_);
            const SDL_Rect onStage = sdlRect(intersection(box, stage));
            if (onStage.w != clip.w || onStage.h != clip.h) {
                SDL_SetRenderDrawColor(r_, clear.r, clear.g, clear.b, 255);
                SDL_RenderFillRect(r_, &clip);
            }
            SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
            if (onStage.w > 0 && onStage.h > 0) SDL_RenderFillRect(r_, &onStage);
        }
        for (size_t i = from == items.size() ? 0 : from; i < items.size(); ++i) {
            if (!overlaps(now[i].box, box)) continue;
            drewStale_ = false;
            drawItem(items[i]);
            drawn[i] = true;
            // Drawn from an old-quality texture: its look differs from the next frame's, so
            // it is drawn again then, and until its new texture is made.
            if (drewStale_) now[i].look ^= kStaleLook, stale_ = true;
        }
    }
    SDL_RenderSetClipRect(r_, nullptr);
    // The rest (off the stage, or where nothing changed) keep their textures, or get them now,
    // as a whole frame would: a tile scrolling in or a balloon rising into view costs nothing then.
    // Off the output, a picture not decoded yet is decoded on the workers, and one decoded
    // waits for a frame with time left (not the one that shows a new screen).
    offOutput_ = false;
    std::vector<std::string> later;
    for (size_t i = 0; i < items.size(); ++i) {
        if (drawn[i]) continue;
        if (!exact_ && !onOutput(items[i]) && lacksTexture(items[i])) {
            const std::string& key = items[i].layer->image;
            if (!pictures_.ready(key)) {
                later.push_back(key);
                offOutput_ = true;
                continue;
            }
            if (msSince(started) > kOffOutputMs) {
                pictures_.pixels(key);  // (decoded: kept for the frame that makes its texture)
                offOutput_ = true;
                continue;
            }
        }
        warmItem(items[i]);
    }
    if (!later.empty()) pictures_.decodeLater(later);
    shown_ = std::move(now);
    lastW_ = outW, lastH_ = outH;
    drawAll_ = false;
    if (changed) {
        changed->clear();
        if (whole) changed->push_back(SDL_Rect{0, 0, outW, outH});
        else
            for (const Box& b : dirty) changed->push_back(sdlRect(b));
    }
    keepAhead();
    evict(bases_, kKeepFrames);
    evict(scaled_, kKeepFrames);
    evict(rects_, kKeepFrames);
    evict(texts_, kKeepFrames);
    pictures_.frameDone();
    peakTextures_ = std::max(peakTextures_, textureBytes());
    // A new screen is drawn: what the last one left kept and this one did not take goes back.
    if (newScreen) releaseBlocksKeptBefore(keptMark);
}

// What one item of a frame shows, and the output box its pixels fall in (empty: none).
Shown Drawer::shownOf(const DrawItem& item) {
    Shown s;
    if (!item.layer) return s;
    const Layer& l = *item.layer;
    if (item.alpha <= 0 || l.w <= 0 || l.h <= 0) return s;
    if (l.kind == Layer::Kind::Text && l.text.empty()) return s;
    if (l.kind == Layer::Kind::Ring && l.progress <= 0) return s;
    uint64_t h = mixHash(0, static_cast<uint64_t>(l.kind));
    h = mixHash(h, std::hash<std::string>{}(l.image));
    h = mixHash(h, std::hash<std::string>{}(l.text));
    h = mixHash(h, l.tint ? *l.tint : 0x1000000u);
    for (double d : {l.w, l.h, l.strokeWidth, l.radius, l.fontSize, l.progress, l.thickness, item.alpha})
        h = mixHash(h, bitsOf(d));
    h = mixHash(h, (static_cast<uint64_t>(l.fill) << 32) ^ l.stroke ^ (static_cast<uint64_t>(l.align) << 60));
    const Affine& t = item.transform;
    for (double d : {t.a, t.b, t.c, t.d, t.tx, t.ty}) h = mixHash(h, bitsOf(d));
    s.look = h | 1;  // never 0
    // The layer's rect in output pixels (a text's own box may reach past it), with a margin
    // for rounding and filtering.
    const Placement p = placement(item);
    if (l.kind == Layer::Kind::Rect) {  // a shown item keeps its texture, drawn again this frame or not
        auto it = rects_.find(rectSlices(l, p, item.alpha).small);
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
    s.box = Box{static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX), static_cast<int>(maxY - minY)};
    return s;
}

// The topmost item whose opaque pixels cover all of `box` (items.size(): none). A picture
// qualifies when it is opaque, at full alpha, unrotated, and its copy covers the box with
// whole pixels: snapped at its own size, or a pixel inside the edges of a scaled copy.
size_t Drawer::coverOf(const std::vector<DrawItem>& items, const std::vector<Shown>& now, const Box& box) {
    for (size_t i = items.size(); i-- > 0;) {
        const DrawItem& item = items[i];
        if (!overlaps(now[i].box, box) || !item.layer || item.layer->kind != Layer::Kind::Image) continue;
        const Layer& l = *item.layer;
        const Placement p = placement(item);
        const Picture* pic = pictures_.known(l.image);
        if (p.rotated() || alpha255(item.alpha) != 255 || !pic || !pic->opaque) continue;
        bool opaque = false, placeholder = false;
        ImageLook k{};
        SDL_Texture* tex = imageTexture(l, p, item.alpha, opaque, placeholder, &k);
        if (!tex || !opaque || placeholder) continue;
        const double x0 = std::min(p.tx, p.a * l.w + p.tx), x1 = std::max(p.tx, p.a * l.w + p.tx);
        const double y0 = std::min(p.ty, p.d * l.h + p.ty), y1 = std::max(p.ty, p.d * l.h + p.ty);
        int tw = k.pw, th = k.ph;  // (scaled as it is drawn: placed as its scaled texture would be)
        if (!k.partScaled) SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        Box covered;
        if (std::lround(x1 - x0) == tw && std::lround(y1 - y0) == th)
            covered = Box{snap(x0), snap(y0), tw, th};
        else
            covered = Box{static_cast<int>(std::ceil(x0)) + 1, static_cast<int>(std::ceil(y0)) + 1,
                          static_cast<int>(std::floor(x1)) - static_cast<int>(std::ceil(x0)) - 2,
                          static_cast<int>(std::floor(y1)) - static_cast<int>(std::ceil(y0)) - 2};
        if (box.x >= covered.x && box.y >= covered.y && box.x + box.w <= covered.x + covered.w &&
            box.y + box.h <= covered.y + covered.h)
            return i;
    }
    return items.size();
}

Placement Drawer::placement(const DrawItem& item) const {
    const Affine& t = item.transform;
    const double s = map_.scale;
    return Placement{t.a * s, t.b * s, t.c * s, t.d * s, t.tx * s + map_.offsetX, t.ty * s + map_.offsetY};
}

// The pictures whose textures this frame lacks (a board being entered) are decoded together;
// before that, the picture textures this frame does not use (the screen being left) go, so
// the two screens' pictures are not held at once.
//
// A picture's pixels go as soon as the last texture this frame makes of it is made, so a
// screen change holds the new pictures' pixels and their textures together only briefly.
void Drawer::neededPictures(const std::vector<DrawItem>& items, std::vector<std::string>& keys,
                            std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks, bool onlyOnOutput) {
    for (const DrawItem& item : items) {
        if (!item.layer || item.layer->kind != Layer::Kind::Image || item.alpha <= 0) continue;
        if (onlyOnOutput && !onOutput(item)) continue;
        const Layer& l = *item.layer;
        const Placement p = placement(item);
        const Picture* pic = pictures_.known(l.image);
        if (pic) {
            const ImageLook k = look(l, p, item.alpha, *pic);
            if (k.pw <= 0 || k.ph <= 0) continue;
            // (one of the old quality will do for now: its new one is made when there is time)
            if (Cached* c = cachedTexture(l.image, k, true)) {
                c->used = frame_;
                continue;
            }
        }
        keys.push_back(l.image);  // never seen (or missing: the store knows), or no texture yet
        looks.emplace(l.image, l.tint ? static_cast<int64_t>(*l.tint & 0xffffff) : -1, px(l.w * p.scaleX()),
                      px(l.h * p.scaleY()), alpha255(item.alpha));
    }
}

bool Drawer::onOutput(const DrawItem& item) const {
    const Layer& l = *item.layer;
    const Placement p = placement(item);
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (double x : {0.0, l.w})
        for (double y : {0.0, l.h}) {
            const double ox = p.a * x + p.c * y + p.tx, oy = p.b * x + p.d * y + p.ty;
            minX = std::min(minX, ox), maxX = std::max(maxX, ox), minY = std::min(minY, oy), maxY = std::max(maxY, oy);
        }
    constexpr double kMargin = 2;  // (as a shown item's box)
    return maxX + kMargin > 0 && maxY + kMargin > 0 && minX - kMargin < outW_ && minY - kMargin < outH_;
}

bool Drawer::lacksTexture(const DrawItem& item) {
    if (!item.layer || item.layer->kind != Layer::Kind::Image || item.alpha <= 0) return false;
    const Layer& l = *item.layer;
    if (l.w <= 0 || l.h <= 0) return false;
    const Picture* pic = pictures_.known(l.image);
    if (!pic) return !pictures_.failed(l.image);  // (a missing picture is drawn as a placeholder)
    const ImageLook k = look(l, placement(item), item.alpha, *pic);
    return k.pw > 0 && k.ph > 0 && !cachedTexture(l.image, k, true);
}

void Drawer::countToMake(const std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks) {
    toMake_.clear();
    for (const auto& lk : looks) ++toMake_[std::get<0>(lk)];
}

bool Drawer::prefetch(const std::vector<DrawItem>& items) {
    std::vector<std::string> keys;
    std::set<std::tuple<std::string, int64_t, int, int, uint8_t>> looks;  // textures to make, by look
    neededPictures(items, keys, looks, !exact_);  // (those off the output: after this frame)
    countToMake(looks);
    if (keys.size() < 2) return false;
    evict(bases_, 0);
    evict(scaled_, 0);
    pictures_.keepOnly(keys);  // pictures decoded ahead for the screens not taken go
    pictures_.prefetch(keys);
    scaleAhead(looks);
    return true;
}

// A quality change applies to every texture: cached ones switch their filter, and
// pictures pre-scaled with the old filter are scaled again (a few per frame, see madeMs_).
// True when the quality changed (every texture switched: the frame is drawn whole).
bool Drawer::followQuality() {
    if (settings_->version == seenVersion_) return false;
    seenVersion_ = settings_->version;
    for (auto& [k, c] : bases_)
        if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
    for (auto& [k, c] : rects_)
        if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
    for (auto& [k, c] : texts_)
        if (c.tex) SDL_SetTextureScaleMode(c.tex.get(), scaleMode());
    return true;
}

uint64_t Drawer::textureBytes() const {
    uint64_t n = 0;
    auto add = [&](const auto& m) {
        for (const auto& [k, c] : m)
            if (c.tex) n += uint64_t(c.w) * c.h * 4;
    };
    add(bases_), add(scaled_), add(rects_), add(texts_);
    return n;
}

bool Drawer::holdForPictures(const std::vector<DrawItem>& items, uint64_t outPx) {
    held_ = false;
    // The first frame (nothing shown to keep) and screenshots show at once.
    if (!spread_ || exact_ || shown_.empty() || !pictures_.decodesInSlices()) return false;
    auto showNow = [&] {
        heldFrames_ = 0;
        prepared_ = false;
        warmed_ = 0;
        return false;
    };
    std::vector<std::string> keys;
    std::set<std::tuple<std::string, int64_t, int, int, uint8_t>> looks;
    neededPictures(items, keys, looks);
    if (keys.size() < 2 || heldFrames_ >= kMaxHeldFrames || prepared_) return showNow();
    size_t busy = pictures_.decodeLater(keys);
    // Decoded already (ahead, or a few pictures in new looks, as in an animation): shown at
    // once, unless the textures to make cover half the output or more (a new screen).
    uint64_t newPx = 0;
    for (const auto& lk : looks) newPx += uint64_t(std::max(0, std::get<2>(lk))) * uint64_t(std::max(0, std::get<3>(lk)));
    if (busy == 0 && heldFrames_ == 0 && newPx * 2 < outPx) return showNow();
    // The frame that finds a new screen has done the input and the ticks that made it: its
    // pictures start decoding in the next frame, a slice a frame. Once they are decoded, a
    // frame makes the new screen's textures (scaled, tinted) and the next one draws it, so
    // that neither a large picture nor the textures share a frame with the drawing.
    if (heldFrames_ > 0) {
        const bool pumped = busy > 0;
        double spentMs = 0;
        if (pumped) {
            const uint64_t start = SDL_GetPerformanceCounter();
            pictures_.pump(sliceMs_);
            spentMs = msSince(start);
            busy = pictures_.decodeLater(keys);
        }
        if (busy == 0 && (!pumped || spentMs < sliceMs_ / 2)) {
            // The textures, as many as the slice's time allows (at least one item's); the rest
            // in the next frames. A picture's pixels go with the last texture made of it.
            countToMake(looks);
            const uint64_t start = SDL_GetPerformanceCounter();
            prepared_ = true;
            for (size_t i = warmed_; i < items.size(); ++i) {
                warmItem(items[i]);
                warmed_ = i + 1;
                if (warmed_ < items.size() && spentMs + msSince(start) >= sliceMs_) {
                    prepared_ = false;
                    break;
                }
            }
        }
    }
    ++heldFrames_;
    held_ = true;
    return true;
}

uint64_t Drawer::aheadBudget() const {
    const uint64_t held = textureBytes() + pictures_.heldBytes();
    return peakTextures_ > held ? peakTextures_ - held : 0;
}

// Drops what no frame used for more than `keep` frames.
template <class Map>
void Drawer::evict(Map& m, uint64_t keep) {
    for (auto it = m.begin(); it != m.end();) {
        if (it->second.used + keep < frame_) it = m.erase(it);
        else ++it;
    }
}

}  // namespace lp::render
