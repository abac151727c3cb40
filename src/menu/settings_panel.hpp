// The settings panel, opened by holding Settings. Its first page: the
// difficulty check boxes, tap to move pieces, the switch scan's step, and OK,
// Review, Privacy and Credits; its second page: the voice that says the names
// and the way to the screen "Record our voices".
#pragma once
#include <string>
#include <vector>

#include "app/context/game_context.hpp"
#include "app/settings/difficulty_store.hpp"
#include "app/settings/scan_store.hpp"
#include "app/settings/tap_to_place_store.hpp"
#include "app/settings/voice_store.hpp"
#include "menu/credits_panel.hpp"

namespace lp {

class SettingsPanel {
public:
    SettingsPanel(GameContext& g, DifficultyStore& difficulty, TapToPlaceStore& tapToPlace, ScanStore& scan,
                  VoiceStore& voice, CreditsPanel& credits)
        : g_(g), difficulty_(difficulty), tapToPlace_(tapToPlace), scan_(scan), voice_(voice), credits_(credits) {}

    void setUp();  // the taps of both pages' controls
    void open();   // on its first page, showing what is chosen now
    void hide();
    bool shown() const;
    // OK (saveSettings), Review (fl_TapHandlerrate), Privacy (fl_TapHandlerPrivacy) and
    // Credits (fl_creditsHandler): the choices saved, the panel closed, then the button's own step.
    void settingsButton(const std::string& handler);

    // Keyboard and switch play: the first page's controls.
    std::vector<ClipPtr> focusables() const;
    // Hidden now and may open: the panel (its texts and shapes are made ahead).
    std::vector<ClipPtr> panelsAhead() const;

private:
    // first page (menu/settings_panel.cpp)
    void fl_Checkbox(const std::string& difficulty);
    void fl_TapCheckbox();
    void fl_ScanButton();
    void writeScanLabel();
    void closeSettings();  // the one way out of the panel: saves every choice on it
    // second page (menu/voice_page.cpp)
    void voicePageSetup();
    void showVoicePage(bool shown);
    void fl_VoiceChoice(size_t slot);
    void tickVoice();
    void recordVoices();

    GameContext& g_;
    DifficultyStore& difficulty_;
    TapToPlaceStore& tapToPlace_;
    ScanStore& scan_;
    VoiceStore& voice_;
    CreditsPanel& credits_;
    std::vector<std::string> voiceSlots_;  // the voice each choice of the second page stands for
};

}  // namespace lp
