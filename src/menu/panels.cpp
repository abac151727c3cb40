// The settings panel (difficulty check boxes; OK, Review, Privacy, Credits)
// and the credits panel.
#include <cctype>

#include "menu/menu.hpp"

namespace lp {

namespace {

// Wires the buttons of two panels and runs them. panelsSetup attaches the tap handlers, and
// openSettings shows the settings panel with the current difficulty ticked. A tap on a box changes
// g_.fields.Difficulty at once, while saveDifficulty waits until settingsButton closes the panel.
// Clips are looked up by name at each use, and a missing one is skipped.
const char* kBoxes[] = {"EasyCheckbox", "NormalCheckbox", "HardCheckbox"};

// A file address for a local path: everything but unreserved characters and
// the slashes is percent-encoded, so a space or a '#' in the path stays a path.
std::string fileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // The unsigned type keeps bytes above 127 non-negative, which std::isalnum requires and which
    // keeps c >> 4 within the 16 hex digits.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace

void Menu::hidePanels() {
    if (ClipPtr c = g_.named("credits")) c->setVisible(false);
    if (ClipPtr c = g_.named("settings")) c->setVisible(false);
}

void Menu::panelsSetup() {
    ClipPtr settings = g_.named("settings");
    ClipPtr credits = g_.named("credits");
    // Each handler holds its own copy of fn, since the parameter is gone once tap returns.
    auto tap = [](const ClipPtr& panel, const char* control, const char* key, std::function<void()> fn) {
        if (!panel) return;
        if (ClipPtr c = panel->find(control)) c->on("touchTap", key, [fn](Event&) { fn(); });
    };
    tap(settings, "Privacy_btn", "fl_TapHandlerPrivacy", [this] { settingsButton("fl_TapHandlerPrivacy"); });
    tap(settings, "Review_btn", "fl_TapHandlerrate", [this] { settingsButton("fl_TapHandlerrate"); });
    tap(settings, "Credits_btn", "fl_creditsHandler", [this] { settingsButton("fl_creditsHandler"); });
    tap(credits, "creditsokbtn", "saveText", [this] { saveText(); });
    tap(settings, "okbtn", "saveSettings", [this] { settingsButton("saveSettings"); });
    tap(settings, "EasyCheckbox", "fl_EasyCheckbox", [this] { fl_Checkbox("Easy"); });
    tap(settings, "HardCheckbox", "fl_HardCheckbox", [this] { fl_Checkbox("Hard"); });
    tap(settings, "NormalCheckbox", "fl_NormalCheckbox", [this] { fl_Checkbox("Normal"); });
    voicePageSetup();
}

// Ticks the box of `difficulty` and clears the others.
static void tick(const ClipPtr& settings, const std::string& difficulty) {
    if (!settings) return;
    // The name built here must match an entry of kBoxes: "Easy" gives "EasyCheckbox". Frame 2
    // shows a box ticked, frame 1 clear.
    const std::string ticked = difficulty + "Checkbox";
    if (ClipPtr c = settings->find(ticked)) c->gotoAndStop(2);
    for (const char* b : kBoxes)
        if (ticked != b)
            if (ClipPtr c = settings->find(b)) c->gotoAndStop(1);
}

void Menu::openSettings() {
    const std::string d = g_.fields.Difficulty.value_or("");
    // An unset or unknown difficulty shows as Normal; the field itself stays as it was.
    tick(g_.named("settings"), d == "Easy" || d == "Hard" ? d : "Normal");
    if (ClipPtr s = g_.named("settings"))  // the panel opens on its first page
        if (ClipPtr page = s->find("voicePage")) page->setVisible(false);
    // High quality lasts while the panel is open; settingsButton sets it back to Low, except on
    // the way to the credits.
    if (g_.platform.device) g_.platform.device->setQuality(Quality::High);
    if (ClipPtr s = g_.named("settings")) s->setVisible(true);
}

void Menu::fl_Checkbox(const std::string& difficulty) {
    tick(g_.named("settings"), difficulty);
    g_.fields.Difficulty = difficulty;
    g_.play(g_.sounds.field("buttonSound"));
}

void Menu::settingsButton(const std::string& handler) {
    // Runs before the handler is examined, so every button saves, not just OK. "saveSettings"
    // matches no branch below and only closes the panel.
    difficulty_.saveDifficulty();
    g_.play(g_.sounds.field("buttonSound"));
    if (ClipPtr s = g_.named("settings")) s->setVisible(false);
    if (handler == "fl_creditsHandler") {
        if (ClipPtr c = g_.named("credits")) c->setVisible(true);
        return;
    }
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    if (handler == "fl_TapHandlerrate") {
        openLink(storeLink(LP_STORE_ID_SELF));
    } else if (handler == "fl_TapHandlerPrivacy") {
        const std::string configured = LP_PRIVACY_URL;
        openLink(!configured.empty() ? configured : fileUrl(g_.platform.dataRoot + "/content/privacy.html"));
    }
}

void Menu::saveText() {
    g_.play(g_.sounds.field("buttonSound"));
    if (ClipPtr c = g_.named("credits")) c->setVisible(false);
}

}  // namespace lp
