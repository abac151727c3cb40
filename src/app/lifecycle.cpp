/*
 * Registers the handlers that stop sound and allow sleep when the game is deactivated, and undo
 * this on activation.
 */
#include "app/lifecycle.hpp"

namespace lp {

void Lifecycle::install() {
    g_.env.onApp("deactivate", "onDeactivate", [this](const std::string&) { onDeactivate(); });
    g_.env.onApp("activate", "onActivate", [this](const std::string&) { onActivate(); });
}

void Lifecycle::onDeactivate() {
    if (g_.platform.audio) g_.platform.audio->stopAll();
    g_.fields.musicPlaying = false;
    if (g_.platform.device) g_.platform.device->setIdleMode(IdleMode::Normal);
}

void Lifecycle::onActivate() {
    // Only the menu, position 1, gets its music restarted here.
    if (g_.position() == 1) g_.startMusic();
    if (g_.platform.device) g_.platform.device->setIdleMode(IdleMode::KeepAwake);
}

}  // namespace lp
