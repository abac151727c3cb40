// The cheer of a placement: a short burst of sparkles at the target and a
// squash and stretch of the placed picture. Both are clips of their own laid
// over the target: the target itself is never touched, nothing takes a touch,
// nothing plays a sound, and no field of the game changes.
#pragma once
#include <vector>

#include "app/context/game_context.hpp"

namespace lp {

class PlacementCheer {
public:
    explicit PlacementCheer(GameContext& g) : g_(g) {}

    // Starts the cheer over `target`, which shows its placed look now.
    void cheer(const ClipPtr& target);
    // Ends the cheers whose clips left the stage (Home cleared it); the others
    // play on, over the next screen too.
    void endOffStage();
    // Cheers still running.
    size_t running() const { return bursts_.size(); }

    static constexpr int kSquashTicks = 18;   // 0.3 s
    static constexpr int kSparkleTicks = 36;  // 0.6 s: one soft flash
    static constexpr int kSparkles = 8;
    static constexpr const char* kTickKey = "placementCheer";

private:
    struct Star {
        ClipPtr clip;
        double dx, dy;  // unit direction from the target's centre
    };
    struct Burst {
        int64_t born;
        double x, y;          // the target's centre on the stage
        double r0, r1;        // how far the sparkles fly, from and to
        ClipPtr squash;       // holds a copy of the placed picture; empty once done
        ClipWeak target;
        std::vector<Star> stars;
    };
    void tick();
    void dropEnded();  // forgets the cheers with nothing left on show
    void squashAt(Burst& b, int age);
    void sparkleAt(Burst& b, int age);

    GameContext& g_;
    std::vector<Burst> bursts_;
};

}  // namespace lp
