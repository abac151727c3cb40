// The fields the screens share, by the names the game's design gives them.
// The menu, the boards and the celebration read and write them; anything one
// module alone uses lives in that module.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/clip.hpp"
#include "engine/geometry.hpp"
#include "engine/value.hpp"

namespace lp {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSlots = 11;  // slot letters A to K

struct SharedFields {
    std::optional<std::string> Difficulty;     // "Easy", "Normal", "Hard"; loaded on entering the menu
    Var overlap;                               // snap tolerance of the board in play
    int32_t count = 0;                         // balloons burst on this celebration
    int32_t failcounter = 0;                   // failed drops of the piece in play
    Var dragging;                              // a drag is on or the touch shield is up
    double delaytouch = kNaN;                  // how long the shield stays up, ms
    Var dragoffset;                            // margin of the out-of-screen test
    bool musicPlaying = false;
    bool movingtouch = false;                  // the last touch on the strip was a swipe
    Var difference;                            // begin x minus end x of that touch
    Var newdragposition;                       // the strip's x at the last accepted tile tap
    bool TapToPlace = false;                   // a tap lifts the front piece, a second tap puts it down
    bool MusicOn = true;                       // the menu plays its music
                                               // (these two left out of dumps, which stay as they were)

    // The board in play: slot bindings (dragA.., dropA.., dropBshadow..), the deck and the start slot.
    std::array<ClipPtr, kSlots> drag{}, drop{}, shadow{};
    std::map<std::string, Rect> dragBounds;    // "dragA001_DragBounds" -> rectangle
    std::vector<ClipPtr> shuffledDeck;         // element 0 is the front piece
    uint32_t newWidth = 0, newHeight = 0, oldWidth = 0, oldHeight = 0;
    Var startdragx, startdragy;
    Var targetx, targety;

    // Adds every field to a dump record's fields, by name.
    void dump(nlohmann::json& out) const;
};

}  // namespace lp
