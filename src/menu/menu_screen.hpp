// The menu (position 1): the swipe strip with inertia, the puzzle tiles and the
// upgrade prompt, and the hold-to-open buttons, over which the settings and
// credits panels and the grown-ups' task open. Its set-up runs on every entry.
#pragma once
#include <string>
#include <vector>

#include "app/context/game_context.hpp"
#include "app/settings/choices.hpp"
#include "menu/adult_gate.hpp"
#include "menu/credits_panel.hpp"
#include "menu/settings_panel.hpp"

namespace lp {

struct PuzzleDef;

class MenuScreen {
public:
    enum HoldButton { Settings, Upgrade, MoreApps, MoreApps2 };

    MenuScreen(GameContext& g, Choices& choices) : g_(g), choices_(choices), settings_(g, choices, credits_) {}

    // Fills in position 1: the set-up, and what the keys reach there.
    void serve(ScreenTable& screens);
    // The set-up: display, music, strip and tiles, counters, panels hidden, sound
    // catalogue and settings, intro voice, then the hold buttons and the panels' controls.
    void setUp();

    // ---- handlers -----------------------------------------------------------------------
    void fl_option(int tile);                          // fl_option1 .. fl_option20
    void openTile(int tile);                           // what an accepted tap on the tile does (also --puzzle)
    bool tileWaiting() const;                          // a tapped board's package is on its way
    bool isDragging() const { return isDragging_; }    // a finger holds the strip

    // ---- keyboard and switch play -----------------------------------------------------
    // The tiles in strip order; while a panel is open, its controls instead.
    std::vector<ClipPtr> focusables() const;
    // Scrolls the strip so that a focused tile stands wholly on screen.
    void reveal(const ClipPtr& c);
    // Opens a tile as an accepted tap does; a panel's control is tapped.
    void choose(const ClipPtr& c);

    // The labels of the boards whose tiles stand on the stage now, the nearest to its centre
    // first (what a child may open next: decoded ahead).
    std::vector<std::string> boardsInView() const;

    SettingsPanel& settings() { return settings_; }
    CreditsPanel& credits() { return credits_; }
    AdultGate& gate() { return gate_; }
    bool introSoundPlayed() const { return introsoundplayed; }  // the first intro voice was said

    // Adds the menu's fields (the strip's, music, introsoundplayed) to a dump record.
    void dump(nlohmann::json& out) const;

private:
    // strip (menu/strip.cpp)
    void stripSetup();         // the strip's state, its remembered x, its touch handlers
    void setStripReference();  // the x the strip is measured against
    void fl_TouchBeginHandler(Event& e);
    void fl_TouchEndHandler(Event& e);
    void enterFrameHandler();
    // tiles (menu/tiles.cpp)
    void tilesSetup();  // the taps of option1 .. option20
    void openBoard(const PuzzleDef& board);  // the tap's screen change, once its package is at hand
    // hold buttons (menu/hold_buttons.cpp)
    void holdButtonSetup(HoldButton which);
    void arrangeTiles(const std::vector<ClipPtr>& tiles);  // the puzzles setting
    std::vector<Point> tilePlaces_;                         // where the layout puts the tiles
    void act(const char* link);  // opens the settings (no link) or hands the link over

    static constexpr const char* kTileWait = "tile";  // GameContext::whenReady's key of a tap's board

    GameContext& g_;
    Choices& choices_;
    CreditsPanel credits_{g_};
    SettingsPanel settings_;
    AdultGate gate_{g_};

    bool introsoundplayed = false;  // never reset
    Var music;                      // set once "music.mp3" was created (true when it loaded)

    // The strip's own fields.
    ClipPtr swipedragA;
    bool isDragging_ = false;
    Var positionX, positionXmove;
    Point velocity, previousv;
    double friction = kNaN;
    Rect fl_DragBounds{-809.2, 492.15, 1833.25, 0};
    Var dragposition;
};

}  // namespace lp
