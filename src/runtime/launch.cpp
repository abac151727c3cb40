#include "runtime/launch.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app_root.hpp"
#include "app/settings/resolve_settings.hpp"
#include "app/settings/screen_language.hpp"
#include "app/settings/voice_store.hpp"
#include "platform/common/file_storage.hpp"
#include "automation/trace_writer.hpp"
#include "engine/text_escape.hpp"
#include "platform/recording.hpp"
#include "platform/sdl/offscreen_backend.hpp"
#include "platform/sdl/sdl_memory.hpp"
#include "runtime/loops.hpp"
#include "runtime/stop_signals.hpp"

#ifndef LP_VERSION
#define LP_VERSION "0"
#endif

namespace lp {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// The content loads while the window opens (a browser build has no thread to spare).
#ifdef __EMSCRIPTEN__
constexpr auto kContentLaunch = std::launch::deferred;
#else
constexpr auto kContentLaunch = std::launch::async;
#endif

uint64_t clockSeed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

double hundredths(double ms) { return std::round(ms * 100) / 100; }
double sinceStart(const Run& run) { return hundredths(Ms(Clock::now() - run.started).count()); }

// The grown-ups' screens' language as a run would have it, and why: the voice as the game
// resolves it (the store's choice included), its language when the game has texts in it.
// The grown-ups' screens' language as a run would have it, and why: the voice as the game
// resolves it, its language when the game has texts in it. --help leaves the store's choice
// out (`withStore`): it reads no file of the user's.
ScreenLanguage languageOf(const Run& run, const LaunchSetup& setup, const config::Settings& settings, bool withStore) {
    const shell::Options& o = run.options;
    struct Quiet : Log {
        void line(const std::string&) override {}
    } quiet;
    const std::string store = !o.dataDir.empty() ? o.dataDir : !setup.storeDir.empty() ? setup.storeDir : defaultStoreDir();
    const std::vector<VoiceDef> voices = findVoices(run.dataRoot, withStore ? store : "", &quiet);
    VoicePrefs prefs;
    prefs.option = o.voice;
    prefs.locale = systemMessageLocale();
    prefs.configured = settings.voice.value.value_or("");
    std::optional<std::string> stored;
    if (withStore)
        if (std::unique_ptr<Storage> s = makeFileStorage(store, quiet))
            if (auto kv = s->open("Voice")) stored = kv->get("VoiceName");
    const std::string id = resolveVoice(voices, prefs, stored);
    return screenLanguage(voices, id, voiceSource(voices, prefs, stored), [&](const std::string& c) {
        std::string why;
        return loadTranslation(run.dataRoot, c, why) != nullptr;
    });
}

// --help (and a bad option's usage) in the language the screens would take.
std::string usageText(const Run& run, const LaunchSetup& setup) {
    const config::Loaded c = config::loadConfig(config::processEnv, config::readFileFromDisk, run.options.config);
    const ScreenLanguage lang = languageOf(run, setup, c.settings, false);
    std::string why;
    const std::shared_ptr<const Translation> t = loadTranslation(run.dataRoot, lang.code, why);
    return shell::usage(t.get());
}

// --help, --version, a bad option, --show-config and --replay's script: the status when the
// run ends before anything is made.
std::optional<int> readCommandLine(int argc, char** argv, const LaunchSetup& setup, Run& run) {
    shell::Options& o = run.options;
    if (const std::string bad = shell::parseArgs(argc, argv, o); !bad.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n%s", bad.c_str(), usageText(run, setup).c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(usageText(run, setup).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("little-puzzles %s\n", LP_VERSION);
        return 0;
    }
    if (setup.options) setup.options(o);
    // The settings files, then the options over them.
    run.config = config::loadConfig(config::processEnv, config::readFileFromDisk, o.config);
    if (const std::string bad = shell::applyOptions(o, run.config.settings, run.dataRoot + "/content"); !bad.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n", bad.c_str());
        return 2;
    }
    if (o.listPuzzles) return shell::listPuzzles(run.dataRoot + "/content") ? 0 : 2;
    if (o.showConfig) {
        std::vector<std::string> looked = config::configFiles(config::processEnv);
        if (!o.config.empty()) looked.push_back(o.config);
        shell::showConfig(run.config, looked);
        const ScreenLanguage lang = languageOf(run, setup, run.config.settings, true);
        std::printf("language = %s  # the screens' texts: %s\n", lang.code.c_str(), lang.from.c_str());
        return 0;
    }
    if (!o.replay.empty()) {
        std::vector<std::string> errors;
        if (!loadScript(o.replay, run.script, errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            return 2;
        }
    }
    return std::nullopt;
}

ShellOptions windowOptions(const Run& run, const LaunchSetup& setup) {
    const shell::Options& o = run.options;
    const bool kiosk = run.config.settings.kiosk.value.value_or(false);
    ShellOptions so;
    so.fullscreen = o.fullscreen || kiosk;  // a classroom kiosk fills the screen
    so.kiosk = kiosk;
    so.hideCursor = run.config.settings.hideCursor.value.value_or(kiosk);
    so.early = run.early;
    so.windowW = o.windowW;
    so.windowH = o.windowH;
    so.renderer = o.renderer == "gpu"        ? RendererChoice::Gpu
                  : o.renderer == "software" ? RendererChoice::Software
                                             : RendererChoice::Auto;
    if (setup.window) setup.window(so);
    const Point stage = stageSizeOf(run.dataRoot + "/content");
    so.stageW = stage.x;
    so.stageH = stage.y;
    return so;
}

SessionOptions sessionOptions(Run& run) {
    const shell::Options& o = run.options;
    SessionOptions opts;
    opts.dataRoot = run.dataRoot;
    opts.traceFile = o.trace;
    opts.userDataDir = run.storeDir;
    opts.voicePrefs.option = o.voice;
    opts.voicePrefs.locale = systemMessageLocale();
    opts.timing = run.timing;
    opts.settings = resolveSettings(run.config.settings);
    opts.voicePrefs.configured = opts.settings.voice.value_or("");
    opts.content = [&run] { return run.content.get(); };
    return opts;
}

}  // namespace

bool Run::outputFailed() const {
    return recorder.failed() || (session && session->traceWriter().failed());
}

std::optional<int> launch(int argc, char** argv, const LaunchSetup& setup, Run& run) {
    run.started = Clock::now();
    setUpLargeBlocks();  // before SDL allocates anything
    const char* timingEnv = std::getenv("LP_TIMING");
    run.timing = timingEnv && *timingEnv && std::string(timingEnv) != "0";
    // The data first: --puzzle is checked against its boards.
    run.dataRoot = !setup.dataRoot.empty() ? setup.dataRoot : findDataDir(argc > 0 ? argv[0] : "little-puzzles");
    if (std::optional<int> status = readCommandLine(argc, argv, setup, run)) return status;
    const shell::Options& o = run.options;

    run.storeDir = !o.dataDir.empty() ? o.dataDir : !setup.storeDir.empty() ? setup.storeDir : defaultStoreDir();
    run.seed = o.seed ? *o.seed : run.script.seed ? *run.script.seed : clockSeed();
    BackendOptions bo;
    bo.dataRoot = run.dataRoot;
    bo.storeDir = run.storeDir;
    bo.seed = run.seed;
    bo.logFile = run.config.settings.logFile.value.value_or("");  // appended to, beside standard error
    if (!o.record.empty() && !run.recorder.open(o.record)) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n", run.recorder.error().c_str());
        return 2;
    }

    // A window's first frame is the menu (unless --puzzle opens a board): once the content
    // thread knows the menu's pictures, they decode while the window opens too.
    if (!o.headless && !o.puzzle && kContentLaunch == std::launch::async)
        run.early = std::make_shared<EarlyPictures>(run.dataRoot);
    run.content = std::async(kContentLaunch, [dataRoot = run.dataRoot, early = run.early] {
        LoadedContent c = loadSessionContent(dataRoot);
        if (early) early->start(imagesAt(c.layout, *c.env, 1));
        return c;
    });

    Backend backend;
    if (o.headless) {
        bo.outputW = o.windowW, bo.outputH = o.windowH;  // (the frame its screenshots show)
        backend = makeOffscreenBackend(bo);
        installStopHandlers(false);
    } else {
        run.shell = std::make_unique<SdlShell>(windowOptions(run, setup));
        if (!run.shell->ok()) {
            std::fprintf(stderr, "little-puzzles: cannot open the window: %s\n", run.shell->error().c_str());
            return 1;
        }
        run.phases["window_ms"] = sinceStart(run);
        backend = run.shell->makeBackend(bo);
        run.pollSignals = installStopHandlers(true);
    }
    if (setup.backend) setup.backend(backend, run.shell != nullptr);
    if (!o.captureFrom.empty() && backend.log) backend.capture = makeWavCapture(o.captureFrom, *backend.log);
    run.phases["backend_ms"] = sinceStart(run);

    run.session = std::make_unique<Session>(std::move(backend), sessionOptions(run));
    Session& session = *run.session;
    run.phases["content_ms"] = sinceStart(run);
    if (!session.traceOpen()) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n", session.traceWriter().error().c_str());
        return 2;
    }
    if (Log* log = session.backend().log.get()) {
        const std::string name = setup.logName.empty() ? "little-puzzles " LP_VERSION : setup.logName;
        log->line(name + ", seed " + std::to_string(run.seed) + ", data " + escapePathForMessage(run.dataRoot) + ", store " +
                  escapePathForMessage(run.storeDir));
        for (const std::string& m : run.config.messages) log->line(m);
    }
    if (!o.record.empty()) {
        run.recorder.begin(run.seed);
        session.setRecorder(&run.recorder);
    }
    session.setStopCheck([&run] { return stopSignalled() || run.outputFailed(); });
    return std::nullopt;
}

void startRun(Run& run) {
    if (!run.outputFailed()) run.session->start();
    if (run.options.puzzle && !run.outputFailed()) run.session->app().openTile(*run.options.puzzle);
    run.phases["launch_ms"] = sinceStart(run);
}

void showFirstFrame(Run& run) {
    Session& session = *run.session;
    if (run.shell) {
        session.present(true);
        run.phases["firstframe_ms"] = sinceStart(run);
        // The same clock as CLOCK_MONOTONIC, so a launcher can take the time from before exec.
        run.phases["clock_ms"] = hundredths(Ms(Clock::now().time_since_epoch()).count());
        if (Log* log = session.backend().log.get()) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.1f", Ms(Clock::now() - run.started).count());
            log->line(std::string("first frame shown after ") + ms + " ms");
        }
    }
    if (!run.timing) return;
    // ms from the launch; audio_clock_ms: the intro voice and the music had started
    if (run.shell) run.phases["audio_clock_ms"] = hundredths(run.shell->audioReadyAtMs());
    if (run.early && run.early->decodedAtMs() >= 0) {
        // the menu's pictures decoded while the window opened: when they were done, and
        // how long the first frame waited for them
        run.phases["pictures_ms"] = hundredths(run.early->decodedAtMs() - Ms(run.started.time_since_epoch()).count());
        run.phases["pictures_wait_ms"] = hundredths(run.early->waitedMs());
    }
    session.trace().record("startup", run.phases);
}

int replayScript(Run& run, bool paced) {
    const RunResult r = paced ? runPacedReplay(run.script, *run.session, *run.shell, run.pollSignals)
                              : runScript(run.script, *run.session);
    if (r.ok) return 0;
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 2;
}

int play(Run& run) {
    if (run.outputFailed()) return 0;  // nothing more to run
    if (!run.options.replay.empty()) return replayScript(run, run.shell != nullptr);
    if (run.shell)
        runLive(*run.session, *run.shell, run.pollSignals);
    else
        runHeadless(*run.session);
    return 0;
}

int finishRun(Run& run, int status) {
    if (run.shell) run.shell->hideWindow();
    // The game plays on without a broken content file (its board stays shut), but
    // the run still says it was not whole: exit 2, as for a bad script line.
    if (status == 0 && !run.session->contentReport().ok()) status = 2;
    TraceWriter& trace = run.session->traceWriter();
    run.recorder.finish();
    run.recorder.close();
    trace.close();
    if (run.outputFailed()) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n",
                     (run.recorder.failed() ? run.recorder.error() : trace.error()).c_str());
        return 1;
    }
    return status;
}

}  // namespace lp
