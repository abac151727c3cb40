/*
 * Sorts settings by where they came from. For difficulty, volume, toggles and scan, a command-line
 * value goes to a field for this run and any other to the default's field, so both stay apart; the
 * remaining settings take one value whatever its source. The command line is known by its file
 * name, kCommandLine, but the lock's note goes by the tier, so a Source needs both to agree.
 */
#include "app/settings/resolve_settings.hpp"
#include "engine/translation.hpp"

namespace lp {

namespace {
const char* noteOf(config::Tier t) {
    switch (t) {
        case config::Tier::System: return N_("This computer's settings file chooses:");
        case config::Tier::User: return N_("This user's settings file chooses:");
        case config::Tier::Profile: return N_("The class profile chooses:");
        case config::Tier::CommandLine: return N_("This run's command line chooses:");
    }
    return "";
}
}  // namespace

GameSettings resolveSettings(const config::Settings& s) {
    GameSettings g;
    if (s.difficulty.value) {
        const std::string d = config::difficultyText(*s.difficulty.value);
        if (s.difficulty.from.file == config::kCommandLine)
            g.runDifficulty = d;
        else
            g.fileDifficulty = d;
    }
    // Making the key mandatory locks the difficulty even when lockDifficulty is unset or false.
    g.lockDifficulty = s.lockDifficulty.value.value_or(false) || s.isMandatory("difficulty");
    // The note names whose difficulty holds: the difficulty's source, else the lock's.
    const config::Source& lockFrom = s.difficulty.value ? s.difficulty.from
                                     : s.lockDifficulty.value ? s.lockDifficulty.from
                                                              : s.mandatoryFrom;
    // The note is filled in even without a lock: with nothing set, the default tier of
    // mandatoryFrom gives the system's text. It has meaning only together with lockDifficulty.
    g.lockNote = noteOf(lockFrom.tier);
    if (s.volume.value) (s.volume.from.file == config::kCommandLine ? g.runVolume : g.volume) = s.volume.value;
    g.lockVolume = s.isMandatory("volume");
    g.homeAfterIdleSeconds = s.homeAfterIdle.value.value_or(0);
    // An unset gate compares unequal to HoldTask, so it gives false, as Hold does.
    g.taskGate = s.adultGate.value == config::AdultGate::HoldTask;
    for (size_t i = 0; i < kToggleCount; ++i) {
        g.toggles[i].locked = s.isMandatory(kToggles[i].key);
        if (const config::Setting<bool>& t = s.toggles[i]; t.value) {
            if (t.from.file == config::kCommandLine)
                g.toggles[i].forRun = *t.value;
            else
                g.toggles[i].byDefault = *t.value;
        }
    }
    g.voice = s.voice.value;
    g.lockScan = s.isMandatory("scan");
    // From here on an unset list and an empty one look the same.
    g.puzzles = s.puzzles.value.value_or(std::vector<std::string>{});
    g.recorder = s.recorder.value.value_or(true);
    g.storeButtons = s.storeButtons.value.value_or(true);
    g.storeEdition = LP_STORE_EDITION;
    if (s.scan.value) (s.scan.from.file == config::kCommandLine ? g.runScanMs : g.scanMs) = s.scan.value;
    return g;
}

}  // namespace lp
