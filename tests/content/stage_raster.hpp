// What a screen position shows, rasterised from the content as the game lays
// it out: every top-level instance standing on the position, built in its
// authored state, with each picture's alpha drawn into stage pixels.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content.hpp"
#include "engine/env.hpp"

namespace lp::test {

// An RGBA picture (the rendered PNG), straight alpha.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    bool ok() const { return w > 0; }
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

inline Picture loadPicture(const std::string& path) {
    Picture p;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return p;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return p;
    p.w = c->w;
    p.h = c->h;
    p.rgba.resize(static_cast<size_t>(p.w) * p.h * 4);
    for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.rgba[static_cast<size_t>(y) * p.w * 4], static_cast<uint8_t*>(c->pixels) + y * c->pitch,
                    static_cast<size_t>(p.w) * 4);
    SDL_FreeSurface(c);
    return p;
}

// Coverage (0..1) of one clip over the stage, one float a pixel.
struct Coverage {
    int w = 0, h = 0;
    std::vector<float> a;
    Coverage(int w_ = 0, int h_ = 0) : w(w_), h(h_), a(static_cast<size_t>(w_) * h_, 0.f) {}
    float& at(int x, int y) { return a[static_cast<size_t>(y) * w + x]; }
    float at(int x, int y) const { return a[static_cast<size_t>(y) * w + x]; }
};

// One top-level instance of a position, with what it covers.
struct StageClip {
    std::string name;
    size_t order = 0;     // stacking order, bottom first
    Coverage drawn;       // as drawn: picture alpha x layer alpha x clip alpha
    Coverage shape;       // the pictures' own alpha x layer alpha (a target's silhouette, whatever its clip alpha)
    Coverage core;        // as `shape`, without the rims drawn under silhouettes (derived/rim-*)
    std::vector<const Layer*> images;   // its image layers, bottom first
};

class StageRaster {
public:
    explicit StageRaster(std::string dataDir) : data_(std::move(dataDir)) {
        report_ = loadContent(data_ + "/content", env_, layout_);
        W_ = static_cast<int>(layout_.stageWidth);
        H_ = static_cast<int>(layout_.stageHeight);
    }
    const LoadReport& report() const { return report_; }
    const Layout& layout() const { return layout_; }
    Env& env() { return env_; }
    int width() const { return W_; }
    int height() const { return H_; }

    const Picture& picture(const std::string& key) {
        auto it = pictures_.find(key);
        if (it == pictures_.end()) it = pictures_.emplace(key, loadPicture(data_ + "/art/" + key + ".png")).first;
        return it->second;
    }

    // The position's top-level instances in stacking order, each rasterised.
    std::vector<StageClip> build(int position) {
        env_.root()->removeChildren();
        for (const PlacedInstance& p : layout_.instances)
            if (position >= p.first && position <= p.last)
                if (ClipPtr c = env_.instantiate(p.def)) env_.root()->addChild(c);
        std::vector<StageClip> out;
        std::map<const Clip*, size_t> index;
        for (const ClipPtr& c : env_.root()->children()) {
            index[c.get()] = out.size();
            StageClip s{c->name(), out.size(), Coverage(W_, H_), Coverage(W_, H_), Coverage(W_, H_), {}};
            out.push_back(std::move(s));
        }
        for (const DrawItem& item : env_.drawList()) {
            const Clip* top = item.clip;
            while (top->parent() && top->parent() != env_.root().get()) top = top->parent();
            auto it = index.find(top);
            if (it == index.end()) continue;
            draw(item, out[it->second]);
        }
        return out;
    }

private:
    void draw(const DrawItem& item, StageClip& into) {
        const Layer& L = *item.layer;
        if (L.kind == Layer::Kind::Text) return;  // no text stands on a board
        const Picture* pic = nullptr;
        if (L.kind == Layer::Kind::Image) {
            pic = &picture(L.image);
            if (!pic->ok()) return;
            into.images.push_back(item.layer);
        }
        const Rect box = item.transform.mapRect({0, 0, L.w, L.h});
        const Affine inv = item.transform.inverse();
        const int x0 = std::max(0, static_cast<int>(std::floor(box.x)));
        const int y0 = std::max(0, static_cast<int>(std::floor(box.y)));
        const int x1 = std::min(W_, static_cast<int>(std::ceil(box.x + box.w)));
        const int y1 = std::min(H_, static_cast<int>(std::ceil(box.y + box.h)));
        const double clipAlpha = L.alpha > 0 ? item.alpha / L.alpha : 0;
        const bool rim = L.image.rfind("derived/rim-", 0) == 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Point p = inv.apply({x + 0.5, y + 0.5});
                if (!(p.x >= 0 && p.y >= 0 && p.x < L.w && p.y < L.h)) continue;
                double a = 1;
                if (pic) {
                    const int u = std::min(pic->w - 1, static_cast<int>(p.x / L.w * pic->w));
                    const int v = std::min(pic->h - 1, static_cast<int>(p.y / L.h * pic->h));
                    a = pic->at(u, v)[3] / 255.0;
                } else if (L.kind == Layer::Kind::Rect && L.radius > 0) {
                    const double r = std::min(L.radius, std::min(L.w, L.h) / 2);
                    const double cx = std::clamp(p.x, r, L.w - r), cy = std::clamp(p.y, r, L.h - r);
                    if (std::hypot(p.x - cx, p.y - cy) > r) continue;
                }
                const double shape = a * L.alpha, drawn = shape * clipAlpha;
                if (!rim) {
                    float& k = into.core.at(x, y);
                    k = static_cast<float>(1 - (1 - k) * (1 - shape));
                }
                float& s = into.shape.at(x, y);
                float& d = into.drawn.at(x, y);
                s = static_cast<float>(1 - (1 - s) * (1 - shape));
                d = static_cast<float>(1 - (1 - d) * (1 - drawn));
            }
    }

    std::string data_;
    Env env_;
    Layout layout_;
    LoadReport report_;
    int W_ = 1024, H_ = 768;
    std::map<std::string, Picture> pictures_;
};

}  // namespace lp::test
