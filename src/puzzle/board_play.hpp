// Board play: setting a board up (slots, deck, start slot), dragging and
// dropping its pieces with the touch shield, the hint arrow, and taps on
// placed pieces. It serves every board position of the catalogue.
#pragma once
#include <array>
#include <vector>

#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "puzzle/guide_hand.hpp"
#include "puzzle/placement_cheer.hpp"

namespace lp {

class BoardPlay {
public:
    explicit BoardPlay(GameContext& g) : g_(g) {}

    // Fills in the screens of the boards: their set-up, what the keys reach, and
    // what leaving a board stops (its arrow update, a lifted piece, the hand).
    void serve(ScreenTable& screens);

    // Fits the front piece into the start slot and records where it waits.
    void fitFrontPiece();

    const PuzzleDef* board() const { return board_; }           // the board in play
    const GuideHand& guide() const { return guide_; }           // the hand that shows the way
    const PlacementCheer& cheer() const { return cheer_; }      // sparkles and squash of placements
    bool rotating(int slot) const { return rotating_[slot]; }   // dropArotating .. dropKrotating

    // Adds the board's own fields to a dump record.
    void dump(nlohmann::json& out) const;

    // Keyboard and switch play: the targets the front piece may go to, the
    // unplaced ones in reading order; choosing one puts the front piece there
    // when it is the piece's own, and counts a failed drop when it is not.
    std::vector<ClipPtr> focusTargets() const;
    void chooseTarget(const ClipPtr& target);
    // The slot of the lifted piece (tap to move), or -1.
    int liftedSlot() const { return liftedSlot_; }

private:
    // set-up (puzzle/board_setup.cpp)
    void boardSetup(const PuzzleDef& b);   // a board entered from its tile
    void stage2Setup(const PuzzleDef& b);  // a board entered from the board before it
    void boardOpening();
    void bindSlots(const PuzzleDef& b);
    void deal(const PuzzleDef& b);
    void registerTargetTaps(const PuzzleDef& b);
    void delayedNoTouch(const ClipPtr& shield);
    void leaveBoard(const PuzzleDef& b);
    // drag and drop (puzzle/drag_drop.cpp)
    void dragBegin(const PuzzleDef& b, int slot, Event& e);
    void dragMove(const PuzzleDef& b, int slot, Event& e);
    void dragEnd(const PuzzleDef& b, int slot, Event& e);
    void failureReturn(const PuzzleDef& b, const ClipPtr& piece, bool bounce, bool moveBack);
    void place(const PuzzleDef& b, int slot, const ClipPtr& piece);
    void pickUp(const PuzzleDef& b, int slot, const ClipPtr& piece, const Event* touch);
    void endSteps(const PuzzleDef& b, const ClipPtr& piece);
    // tap to move (puzzle/tap_to_move.cpp)
    void lift(const PuzzleDef& b, int slot, const ClipPtr& piece);
    void endLift();
    void boardTap(const PuzzleDef& b, Event& e);
    void glideAndPlace(const PuzzleDef& b, int slot, const ClipPtr& piece);
    void tapFailure(const PuzzleDef& b, const ClipPtr& piece);
    void resetTapState();
    // hint arrow (puzzle/hint_arrow.cpp)
    void startArrow(const PuzzleDef& b);
    void stopArrow(const PuzzleDef& b);
    void updateArrow();
    // placed-piece taps (puzzle/placed_tap.cpp)
    void spinTap(int slot);  // dropA_Soundtap001 and its twins
    void sayTap(int slot);   // the scene's say-only taps

    GameContext& g_;
    SharedFields& f_ = g_.fields;

    const PuzzleDef* board_ = nullptr;
    std::array<bool, kSlots> rotating_{};
    PlacementCheer cheer_{g_};
    GuideHand guide_{g_};
    // What dump records show of the last deal and of the arrow's last update, by the
    // names the game's design gives them; the play never reads them back.
    struct Dumped {
        int32_t r = 0;  // the last draw of the shuffle
        double screenX = kNaN, screeny = kNaN, screenXend = kNaN, screenyend = kNaN;  // the drag bounds
        double dX = kNaN, dY = kNaN, degrees = kNaN, xDist = kNaN, yDist = kNaN, distance = kNaN;
    };
    Dumped dumped_;
    // tap to move and keys
    int liftedSlot_ = -1;      // the piece lifted by a tap, waiting for a second tap
    bool gliding_ = false;     // a lifted piece glides onto its target
    uint64_t glides_ = 0;      // glides begun or called off: names the one under way
    ClipPtr glow_;             // the soft glow round the lifted piece (made on the first lift)
    int dragTouch_ = -1;       // the touch whose begin started the drag on
    Point downAt_;             // where that touch went down
    Point pickedAt_;           // where the piece was then
};

}  // namespace lp
