// One drawer per SDL_Renderer: the textures it made and the drawing of frames with them.
//
// Cost on the software renderer: a 1:1 copy is a plain blend, while a scaled copy makes SDL
// stretch the picture again every frame and a rotated one also scales before it rotates. So
// pictures, rounded rectangles and text are kept as textures at the pixel size they are drawn
// at on the output (built once per size, dropped when no frame used them for a while); frames
// of a still scene are plain copies, and a rotated item only pays for the rotation. A copy
// with an alpha modulation costs three times a plain blend, so an item's alpha is baked into
// its texture too (a fade makes one per step, which still costs less than modulating); an
// opaque picture at full alpha is copied without blending at all. A large rounded rectangle is
// drawn in parts of a small texture of its kind (render/raster.hpp: sliceRect), so opening a
// panel makes no texture of its size. An opaque picture whose scaled texture would be very
// large (a background on a 4K screen: 24 MiB, from a 3 MiB picture) keeps only its own pixels
// and is scaled a changed box at a time as it is drawn (render/stretch.hpp), to the same pixels.
// SDL blends a translucent fill one pixel at a time (15 ms for a dim over a 4K stage), so on
// the software renderer such fills, the middle of a sliced rectangle (one pixel per row) and
// those scaled parts are written straight into the output's surface (render/blend.hpp),
// again to the pixels SDL gives.
//
// An output that keeps its pixels between frames (the window) is drawn incrementally: only
// the boxes that changed since the previous frame are drawn again (render/damage.hpp).
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/env.hpp"
#include "platform/common/show_all.hpp"
#include "platform/render/damage.hpp"
#include "platform/sdl/fonts.hpp"
#include "platform/sdl/picture_store.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace lp::render {

struct Cached {
    TexturePtr tex;
    int w = 0, h = 0;
    uint64_t used = 0;  // frame number of the last use
    // A sliced rectangle's texture: the one pixel of each row between the corners' columns
    // (empty when some row holds more than one).
    std::vector<uint32_t> middleRows;
};

// The output transform of one item, split the way SDL_RenderCopyExF wants it.
struct Placement {
    double a, b, c, d, tx, ty;  // layer-local -> output pixels
    bool rotated() const { return std::abs(b) > 1e-9 || std::abs(c) > 1e-9; }
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
};

// Shared by the drawer's files (drawer*.cpp).
constexpr int kMaxTexturePx = 4096;  // larger draws are left to SDL's scaling
double steadyMs();                   // the steady clock in ms, for the drawer's own timings

class Drawer {
public:
    Drawer(SDL_Renderer* r, PictureStore& pictures, Fonts& fonts, std::shared_ptr<RenderSettings> settings);

    // Draws a frame into the output. With `incremental` the output must still hold the previous
    // frame this drawer drew: only the boxes that differ from it are drawn again, and `changed`
    // (when given) receives them, or the whole output when everything was drawn; empty when
    // nothing changed.
    void draw(const Env& env, int outW, int outH, bool incremental = false, std::vector<SDL_Rect>* changed = nullptr);
    // The next incremental frame is drawn whole (the output lost its pixels: exposed, resized).
    void drawAllNext() { drawAll_ = true; }
    // The last frame drew some pictures from textures of the previous quality: the next
    // frames make their new ones, a few per frame, and draw them again.
    // Pictures off the output (tiles of the strip out of view) are decoded on the workers and
    // made into textures after the frame that shows a new screen, a slice of time a frame;
    // the frames meanwhile are pending too.
    bool pending() const { return stale_ || held_ || offOutput_; }
    // Where pictures decode on the drawing thread a job at a time (the browser): a new screen
    // whose pictures are not decoded yet is held back, the last frame staying on the output,
    // while they decode a few per frame, so no frame stalls on all of them at once.
    void spreadDecoding(bool on, double sliceMs = kHeldPumpMs) { spread_ = on, sliceMs_ = sliceMs; }
    // The last draw() was held back: it drew nothing and the output keeps the frame before.
    bool held() const { return held_; }
    static constexpr int kMaxHeldFrames = 30;  // then the screen shows, decoded or not
    static constexpr double kHeldPumpMs = 8;   // decoding time a held frame may take
    // Every picture at the current quality, however long that takes (screenshots).
    void setExact(bool exact) { exact_ = exact; }
    // What decoding ahead may hold: the textures the heaviest screen so far held, less the
    // picture memory (textures and decoded pixels) held now. So the next screen's pictures,
    // decoded while a lighter screen shows, hold no more than the heaviest screen did, and a
    // screen change, which holds the new screen's pixels and textures anyway, holds no more
    // for them having been decoded ahead.
    uint64_t aheadBudget() const;
    // The items of panels that may open next (Renderer::prepareItems): their texts and rounded
    // rectangles are made by warmAhead(), a slice of time at a time, and kept while they stay
    // prepared (made again after the output's size changes). Pictures are left to the
    // decoding ahead.
    void prepareItems(const std::vector<DrawItem>& items);
    bool warmingAhead() const { return frame_ > 0 && aheadWarmed_ < ahead_.size(); }  // (after a frame: its size)
    void warmAhead(double budgetMs);
    uint64_t textsMade() const { return textsMade_; }  // texts rendered so far
    // The surface a software renderer draws into (a window's changes with its size, so it is
    // asked for at each use). Translucent fills and large scaled pictures are then written
    // into it directly, several pixels at a time, to the pixels the renderer would give.
    void drawsInto(std::function<SDL_Surface*()> target) { target_ = std::move(target); }

private:
    using PicKey = std::tuple<std::string, int64_t, uint8_t>;  // art key, tint (-1: none), baked alpha
    using ScaledKey = std::tuple<std::string, int64_t, int, int, uint8_t, bool>;  // ..., linear filter
    using TextKey = std::tuple<std::string, int, uint32_t, int, int, uint8_t>;  // text, px, colour, wrap, align, alpha

    // How a picture is drawn: at its own size (`base`) or scaled, with a tint and a baked alpha.
    struct ImageLook {
        int64_t tint;
        int pw, ph;
        uint8_t a;
        bool base;
        bool partScaled = false;  // drawn from its own size, scaled a part at a time (base too)
    };

    // ---- frames (drawer.cpp)
    Shown shownOf(const DrawItem& item);
    Placement placement(const DrawItem& item) const;
    size_t coverOf(const std::vector<DrawItem>& items, const std::vector<Shown>& now, const Box& box);
    // True when it decoded the pictures of a new screen.
    bool prefetch(const std::vector<DrawItem>& items);
    // toMake_ from the looks of the textures a frame is to make.
    void countToMake(const std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks);
    // The pictures of `items` that have no texture of the look they are drawn with (with
    // `onlyOnOutput`, of the items that fall on the output only).
    void neededPictures(const std::vector<DrawItem>& items, std::vector<std::string>& keys,
                        std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks, bool onlyOnOutput = false);
    // Whether an item's pixels fall on the output (outW_ x outH_) at all.
    bool onOutput(const DrawItem& item) const;
    // A picture item with no texture of its look yet (never seen, or not in this look).
    bool lacksTexture(const DrawItem& item);
    // With spreadDecoding: decodes a slice of the pictures the frame lacks; true when the
    // frame is to be held back for them.
    bool holdForPictures(const std::vector<DrawItem>& items, uint64_t outPx);
    bool followQuality();
    template <class Map>
    void evict(Map& m, uint64_t keep);

    // ---- items (drawer_items.cpp). warm() makes the textures an item is drawn from and marks
    // them used, drawing nothing; draw() draws it.
    void warmItem(const DrawItem& item);
    void drawItem(const DrawItem& item);
    void copy(SDL_Texture* tex, double x, double y, double w, double h, const Placement& p, bool opaque = false);
    static int px(double v) { return static_cast<int>(std::lround(v)); }
    // Where a copy at its texture's own size lands (as SDL_RenderCopyF places it, through a float).
    static int snap(double v) { return static_cast<int>(std::round(static_cast<float>(v))); }
    ImageLook look(const Layer& l, const Placement& p, double alpha, const Picture& pic) const;
    // An opaque picture too large to keep scaled (RenderSettings::scaledWhenDrawnBytes).
    bool largeOpaque(int64_t tint, int pw, int ph, uint8_t a, const Picture& pic) const;
    // Draws the part of `tex` scaled to `at` that falls in the clip box, scaled from the
    // texture's own pixels a band of rows at a time; false when its pixels cannot be read.
    bool drawScaledPart(SDL_Texture* tex, const SDL_Rect& at);
    // The box drawing lands in: the clip rect within the output (empty: none).
    SDL_Rect clipBox() const;
    // The pixels of `box` on the output within the clip rect (`view`, at `at`), once what the
    // renderer queued is drawn; false when they cannot be written here (no target, another
    // pixel layout, nothing of the box shows). `alpha`: the target keeps an alpha channel.
    bool targetPixels(const SDL_Rect& box, PixelView& view, SDL_Rect& at, bool& alpha);
    // The texture of this look at the current quality, else (`orOther`) at the other one.
    Cached* cachedTexture(const std::string& key, const ImageLook& k, bool orOther = false);
    // The texture an image layer is drawn from, and whether it is opaque; nullptr when it has
    // none (a missing picture is drawn as a placeholder rectangle).
    SDL_Texture* imageTexture(const Layer& l, const Placement& p, double alpha, bool& opaque, bool& placeholder,
                              ImageLook* drawn = nullptr);
    SDL_Texture* base(const std::string& key, int64_t tint, uint8_t a);
    SDL_Texture* scaledTexture(const std::string& key, int64_t tint, int pw, int ph, uint8_t a);
    SDL_Texture* makeScaled(const std::string& key, int64_t tint, int pw, int ph, uint8_t a, bool linear);
    // The picture scaled into `dst` with its tint and baked alpha; `premultiplied` is made from
    // `pixels` on first need (linear, untinted). Touches nothing else: safe on a worker.
    static bool scaleInto(SDL_Surface* pixels, SurfacePtr& premultiplied, int64_t tint, uint8_t a, bool linear,
                          SDL_Surface* dst, bool opaque = false);
    // A texture of pw x ph to scale a picture into, and where to write its pixels: on the
    // software renderer the texture's own memory (no copy of it is made), else a surface
    // that finishScaled() copies into the texture.
    struct ScaledTarget {
        TexturePtr tex;
        SurfacePtr surface;
        bool locked = false;
    };
    ScaledTarget startScaled(int pw, int ph);
    TexturePtr finishScaled(ScaledTarget& t, bool ok);
    // The scaled pictures this frame lacks, made on the workers, one job per picture.
    void scaleAhead(const std::set<std::tuple<std::string, int64_t, int, int, uint8_t>>& looks);
    static bool copyPixels(SDL_Surface* from, SDL_Surface* to);
    static Layer placeholderOf(const Layer& l);
    static RectLook rectLook(const Layer& l, const Placement& p, double alpha);
    static bool plainRect(const Layer& l, const Placement& p);  // drawn as a fill, no texture
    RectSlices rectSlices(const Layer& l, const Placement& p, double alpha);
    Cached* rectTexture(const Layer& l, const Placement& p, double alpha);
    void drawRect(const Layer& l, const Placement& p, double alpha);
    std::optional<TextKey> textKey(const Layer& l, const Placement& p, double alpha) const;
    Cached* textTexture(const Layer& l, const Placement& p, double alpha);
    // Marks the textures of the items warmed ahead as used (none is made).
    void keepAhead();
    void drawText(const Layer& l, const Placement& p, double alpha);
    void drawRing(const Layer& l, const Placement& p, double alpha);
    TexturePtr makeTexture(SDL_Surface* s);
    SDL_ScaleMode scaleMode() const;

    SDL_Renderer* r_;
    PictureStore& pictures_;
    Fonts& fonts_;
    std::shared_ptr<RenderSettings> settings_;
    uint32_t clear_;  // 0xRRGGBB past the stage where nothing is drawn
    uint64_t seenVersion_ = 0;
    uint64_t frame_ = 0;
    ShowAll map_;
    std::map<PicKey, Cached> bases_;
    std::map<ScaledKey, Cached> scaled_;
    std::map<RectLook, Cached> rects_;
    std::map<TextKey, Cached> texts_;
    // After a quality change the pictures are scaled again with the new filter, none in the
    // frame of the change, then for at most kRequalifyMs of a frame's time making textures;
    // until then the old texture is drawn.
    double madeMs_ = 0;          // time spent making picture textures this frame
    bool requalify_ = true;      // this frame may make textures again at the new quality
    bool drewStale_ = false;     // the item being drawn used an old-quality texture
    bool stale_ = false;         // some item of the last frame did
    bool exact_ = false;
    bool spread_ = false;
    bool held_ = false;
    bool offOutput_ = false;  // some item off the output still lacks its texture
    int outW_ = 0, outH_ = 0;
    int heldFrames_ = 0;
    bool prepared_ = false;  // a held frame made the new screen's textures: the next one draws it
    size_t warmed_ = 0;      // the items held frames made textures for so far
    double sliceMs_ = kHeldPumpMs;
    std::map<std::string, int> toMake_;  // this frame's textures still to make, by picture
    bool software_ = false;  // textures are plain memory: scaled straight into
    std::function<SDL_Surface*()> target_;  // (drawsInto)
    TexturePtr band_;        // rows of a picture scaled as it is drawn (drawScaledPart)
    int bandW_ = 0, bandH_ = 0;
    uint64_t textureBytes() const;
    uint64_t peakTextures_ = 0;  // the most texture memory a frame held at its end so far
    void made(const std::string& key);   // one of them is made
    std::unordered_map<std::string, uint64_t> madeAt_;  // frame of each picture's last texture made
    std::vector<DrawItem> ahead_;  // (own copies of their layers)
    size_t aheadWarmed_ = 0;
    uint64_t textsMade_ = 0;
    double aheadScale_ = 0;  // the output scale they were warmed at
    // the previous frame (incremental drawing)
    std::vector<Shown> shown_;
    int lastW_ = -1, lastH_ = -1;
    bool drawAll_ = true;
};

}  // namespace lp::render
