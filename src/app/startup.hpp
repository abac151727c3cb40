// Start-up and lifecycle: the set-up of position 1 (display, lifecycle
// handlers, counters, sounds, difficulty, intro voice, music, and the menu's
// wiring step by step), and the deactivation, activation and key handlers.
#pragma once
#include <functional>
#include <string>

#include "app/context/game_context.hpp"
#include "app/settings/difficulty_store.hpp"
#include "app/settings/scan_store.hpp"
#include "app/settings/tap_to_place_store.hpp"
#include "app/settings/voice_store.hpp"
#include "menu/menu.hpp"

namespace lp {

class Startup {
public:
    Startup(GameContext& g, DifficultyStore& difficulty, TapToPlaceStore& tapToPlace, ScanStore& scan,
            VoiceStore& voice, Menu& menu)
        : g_(g), difficulty_(difficulty), tapToPlace_(tapToPlace), scan_(scan), voice_(voice), menu_(menu) {}
    // Fills in position 1: the menu's set-up.
    void serve(ScreenTable& screens);

    void menuSetup();
    void onDeactivate();
    void onActivate();
    void buttonPressed(const std::string& key);
    // Keys other than Back go to `f` (the keyboard focus).
    void onOtherKey(std::function<void(const std::string&)> f) { otherKey_ = std::move(f); }

    bool introSoundPlayed() const { return introsoundplayed; }  // the first intro voice was said

    // Adds the start-up's fields (music, introsoundplayed) to a dump record.
    void dump(nlohmann::json& out) const;

private:
    GameContext& g_;
    DifficultyStore& difficulty_;
    TapToPlaceStore& tapToPlace_;
    ScanStore& scan_;
    VoiceStore& voice_;
    Menu& menu_;
    bool introsoundplayed = false;  // never reset
    std::function<void(const std::string&)> otherKey_;
    Var music;                      // set once "music.mp3" was created (true when it loaded)
};

}  // namespace lp
