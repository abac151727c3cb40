// Start-up (the menu's set-up) and the lifecycle handlers.
#include "app/startup.hpp"

#include "app/context/dump_table.hpp"

namespace lp {

namespace {
constexpr int kMusicLoops = 2147483647;  // 2^31 - 1: until something stops it
}

void Startup::serve(ScreenTable& screens) { screens[1].enter = [this] { menuSetup(); }; }

void Startup::menuSetup() {
    // 1. display: low quality; show-all scaling and top alignment are the shell's.
    if (g_.platform.device) g_.platform.device->setQuality(Quality::Low);
    // 2. the music, created anew
    music = g_.platform.audio ? g_.platform.audio->loadMusic("music.mp3") : false;
    // 3. lifecycle handlers on the application (keyed: registering again keeps one)
    g_.env.onApp("deactivate", "onDeactivate", [this](const std::string&) { onDeactivate(); });
    g_.env.onApp("keyDown", "buttonPressed", [this](const std::string& k) { buttonPressed(k); });
    g_.env.onApp("activate", "onActivate", [this](const std::string&) { onActivate(); });
    // 4. the strip; 5. the tiles
    menu_.stripSetup();
    menu_.tilesSetup();
    // 6. hold at position 1 (nothing moves the root by itself)
    // 7. shared counters and flags
    g_.fields.dragging = false;
    g_.fields.delaytouch = 500;
    g_.fields.count = 0;
    g_.fields.failcounter = 0;
    g_.fields.dragoffset = 3;
    // 8. panels hidden, the strip's reference position
    menu_.hidePanels();
    menu_.setStripReference();
    // 9. the sound catalogue, in the voice chosen
    voice_.load();
    voice_.createCatalogue();
    // 10. the difficulty and its label
    difficulty_.loadDifficulty();
    tapToPlace_.load();
    scan_.load();
    // 11. intro voice
    if (!introsoundplayed) {
        g_.play(g_.sounds.field("chooseSound"));
        introsoundplayed = true;
    } else {
        g_.play(g_.sounds.field("chooseSound2"));
    }
    // 12. music (music = off: never)
    if (!g_.fields.musicPlaying && g_.settings.music) {
        g_.fields.musicPlaying = true;
        if (g_.platform.audio) g_.platform.audio->playMusic("music.mp3", kMusicLoops);
    }
    // 13. Settings hold button, the panels' controls, then Upgrade and the two More-apps buttons
    menu_.holdButtonSetup(Menu::Settings);
    menu_.panelsSetup();
    menu_.holdButtonSetup(Menu::Upgrade);
    menu_.holdButtonSetup(Menu::MoreApps);
    menu_.holdButtonSetup(Menu::MoreApps2);
    // 14. hold at position 1
}

void Startup::onDeactivate() {
    if (g_.platform.audio) g_.platform.audio->stopAll();
    g_.fields.musicPlaying = false;
    if (g_.platform.device) g_.platform.device->setIdleMode(IdleMode::Normal);
}

void Startup::onActivate() {
    if (g_.position() == 1 && !g_.fields.musicPlaying && g_.settings.music) {
        g_.fields.musicPlaying = true;
        if (g_.platform.audio) g_.platform.audio->playMusic("music.mp3", kMusicLoops);
    }
    if (g_.platform.device) g_.platform.device->setIdleMode(IdleMode::KeepAwake);
}

// The Back key is swallowed on every screen: the shell never acts on it, and
// nothing here changes the position. Other keys go to the keyboard focus.
void Startup::buttonPressed(const std::string& key) {
    if (key != "back" && otherKey_) otherKey_(key);
}

void Startup::dump(nlohmann::json& out) const {
    out["introsoundplayed"] = introsoundplayed;
    out["music"] = dumpVar(music);
}

}  // namespace lp
