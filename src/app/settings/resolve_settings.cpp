#include "app/settings/resolve_settings.hpp"

namespace lp {

GameSettings resolveSettings(const config::Settings& s) {
    GameSettings g;
    if (s.difficulty.value) {
        const std::string d = config::difficultyText(*s.difficulty.value);
        if (s.difficulty.from.file == config::kCommandLine)
            g.runDifficulty = d;
        else
            g.fileDifficulty = d;
    }
    g.lockDifficulty = s.lockDifficulty.value.value_or(false);
    g.music = s.music.value.value_or(true);
    g.volume = s.volume.value;
    g.homeAfterIdleSeconds = s.homeAfterIdle.value.value_or(0);
    g.taskGate = s.adultGate.value == config::AdultGate::HoldTask;
    for (size_t i = 0; i < kToggleCount; ++i)
        if (const config::Setting<bool>& t = s.toggles[i]; t.value) {
            if (t.from.file == config::kCommandLine)
                g.toggles[i].forRun = *t.value;
            else
                g.toggles[i].byDefault = *t.value;
        }
    g.voice = s.voice.value;
    if (s.scan.value) (s.scan.from.file == config::kCommandLine ? g.runScanMs : g.scanMs) = s.scan.value;
    return g;
}

}  // namespace lp
