// The settings a run of the game is started with: what the settings files and
// the command line resolve to (app/settings/resolve_settings.hpp). The
// modules read this one small object; nothing here changes during a run.
// Everything unset or at its default leaves the game exactly as it is without
// any settings file.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context/toggles.hpp"

namespace lp {

// One of kToggles as the settings files and the command line set it.
struct ToggleSetting {
    bool byDefault = false;       // the settings files' (else the toggle's own): holds while the store holds no grown-up's choice
    std::optional<bool> forRun;   // the command line's: for this run; the store is neither read nor written for it
    bool locked = false;          // a mandatory key: the value above holds, the panel cannot change it
};

// Each toggle at its own default, as no settings file sets it.
constexpr std::array<ToggleSetting, kToggleCount> defaultToggles() {
    std::array<ToggleSetting, kToggleCount> t{};
    for (std::size_t i = 0; i < kToggleCount; ++i) t[i].byDefault = kToggles[i].on;
    return t;
}

struct GameSettings {
    // "Easy", "Normal" or "Hard" from a settings file: the difficulty while the
    // store holds no grown-up's choice.
    std::optional<std::string> fileDifficulty;
    // --difficulty: holds for this run, over the stored choice, until a
    // grown-up saves one in the panel; never written to the store itself.
    std::optional<std::string> runDifficulty;
    // The difficulty in force (the run's, else the file's, else Easy) always
    // holds: the panel shows it with the other boxes greyed out and cannot
    // change it, and its buttons store nothing.
    bool lockDifficulty = false;
    // The panel's note over the locked difficulty, naming whose choice it is.
    std::string lockNote = "This computer's settings file chooses:";
    std::optional<int> volume;           // 0..100 for voices and effects, from a settings file: while the store holds none
    std::optional<int> runVolume;        // --volume N: for this run; the store is neither read nor written for it
    bool lockVolume = false;             // a mandatory volume: the file's (or the run's) holds, the panel cannot change it
    int homeAfterIdleSeconds = 0;        // > 0: Home after that long without a touch on a board or celebration
    bool taskGate = false;               // adult-gate = hold+task: a completed hold asks a small task first
    std::array<ToggleSetting, kToggleCount> toggles = defaultToggles();  // as kToggles lists them
    std::optional<std::string> voice;    // a voice's folder name
    std::optional<int> scanMs;           // switch scanning step, ms, while the store holds none
    std::optional<int> runScanMs;        // --scan MS: the step for this run; the store is neither read nor written for it
    std::vector<std::string> puzzles;    // the boards' names the menu shows, in that order; empty: every tile as laid out
    bool recorder = true;                // false: the voice page has no "Record our voices"
    bool storeButtons = true;            // false: the menu hides its Upgrade and More-apps buttons
    // The store edition (-DLP_EDITION=store): the Upgrade and More-apps buttons, and Review
    // opens the store's listing; the full edition has neither button, and its Review opens
    // the game's page in the software centre. The launch sets it from the build.
    bool storeEdition = false;
    bool lockScan = false;               // a mandatory scan: the file's (or the run's) step holds, the panel cannot change it

    // The difficulty the lock holds.
    std::string lockedDifficulty() const { return runDifficulty.value_or(fileDifficulty.value_or("Easy")); }
    // The toggle of that settings-file key (std::out_of_range for a key no toggle has).
    ToggleSetting& toggle(std::string_view key) { return toggles.at(toggleIndex(key)); }
    const ToggleSetting& toggle(std::string_view key) const { return toggles.at(toggleIndex(key)); }
    static std::size_t toggleIndex(std::string_view key) {
        std::size_t i = 0;
        while (i < kToggleCount && kToggles[i].key != key) ++i;
        return i;
    }
};

}  // namespace lp
