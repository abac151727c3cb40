// The puzzle catalogue: every board, its place in the screen sequence, its
// tile and category sound, and per slot the piece, target, shadow and name sound.
// It is content (content/boards.json, read by loadBoards); the positions follow
// from the boards' order.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content.hpp"

namespace lp {

// The menu's tiles, option1 to option20; a tile no board names is locked.
constexpr int kMenuTiles = 20;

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
    std::string name;           // its plain name ("orchard"), for the settings and --puzzle; empty for a second stage
    bool secondStage = false;   // the second stage of the board before it ("017b")
    int position = 0;           // screen position
    std::string label;          // "F001"; empty for a second stage
    int tile = 0;               // menu tile, or 0 for a second stage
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

// The boards in their order, each at its position: the first board at 2, each next one
// right after the celebration of the one before. A board is followed by its celebration,
// or by its second stage, which the celebration follows ("017" 16, "017b" 17, its
// celebration 18). "Record our voices" comes right after the last celebration.
class BoardCatalogue {
public:
    BoardCatalogue() = default;
    // Takes the boards in their order and gives each its position, label and next.
    // `dropped` are the indices of entries that take their place in the order but
    // are not kept (they were bad): the boards after them keep their positions.
    explicit BoardCatalogue(std::vector<PuzzleDef> boards, const std::vector<size_t>& dropped = {});

    const std::vector<PuzzleDef>& boards() const { return boards_; }
    const PuzzleDef* boardAtPosition(int position) const;
    const PuzzleDef* boardForTile(int tile) const;
    const PuzzleDef* boardNamed(std::string_view name) const;  // a first stage, by its plain name
    // The position after a board's last stage: its celebration.
    bool isCelebration(int position) const;
    // The screen "Record our voices": the position after the last celebration (2 with no boards).
    int recorderPosition() const { return recorder_; }

private:
    std::vector<PuzzleDef> boards_;
    int recorder_ = 2;
};

// What the loader checks a board's names against. Without a layout the instances and
// pictures are not checked; without knownSound neither are the sounds.
struct BoardChecks {
    const Layout* layout = nullptr;
    std::function<bool(const std::string&)> knownSound;
};

// Reads boards.json under `contentDir` into `out`. Errors name the file and the field
// ("boards.json: boards[2].pieces[0].sound: unknown sound \"Appel\""); a board with a
// missing or bad field is left out (its tile stays locked); a piece that does not show its
// picture, a picture or label the content lacks is reported and the board kept. A board
// whose instances the layouts lack is the menu's to report (it keeps the tile shut).
LoadReport loadBoards(const std::string& contentDir, BoardCatalogue& out, const BoardChecks& checks = {});
// The same for one document (the tests).
LoadReport parseBoards(const std::string& fileName, const std::string& jsonText, BoardCatalogue& out,
                       const BoardChecks& checks = {});

}  // namespace lp
