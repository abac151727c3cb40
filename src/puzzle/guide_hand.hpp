// The guiding hand: on a board where no finger has touched for a while since
// its set-up, the last placement or the last touch, a hand (a clip of its own,
// never the piece) shows the drag from the front piece to its target twice,
// then rests. Any touch or key press hides it at once; it takes no touch itself.
#pragma once
#include <cstdint>

#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"

namespace lp {

class GuideHand {
public:
    explicit GuideHand(GameContext& g) : g_(g) {}

    // The board's set-up or a placement: the quiet time counts from now.
    void arm(const PuzzleDef& b);
    // The board is left (its last placement, Home): the hand goes and nothing waits.
    void disarm();
    // The hand is on the stage.
    bool shown() const { return hand_ != nullptr; }

    static constexpr double kQuietMs = 6000;     // no touch this long and the hand shows
    static constexpr double kRecheckMs = 250;    // a finger still rests on the screen: look again
    static constexpr int kPassTicks = 150;       // one showing of the drag, 2.5 s
    static constexpr int kPasses = 2;
    static constexpr const char* kTickKey = "guideHand";
    static constexpr const char* kDueKey = "guideHandDue";
    static constexpr const char* kTouchKey = "guideHandTouch";
    static constexpr const char* kKeyKey = "guideHandKey";

private:
    void schedule(double atMs);
    void due(uint64_t epoch);
    void show();
    void hide();
    void tick();
    void touched();

    GameContext& g_;
    const PuzzleDef* board_ = nullptr;  // armed on this board; nullptr when disarmed
    double quietSince_ = 0;
    uint64_t epoch_ = 0;                // a wait of an earlier arming does nothing
    bool pending_ = false;              // a wait of this arming is scheduled
    ClipPtr hand_;
    int64_t shownAt_ = 0;
    Point from_, to_;
};

}  // namespace lp
