// The menu (position 1): the swipe strip with inertia, the puzzle tiles and the
// upgrade prompt, the hold-to-open buttons and the settings and credits panels.
// The start-up wires it, step by step, from the menu's set-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/context/game_context.hpp"
#include "app/settings/difficulty_store.hpp"
#include "app/settings/scan_store.hpp"
#include "app/settings/tap_to_place_store.hpp"
#include "app/settings/voice_store.hpp"

namespace lp {

// The store address of an app: "market://details?id=ID".
std::string storeLink(const std::string& id);

class Menu {
public:
    enum HoldButton { Settings, Upgrade, MoreApps, MoreApps2 };

    Menu(GameContext& g, DifficultyStore& difficulty, TapToPlaceStore& tapToPlace, ScanStore& scan, VoiceStore& voice)
        : g_(g), difficulty_(difficulty), tapToPlace_(tapToPlace), scan_(scan), voice_(voice) {}

    // ---- wiring, in the order the menu's set-up calls it --------------------------------
    void stripSetup();                 // the strip's state, its remembered x, its touch handlers
    void tilesSetup();                 // the taps of option1 .. option20
    void hidePanels();                 // credits and settings hidden
    void setStripReference();          // the x the strip is measured against
    void holdButtonSetup(HoldButton which);
    void panelsSetup();                // the panels' check boxes and buttons
    void voicePageSetup();             // the settings' second page: the voices

    // ---- handlers -----------------------------------------------------------------------
    void fl_option(int tile);                          // fl_option1 .. fl_option20
    void openTile(int tile);                           // what an accepted tap on the tile does (also --puzzle)
    void settingsButton(const std::string& handler);   // saveSettings, fl_TapHandlerrate, ...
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
    // The panels a grown-up may open from here, hidden now: the settings card (its texts and
    // shapes are made ahead while the menu is still).
    std::vector<ClipPtr> panelsAhead() const;

    // Adds the strip's fields to a dump record.
    void dump(nlohmann::json& out) const;

private:
    // strip (menu/strip.cpp)
    void fl_TouchBeginHandler(Event& e);
    void fl_TouchEndHandler(Event& e);
    void enterFrameHandler();
    // hold buttons and panels (menu/hold_buttons.cpp, menu/panels.cpp)
    void openLink(const std::string& url);
    void openSettings();
    void fl_Checkbox(const std::string& difficulty);
    void fl_TapCheckbox();
    void fl_ScanButton();
    void writeScanLabel();
    void saveText();
    // the grown-ups' task of adult-gate = hold+task (menu/adult_gate.cpp)
    void holdAction(const char* link);  // a completed hold: its action, or the task first
    void act(const char* link);         // opens the settings (no link) or hands the link over
    void openTask(const char* link);
    void taskTap(Event& e);
    void closeTask();
    void armTaskTimeout();

    // the settings' second page (menu/voice_page.cpp)
    void showVoicePage(bool shown);
    void fl_VoiceChoice(size_t slot);
    void tickVoice();
    void recordVoices();

    GameContext& g_;
    DifficultyStore& difficulty_;
    TapToPlaceStore& tapToPlace_;
    ScanStore& scan_;
    VoiceStore& voice_;
    std::vector<std::string> voiceSlots_;  // the voice each choice of the second page stands for

    // The strip's own fields.
    ClipPtr swipedragA;
    bool isDragging_ = false;
    Var positionX, positionXmove;
    Point velocity, previousv;
    double friction = kNaN;
    Rect fl_DragBounds{-809.2, 492.15, 1833.25, 0};
    Var dragposition;

    // The grown-ups' task on show (null when none), what it opens when done, the
    // numbers in the order asked, how many were tapped right, and a count that
    // tells a pending timeout whether its task is still waiting for that tap.
    ClipPtr task_;
    const char* taskLink_ = nullptr;
    std::array<int, 3> taskOrder_{};
    int taskDone_ = 0;
    uint64_t taskRound_ = 0;
};

}  // namespace lp
