#include "platform/sdl/sdl_shell.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/common/basics.hpp"
#include "platform/common/file_storage.hpp"
#include "platform/sdl/offscreen_backend.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "platform/sdl/sdl_memory.hpp"

namespace lp {

// ---- device and links ---------------------------------------------------------------

namespace {

class SdlDevice : public Device {
public:
    explicit SdlDevice(std::shared_ptr<RenderSettings> s) : settings_(std::move(s)) {}
    void setIdleMode(IdleMode m) override {
        if (m == IdleMode::KeepAwake) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }
    // The game's "low" quality draws smooth too: every picture and text is filtered linearly
    // at every size, so nothing shows jagged edges. The choice is kept (and traced) all the same.
    void setQuality(Quality q) override {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        asked_ = q;
        if (settings_->quality == Quality::High) return;
        settings_->quality = Quality::High;
        ++settings_->version;
    }
    Quality quality() const override { return asked_; }

private:
    std::shared_ptr<RenderSettings> settings_;
    Quality asked_ = Quality::High;
};

class SdlLinks : public Links {
public:
    explicit SdlLinks(Log& log) : log_(log) {}
    bool open(const std::string& url) override {
        if (SDL_OpenURL(url.c_str()) == 0) {
            log_.line("link: " + url + " (handed over)");
            return true;
        }
        log_.line("link: " + url + " could not be handed over: " + SDL_GetError());
        return false;
    }

private:
    Log& log_;
};

}  // namespace

std::unique_ptr<Links> makeSdlLinks(Log& log) { return std::make_unique<SdlLinks>(log); }
std::unique_ptr<Device> makeSdlDevice(std::shared_ptr<RenderSettings> s) { return std::make_unique<SdlDevice>(std::move(s)); }

// ---- input --------------------------------------------------------------------------

ShellEvent EventMapper::touch(TouchInput::Phase phase, int id, double wx, double wy) const {
    const Point p = showAll(winW_, winH_, stageW_, stageH_).toStage(wx, wy);
    ShellEvent e;
    e.kind = ShellEvent::Kind::Touch;
    e.touch.phase = phase;
    e.touch.id = id;
    e.touch.x = p.x;
    e.touch.y = p.y;
    return e;
}

void EventMapper::life(ShellEvent::Kind k, std::vector<ShellEvent>& out) {
    if (k == lastLife_) return;
    lastLife_ = k;
    if (k == ShellEvent::Kind::Deactivate) {
        // Whatever is held ends where it was: its later events, if any come, are ignored.
        if (buttons_ != 0) out.push_back(touch(TouchInput::Phase::Up, 0, mouseX_, mouseY_));
        buttons_ = 0;
        for (const auto& [key, held] : fingers_) out.push_back(touch(TouchInput::Phase::Up, held.id, held.wx, held.wy));
        fingers_.clear();
    }
    ShellEvent e;
    e.kind = k;
    out.push_back(e);
}

void EventMapper::map(const SDL_Event& e, std::vector<ShellEvent>& out) {
    using Phase = TouchInput::Phase;
    auto quit = [&] {
        ShellEvent q;
        q.kind = ShellEvent::Kind::Quit;
        out.push_back(q);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a finger, taken from its own events
            if (buttons_ == 0) out.push_back(touch(Phase::Down, 0, e.button.x, e.button.y));
            buttons_ |= SDL_BUTTON(e.button.button);
            mouseX_ = e.button.x, mouseY_ = e.button.y;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || buttons_ == 0) break;
            out.push_back(touch(Phase::Move, 0, e.motion.x, e.motion.y));
            mouseX_ = e.motion.x, mouseY_ = e.motion.y;
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || buttons_ == 0) break;
            buttons_ &= ~SDL_BUTTON(e.button.button);
            if (buttons_ == 0) out.push_back(touch(Phase::Up, 0, e.button.x, e.button.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse, taken from its own events
            const auto key = std::make_pair(e.tfinger.touchId, e.tfinger.fingerId);
            auto it = fingers_.find(key);
            if (it == fingers_.end()) {
                if (e.type != SDL_FINGERDOWN) break;  // a finger never seen down: nothing to move or end
                int id = 1;
                while (std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& f) { return f.second.id == id; })) ++id;
                it = fingers_.emplace(key, Held{id, 0, 0}).first;
            }
            const int id = it->second.id;
            const double wx = e.tfinger.x * winW_, wy = e.tfinger.y * winH_;
            it->second.wx = wx, it->second.wy = wy;
            const Phase ph = e.type == SDL_FINGERDOWN ? Phase::Down : e.type == SDL_FINGERUP ? Phase::Up : Phase::Move;
            if (ph == Phase::Up) fingers_.erase(it);
            out.push_back(touch(ph, id, wx, wy));
            break;
        }
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            const SDL_Scancode sc = e.key.keysym.scancode;
            const uint16_t mod = e.key.keysym.mod;
            if (sc == SDL_SCANCODE_Q && (mod & KMOD_CTRL) && (mod & KMOD_ALT)) {
                quit();
                break;
            }
            ShellEvent k;
            k.kind = ShellEvent::Kind::Key;
            if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) k.key = "back";
            else if (e.key.keysym.sym == SDLK_TAB && (mod & KMOD_SHIFT)) k.key = "Shift+Tab";
            else if (e.key.keysym.sym == SDLK_KP_ENTER) k.key = "Return";
            else k.key = SDL_GetKeyName(e.key.keysym.sym);
            if (!k.key.empty()) out.push_back(k);
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED: life(ShellEvent::Kind::Deactivate, out); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED: life(ShellEvent::Kind::Activate, out); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    winW_ = e.window.data1;
                    winH_ = e.window.data2;
                    redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN: redraw_ = true; break;
                case SDL_WINDOWEVENT_CLOSE:
                    if (!kiosk_) quit();
                    break;
                default: break;
            }
            break;
        case SDL_QUIT:
            // In kiosk mode closing the window sends no SDL_QUIT (see the shell's hints), so
            // what arrives here is a signal (SIGTERM, SIGINT): always honoured.
            quit();
            break;
        default: break;
    }
}

// ---- renderer choice ----------------------------------------------------------------

namespace {

// A GPU the kernel drives: a DRM render node or NVIDIA's own device. Without one no OpenGL
// driver can be a hardware one, so auto need not make a GL context to find out.
bool gpuDevicePresent() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0) return true;
    return std::filesystem::exists("/dev/nvidiactl", ec);
}

// The OpenGL driver's name (GL_RENDERER) of the current context, or "".
std::string glRendererName() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's rasterisers that run on the CPU.
bool softwareRasteriser(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

// ---- the shell ----------------------------------------------------------------------

struct SdlShell::Impl {
    ShellOptions o;
    bool ok = false;
    std::string error;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    EventMapper mapper;
    std::shared_ptr<RenderSettings> settings = std::make_shared<RenderSettings>();
    std::shared_ptr<bool> redraw = std::make_shared<bool>(true);
    Audio* audio = nullptr;  // owned by the backend
    bool accelerated = false;  // the window's renderer is SDL's accelerated one
    std::shared_ptr<PagesAhead> pagesAhead;  // the software renderer's surface, until the first frame
    std::string rendererNote;  // the choice and its reason, logged once by makeBackend

    bool makeWindow(Uint32 flags) {
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = o.windowW, h = o.windowH;
        SDL_DisplayMode screen{};
        if (o.kiosk && SDL_GetDesktopDisplayMode(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
            // A bare X session has no window manager to make the window full screen: it is
            // made so itself, and the window manager's full screen holds where there is one.
            x = y = 0;
            w = screen.w;
            h = screen.h;
            flags |= SDL_WINDOW_BORDERLESS;
        }
        window = SDL_CreateWindow("Little Puzzles", x, y, w, h, flags);
        if (!window) error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return window != nullptr;
    }
    // Tries SDL's accelerated renderer; keeps it when `acceptSoftware` or its driver is a
    // hardware one. On false the window is gone and the note says why.
    bool tryAccelerated(Uint32 flags, bool acceptSoftware) {
        if (!makeWindow(flags | SDL_WINDOW_OPENGL)) return false;
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        std::string why;
        if (renderer) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(renderer, &info);
            const std::string driver = info.name ? info.name : "?";
            const std::string gl = driver.rfind("opengl", 0) == 0 ? glRendererName() : "";
            const bool soft = softwareRasteriser(gl) || softwareRasteriser(driver) || driver == "software";
            const std::string what = driver + (gl.empty() ? "" : " on " + gl);
            if (!soft || acceptSoftware) {
                accelerated = true;
                rendererNote = "renderer: gpu (" + what + (acceptSoftware ? "; asked for" : "; a hardware driver") + ")";
                return true;
            }
            why = what + " rasterises on the CPU";
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        } else {
            why = std::string("no accelerated renderer: ") + SDL_GetError();
        }
        SDL_DestroyWindow(window);
        window = nullptr;
        rendererNote = "renderer: software (" + std::string(acceptSoftware ? "gpu asked for, but " : "auto: ") + why + ")";
        return false;
    }

    explicit Impl(const ShellOptions& opts) : o(opts), mapper(opts.stageW, opts.stageH, opts.kiosk) {}
};

SdlShell::SdlShell(const ShellOptions& o) : impl_(std::make_unique<Impl>(o)) {
    Impl& m = *impl_;
    settleCpuFeatures();  // before the threads that use SDL (the audio's, the pictures' decoding)
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");  // Back is the game's, never a quit
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, o.kiosk ? "0" : "1");
    if (o.headless) {
        // No window and no audio device: only the event queue (signals arrive as SDL_QUIT).
        if (SDL_Init(SDL_INIT_EVENTS) != 0) {
            m.error = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        m.ok = true;
        return;
    }
    // Without a GPU the plain software renderer into the window's framebuffer draws faster,
    // starts sooner and uses less memory than OpenGL on a software rasteriser (bench/
    // bench_render.cpp measures both), so auto takes SDL's accelerated renderer only on a
    // hardware driver. The loop paces itself, so no vsync.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        m.error = std::string("SDL_Init: ") + SDL_GetError();
        return;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    bool accelerated = false;
    if (o.renderer == RendererChoice::Gpu) {
        accelerated = m.tryAccelerated(flags, true);
    } else if (o.renderer == RendererChoice::Auto) {
        if (gpuDevicePresent()) accelerated = m.tryAccelerated(flags, false);
        else m.rendererNote = "renderer: software (auto: no GPU device in /dev/dri)";
    } else {
        m.rendererNote = "renderer: software (asked for)";
    }
    if (!accelerated) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!m.makeWindow(flags)) return;
        m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
        if (!m.renderer) {
            m.error = std::string("SDL_CreateRenderer: ") + SDL_GetError();
            return;
        }
        // The surface it draws into is fresh memory: made resident while the game starts.
        constexpr size_t kLargeSurface = 4u << 20;
        if (SDL_Surface* s = SDL_GetWindowSurface(m.window); s && s->pixels && size_t(s->pitch) * s->h >= kLargeSurface)
            m.pagesAhead = std::make_shared<PagesAhead>(s->pixels, size_t(s->pitch) * s->h);
    }
    if (o.hideCursor) SDL_ShowCursor(SDL_DISABLE);
    if (o.kiosk) {
        // Every key comes to the game (Ctrl+Alt+Q still ends it), none to the desktop.
        SDL_SetWindowKeyboardGrab(m.window, SDL_TRUE);
        SDL_RaiseWindow(m.window);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(m.window, &w, &h);
    m.mapper.setWindowSize(w, h);
    m.ok = true;
}

SdlShell::~SdlShell() {
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_Quit();
}

bool SdlShell::ok() const { return impl_->ok; }
const std::string& SdlShell::error() const { return impl_->error; }
uint64_t SdlShell::windowId() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }
bool SdlShell::needsRedraw() const { return *impl_->redraw; }
double SdlShell::audioReadyAtMs() const { return impl_->audio ? sdlAudioReadyAtMs(*impl_->audio) : -1; }
bool SdlShell::startAudio() { return !impl_->audio || startSdlAudio(*impl_->audio); }
void SdlShell::openAudioSilent() {
    if (impl_->audio) openSdlAudioSilent(*impl_->audio);
}

void SdlShell::hideWindow() {
    if (impl_->window) SDL_HideWindow(impl_->window);
}

std::vector<ShellEvent> SdlShell::waitEvents(int timeoutMs) {
    std::vector<ShellEvent> out;
    Impl& m = *impl_;
    if (!m.ok) return out;
    SDL_Event e;
    int got = 0;
    if (timeoutMs < 0) got = SDL_WaitEvent(&e);
    else if (timeoutMs == 0) got = SDL_PollEvent(&e);
    else got = SDL_WaitEventTimeout(&e, timeoutMs);
    if (!got) return out;
    if (m.window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m.window, &w, &h);
        m.mapper.setWindowSize(w, h);
    }
    do {
        m.mapper.map(e, out);
    } while (SDL_PollEvent(&e));
    if (m.mapper.takeRedraw()) *m.redraw = true;
    return out;
}

Backend SdlShell::makeBackend(const BackendOptions& o) {
    Impl& m = *impl_;
    if (m.o.headless) return makeOffscreenBackend(o);
    Backend b;
    b.log = makeStderrLog(o.logFile);
    if (!m.rendererNote.empty()) b.log->line(m.rendererNote);
    b.audio = makeSdlAudio(o.dataRoot, *b.log, true);  // the window does not wait for the audio device
    m.audio = b.audio.get();
    b.capture = makeSdlCapture(*b.log);
    b.storage = makeFileStorage(o.storeDir.empty() ? defaultStoreDir() : o.storeDir, *b.log);
    b.links = makeSdlLinks(*b.log);
    b.device = makeSdlDevice(m.settings);
    b.random = makeSeededRandom(o.seed);
    auto masks = std::make_shared<PictureMasks>(o.dataRoot, *b.log);
    if (m.renderer)
        b.renderer = makeWindowRenderer(m.window, m.renderer, o.dataRoot, m.o.stageW, m.o.stageH, *b.log, m.settings,
                                        m.redraw, masks, m.accelerated, m.o.early, m.pagesAhead);
    b.masks = std::move(masks);
    return b;
}

}  // namespace lp
