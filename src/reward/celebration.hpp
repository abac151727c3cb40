// The celebration: a praise sound, ten rising balloons, and a count for each
// one popped. It serves every position of the sequence that no other module
// serves (the screen after each board).
#pragma once
#include <vector>

#include "app/context/game_context.hpp"

namespace lp {

class Celebration {
public:
    explicit Celebration(GameContext& g) : g_(g) {}
    // Fills in every position up to the last that has no set-up yet; fill it in last.
    void serve(ScreenTable& screens);

    // Keyboard and switch play: the whole balloons in view, from the left, then Home.
    std::vector<ClipPtr> focusables() const;
    // Bursts a balloon as a tap does; Home goes home.
    void choose(const ClipPtr& c);

private:
    void celebrationSetup();
    void createballoon001();
    void burst001(Event& e);

    GameContext& g_;
};

}  // namespace lp
