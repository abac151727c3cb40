// The settings panel's second page: the voice that says the names. The first
// page's arrow button opens it; its own arrow goes back. Each choice shows a
// voice by its own name; a tap makes it the voice at once.
#include <algorithm>

#include "menu/settings_panel.hpp"

namespace lp {

namespace {
constexpr size_t kVoiceSlots = 8;  // voice1 .. voice8 in the content
const char* kOurVoices = "our-voices";  // the pack the screen "Record our voices" fills
const char* kMore = N_("More voices");
std::string slotName(size_t i) { return "voice" + std::to_string(i + 1); }

// The voices in the page's order: the built-in ones, then the family's own, then the other packs.
std::vector<std::string> voiceOrder(const std::vector<VoiceDef>& voices) {
    std::vector<std::string> out;
    for (const VoiceDef& v : voices)
        if (!v.pack) out.push_back(v.id);
    for (const VoiceDef& v : voices)
        if (v.pack && v.id == kOurVoices) out.push_back(v.id);
    for (const VoiceDef& v : voices)
        if (v.pack && v.id != kOurVoices) out.push_back(v.id);
    if (out.empty()) out.push_back("en");
    return out;
}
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
    if (ClipPtr b = page->find("recordVoicesBtn")) {
        if (g_.settings.recorder)
            b->on("touchTap", "fl_recordVoicesBtn", [this](Event&) { recordVoices(); });
        else
            b->setVisible(false);  // recorder = off
    }
}

// Leaves the panel as its other buttons do, for the screen "Record our voices".
// Its pictures' package on its way (a browser's): the menu stays until it came.
void SettingsPanel::recordVoices() {
    closeSettings();
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    const int p = g_.recorderPosition();
    if (p <= 0) return g_.log("the layout has no screen to record voices on");
    const bool atHand = g_.atHand({kRecorderPackage});
    g_.whenReady({kRecorderPackage}, "recorder", [this, p, atHand] {
        if (atHand || (g_.position() == 1 && !shown())) g_.goToPosition(p);
    });
}

// Back from the recorder: the panel on its voice page, at the page of voices left on show.
void SettingsPanel::openVoicePage() {
    open();
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    fillVoicePage();
    page->setVisible(true);
}

void SettingsPanel::showVoicePage(bool shown) {
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    if (shown) {
        voicePage_ = 0;
        fillVoicePage();
    }
    g_.play(g_.sounds.field("buttonSound"));
    page->setVisible(shown);
}

// The voices of the page on show: all of them when they fit the slots, else seven a page and
// "More voices" in the last slot, which shows the next seven (after the last page, the first).
void SettingsPanel::fillVoicePage() {
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    const std::vector<std::string> order = voiceOrder(g_.platform.voices);
    const bool paged = order.size() > kVoiceSlots;
    const size_t perPage = paged ? kVoiceSlots - 1 : kVoiceSlots;
    const size_t pages = (order.size() + perPage - 1) / perPage;
    voicePage_ %= pages;
    voiceSlots_.assign(order.begin() + static_cast<long>(voicePage_ * perPage),
                       order.begin() + static_cast<long>(std::min(order.size(), (voicePage_ + 1) * perPage)));
    moreVoices_ = paged;
    for (size_t i = 0; i < kVoiceSlots; ++i) {
        ClipPtr c = page->find(slotName(i));
        if (!c) continue;
        const bool more = paged && i == kVoiceSlots - 1;
        c->setVisible(more || i < voiceSlots_.size());
        if (more) {
            c->setText(g_.env.tr(kMore));
        } else if (i < voiceSlots_.size()) {
            const VoiceDef* v = voiceById(g_.platform.voices, voiceSlots_[i]);
            c->setText(v ? v->name : "English");
        }
    }
    tickVoice();
}

std::vector<ClipPtr> SettingsPanel::voicePageFocusables(const ClipPtr& page) const {
    std::vector<ClipPtr> out;
    for (size_t i = 0; i < kVoiceSlots; ++i)
        if (ClipPtr c = page->find(slotName(i)); c && c->visible()) out.push_back(c);
    for (const char* n : {"voiceBackBtn", "recordVoicesBtn"})
        if (ClipPtr c = page->find(n)) out.push_back(c);
    return out;
}

void SettingsPanel::tickVoice() {
    ClipPtr settings = g_.named("settings");
    ClipPtr page = settings ? settings->find("voicePage") : nullptr;
    if (!page) return;
    for (size_t i = 0; i < kVoiceSlots; ++i)
        if (ClipPtr c = page->find(slotName(i)))
            c->gotoAndStop(i < voiceSlots_.size() && voiceSlots_[i] == choices_.voice.current() &&
                                   !(moreVoices_ && i == kVoiceSlots - 1)
                               ? 2
                               : 1);
}

void SettingsPanel::fl_VoiceChoice(size_t slot) {
    if (moreVoices_ && slot == kVoiceSlots - 1) {
        ++voicePage_;
        fillVoicePage();
        g_.play(g_.sounds.field("buttonSound"));
        return;
    }
    if (slot >= voiceSlots_.size()) return;
    if (voiceSlots_[slot] != choices_.voice.current()) {
        // the screens follow the voice's language, now or when its files came
        choices_.voice.choose(voiceSlots_[slot], [this] {
            retext();
            tickVoice();
        });
        retext();
    }
    tickVoice();
    g_.play(g_.sounds.field("buttonSound"));
}

}  // namespace lp
