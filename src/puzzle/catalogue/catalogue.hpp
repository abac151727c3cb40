// The puzzle catalogue: every board, its place in the screen sequence, its
// tile and category sound, and per slot the piece, target, shadow and name sound.
#pragma once
#include <string>
#include <vector>

namespace lp {

struct SlotDef {
    char letter = 'A';          // A to K; index = letter - 'A'
    std::string piece;          // "drag001_0"; empty for a pre-placed slot
    std::string target;         // "drop001_0"
    std::string shadow;         // scene boards only
    std::string sound;          // name sound asset
    std::string tapHandler;     // "dropA_Soundtap001"
    bool preplaced = false;     // shown placed from the start, not dealt
    int index() const { return letter - 'A'; }
};

enum class TapStyle { SpinAndSay, SayOnly };

// The per-board handlers whose names key their listeners, ticker entries and
// delayed calls (so a trace or a debugger shows them).
enum class Handler {
    DragBegin,        // dragA_Touch004BeginHandler
    DragEnd,          // dragA_Touch004EndHandler
    DragMove,         // dragA_onTouch004Move
    DragBounds,       // dragA004_DragBounds (the rectangle's name)
    TargetTap,        // dropA_Soundtap004 (the scene's stage 2 keeps 017 on its own slots)
    Home,             // HomeHandler004
    UpdateArrow,      // updateArrow004
    DelayedNoTouch,   // delayedNoTouch004, and delayedNoTouch001 too
};

struct PuzzleDef {
    std::string id;             // "001" .. "007", "017", "017b"
    int position = 0;           // screen position
    std::string label;          // "F001", or empty
    int tile = 0;               // menu tile 1..8, or 0
    std::string categorySound;  // said by the tile, or empty
    std::vector<SlotDef> slots; // in letter order
    std::string deck;           // letters dealt, in letter order
    TapStyle tap = TapStyle::SpinAndSay;
    int next = 0;               // position advanced to when the deck is used up

    const SlotDef* slot(char letter) const;
    // The name of a handler of this board (of slot `letter` for the slot handlers).
    // Board 001's per-board operations carry no suffix ("HomeHandler", "updateArrow"),
    // except delayedNoTouch001; the others carry the board id.
    std::string key(Handler h, char letter = 'A') const;
};

const std::vector<PuzzleDef>& puzzleCatalogue();
const PuzzleDef* boardAtPosition(int position);
const PuzzleDef* boardForTile(int tile);

}  // namespace lp
