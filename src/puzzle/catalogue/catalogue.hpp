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
    // Name of a per-board operation: board 001 carries no suffix ("ResetDragObject"),
    // the others their id ("ResetDragObject002").
    std::string op(const std::string& base) const { return id == "001" ? base : base + id; }
};

const std::vector<PuzzleDef>& puzzleCatalogue();
const PuzzleDef* boardAtPosition(int position);
const PuzzleDef* boardForTile(int tile);

}  // namespace lp
