// AppRoot's fields and handlers. The modules of the game (app, menu, puzzle,
// reward) each implement their handlers as members of this one object.
#pragma once
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_root.hpp"
#include "app/sound/sound_catalogue.hpp"
#include "engine/value.hpp"
#include "puzzle/catalogue/catalogue.hpp"

namespace lp {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSlots = 11;  // slot letters A to K

struct AppRoot::State {
    State(Env& e, const Layout& l, Platform& p, Trace* t) : env(e), layout(l), platform(p), trace(t) {}

    Env& env;
    const Layout& layout;
    Platform& platform;
    Trace* trace;

    // ---- screen sequence (app/app_root.cpp) ---------------------------------
    int position = 0;                              // 0 until launch
    std::map<std::string, ClipPtr> authored;       // instances of the current position, by name
    ClipPtr named(const std::string& name) const;  // an authored instance of the current position
    void enterPosition(int p);                     // shows p's content and runs its set-up
    void jumpToLabel(const std::string& label);
    void advance();
    void goToPosition1();
    void HomeHandler(const PuzzleDef& board);      // one implementation, bound per board
    void record(const std::string& ev, nlohmann::json f) const;
    void log(const std::string& line) const;
    void play(const SoundRef& s) const;
    void play(const std::string& asset) const { play(sounds.asset(asset)); }
    double random() const;

    // ---- shared fields -------------------------------------------------------
    std::optional<std::string> Difficulty;
    Var overlap;
    int32_t count = 0;
    int32_t failcounter = 0;
    Var dragging;
    double delaytouch = kNaN;
    Var dragoffset;
    bool musicPlaying = false;
    bool introsoundplayed = false;
    Var music;                                     // set once "music.mp3" was created (true when it loaded)
    bool movingtouch = false;
    Var difference;
    Var newdragposition;

    // ---- sound catalogue (app/sound) ---------------------------------------------
    SoundCatalogue sounds;

    // ---- start-up and lifecycle (app/startup.cpp) ----------------------------------
    void menuSetup();
    void onDeactivate();
    void onActivate();
    void buttonPressed(const std::string& key);

    // ---- difficulty (app/settings) -------------------------------------------------
    std::shared_ptr<KeyValueStore> mySO;
    void loadDifficulty();
    void saveDifficulty();
    void applyTolerance();                         // overlap from Difficulty
    void writeDifficultyLabel();

    // ---- swipe strip (menu/strip.cpp) ----------------------------------------------
    ClipPtr swipedragA;
    bool isDragging = false;
    Var positionX, positionXmove;
    Point velocity, previousv;
    double friction = kNaN;
    Rect fl_DragBounds{-809.2, 492.15, 1833.25, 0};
    Var dragposition;
    void stripSetup();
    void fl_TouchBeginHandler(Event& e);
    void fl_TouchEndHandler(Event& e);
    void enterFrameHandler();

    // ---- tiles and prompt (menu/tiles.cpp) -----------------------------------------
    void tilesSetup();
    void fl_option(int tile);                      // fl_option1 .. fl_option20

    // ---- hold buttons (menu/hold_buttons.cpp) --------------------------------------
    void holdButtonSetup(int which);               // 0 Settings, 1 Upgrade, 2 MoreApps, 3 MoreApps2
    void openLink(const std::string& url);

    // ---- panels (menu/panels.cpp) ---------------------------------------------------
    void panelsSetup();
    void openSettings();
    void fl_Checkbox(const std::string& difficulty);
    void settingsButton(const std::string& handler);  // saveSettings, fl_TapHandlerrate, ...
    void saveText();

    // ---- board set-up, drag and drop, arrow, taps (puzzle/) ---------------------------
    const PuzzleDef* board = nullptr;              // the board in play
    std::array<ClipPtr, kSlots> drag{}, drop{}, shadow{};
    std::array<bool, kSlots> rotating{};           // dropArotating .. dropKrotating
    std::map<std::string, Rect> dragBounds;        // "dragA001_DragBounds" -> rectangle
    std::vector<ClipPtr> startDeck, shuffledDeck;
    int32_t r = 0;
    uint32_t newWidth = 0, newHeight = 0, oldWidth = 0, oldHeight = 0;
    Var startdragx, startdragy;
    double screenX = kNaN, screeny = kNaN, screenXend = kNaN, screenyend = kNaN;
    Var targetx, targety;
    double dX = kNaN, dY = kNaN, degrees = kNaN, xDist = kNaN, yDist = kNaN, distance = kNaN;

    void boardSetup(const PuzzleDef& b);           // boards 001..007 and 017
    void stage2Setup(const PuzzleDef& b);          // board 017b
    void boardOpening();
    void bindSlots(const PuzzleDef& b);
    void deal(const PuzzleDef& b);
    void registerTargetTaps(const PuzzleDef& b);
    void ResetDragObject();
    void delayedNoTouch(const ClipPtr& shield);
    void dragBegin(const PuzzleDef& b, int slot, Event& e);
    void dragMove(const PuzzleDef& b, int slot, Event& e);
    void dragEnd(const PuzzleDef& b, int slot, Event& e);
    void failureReturn(const PuzzleDef& b, const ClipPtr& piece, bool bounce, bool moveBack);
    void place(const PuzzleDef& b, int slot, const ClipPtr& piece);
    void startArrow(const PuzzleDef& b);
    void stopArrow(const PuzzleDef& b);
    void updateArrow();
    void spinTap(int slot);                        // dropA_Soundtap001 and its twins
    void sayTap(int slot);                         // the scene's say-only taps

    // ---- celebration (reward/) ---------------------------------------------------------
    void celebrationSetup();
    void createballoon001();
    void burst001(Event& e);

    nlohmann::json dumpFields() const;
};

}  // namespace lp
