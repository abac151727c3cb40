// Start-up (the menu's set-up) and the lifecycle handlers.
#include "app/state.hpp"

namespace lp {

namespace {
constexpr int kMusicLoops = 2147483647;  // 2^31 - 1: until something stops it
}

void AppRoot::State::menuSetup() {
    // 1. display: low quality; show-all scaling and top alignment are the shell's.
    if (platform.device) platform.device->setQuality(Quality::Low);
    // 2. the music, created anew
    music = platform.audio ? platform.audio->loadMusic("music.mp3") : false;
    // 3. lifecycle handlers on the application (keyed: registering again keeps one)
    env.onApp("deactivate", "onDeactivate", [this](const std::string&) { onDeactivate(); });
    env.onApp("keyDown", "buttonPressed", [this](const std::string& k) { buttonPressed(k); });
    env.onApp("activate", "onActivate", [this](const std::string&) { onActivate(); });
    // 4. the strip; 5. the tiles
    stripSetup();
    tilesSetup();
    // 6. hold at position 1 (nothing moves the root by itself)
    // 7. shared counters and flags
    dragging = false;
    delaytouch = 500;
    count = 0;
    failcounter = 0;
    dragoffset = 3;
    // 8. panels hidden, the strip's reference position
    if (ClipPtr c = named("credits")) c->setVisible(false);
    if (ClipPtr c = named("settings")) c->setVisible(false);
    dragposition = 1024.05;
    // 9. the sound catalogue
    if (platform.audio) sounds.create(*platform.audio);
    // 10. the difficulty and its label
    loadDifficulty();
    // 11. intro voice
    if (!introsoundplayed) {
        play(sounds.field("chooseSound"));
        introsoundplayed = true;
    } else {
        play(sounds.field("chooseSound2"));
    }
    // 12. music
    if (!musicPlaying) {
        musicPlaying = true;
        if (platform.audio) platform.audio->playMusic("music.mp3", kMusicLoops);
    }
    // 13. Settings hold button, the panels' controls, then Upgrade and the two More-apps buttons
    holdButtonSetup(0);
    panelsSetup();
    holdButtonSetup(1);
    holdButtonSetup(2);
    holdButtonSetup(3);
    // 14. hold at position 1
}

void AppRoot::State::onDeactivate() {
    if (platform.audio) platform.audio->stopAll();
    musicPlaying = false;
    if (platform.device) platform.device->setIdleMode(IdleMode::Normal);
}

void AppRoot::State::onActivate() {
    if (position == 1 && !musicPlaying) {
        musicPlaying = true;
        if (platform.audio) platform.audio->playMusic("music.mp3", kMusicLoops);
    }
    if (platform.device) platform.device->setIdleMode(IdleMode::KeepAwake);
}

// The Back key is swallowed on every screen: the shell never acts on it, and
// nothing here changes the position. Other keys are ignored.
void AppRoot::State::buttonPressed(const std::string&) {}

}  // namespace lp
