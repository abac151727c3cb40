/*
 * Feeds hand-made SDL events to an EventMapper and compares the shell events it gives, written as
 * text; the last test opens a real SdlShell. Small builders make the events, mapped turns the
 * results of one event into a string, and run takes a list of steps through one mapper. The mapper
 * remembers held buttons, finger ids, focus and window size between events, so the steps of a list
 * depend on their order. Positions come out in pixels of the 1024 by 768 stage, whatever the
 * window's size.
 */
#include <cmath>
#include <sstream>

#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

SDL_Event mouseButton(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint32_t which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouseMove(int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// Unlike the mouse's window pixels, x and y are fractions of the window from 0 to 1, as SDL
// reports fingers. The type is passed in because down, motion and up share the same fields.
SDL_Event finger(uint32_t type, SDL_TouchID touch, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event key(SDL_Scancode sc, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(sc);
    // The macro gives the form SDL uses for keys without a character. A letter's keycode is the
    // character itself, so a test that presses another letter needs a line like these.
    if (sc == SDL_SCANCODE_A) e.key.keysym.sym = SDLK_a;
    if (sc == SDL_SCANCODE_Q) e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}
SDL_Event window(uint8_t what, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}
SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// What the mapper made of one SDL event, as text: "down 0 100,50", "key back", "quit", ...
std::string mapped(EventMapper& m, const SDL_Event& e) {
    std::vector<ShellEvent> out;
    m.map(e, out);
    std::ostringstream s;
    for (const ShellEvent& ev : out) {
        // Several results of one event are joined, so an unexpected extra one shows up in the
        // comparison.
        if (!s.str().empty()) s << "; ";
        switch (ev.kind) {
            case ShellEvent::Kind::Touch: {
                const char* ph = ev.touch.phase == TouchInput::Phase::Down ? "down"
                                 : ev.touch.phase == TouchInput::Phase::Up ? "up" : "move";
                // Rounded to whole pixels, so small float errors from scaling do not upset the
                // text comparison.
                s << ph << ' ' << ev.touch.id << ' ' << std::lround(ev.touch.x) << ',' << std::lround(ev.touch.y);
                break;
            }
            case ShellEvent::Kind::Key: s << "key " << ev.key; break;
            case ShellEvent::Kind::Activate: s << "activate"; break;
            case ShellEvent::Kind::Deactivate: s << "deactivate"; break;
            case ShellEvent::Kind::Quit: s << "quit"; break;
        }
    }
    return s.str();
}

// An empty out means the event must give nothing at all.
struct Step { SDL_Event in; std::string out; };

void run(EventMapper& m, const std::vector<Step>& steps) {
    // EXPECT lets the later steps run after a failure, but they go on from whatever state the
    // mapper is in, so the first failing step is the one to read.
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(mapped(m, steps[i].in), steps[i].out) << "step " << i;
}

TEST(EventMapper, MouseIsTouchZeroWhileAButtonIsHeld) {
    // The height fits exactly, so the scale is 1 and the spare 256 pixels of width make two bands
    // of 128. Window x 228 is thus stage x 100, and 1152 is 1024, the stage's very edge.
    EventMapper m(1024, 768, false);
    m.setWindowSize(1280, 768);  // stage at x 128..1152
    run(m, {
        {mouseMove(500, 500), ""},                               // hovering is no touch
        {mouseButton(true, 228, 50), "down 0 100,50"},
        {mouseMove(328, 60), "move 0 200,60"},
        {mouseButton(true, 328, 60, SDL_BUTTON_RIGHT), ""},     // a second button: same gesture
        {mouseButton(false, 328, 60, SDL_BUTTON_RIGHT), ""},
        {mouseButton(false, 1152, 768), "up 0 1024,768"},
        {mouseButton(false, 1152, 768), ""},                    // an up without a down
        {mouseButton(true, 300, 300, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), ""},  // a finger's mirror
        {mouseMove(300, 300, SDL_TOUCH_MOUSEID), ""},
    });
}

TEST(EventMapper, FingersGetSmallStableIdsInStagePixels) {
    // A finger at 0.5, 0.25 is at window pixel 1024, 384, which scale 2 makes 512, 192. Ids count
    // from 1 because 0 is the mouse; once finger 1 lifts, its number is free while finger 2 keeps
    // its own.
    EventMapper m(1024, 768, false);
    m.setWindowSize(2048, 1536);  // scale 2
    run(m, {
        {finger(SDL_FINGERDOWN, 7, 1000003, 0.5f, 0.25f), "down 1 512,192"},
        {finger(SDL_FINGERDOWN, 7, 42, 0.0f, 0.0f), "down 2 0,0"},
        {finger(SDL_FINGERMOTION, 7, 1000003, 0.75f, 0.5f), "move 1 768,384"},
        {finger(SDL_FINGERUP, 7, 1000003, 0.75f, 0.5f), "up 1 768,384"},
        {finger(SDL_FINGERDOWN, 7, 1000004, 0.0f, 0.0f), "down 1 0,0"},  // the lowest free id again
        {finger(SDL_FINGERMOTION, 7, 5, 0.1f, 0.1f), ""},               // never seen down
        {finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 1, 0.5f, 0.5f), ""},  // the mouse's mirror
    });
}

TEST(EventMapper, KeysAndLifecycle) {
    EventMapper m(1024, 768, false);
    // Quitting by key takes Ctrl and Alt with Q, from either side of the keyboard; Ctrl alone
    // leaves a plain key. Focus and minimize events report only a change of state, so losing focus
    // and then being minimized deactivates once.
    run(m, {
        {key(SDL_SCANCODE_ESCAPE), "key back"},
        {key(SDL_SCANCODE_AC_BACK), "key back"},
        {key(SDL_SCANCODE_A), "key A"},
        {key(SDL_SCANCODE_A, 0, true), ""},  // auto-repeat
        {key(SDL_SCANCODE_Q, KMOD_LCTRL), "key Q"},
        {key(SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT), "quit"},
        {window(SDL_WINDOWEVENT_FOCUS_GAINED), ""},  // starts active
        {window(SDL_WINDOWEVENT_FOCUS_LOST), "deactivate"},
        {window(SDL_WINDOWEVENT_MINIMIZED), ""},
        {window(SDL_WINDOWEVENT_RESTORED), "activate"},
        {window(SDL_WINDOWEVENT_FOCUS_GAINED), ""},
        {window(SDL_WINDOWEVENT_CLOSE), "quit"},
        {quitEvent(), "quit"},
    });
}

TEST(EventMapper, KioskIgnoresClosingButNotSignals) {
    // The third argument turns kiosk mode on. SDL also turns an interrupt or terminate signal into
    // SDL_QUIT, so that event must still end the game here.
    EventMapper m(1024, 768, true);
    run(m, {
        {window(SDL_WINDOWEVENT_CLOSE), ""},
        {key(SDL_SCANCODE_ESCAPE), "key back"},
        {key(SDL_SCANCODE_Q, KMOD_RCTRL | KMOD_LALT), "quit"},
        {quitEvent(), "quit"},
    });
}

TEST(EventMapper, ResizeAsksForARedrawAndMovesTheMapping) {
    EventMapper m(1024, 768, false);
    m.setWindowSize(1024, 768);
    EXPECT_FALSE(m.takeRedraw());
    EXPECT_EQ(mapped(m, window(SDL_WINDOWEVENT_SIZE_CHANGED, 512, 768)), "");
    EXPECT_TRUE(m.takeRedraw());
    // Taking the request clears it, so one resize asks for one redraw.
    EXPECT_FALSE(m.takeRedraw());
    // The 512 pixel width halves the scale, so the stage is 384 high with 192 above it. Window
    // point 256, 384 becomes 256 / 0.5 = 512 and (384 - 192) / 0.5 = 384.
    EXPECT_EQ(mapped(m, mouseButton(true, 256, 384)), "down 0 512,384");  // (centred: a band above and below)
    EXPECT_EQ(mapped(m, window(SDL_WINDOWEVENT_EXPOSED)), "");
    EXPECT_TRUE(m.takeRedraw());
}

TEST(SdlShell, WindowDrawsAndHandsOverABackend) {
    // Runs on SDL's offscreen video driver (set for the tests); no display needed.
    ShellOptions o;
    o.windowW = 1280, o.windowH = 768;
    SdlShell shell(o);
    ASSERT_TRUE(shell.ok()) << shell.error();
    EXPECT_NE(shell.windowId(), 0u);
    test::TempDir dir;
    BackendOptions bo;
    // The data root is an empty folder, which is why the sound asked for below cannot be loaded.
    bo.dataRoot = dir.path.string();
    bo.storeDir = (dir.path / "store").string();
    {
        // The backend lives in this inner block, so it is gone before the shell that made it.
        Backend b = shell.makeBackend(bo);
        ASSERT_TRUE(b.renderer && b.audio && b.storage && b.links && b.device && b.random && b.log);
        Env env;
        EXPECT_TRUE(shell.needsRedraw());  // the first frame
        // Presenting is what clears the redraw request, so the checks on either side must stay in
        // this order.
        b.renderer->present(env);
        EXPECT_FALSE(shell.needsRedraw());
        ASSERT_TRUE(b.renderer->screenshot(env, (dir.path / "shot.png").string()));
        EXPECT_FALSE(b.audio->sound("Nothing")->loaded());
        b.device->setQuality(Quality::Low);
        EXPECT_EQ(b.device->quality(), Quality::Low);
        b.device->setIdleMode(IdleMode::KeepAwake);
        b.device->setIdleMode(IdleMode::Normal);
        shell.waitEvents(0);
    }
}

}  // namespace
}  // namespace lp
