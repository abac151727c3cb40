// little-puzzles: parses the command line, builds the platform, and runs the
// session live in a window, headless in real time, or from a replay script.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_root.hpp"
#include "shell/command_line.hpp"
#include "app/settings/config_file.hpp"
#include "app/settings/resolve_settings.hpp"
#include "automation/pacer.hpp"
#include "automation/script.hpp"
#include "automation/session.hpp"
#include "automation/trace.hpp"
#include "platform/sdl/early_pictures.hpp"
#include "platform/sdl/headless_backend.hpp"
#include "platform/recording.hpp"
#include "platform/sdl/sdl_memory.hpp"
#include "platform/sdl/sdl_shell.hpp"

#ifndef LP_VERSION
#define LP_VERSION "0"
#endif

namespace {

using lp::Session;
using lp::shell::applyOptions;
using lp::shell::kUsage;
using lp::shell::Options;
using lp::shell::parseArgs;
using lp::shell::showConfig;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kTickMs = 1000.0 / lp::Env::kTicksPerSecond;
constexpr int kMaxCatchUp = lp::Pacer::kMaxCatchUp;
constexpr int kSignalPollMs = 250;    // idle wait when no one turns SIGTERM into an event

volatile std::sig_atomic_t g_stop = 0;
extern "C" void onStopSignal(int) { g_stop = 1; }

// SIGTERM and SIGINT set g_stop. With onlyIfDefault, a handler someone else
// installed (SDL turns these signals into a quit event) is left in place.
// Returns true when g_stop is what will report them.
bool installStopHandlers(bool onlyIfDefault) {
    bool mine = true;
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction cur {};
        sigaction(sig, nullptr, &cur);
        if (onlyIfDefault && cur.sa_handler != SIG_DFL) {
            mine = false;
            continue;
        }
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: a sleep or wait ends early
        sigaction(sig, &sa, nullptr);
    }
    return mine;
}

// A script played in a window at the pace of real time, so it can be watched.
class PacedReplay : public lp::ScriptTarget {
public:
    PacedReplay(Session& s, lp::SdlShell& shell, bool pollSignals)
        : s_(s), shell_(shell), pollSignals_(pollSignals), anchor_(Clock::now()) {}

    void tick() override {
        s_.tick();
        ++ticks_;
        s_.present(shell_.needsRedraw());
        const auto due = anchor_ + std::chrono::duration_cast<Clock::duration>(Ms(ticks_ * kTickMs));
        auto now = Clock::now();
        if (now > due + std::chrono::duration_cast<Clock::duration>(Ms(kMaxCatchUp * kTickMs))) {
            anchor_ = now;  // far behind: go on from here rather than rush
            ticks_ = 0;
            return;
        }
        while (!quit_ && !s_.stopRequested() && (now = Clock::now()) < due) {
            int ms = static_cast<int>(Ms(due - now).count()) + 1;
            if (pollSignals_ && ms > kSignalPollMs) ms = kSignalPollMs;
            for (const lp::ShellEvent& e : shell_.waitEvents(ms))
                if (e.kind == lp::ShellEvent::Kind::Quit) quit_ = true;  // the script owns the input
        }
    }
    void touch(const lp::TouchInput& in) override { s_.touch(in); }
    void key(const std::string& name) override { s_.key(name); }
    void activate() override { s_.activate(); }
    void deactivate() override { s_.deactivate(); }
    void dump() override { s_.dump(); }
    bool screenshot(const std::string& file) override { return s_.screenshot(file); }
    std::optional<lp::Point> locate(const std::string& name) override { return s_.locate(name); }
    bool stopRequested() override { return quit_ || s_.stopRequested(); }

private:
    Session& s_;
    lp::SdlShell& shell_;
    bool pollSignals_;
    Clock::time_point anchor_;
    int64_t ticks_ = 0;
    bool quit_ = false;
};

// The live loop: ticks paced by real time (automation/pacer.hpp), inputs
// between ticks, a frame only when something changed; when nothing moves it
// waits for input (or the next delayed call) and costs nothing.
void liveLoop(Session& s, lp::SdlShell& shell, bool pollSignals) {
    lp::Env& env = s.env();
    const auto origin = Clock::now();
    auto nowMs = [&] { return Ms(Clock::now() - origin).count(); };
    lp::Pacer pacer(nowMs(), env.ticks());
    bool redraw = true;
    while (!s.stopRequested()) {
        pacer.beginRound();
        const double now = nowMs();
        while (pacer.due(now, env.ticks(), s.moving())) s.tick();
        s.present(redraw || shell.needsRedraw());
        redraw = false;

        int timeout = pacer.waitMs(nowMs(), env.ticks(), s.moving(), env.ticker().nextDueMs());
        const bool forever = timeout < 0;
        if (pollSignals && (forever || timeout > kSignalPollMs)) timeout = kSignalPollMs;
        const std::vector<lp::ShellEvent> events = shell.waitEvents(timeout);
        if (forever) pacer.resumeAfterIdle(nowMs(), env.ticks());
        for (const lp::ShellEvent& e : events) {
            switch (e.kind) {
            case lp::ShellEvent::Kind::Touch: s.touch(e.touch); break;
            case lp::ShellEvent::Kind::Key: s.key(e.key); break;  // Back never quits
            case lp::ShellEvent::Kind::Activate:
                s.activate();
                redraw = true;
                break;
            case lp::ShellEvent::Kind::Deactivate: s.deactivate(); break;
            case lp::ShellEvent::Kind::Quit: return;
            }
        }
    }
}

// Headless without a script: ticks in real time until SIGTERM.
void headlessLoop(Session& s) {
    const auto start = Clock::now();
    int64_t n = 0;
    while (!s.stopRequested()) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(Ms((n + 1) * kTickMs)));
        if (s.stopRequested()) break;
        s.tick();
        ++n;
    }
}

uint64_t clockSeed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    // Pictures and textures are large blocks made and freed as screens change: keep them out of
    // the heap (glibc would raise this threshold after the first free), so freeing one gives its
    // memory back at once and a screen change does not leave the process larger.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(lp::kLargeBlockBytes));
    // The decoding and scaling threads make only small blocks beside the large ones: one heap
    // for all of them, not one each, whose freed pages the process would keep (1.5-2 MiB in a
    // window at 1024 x 768).
    mallopt(M_ARENA_MAX, 2);
    // ... and keep the ones a frame frees for the ones it makes, so that a new screen's pictures
    // are not written into fresh pages (released again at the end of the frame).
    lp::keepLargeBlocks();
    // LP_TIMING=1 adds timing records to the trace (bench/): the start-up's phases and one
    // record per presented frame. The default trace stays as it is.
    const char* timingEnv = std::getenv("LP_TIMING");
    const bool timing = timingEnv && *timingEnv && std::string(timingEnv) != "0";
    auto sinceStart = [&] { return std::round(Ms(Clock::now() - started).count() * 100) / 100; };
    nlohmann::json phases = nlohmann::json::object();
    Options o;
    const std::string bad = parseArgs(argc, argv, o);
    if (!bad.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n%s", bad.c_str(), kUsage);
        return 2;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.version) {
        std::printf("little-puzzles %s\n", LP_VERSION);
        return 0;
    }

    // The settings files, then the options over them.
    lp::config::Loaded config = lp::config::loadConfig();
    if (const std::string badOption = applyOptions(o, config.settings); !badOption.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n", badOption.c_str());
        return 2;
    }
    if (o.showConfig) {
        showConfig(config, lp::config::configFiles(lp::config::processEnv));
        return 0;
    }
    const bool kiosk = config.settings.kiosk.value.value_or(false);

    lp::Script script;
    if (!o.replay.empty()) {
        std::vector<std::string> errors;
        if (!lp::loadScript(o.replay, script, errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            return 2;
        }
    }

    const std::string dataRoot = lp::findDataDir(argc > 0 ? argv[0] : "little-puzzles");
    lp::BackendOptions bo;
    bo.dataRoot = dataRoot;
    bo.storeDir = o.dataDir.empty() ? lp::defaultStoreDir() : o.dataDir;
    bo.seed = o.seed ? *o.seed : script.seed ? *script.seed : clockSeed();

    lp::ScriptRecorder recorder;
    if (!o.record.empty() && !recorder.open(o.record)) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n", recorder.error().c_str());
        return 2;
    }

    // The content loads while the window opens (a browser build has no thread to spare).
#ifdef __EMSCRIPTEN__
    constexpr auto kContentLaunch = std::launch::deferred;
#else
    constexpr auto kContentLaunch = std::launch::async;
#endif
    // A window's first frame is the menu (unless --puzzle opens a board): once the content
    // thread knows the menu's pictures, they decode while the window opens too.
    std::shared_ptr<lp::EarlyPictures> early;
    if (!o.headless && !o.puzzle && kContentLaunch == std::launch::async)
        early = std::make_shared<lp::EarlyPictures>(dataRoot);
    std::future<lp::LoadedContent> content = std::async(kContentLaunch, [dataRoot, early] {
        lp::LoadedContent c = lp::loadSessionContent(dataRoot);
        if (early) early->start(lp::imagesAt(c.layout, *c.env, 1));
        return c;
    });

    std::unique_ptr<lp::SdlShell> shell;
    lp::Backend backend;
    bool pollSignals = true;
    if (o.headless) {
        backend = lp::makeHeadlessBackend(bo);
        installStopHandlers(false);
    } else {
        lp::ShellOptions so;
        so.fullscreen = o.fullscreen || kiosk;  // a classroom kiosk fills the screen
        so.kiosk = kiosk;
        so.early = early;
        so.windowW = o.windowW;
        so.windowH = o.windowH;
        so.renderer = o.renderer == "gpu"        ? lp::RendererChoice::Gpu
                      : o.renderer == "software" ? lp::RendererChoice::Software
                                                 : lp::RendererChoice::Auto;
        const lp::Point stage = lp::stageSizeOf(dataRoot + "/content");
        so.stageW = stage.x;
        so.stageH = stage.y;
        shell = std::make_unique<lp::SdlShell>(so);
        if (!shell->ok()) {
            std::fprintf(stderr, "little-puzzles: cannot open the window: %s\n", shell->error().c_str());
            return 1;
        }
        phases["window_ms"] = sinceStart();
        backend = shell->makeBackend(bo);
        pollSignals = installStopHandlers(true);
    }

    if (!o.captureFrom.empty() && backend.log) backend.capture = lp::makeWavCapture(o.captureFrom, *backend.log);
    phases["backend_ms"] = sinceStart();
    lp::SessionOptions opts;
    opts.dataRoot = dataRoot;
    opts.traceFile = o.trace;
    opts.userDataDir = bo.storeDir;
    opts.voicePrefs.option = o.voice;
    opts.voicePrefs.locale = lp::systemMessageLocale();
    opts.timing = timing;
    opts.tapToPlace = o.tapToPlace;
    opts.scanMs = o.scanMs;
    opts.settings = lp::resolveSettings(config.settings);
    opts.voicePrefs.configured = opts.settings.voice.value_or("");
    opts.content = [&content] { return content.get(); };
    Session session(std::move(backend), opts);
    phases["content_ms"] = sinceStart();
    if (!session.traceOpen()) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n", session.traceWriter().error().c_str());
        return 2;
    }
    // A trace or recording that cannot be written ends the run: what it shows would be wrong.
    lp::TraceWriter& traceWriter = session.traceWriter();
    auto outputFailed = [&] { return recorder.failed() || traceWriter.failed(); };
    if (lp::Log* log = session.backend().log.get()) {
        log->line("little-puzzles " LP_VERSION ", seed " + std::to_string(bo.seed) + ", data " + dataRoot +
                  ", store " + bo.storeDir);
        for (const std::string& m : config.messages) log->line(m);
    }
    if (!o.record.empty()) {
        recorder.begin(bo.seed);
        session.setRecorder(&recorder);
    }
    session.setStopCheck([&] { return g_stop != 0 || outputFailed(); });
    if (!outputFailed()) session.start();
    if (o.puzzle && !outputFailed()) session.app().openTile(*o.puzzle);
    phases["launch_ms"] = sinceStart();
    if (shell) {
        session.present(true);
        phases["firstframe_ms"] = sinceStart();
        // The same clock as CLOCK_MONOTONIC, so a launcher can take the time from before exec.
        phases["clock_ms"] = std::round(Ms(Clock::now().time_since_epoch()).count() * 100) / 100;
        if (lp::Log* log = session.backend().log.get()) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.1f", Ms(Clock::now() - started).count());
            log->line(std::string("first frame shown after ") + ms + " ms");
        }
    }
    if (timing) {
        // ms from the start of main; audio_clock_ms: the intro voice and the music had started
        if (shell) phases["audio_clock_ms"] = std::round(shell->audioReadyAtMs() * 100) / 100;
        if (early && early->decodedAtMs() >= 0) {
            // the menu's pictures decoded while the window opened: when they were done, and
            // how long the first frame waited for them
            const double doneMs = early->decodedAtMs() - Ms(started.time_since_epoch()).count();
            phases["pictures_ms"] = std::round(doneMs * 100) / 100;
            phases["pictures_wait_ms"] = std::round(early->waitedMs() * 100) / 100;
        }
        session.trace().record("startup", phases);
    }

    int status = 0;
    if (outputFailed()) {
        // nothing more to run
    } else if (!o.replay.empty()) {
        lp::RunResult r;
        if (shell) {
            PacedReplay paced(session, *shell, pollSignals);
            r = lp::runScript(script, paced);
            session.present();  // what the last lines did, even without a tick after them
        } else {
            r = lp::runScript(script, session);
        }
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            status = 2;
        }
    } else if (shell) {
        liveLoop(session, *shell, pollSignals);
    } else {
        headlessLoop(session);
    }
    if (shell) shell->hideWindow();
    // The game plays on without a broken content file (its board stays shut), but
    // the run still says it was not whole: exit 2, as for a bad script line.
    if (status == 0 && !session.contentReport().ok()) status = 2;
    recorder.finish();
    recorder.close();
    traceWriter.close();
    if (outputFailed()) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n",
                     (recorder.failed() ? recorder.error() : traceWriter.error()).c_str());
        return 1;
    }
    return status;
}
