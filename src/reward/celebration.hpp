// The celebration: a praise sound, ten rising balloons, and a count for each
// one popped. Once every balloon has burst or risen away, Home pulses gently a
// few times so a child finds the way back. It serves every position of the
// sequence that no other module serves (the screen after each board).
#pragma once
#include <cstdint>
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

    static constexpr int kPulseTicks = 60;    // scale 1 to 1.1 and back, eased: 1 s
    static constexpr int kRestTicks = 120;    // between two pulses
    static constexpr int kPulses = 3;         // then Home rests
    static constexpr double kPulseScale = 1.1;
    static constexpr const char* kTickKey = "homePulse";

private:
    void celebrationSetup();
    void createballoon001();
    void burst001(Event& e);
    void watchHome();  // per tick: the balloons gone, Home pulses
    void stopPulse();  // Home back to its own scale, the watch ended

    GameContext& g_;
    std::vector<ClipWeak> balloons_;  // this screen's balloons
    ClipWeak home_;
    bool watching_ = false;
    int64_t pulseStart_ = -1;         // tick of the first pulse, -1 while the balloons are up
    double homeScaleX_ = 1, homeScaleY_ = 1;
};

}  // namespace lp
