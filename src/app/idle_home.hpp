// Home after a while without a touch (home-after-idle): on a board or a
// celebration, when no finger has touched the screen for the set number of
// seconds of tick time, the game goes Home exactly as the Home button does.
// Off (0 seconds) by default, and then it schedules nothing at all.
#pragma once
#include <cstdint>

#include "app/context/game_context.hpp"

namespace lp {

class IdleHome {
public:
    explicit IdleHome(GameContext& g) : g_(g) {}
    // Called on entering every position: the wait starts again on a board or
    // celebration and ends on the menu.
    void entered(int position);

private:
    void check(uint64_t round);
    void checkAt(double dueMs);

    GameContext& g_;
    uint64_t round_ = 0;    // bumps on every entry, so a check of an earlier screen does nothing
    double enteredMs_ = 0;  // tick time of the entry: the wait counts from it or from the last touch
};

}  // namespace lp
