// The application's lifecycle: the music and the device's keep-awake mode kept
// in step with the game being active. (Keys go from the session straight to
// the keyboard focus, where the Back key is swallowed.)
#pragma once
#include "app/context/game_context.hpp"

namespace lp {

class Lifecycle {
public:
    explicit Lifecycle(GameContext& g) : g_(g) {}
    // Registers the handlers on the application (keyed: registering again keeps one).
    void install();

    void onDeactivate();  // every sound stops, the device may sleep
    void onActivate();    // the menu's music again, and keep awake

private:
    GameContext& g_;
};

}  // namespace lp
