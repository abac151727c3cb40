// The settings panel, opened by holding Settings. Its first page: the
// difficulty (one of three), "Playing" (tap to move pieces, the switch scan's
// step), "Sound" (the music, the voices' and effects' volume, the way to the
// second page), OK, and the footer's Review, Privacy and Credits; its second
// page: the voice that says the names and the way to the screen "Record our voices".
#pragma once
#include <string>
#include <vector>

#include "app/context/game_context.hpp"
#include "app/settings/choices.hpp"
#include "menu/credits_panel.hpp"

namespace lp {

class SettingsPanel {
public:
    SettingsPanel(GameContext& g, Choices& choices, CreditsPanel& credits)
        : g_(g), choices_(choices), credits_(credits) {}

    void setUp();  // the taps of both pages' controls
    void open();   // on its first page, showing what is chosen now
    void openVoicePage();  // open, on the voice page as it was last left (back from the recorder)
    void hide();
    bool shown() const;
    // OK (saveSettings), Review (fl_TapHandlerrate), Privacy (fl_TapHandlerPrivacy) and
    // Credits (fl_creditsHandler): the choices saved, the panel closed, then the button's own step.
    void settingsButton(const std::string& handler);

    // Keyboard and switch play: the controls of the page on show.
    std::vector<ClipPtr> focusables() const;
    // Hidden now and may open: the panel (its texts and shapes are made ahead).
    std::vector<ClipPtr> panelsAhead() const;

private:
    // first page (menu/settings_panel.cpp)
    void fl_Checkbox(const std::string& difficulty);
    void fl_Toggle(size_t toggle);  // fl_TapCheckbox, ... (kToggles)
    void fl_ScanButton();
    void writeScanLabel();
    void fl_VolumeButton();
    void writeVolumeLabel();
    void musicFollowsToggle();  // after a save: the music stops or starts as its toggle says
    void retext();
    std::string privacyPage() const;
    void closeSettings();  // the one way out of the panel: saves every choice on it
    // second page (menu/voice_page.cpp)
    void voicePageSetup();
    void showVoicePage(bool shown);
    void fillVoicePage();
    std::vector<ClipPtr> voicePageFocusables(const ClipPtr& page) const;
    void fl_VoiceChoice(size_t slot);
    void tickVoice();
    void recordVoices();

    GameContext& g_;
    Choices& choices_;
    CreditsPanel& credits_;
    std::vector<std::string> voiceSlots_;  // the voice each choice of the second page stands for
    size_t voicePage_ = 0;                 // which of the voices' pages is on show
    bool moreVoices_ = false;              // more voices than slots: the last slot pages on
};

}  // namespace lp
