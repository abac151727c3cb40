// The settings panel's second page: the voice that says the names. The first
// page's arrow button opens it; its own arrow goes back. Each choice shows a
// voice by its own name; a tap makes it the voice at once.
#include <algorithm>

#include "menu/settings_panel.hpp"

namespace lp {

namespace {
constexpr size_t kVoiceSlots = 8;  // voice1 .. voice8 in the content
std::string slotName(size_t i) { return "voice" + std::to_string(i + 1); }
}  // namespace

void SettingsPanel::voicePageSetup() {
    ClipPtr settings = g_.named("settings");
    if (!settings) return;
    if (ClipPtr b = settings->find("voicePageBtn"))
        b->on("touchTap", "fl_voicePageBtn", [this](Event&) { showVoicePage(true); });
    ClipPtr page = settings->find("voicePage");
    if (!page) return;
    if (ClipPtr b = page->find("voiceBackBtn"))
        b->on("touchTap", "fl_voiceBackBtn", [this](Event&) { showVoicePage(false); });
    for (size_t i = 0; i < kVoiceSlots; ++i)
        if (ClipPtr c = page->find(slotName(i)))
            c->on("touchTap", "fl_VoiceChoice", [this, i](Event&) { fl_VoiceChoice(i); });
    if (ClipPtr b = page->find("recordVoicesBtn"))
        b->on("touchTap", "fl_recordVoicesBtn", [this](Event&) { recordVoices(); });
}

// Leaves the panel as its other buttons do, for the screen "Record our voices".
void SettingsPanel::recordVoices() {
    closeSettings();
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    if (const int p = g_.recorderPosition(); p > 0)
        g_.goToPosition(p);
    else
        g_.log("the layout has no screen to record voices on");
}

void SettingsPanel::showVoicePage(bool shown) {
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    if (shown) {
        voiceSlots_.clear();
        for (const VoiceDef& v : g_.platform.voices)
            if (voiceSlots_.size() < kVoiceSlots) voiceSlots_.push_back(v.id);
        if (voiceSlots_.empty()) voiceSlots_.push_back("en");
        for (size_t i = 0; i < kVoiceSlots; ++i) {
            ClipPtr c = page->find(slotName(i));
            if (!c) continue;
            c->setVisible(i < voiceSlots_.size());
            if (i < voiceSlots_.size()) {
                const VoiceDef* v = findVoice(g_.platform.voices, voiceSlots_[i]);
                c->setText(v ? v->name : "English");
            }
        }
        tickVoice();
    }
    g_.play(g_.sounds.field("buttonSound"));
    page->setVisible(shown);
}

void SettingsPanel::tickVoice() {
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    for (size_t i = 0; i < kVoiceSlots; ++i)
        if (ClipPtr c = page->find(slotName(i)))
            c->gotoAndStop(i < voiceSlots_.size() && voiceSlots_[i] == choices_.voice.current() ? 2 : 1);
}

void SettingsPanel::fl_VoiceChoice(size_t slot) {
    if (slot >= voiceSlots_.size()) return;
    if (voiceSlots_[slot] != choices_.voice.current()) choices_.voice.choose(voiceSlots_[slot]);
    tickVoice();
    g_.play(g_.sounds.field("buttonSound"));
}

}  // namespace lp
