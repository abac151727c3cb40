// Purposeful play, as script lines made from the state of the game: a puzzle from its
// menu tile to its celebration and back Home. The soak and the lifecycle tests play with it.
#pragma once
#include <functional>
#include <string>

#include "runtime/session.hpp"

namespace lp::rel {

// Runs one script line on the game.
using LineRunner = std::function<void(const std::string&)>;

// A line runner that plays the line on `s` (a bad line throws).
LineRunner runOn(Session& s);

// From the menu: swipes tile `tile` (1 to 8) into view and taps it, carries every piece of
// its board (both stages of the scene) onto its target, bursts the balloons that come up
// and taps Home. Returns false when it could not go on (and where it stopped in `why`).
bool playPuzzle(Session& s, int tile, const LineRunner& run, std::string* why = nullptr);

}  // namespace lp::rel

namespace lp::rel {

// What a long run must not pile up.
struct Counts {
    long residentKb = 0;    // from /proc/self/statm
    size_t clips = 0;       // Env::liveClips
    size_t listeners = 0;   // on the clips of the stage, and the application's
    size_t tweens = 0, tickCallbacks = 0, delayedCalls = 0;
    bool sameObjects(const Counts& o) const {
        return clips == o.clips && listeners == o.listeners && tweens == o.tweens &&
               tickCallbacks == o.tickCallbacks && delayedCalls == o.delayedCalls;
    }
};
Counts countsOf(Session& s);
long residentKb();

// One soak round: every puzzle (tiles 1 to 8) played through its celebration and Home, then
// 12 s on the menu so that every tween and delayed call has run out.
bool playRound(Session& s, const LineRunner& run, std::string* why = nullptr);

}  // namespace lp::rel
