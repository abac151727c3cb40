// From the command line to a running session, the same for the desktop and the browser:
// the options over the settings files, the replay script, the platform (a window or
// headless), the content (loaded while the window opens) and the session; then the
// run's end. Each main() adds only what is its own.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/settings/config_file.hpp"
#include "automation/script.hpp"
#include "platform/sdl/early_pictures.hpp"
#include "platform/sdl/sdl_shell.hpp"
#include "runtime/session.hpp"
#include "shell/command_line.hpp"

namespace lp {

// What differs between the places the game runs in; the defaults are the desktop's.
struct LaunchSetup {
    std::string dataRoot;  // the game's data; empty: found from the binary's place (findDataDir)
    std::string storeDir;  // the store when --data-dir names none; empty: defaultStoreDir()
    std::string logName;   // the log's first words; empty: "little-puzzles VERSION"
    // Each may change what the launch made before it is used.
    std::function<void(shell::Options&)> options{};             // the command line, read
    std::function<void(ShellOptions&)> window{};                 // the window's, from the options
    std::function<void(Backend&, bool windowed)> backend{};      // the platform, made
};

// One run of the game, from the launch to its end. It stays where it was made: the
// session's stop check refers to it.
struct Run {
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    shell::Options options;
    config::Loaded config;
    Script script;            // --replay's
    ScriptRecorder recorder;  // --record's
    std::string dataRoot, storeDir;
    uint64_t seed = 0;
    std::shared_ptr<EarlyPictures> early;      // the menu's pictures, decoding while the window opens
    std::future<LoadedContent> content;
    std::unique_ptr<SdlShell> shell;           // null: headless
    bool pollSignals = true;                   // the loops look at the stop check now and then
    std::unique_ptr<Session> session;          // destroyed before the shell it draws into

    // LP_TIMING=1 adds timing records to the trace (bench/): the start-up's phases (ms from
    // the launch) and, from the session, one record per presented frame.
    bool timing = false;
    std::chrono::steady_clock::time_point started;
    nlohmann::json phases = nlohmann::json::object();

    // A trace or recording that cannot be written ends the run: what it shows would be wrong.
    bool outputFailed() const;
};

// Reads the command line and the settings files, opens the window (unless --headless),
// makes the platform and the session. Returns the exit status when the run ends here
// (--help, --version, --show-config, a bad option or script, no window, an output that
// cannot be written), having said why; nullopt when `run` is ready to start.
std::optional<int> launch(int argc, char** argv, const LaunchSetup& setup, Run& run);

// Enters the first screen (and --puzzle's board), unless an output failed already.
void startRun(Run& run);

// In a window: the first frame, drawn now; the log says when. With timing, the start-up's
// record follows.
void showFirstFrame(Run& run);

// --replay's script on the session: at the pace of real time in a window (paced), else as
// fast as it allows. The exit status: 2 when a line failed (said on stderr), else 0.
int replayScript(Run& run, bool paced);

// What the desktop runs after the first frame: the replay, the live loop in the window, or
// the headless loop until a stop signal. The exit status.
int play(Run& run);

// Ends the run: the window goes, the recording and the trace are closed. The exit status:
// `status`, or 2 when a content file was broken, or 1 when an output could not be written.
int finishRun(Run& run, int status);

}  // namespace lp
