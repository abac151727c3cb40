// The renderers: into the window (scaled "show all", drawing only what changed), into an
// offscreen surface (screenshots, tests, benchmarks), and the headless one that draws only
// for screenshots. The drawing itself is the drawer's (drawer.hpp).
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>

#include "platform/sdl/drawer.hpp"
#include "platform/sdl/early_pictures.hpp"
#include "platform/sdl/sdl_files.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "platform/sdl/sdl_memory.hpp"

namespace lp {

// ---- shared resources and the surface renderer ------------------------------------------

struct RenderResources {
    // The parameter is called `m`, so `masks` in the initialiser of `pictures` is the member,
    // already set. Members are initialised in the order they are declared, so `masks` must stay
    // above `pictures`, or the store would be given a pointer not yet constructed. A null `m` gets
    // a new mask service here.
    RenderResources(const std::string& dataRoot, Log& l, std::shared_ptr<PictureMasks> m)
        : log(l), masks(m ? std::move(m) : std::make_shared<PictureMasks>(dataRoot, l)), pictures(dataRoot, l, masks),
          fonts(l) {}
    Log& log;
    std::shared_ptr<PictureMasks> masks;
    render::PictureStore pictures;
    render::Fonts fonts;
};

// Held by shared pointer because several renderers draw from one set: a window's drawer and the
// offscreen renderer of its screenshots use the same decoded pictures and fonts. `log` is kept by
// reference and must outlive the result.
std::shared_ptr<RenderResources> makeRenderResources(const std::string& dataRoot, Log& log,
                                                     std::shared_ptr<PictureMasks> masks) {
    return std::make_shared<RenderResources>(dataRoot, log, std::move(masks));
}

const std::shared_ptr<PictureMasks>& masksOf(const RenderResources& r) { return r.masks; }
// Returns at once. Each call replaces the set kept by the one before, so `pictures` has to name
// everything still wanted, most wanted first; `budget` is in bytes of decoded pixels.
void preparePictures(RenderResources& r, const std::vector<std::string>& pictures, uint64_t budget) {
    r.pictures.warm(pictures, budget);
}

namespace {
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
}  // namespace

// Members are destroyed from the last to the first: the software renderer goes before the surface
// it draws into, and the shared resources, which the drawer uses by reference, go after all of
// them.
struct SurfaceRenderer::Impl {
    std::shared_ptr<RenderResources> res;
    render::SurfacePtr surface;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<render::Drawer> drawer;  // declared last: its textures go before the renderer
    std::string error;
    bool incremental = false;
};

SurfaceRenderer::SurfaceRenderer(std::shared_ptr<RenderResources> res, int outW, int outH,
                                 std::shared_ptr<RenderSettings> settings, bool incremental, bool exact)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.incremental = incremental;
    m.res = std::move(res);
    // Null settings mean the defaults, in an object of this renderer's own.
    if (!settings) settings = std::make_shared<RenderSettings>();
    m.surface = render::newSurface(outW, outH);
    // Each step runs only if the one before succeeded. A failure throws nothing: it leaves
    // `drawer` null, which is what ok() tests, and the reason in `error`.
    if (m.surface) m.renderer.reset(SDL_CreateSoftwareRenderer(m.surface.get()));
    if (m.renderer) {
        m.drawer = std::make_unique<render::Drawer>(m.renderer.get(), m.res->pictures, m.res->fonts, settings);
        m.drawer->setExact(exact);
        // The raw pointer can be captured because the surface is made once, is never replaced and
        // outlives the drawer.
        m.drawer->drawsInto([s = m.surface.get()] { return s; });
    } else m.error = std::string("no offscreen renderer: ") + SDL_GetError();
}

SurfaceRenderer::~SurfaceRenderer() = default;
bool SurfaceRenderer::ok() const { return impl_->drawer != nullptr; }
bool SurfaceRenderer::pending() const { return impl_->drawer && impl_->drawer->pending(); }
uint64_t SurfaceRenderer::aheadBudget() const { return impl_->drawer ? impl_->drawer->aheadBudget() : 0; }
void SurfaceRenderer::prepareItems(const std::vector<DrawItem>& items) {
    if (ok()) impl_->drawer->prepareItems(items);
}
bool SurfaceRenderer::warmingAhead() const { return ok() && impl_->drawer->warmingAhead(); }
void SurfaceRenderer::warmAhead(double budgetMs) {
    if (ok()) impl_->drawer->warmAhead(budgetMs);
}
uint64_t SurfaceRenderer::textsMade() const { return ok() ? impl_->drawer->textsMade() : 0; }
const std::string& SurfaceRenderer::error() const { return impl_->error; }
SDL_Surface* SurfaceRenderer::surface() const { return impl_->surface.get(); }

// SDL may queue drawing commands, so the flush is needed before anyone reads the surface's pixels,
// as savePng() does.
void SurfaceRenderer::draw(const Env& env) {
    if (!ok()) return;
    impl_->drawer->draw(env, impl_->surface->w, impl_->surface->h, impl_->incremental);
    SDL_RenderFlush(impl_->renderer.get());
}

bool SurfaceRenderer::savePng(const std::string& file) {
    if (!ok()) return false;
    // Through a file of our own, so that a write that fails when the file is closed
    // (a full disk) is seen too.
    std::string why;
    SDL_RWops* out = createFileForSdl(file, why);
    if (!out) return false;
    // The 0 tells SDL_image to leave the stream open, so the close below is ours to do and to
    // check.
    const bool saved = IMG_SavePNG_RW(impl_->surface.get(), out, 0) == 0;
    // The close stands on the left of `&&` so that it runs even when the save failed; the other
    // way round, a failed save would leave the stream open.
    return SDL_RWclose(out) == 0 && saved;
}

// ---- renderers ---------------------------------------------------------------------------

namespace {

class SdlRendererBase : public Renderer {
public:
    // The stage's size is rounded to whole pixels (549.6 becomes 550) and serves wherever no
    // output size is to be had. `masks` may be null: the resources then make their own.
    SdlRendererBase(const std::string& dataRoot, double stageW, double stageH, Log& log,
                    std::shared_ptr<RenderSettings> settings, std::shared_ptr<PictureMasks> masks)
        : log_(log), settings_(std::move(settings)), res_(makeRenderResources(dataRoot, log, std::move(masks))),
          stageW_(static_cast<int>(std::lround(stageW))), stageH_(static_cast<int>(std::lround(stageH))) {}

    // The frame at the output's size.
    bool screenshot(const Env& env, const std::string& file) override {
        int w = 0, h = 0;
        // outputSize() is the derived class's. When it has no usable size, as with a window of
        // zero height, the picture is taken at the stage's size.
        if (!outputSize(w, h) || w <= 0 || h <= 0) w = stageW_, h = stageH_;
        if (!shot_ || shot_->surface()->w != w || shot_->surface()->h != h) {
            // The old renderer goes first, so that two full-size surfaces are not held at once.
            // While the size stays the same, the renderer is kept from one screenshot to the next.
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

// The window and the SDL renderer are borrowed, not destroyed here. `drawer_` draws with that
// renderer, so the owner must keep it alive until this object is gone.
class WindowRenderer : public SdlRendererBase {
public:
    WindowRenderer(SDL_Window* window, SDL_Renderer* renderer, const std::string& dataRoot, double stageW,
                   double stageH, Log& log, std::shared_ptr<RenderSettings> settings, std::shared_ptr<bool> redraw,
                   std::shared_ptr<PictureMasks> masks, bool accelerated, std::shared_ptr<EarlyPictures> early,
                   std::shared_ptr<PagesAhead> pagesAhead)
        : SdlRendererBase(dataRoot, stageW, stageH, log, settings, std::move(masks)), window_(window), renderer_(renderer),
          redraw_(std::move(redraw)), drawer_(renderer, res_->pictures, res_->fonts, settings_), accelerated_(accelerated),
          early_(std::move(early)), pagesAhead_(std::move(pagesAhead)) {
        drawer_.spreadDecoding(true);  // where pictures decode on this thread (the browser)
        // (the surface the software renderer draws into; SDL makes it again after a resize)
        if (!accelerated_) drawer_.drawsInto([w = window_] { return SDL_GetWindowSurface(w); });
    }

    // Only what changed is drawn and sent to the screen; all of it after an expose or a resize,
    // and every frame on an accelerated renderer (its back buffer keeps nothing).
    void present(const Env& env) override {
        // Handed over ahead of the drawing below, so that the first frame can already use these
        // pictures; the reset makes it happen once.
        if (early_) {
            early_->handTo(res_->pictures);
            early_.reset();
        }
        if (pagesAhead_) {  // (before the first pixel is drawn)
            pagesAhead_->wait();
            pagesAhead_.reset();
        }
        int w = 0, h = 0;
        // The renderer's size is in pixels; the window's, which can differ on a high-density
        // display, is only the fallback.
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
        if (accelerated_) {
            drawer_.draw(env, w, h, false);
            // Returning here also leaves `*redraw_` as it was, since nothing has reached the
            // screen yet.
            if (drawer_.held()) return;  // the screen keeps the last frame meanwhile
            SDL_RenderPresent(renderer_);
            if (redraw_) *redraw_ = false;
            return;
        }
        // After an expose the window may have lost what was drawn before, so drawing only the
        // differences from the last frame would leave holes.
        if (redraw_ && *redraw_) drawer_.drawAllNext();
        drawer_.draw(env, w, h, true, &changed_);
        // One rectangle covering the whole output is presented as usual. Otherwise only the
        // rectangles are copied: at 800 x 600, a single change of 64 x 64 at (10, 20) sends just
        // that area, after a flush so that the queued drawing is in the surface first. With no
        // rectangles, nothing is sent.
        if (changed_.size() == 1 && changed_[0].x == 0 && changed_[0].y == 0 && changed_[0].w == w && changed_[0].h == h) {
            SDL_RenderPresent(renderer_);
        } else if (!changed_.empty()) {
            SDL_RenderFlush(renderer_);
            SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
        }
        if (redraw_) *redraw_ = false;
    }

    bool pending() const override { return drawer_.pending(); }
    bool outputSize(int& w, int& h) const override {
        if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
        return w > 0 && h > 0;
    }
    // The budget is the larger of two amounts: with 40 MB from the drawer, 10 MB kept and 50 MB
    // below the peak, it is max(40, 10 + 50) = 60 MB.
    void prepare(const std::vector<std::string>& pictures) override {
        // (memory the process holds unused, or held before, is taken too: it grows no larger)
        preparePictures(*res_, pictures, std::max<uint64_t>(drawer_.aheadBudget(), keptLargeBytes() + bytesBelowPeak()));
    }
    void prepareItems(const std::vector<DrawItem>& items) override { drawer_.prepareItems(items); }
    // True while pump() has something to do: picture jobs that run only there, or the drawer's own
    // work ahead.
    bool preparing() const override { return res_->pictures.needsPump() || drawer_.warmingAhead(); }
    void pump(double budgetMs) override {
        // Pictures first: a text or a shape ahead waits for a pass with time left.
        const uint64_t start = SDL_GetPerformanceCounter();
        if (res_->pictures.needsPump()) res_->pictures.pump(budgetMs);
        // Counter ticks turned into milliseconds: at 10,000,000 ticks a second, 30,000 ticks are 3
        // ms, which leaves 5 of a budget of 8. A picture job that overran makes this negative, and
        // the drawer's work is then skipped.
        const double left = budgetMs - double(SDL_GetPerformanceCounter() - start) * 1000 / double(SDL_GetPerformanceFrequency());
        if (left > 0 && drawer_.warmingAhead()) drawer_.warmAhead(left);
    }

    // On an accelerated renderer the stage is drawn by it, so a screenshot shows what it draws.
    bool screenshot(const Env& env, const std::string& file) override {
        if (!accelerated_) return SdlRendererBase::screenshot(env, file);
        int w = 0, h = 0;
        if (!outputSize(w, h) || w <= 0 || h <= 0) w = stageW_, h = stageH_;
        render::TexturePtr target(SDL_CreateTexture(renderer_, render::kPixelFormat, SDL_TEXTUREACCESS_TARGET, w, h));
        render::SurfacePtr shot = render::newSurface(w, h);
        // The drawing goes into a texture of its own, so the window's frame is not touched. The
        // texture and the surface free themselves on every return.
        if (!target || !shot || SDL_SetRenderTarget(renderer_, target.get()) != 0) {
            log_.line(std::string("screenshot: no render target: ") + SDL_GetError());
            return false;
        }
        // Exact drawing is on for this one frame only; the same drawer goes on to draw the window.
        drawer_.setExact(true);
        drawer_.draw(env, w, h, false);
        drawer_.setExact(false);
        // Reads from the current render target, so it has to come before the target is set back.
        const int read = SDL_RenderReadPixels(renderer_, nullptr, render::kPixelFormat, shot->pixels, shot->pitch);
        // Set back before `read` is checked, so that a failed read does not leave later frames
        // going into a texture about to be destroyed.
        SDL_SetRenderTarget(renderer_, nullptr);
        if (read != 0) {
            log_.line(std::string("screenshot: cannot read the pixels back: ") + SDL_GetError());
            return false;
        }
        if (IMG_SavePNG(shot.get(), file.c_str()) != 0) {
            log_.line("screenshot: cannot write " + file + ": " + SDL_GetError());
            return false;
        }
        return true;
    }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    std::shared_ptr<bool> redraw_;
    // Uses the base's `res_` by reference. The base is constructed before this member and
    // destroyed after it, so the pictures and fonts are there for the drawer's whole life.
    render::Drawer drawer_;
    std::vector<SDL_Rect> changed_;
    bool accelerated_;
    std::shared_ptr<EarlyPictures> early_;  // until the first frame
    std::shared_ptr<PagesAhead> pagesAhead_;  // until the first frame
};

// Draws nothing on present(): headless runs only draw for screenshots.
class OffscreenRenderer : public SdlRendererBase {
public:
    // Each side falls back to the stage's by itself: with a stage of 550 x 400, an output of 1100
    // x 0 becomes 1100 x 400. The base is initialised first, so `stageW_` and `stageH_` are
    // already set.
    OffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log,
                      std::shared_ptr<RenderSettings> settings, std::shared_ptr<PictureMasks> masks, int outW, int outH)
        : SdlRendererBase(dataRoot, stageW, stageH, log, std::move(settings), std::move(masks)),
          outW_(outW > 0 ? outW : stageW_), outH_(outH > 0 ? outH : stageH_) {}
    void present(const Env&) override {}
    bool outputSize(int& w, int& h) const override {
        w = outW_, h = outH_;
        return true;
    }

private:
    int outW_, outH_;
};

}  // namespace

// `accelerated` must match the kind of `renderer`: when false, frames are sent through the
// window's surface. `redraw` is shared with the caller, who sets it to have everything drawn
// again; present() clears it. `redraw`, `early` and `pagesAhead` may be null.
std::unique_ptr<Renderer> makeWindowRenderer(SDL_Window* window, SDL_Renderer* renderer, const std::string& dataRoot,
                                             double stageW, double stageH, Log& log,
                                             std::shared_ptr<RenderSettings> settings, std::shared_ptr<bool> redraw,
                                             std::shared_ptr<PictureMasks> masks, bool accelerated,
                                             std::shared_ptr<EarlyPictures> early, std::shared_ptr<PagesAhead> pagesAhead) {
    return std::make_unique<WindowRenderer>(window, renderer, dataRoot, stageW, stageH, log, std::move(settings),
                                            std::move(redraw), std::move(masks), accelerated, std::move(early),
                                            std::move(pagesAhead));
}

std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log,
                                                std::shared_ptr<RenderSettings> settings,
                                                std::shared_ptr<PictureMasks> masks, int outW, int outH) {
    return std::make_unique<OffscreenRenderer>(dataRoot, stageW, stageH, log, std::move(settings), std::move(masks),
                                               outW, outH);
}

// For callers with nothing to share: default settings, and a mask service made by the resources
// themselves because the null is passed on.
std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log) {
    return makeOffscreenRenderer(dataRoot, stageW, stageH, log, std::make_shared<RenderSettings>(), nullptr);
}

}  // namespace lp
