// The loops that drive a session: live in a window (paced by real time), headless
// (ticks in real time, no window) and a replay script in a window at the pace of real
// time. The browser runs one LivePass a frame, the live loop one after each wait.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "automation/script.hpp"
#include "platform/sdl/sdl_shell.hpp"
#include "runtime/pacer.hpp"

namespace lp {

class Session;

// Real time in ms from any fixed origin.
using RealClock = std::function<double()>;

// One pass of the live loop: the input that came, the ticks due by now (runtime/pacer.hpp),
// a frame only when something changed (or the window needs one).
class LivePass {
public:
    // In the browser a pass runs once per display frame (perFrame): a Quit is left to the
    // browser, which closes the page; time with nothing moving and no delayed call pending
    // is dropped at once, there being no wait to tell; and a pass whose input and ticks
    // took more than kBusyMs leaves its drawing to the next pass (a screen left and the
    // next one built would miss the display's frame with the drawing on top).
    static constexpr double kBusyMs = 8;

    LivePass(Session& s, RealClock now, std::function<bool()> windowNeedsRedraw, bool perFrame = false);

    // False when the loop is over: an event asked to quit, or the session is to stop
    // (never perFrame).
    bool step(const std::vector<ShellEvent>& events);
    // How long the loop may wait for input now: -1 for no limit.
    int waitMs() const;
    // After a wait with no limit: the ticks of that time are not caught up.
    void resumeAfterIdle();

private:
    Session& s_;
    RealClock now_;
    std::function<bool()> windowNeedsRedraw_;
    bool perFrame_;
    Pacer pacer_;
    bool redraw_ = true;    // the first frame, and after the game comes back to the front
    bool deferred_ = false; // the last pass left its drawing to this one
};

// The live loop in a window, until a Quit event or the session's stop check. With
// pollSignals it wakes at least every kSignalPollMs to look at the stop check.
constexpr int kSignalPollMs = 250;
void runLive(Session& s, SdlShell& shell, bool pollSignals);

// Headless without a script: ticks in real time until the session's stop check holds.
void runHeadless(Session& s);

// `script` played in a window at the pace of real time, so it can be watched; the script
// owns the input (a Quit event ends it).
RunResult runPacedReplay(const Script& script, Session& s, SdlShell& shell, bool pollSignals);

}  // namespace lp
