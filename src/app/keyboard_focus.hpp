// Keyboard and one-switch play: a focus ring over what can be chosen on the
// screen (the menu's tiles, a board's targets, the balloons and Home), moved
// by Tab, Shift+Tab and the arrow keys, or stepping on by itself every few
// seconds for a single switch; Return or Space chooses. Each screen says what
// can be chosen through its ScreenTable entry.
#pragma once
#include <string>
#include <vector>

#include "app/context/game_context.hpp"

namespace lp {

class KeyboardFocus {
public:
    KeyboardFocus(GameContext& g, const ScreenTable& screens) : g_(g), screens_(screens) {}

    // A key press, straight from the session (the shell's names: "Tab", "Shift+Tab",
    // "Left", "Return", ...); any other key is left alone. The Back key ("back") is
    // swallowed on every screen: the shell never acts on it, nothing here changes the position.
    void key(const std::string& name);
    // A new screen: the focus starts again from nothing, the ring is put away.
    void positionChanged();
    // The focus steps on by itself every `ms` milliseconds (0: it does not).
    void setScanMs(int ms);
    int scanMs() const { return scanMs_; }

    const ClipPtr& focused() const { return focused_; }
    const ClipPtr& ring() const { return ring_; }  // made on the first focus

private:
    const Screen* screen() const;
    std::vector<ClipPtr> choices() const;
    void step(int by);
    void chooseFocused();
    void placeRing();
    void follow();           // per tick while the ring shows: on the focused clip, above everything
    void scheduleScan();
    void scanTick();

    GameContext& g_;
    const ScreenTable& screens_;
    ClipPtr focused_;
    ClipPtr ring_;
    int scanMs_ = 0;
    double nextScanMs_ = 0;
};

}  // namespace lp
