// The SDL2 shell: window, input, audio device, renderer. The rest of the game
// never includes SDL; it sees the interfaces of platform.hpp and ShellEvent.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/common/show_all.hpp"
#include "platform/platform.hpp"

namespace lp {

class EarlyPictures;

// Which SDL renderer draws the window: the plain software one, SDL's accelerated one, or
// (auto) the accelerated one only when the machine's OpenGL driver is a hardware one.
enum class RendererChoice { Auto, Software, Gpu };

struct ShellOptions {
    bool headless = false;      // no window, no audio device (offscreen); time is virtual
    RendererChoice renderer = RendererChoice::Auto;
    bool fullscreen = false;
    int windowW = 1024, windowH = 768;
    double stageW = 1024, stageH = 768;
    // Kiosk: the window is made the screen's size at its corner, borderless, so that it
    // fills the screen with no window manager to do it, and it grabs the keyboard.
    bool kiosk = false;
    bool hideCursor = false;    // no mouse cursor over the window
    // The first screen's pictures, decoding while the window opens: the first frame takes them.
    std::shared_ptr<EarlyPictures> early{};
};

struct ShellEvent {
    enum class Kind { Touch, Key, Activate, Deactivate, Quit };
    Kind kind = Kind::Touch;
    TouchInput touch;           // stage pixels; the mouse is touch id 0
    std::string key;            // "back" for Escape and the Android Back key, else SDL's key name
};

class SdlShell {
public:
    explicit SdlShell(const ShellOptions& o);
    ~SdlShell();
    bool ok() const;
    const std::string& error() const;
    // Waits up to timeoutMs (0: poll; negative: forever) for events and returns what arrived.
    std::vector<ShellEvent> waitEvents(int timeoutMs);
    // The SDL-backed platform (audio through SDL2_mixer, file store, links via SDL_OpenURL,
    // device idle/quality, the window's renderer). Call once.
    // With `headless` this is makeOffscreenBackend(o). An empty o.storeDir means defaultStoreDir().
    // The backend draws into this shell's window: destroy it before the shell.
    Backend makeBackend(const BackendOptions& o);
    uint64_t windowId() const;
    // The window was resized or exposed since the last frame was presented: draw one even if
    // nothing in the stage changed. The window renderer's present() clears it.
    bool needsRedraw() const;
    // Waits until the audio device is open and what was asked of it before has been carried out
    // (the intro voice and the music started); returns when that was, in ms of the steady clock.
    // -1 without a backend's audio. The backend must still be alive.
    double audioReadyAtMs() const;
    // In the browser, opens the audio device (sound may start only after a gesture): call
    // once a frame from the first gesture on until it returns true; each call takes one
    // step (the device, then each request made before it). Elsewhere the device opens by
    // itself and this returns true.
    bool startAudio();
    // In the browser, opens the audio device ahead of the first gesture, silent until that
    // gesture resumes it, so that startAudio()'s first step has only the requests to carry out.
    // Elsewhere it does nothing.
    void openAudioSilent();
    // Takes the window off the screen once the run is over, so that it goes at once while
    // the backend is still being closed (the audio device waits for its last buffers).
    void hideWindow();
private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A renderer drawing with SDL's software renderer into an offscreen surface; no display needed.
std::unique_ptr<Renderer> makeOffscreenRenderer(const std::string& dataRoot, double stageW, double stageH, Log& log);

}  // namespace lp
