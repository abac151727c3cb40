// The settings panel's first page: the difficulty, tap to move, the scan's step,
// the music, the volume; OK, Review, Privacy, Credits.
#include "menu/settings_panel.hpp"

#include <filesystem>

#include "engine/text_escape.hpp"
#include "menu/links.hpp"

namespace lp {

namespace {

const char* kBoxes[] = {"EasyCheckbox", "NormalCheckbox", "HardCheckbox"};
// What the keys reach on the first page, in focus order: the difficulty's marks, the
// toggles' boxes, then these.
const char* kButtons[] = {"ScanButton", "VolumeButton", "okbtn", "Review_btn", "Privacy_btn", "Credits_btn"};
constexpr double kGreyed = 0.35;  // the alpha of a check box the settings file has locked

// A file address for a local path: everything but unreserved characters and
// the slashes is percent-encoded, so a space or a '#' in the path stays a path.
std::string fileUrl(const std::string& path) { return "file://" + percentEncode(path, "/-_.~"); }

}  // namespace

void SettingsPanel::setUp() {
    ClipPtr settings = g_.named("settings");
    if (!settings) return;
    auto tap = [&settings](const char* control, const std::string& key, std::function<void()> fn) {
        if (ClipPtr c = settings->find(control)) c->on("touchTap", key, [fn](Event&) { fn(); });
    };
    tap("Privacy_btn", "fl_TapHandlerPrivacy", [this] { settingsButton("fl_TapHandlerPrivacy"); });
    tap("Review_btn", "fl_TapHandlerrate", [this] { settingsButton("fl_TapHandlerrate"); });
    tap("Credits_btn", "fl_creditsHandler", [this] { settingsButton("fl_creditsHandler"); });
    tap("okbtn", "saveSettings", [this] { settingsButton("saveSettings"); });
    tap("EasyCheckbox", "fl_EasyCheckbox", [this] { fl_Checkbox("Easy"); });
    tap("HardCheckbox", "fl_HardCheckbox", [this] { fl_Checkbox("Hard"); });
    tap("NormalCheckbox", "fl_NormalCheckbox", [this] { fl_Checkbox("Normal"); });
    for (size_t i = 0; i < kToggleCount; ++i)
        tap(kToggles[i].checkbox, "fl_" + std::string(kToggles[i].checkbox), [this, i] { fl_Toggle(i); });
    tap("ScanButton", "fl_ScanButton", [this] { fl_ScanButton(); });
    tap("VolumeButton", "fl_VolumeButton", [this] { fl_VolumeButton(); });
    if (ClipPtr review = settings->find("Review_btn"); review && reviewLink(g_.settings).empty())
        review->setVisible(false);  // a browser build given no review address
    voicePageSetup();
}

void SettingsPanel::hide() {
    if (ClipPtr s = g_.named("settings")) s->setVisible(false);
}

bool SettingsPanel::shown() const {
    ClipPtr s = g_.named("settings");
    return s && s->visible();
}

std::vector<ClipPtr> SettingsPanel::focusables() const {
    std::vector<ClipPtr> out;
    ClipPtr settings = g_.named("settings");
    if (!settings) return out;
    if (ClipPtr page = settings->find("voicePage"); page && page->visible()) return voicePageFocusables(page);
    std::vector<const char*> names(std::begin(kBoxes), std::end(kBoxes));
    for (const ToggleDef& t : kToggles) names.push_back(t.checkbox);
    names.insert(names.end(), std::begin(kButtons), std::end(kButtons));
    for (const char* n : names)
        if (ClipPtr c = settings->find(n); c && c->visible()) out.push_back(c);
    return out;
}

std::vector<ClipPtr> SettingsPanel::panelsAhead() const {
    std::vector<ClipPtr> out;
    if (ClipPtr s = g_.named("settings"); s && !s->visible()) out.push_back(s);
    return out;
}

// Ticks the box of `difficulty` and clears the others.
static void tick(const ClipPtr& settings, const std::string& difficulty) {
    if (!settings) return;
    const std::string ticked = difficulty + "Checkbox";
    if (ClipPtr c = settings->find(ticked)) c->gotoAndStop(2);
    for (const char* b : kBoxes)
        if (ticked != b)
            if (ClipPtr c = settings->find(b)) c->gotoAndStop(1);
}

// While the settings file locks the difficulty the boxes other than its own
// are greyed out, and the hint says why.
void SettingsPanel::open() {
    const std::string d = g_.fields.Difficulty.value_or("");
    const std::string ticked = d == "Easy" || d == "Hard" ? d : "Normal";
    ClipPtr settings = g_.named("settings");
    tick(settings, ticked);
    if (settings && choices_.difficulty.locked()) {
        for (const char* b : kBoxes)
            if (ClipPtr c = settings->find(b)) c->setAlpha(ticked + "Checkbox" == b ? 1.0 : kGreyed);
        if (ClipPtr hint = settings->find("hint")) hint->setText(g_.env.tr(g_.settings.lockNote));
    }
    for (size_t i = 0; i < kToggleCount; ++i)
        if (ClipPtr c = settings ? settings->find(kToggles[i].checkbox) : nullptr) {
            c->gotoAndStop(g_.fields.*kToggles[i].field ? 2 : 1);
            if (choices_.toggles[i].locked()) c->setAlpha(kGreyed);
        }
    writeScanLabel();
    writeVolumeLabel();
    if (ClipPtr v = settings ? settings->find("VolumeButton") : nullptr; v && choices_.volume.locked()) v->setAlpha(kGreyed);
    if (settings)  // the panel opens on its first page
        if (ClipPtr page = settings->find("voicePage")) page->setVisible(false);
    if (g_.platform.device) g_.platform.device->setQuality(Quality::High);
    if (ClipPtr s = g_.named("settings")) s->setVisible(true);
}

// A locked box does nothing at all, not even click: it looks and acts disabled.
void SettingsPanel::fl_Checkbox(const std::string& difficulty) {
    if (choices_.difficulty.locked()) return;
    tick(g_.named("settings"), difficulty);
    choices_.difficulty.choose(difficulty);
    g_.play(g_.sounds.field("buttonSound"));
}

// A toggle (tap to move pieces, ...): a box of its own, ticked or cleared by each tap.
void SettingsPanel::fl_Toggle(size_t i) {
    const ToggleDef& t = kToggles[i];
    if (choices_.toggles[i].locked()) return;  // a mandatory key: greyed, and no click
    choices_.toggles[i].choose(!(g_.fields.*t.field));
    if (ClipPtr s = g_.named("settings"))
        if (ClipPtr c = s->find(t.checkbox)) c->gotoAndStop(g_.fields.*t.field ? 2 : 1);
    g_.play(g_.sounds.field("buttonSound"));
}

// One-switch scanning: each tap steps off, 1 s, 2 s, 3 s, 5 s and round again.
void SettingsPanel::fl_ScanButton() {
    if (choices_.scan.locked()) return;
    choices_.scan.next();
    writeScanLabel();
    g_.play(g_.sounds.field("buttonSound"));
}

// The texts the panel and the menu's label were given, again in the screens' language
// (the authored ones follow it by themselves).
void SettingsPanel::retext() {
    writeScanLabel();
    writeVolumeLabel();
    choices_.difficulty.retextLabel();
    ClipPtr settings = g_.named("settings");
    if (settings && choices_.difficulty.locked())
        if (ClipPtr hint = settings->find("hint")) hint->setText(g_.env.tr(g_.settings.lockNote));
    fillVoicePage();
}

void SettingsPanel::writeScanLabel() {
    ClipPtr s = g_.named("settings");
    ClipPtr b = s ? s->find("ScanButton") : nullptr;
    if (!b) return;
    const int ms = choices_.scan.ms();
    // TRANSLATORS: the switch scan's step, in seconds
    b->setText(ms > 0 ? fillIn(g_.env.tr("Scan: %s s"), {std::to_string(ms / 1000)}) : g_.env.tr("Scan: off"));
}

// The voices' and effects' volume: each tap steps a level down, from the quietest back to
// the loudest; it is heard from the save on.
void SettingsPanel::fl_VolumeButton() {
    if (choices_.volume.locked()) return;
    choices_.volume.next();
    writeVolumeLabel();
    g_.play(g_.sounds.field("buttonSound"));
}

void SettingsPanel::writeVolumeLabel() {
    ClipPtr s = g_.named("settings");
    if (ClipPtr b = s ? s->find("VolumeButton") : nullptr)
        // TRANSLATORS: the voices' and effects' volume, in percent
        b->setText(fillIn(g_.env.tr("Volume: %s%%"), {std::to_string(choices_.volume.percent())}));
}

void SettingsPanel::musicFollowsToggle() {
    if (g_.fields.MusicOn) {
        g_.startMusic();
    } else if (g_.fields.musicPlaying) {
        if (g_.platform.audio) g_.platform.audio->stopAll();
        g_.fields.musicPlaying = false;
    }
}

// Every way out of the settings panel (its four buttons, "Record our voices")
// starts here: the choices made on it are saved, the button clicks, the panel goes.
void SettingsPanel::closeSettings() {
    choices_.save();
    musicFollowsToggle();
    g_.play(g_.sounds.field("buttonSound"));
    if (ClipPtr s = g_.named("settings")) s->setVisible(false);
}

// The privacy page shipped with the game, in the screens' language when there is a copy in it.
std::string SettingsPanel::privacyPage() const {
    const std::string content = g_.platform.dataRoot + "/content/";
    const std::string code = choices_.voice.language().code;
    std::error_code ec;
    if (code != "en" && std::filesystem::is_regular_file(content + "privacy." + code + ".html", ec))
        return content + "privacy." + code + ".html";
    return content + "privacy.html";
}

void SettingsPanel::settingsButton(const std::string& handler) {
    closeSettings();
    if (handler == "fl_creditsHandler") {
        credits_.show();
        return;
    }
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    if (handler == "fl_TapHandlerrate") {
        openLink(g_, reviewLink(g_.settings));
    } else if (handler == "fl_TapHandlerPrivacy") {
        const std::string configured = LP_PRIVACY_URL;
        openLink(g_, !configured.empty() ? configured : fileUrl(privacyPage()));
    }
}

}  // namespace lp
