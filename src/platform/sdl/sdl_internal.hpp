// Pieces of the SDL platform shared between its files (and its tests); the
// game never includes this.
#pragma once
#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/picture_masks.hpp"
#include "platform/platform.hpp"
#include "platform/sdl/sdl_shell.hpp"

namespace lp {

class EarlyPictures;
class PagesAhead;

// Display settings the device changes and the renderers follow.
struct RenderSettings {
    Quality quality = Quality::High;
    uint64_t version = 0;  // bumps on every change
    // On the software renderer, an opaque picture whose scaled copy would take at least this
    // many bytes (a background on a 4K screen) keeps no such copy: each frame scales the
    // part of it that is drawn, from the picture's own pixels.
    uint64_t scaledWhenDrawnBytes = 16u << 20;
};

// Pictures and fonts, decoded once and shared by every drawer of a renderer. The pictures'
// masks go to `masks` (a service of their own when none is given).
struct RenderResources;
std::shared_ptr<RenderResources> makeRenderResources(const std::string& dataRoot, Log& log,
                                                     std::shared_ptr<PictureMasks> masks = nullptr);
const std::shared_ptr<PictureMasks>& masksOf(const RenderResources& r);
// Decodes these pictures ahead, in the background, as many as `budget` bytes of pixels hold
// (the window renderer's prepare()).
void preparePictures(RenderResources& r, const std::vector<std::string>& pictures, uint64_t budget);

// Draws frames with SDL's software renderer into a surface of any size (the stage shown
// "show all" in it): screenshots, tests and benchmarks.
class SurfaceRenderer {
public:
    // With `incremental`, each draw after the first draws again only what changed since the
    // previous one (as the window does); the default draws every frame whole.
    // With `exact` false it draws as the window does after a quality change: the pictures keep
    // their old filter for a few frames while their new textures are made (pending() meanwhile).
    SurfaceRenderer(std::shared_ptr<RenderResources> res, int outW, int outH,
                    std::shared_ptr<RenderSettings> settings = nullptr, bool incremental = false, bool exact = true);
    ~SurfaceRenderer();
    bool ok() const;
    bool pending() const;
    // Bytes of pictures that decoding ahead may hold now (Drawer::aheadBudget).
    uint64_t aheadBudget() const;
    // Panels ahead, as the window makes them (Renderer::prepareItems); textsMade() counts the
    // texts rendered so far.
    void prepareItems(const std::vector<DrawItem>& items);
    bool warmingAhead() const;
    void warmAhead(double budgetMs);
    uint64_t textsMade() const;
    const std::string& error() const;
    void draw(const Env& env);
    SDL_Surface* surface() const;  // ARGB8888
    bool savePng(const std::string& file);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A renderer that draws into `window` through `renderer` (both owned by the shell).
// `redraw` is the shell's "draw the next frame" flag, cleared by present(). An `accelerated`
// renderer keeps no pixels between frames: each frame is drawn whole, and a screenshot is
// drawn by it too (into a texture of the stage's size, read back). The first frame takes the
// pictures of `early` (when given) before it draws.
std::unique_ptr<Renderer> makeWindowRenderer(SDL_Window* window, SDL_Renderer* renderer, const std::string& dataRoot,
                                             double stageW, double stageH, Log& log,
                                             std::shared_ptr<RenderSettings> settings, std::shared_ptr<bool> redraw,
                                             std::shared_ptr<PictureMasks> masks = nullptr, bool accelerated = false,
                                             std::shared_ptr<EarlyPictures> early = nullptr,
                                             std::shared_ptr<PagesAhead> pagesAhead = nullptr);
// The masks of the pictures it decodes go to `masks` (its own service when null).
// Its frame is outW x outH (0: the stage's size).
std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log,
                                                std::shared_ptr<RenderSettings> settings,
                                                std::shared_ptr<PictureMasks> masks = nullptr, int outW = 0,
                                                int outH = 0);

// SDL2_mixer audio; opens the device (falling back to SDL's dummy driver) on a worker thread,
// which then decodes the sounds asked for. Without openInBackground the device is open when
// this returns; with it, requests made before are carried out in order once it is.
// `quietMs`: how long the device stays open with nothing to play (no music, no sound).
std::unique_ptr<Audio> makeSdlAudio(const std::string& dataRoot, Log& log, bool openInBackground = false,
                                    double quietMs = 5000);
// Waits until the requests made before the device was open have been carried out and returns
// when that was (steady clock, ms); -1 for an audio that is not SDL's.
double sdlAudioReadyAtMs(Audio& audio);
// Waits until the sounds played for the first time so far have been decoded and started (or
// kept silent by a stop); at once in the browser's build, which decodes them when played.
void sdlAudioSettle(Audio& audio);
// The audio drivers SDL is to try, as its SDL_AUDIODRIVER hint ("": SDL's own order). What
// the user set (`asked`) holds. Without a sound card ALSA is left out of `compiled` (SDL's
// drivers in its order), with the drivers SDL only uses when named (disk, dummy): it would
// load, fail to open, and leaving it for the dummy driver waits ~100 ms for its thread.
std::string audioDriversToTry(const char* asked, bool soundCard, const std::vector<std::string>& compiled);
// audioDriversToTry for this machine: SDL_AUDIODRIVER, /dev/snd, SDL's drivers.
std::string audioDriverHint();
// Asks SDL for the CPU's features once, on this thread. SDL works them out the first time
// they are asked for, and a thread asking meanwhile can be told there are none, for good:
// every later conversion of a mono sound to the device's stereo then fails. Call it before
// starting a thread that uses SDL.
void settleCpuFeatures();
// The browser's build opens the device here, a step a call (it has no worker thread);
// true once it is open and the requests made before are carried out. Elsewhere true.
bool startSdlAudio(Audio& audio);
void openSdlAudioSilent(Audio& audio);
std::unique_ptr<Links> makeSdlLinks(Log& log);
// The microphone (SDL audio capture); available() is false without a capture device.
std::unique_ptr<Capture> makeSdlCapture(Log& log);
std::unique_ptr<Device> makeSdlDevice(std::shared_ptr<RenderSettings> settings);

// Turns SDL events into shell events: the mouse is touch 0, fingers are touches 1.. (the lowest
// id free while the finger is down), each
// gesture taken once (SDL's mirrored mouse/finger events are ignored), window coordinates
// mapped to stage pixels, lifecycle changes without repeats. Losing the focus ends the fingers
// and the mouse button held (the system may never send their ends), so no drag outlives it.
class EventMapper {
public:
    EventMapper(double stageW, double stageH, bool kiosk) : stageW_(stageW), stageH_(stageH), kiosk_(kiosk) {}
    // The window's size in window coordinates (the ones mouse events use).
    void setWindowSize(int w, int h) { winW_ = w; winH_ = h; }
    void map(const SDL_Event& e, std::vector<ShellEvent>& out);
    // A resize or expose arrived since the last call.
    bool takeRedraw() { bool r = redraw_; redraw_ = false; return r; }

private:
    ShellEvent touch(TouchInput::Phase phase, int id, double wx, double wy) const;
    void life(ShellEvent::Kind k, std::vector<ShellEvent>& out);

    double stageW_, stageH_;
    bool kiosk_;
    int winW_ = 1, winH_ = 1;
    uint32_t buttons_ = 0;  // mouse buttons held
    // Fingers down, by SDL's device and finger id, with the touch id each was given: the lowest
    // free one from 1, so ids stay small (a tap with an id up to 9 is also a click, which the
    // balloons answer) however large the ids the system gives (X11's grow with every touch).
    struct Held { int id; double wx, wy; };  // and where it was last, in window coordinates
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, Held> fingers_;
    double mouseX_ = 0, mouseY_ = 0;        // where the held mouse button was last
    ShellEvent::Kind lastLife_ = ShellEvent::Kind::Activate;
    bool redraw_ = false;
};

}  // namespace lp
