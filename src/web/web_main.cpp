// The browser's entry: the same session as the desktop's, on a canvas, with one
// pass of the live loop per browser frame (emscripten_set_main_loop). The page
// (web/shell.html) turns its address into the command line, preloads the data
// into /data and keeps /store in IndexedDB.
//
//   (no options)                  the game; the first touch or key opens the audio
//   --trace FILE                  also writes the trace's lines to the console
//   --headless --replay FILE      for tests: the script runs as the desktop's headless
//                                 replay does (virtual ticks, the same trace); the
//                                 trace's lines then go to the console, each after
//                                 "lp-trace: ", and "lp: done STATUS" ends the run
//   --replay FILE (no --headless) the script runs on the game's own session, without
//                                 drawing, and the game plays on live from where it
//                                 ended (a benchmark's starting point)
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_root.hpp"
#include "app/settings/config_file.hpp"
#include "app/settings/resolve_settings.hpp"
#include "automation/pacer.hpp"
#include "automation/script.hpp"
#include "automation/session.hpp"
#include "automation/trace.hpp"
#include "platform/recording.hpp"
#include "platform/sdl/headless_backend.hpp"
#include "platform/sdl/sdl_shell.hpp"
#include "shell/command_line.hpp"

namespace {

const char* const kDataRoot = "/data";          // the page's preloaded files
const char* const kStoreDir = "/store";         // kept in IndexedDB by the page
const char* const kTraceFile = "/tmp/trace.jsonl";

// Links open in a new tab of their own (no handle back to the game's page). A page shipped
// with the game (file://, the privacy page) is in the page's memory, not on the server:
// the tab gets a copy of it.
class TabLinks : public lp::Links {
public:
    explicit TabLinks(lp::Log* log) : log_(log) {}
    bool open(const std::string& url) override {
        // With noopener the browser hands back no window, opened or not: "handed over".
        const int ok = EM_ASM_INT({
            var url = UTF8ToString($0);
            if (url.startsWith('file://')) {
                try {
                    var bytes = FS.readFile(decodeURIComponent(url.slice('file://'.length)));
                    url = URL.createObjectURL(new Blob([bytes], { type: 'text/html' }));
                } catch (e) {
                    return 0;
                }
            }
            window.open(url, '_blank', 'noopener');
            return 1;
        }, url.c_str());
        if (log_) log_->line("link: " + url + (ok ? " (a new tab)" : " is not in the page's files"));
        return ok != 0;
    }

private:
    lp::Log* log_;
};

// The store's files live in memory until the page copies them to IndexedDB: every flush
// that worked asks it to (Module.lpStoreSaved), so a reload finds what was saved.
class SyncedStore : public lp::KeyValueStore {
public:
    explicit SyncedStore(std::shared_ptr<lp::KeyValueStore> inner) : inner_(std::move(inner)) {}
    std::optional<std::string> get(const std::string& key) const override { return inner_->get(key); }
    void set(const std::string& key, const std::string& value) override { inner_->set(key, value); }
    bool flush() override {
        const bool ok = inner_->flush();
        if (ok) EM_ASM({ if (Module.lpStoreSaved) Module.lpStoreSaved(); });
        return ok;
    }

private:
    std::shared_ptr<lp::KeyValueStore> inner_;
};

class SyncedStorage : public lp::Storage {
public:
    explicit SyncedStorage(std::unique_ptr<lp::Storage> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<lp::KeyValueStore> open(const std::string& name) override {
        auto& s = stores_[name];
        if (!s) s = std::make_shared<SyncedStore>(inner_->open(name));
        return s;
    }

private:
    std::unique_ptr<lp::Storage> inner_;
    std::map<std::string, std::shared_ptr<lp::KeyValueStore>> stores_;
};

// Time spent in each pass of the loop, while a benchmark asks for it.
struct FrameTimes {
    bool on = false;
    std::vector<double> ms;
};

struct WebGame {
    std::unique_ptr<lp::SdlShell> shell;
    std::unique_ptr<lp::Session> session;
    std::unique_ptr<lp::Pacer> pacer;
    bool gesture = false;       // the first touch or key came
    bool audioReady = false;    // the audio's opening is over
    bool redraw = true;
    bool deferred = false;      // the last frame left its drawing to this one
    FrameTimes times;
};

WebGame* g_game = nullptr;
constexpr double kBusyFrameMs = 8;  // input and ticks past this: the frame draws in the next

// One pass of the live loop: the input since the last frame, the ticks now due, a frame
// when something changed. From the first touch or key on, the audio opens, a step a frame:
// browsers play no sound before a gesture, and the intro voice waits for it.
void frame(void*) {
    WebGame& g = *g_game;
    const double started = emscripten_get_now();
    lp::Session& s = *g.session;
    for (const lp::ShellEvent& e : g.shell->waitEvents(0)) {
        if (e.kind == lp::ShellEvent::Kind::Touch || e.kind == lp::ShellEvent::Kind::Key) g.gesture = true;
        switch (e.kind) {
        case lp::ShellEvent::Kind::Touch: s.touch(e.touch); break;
        case lp::ShellEvent::Kind::Key: s.key(e.key); break;  // Escape is "back"
        case lp::ShellEvent::Kind::Activate:
            s.activate();
            g.redraw = true;
            break;
        case lp::ShellEvent::Kind::Deactivate: s.deactivate(); break;
        case lp::ShellEvent::Kind::Quit: break;  // a page is closed by the browser, not the game
        }
    }
    if (g.gesture && !g.audioReady) g.audioReady = g.shell->startAudio();  // a step a frame
    lp::Env& env = s.env();
    g.pacer->beginRound();
    const double now = emscripten_get_now();
    while (g.pacer->due(now, env.ticks(), s.moving())) s.tick();
    // Nothing moving: the next frame's ticks start from then, as after the desktop's idle wait.
    if (!s.moving() && g.pacer->waitMs(now, env.ticks(), false, env.ticker().nextDueMs()) < 0)
        g.pacer->resumeAfterIdle(now, env.ticks());
    // A frame whose input and ticks took much of its time (a screen left and the next one
    // built) draws in the next one: both in one would miss the display's frame.
    if (!g.deferred && emscripten_get_now() - started > kBusyFrameMs) {
        g.deferred = true;
    } else {
        g.deferred = false;
        s.present(g.redraw || g.shell->needsRedraw());
        g.redraw = false;
    }
    if (g.times.on) g.times.ms.push_back(emscripten_get_now() - started);
}

// The canvas's size on the page, in CSS pixels (the window the game draws into).
void canvasSize(int& w, int& h) {
    double cw = 0, ch = 0;
    if (emscripten_get_element_css_size("#canvas", &cw, &ch) == EMSCRIPTEN_RESULT_SUCCESS && cw >= 1 && ch >= 1) {
        w = static_cast<int>(std::lround(cw));
        h = static_cast<int>(std::lround(ch));
    }
}

void printTrace(const std::string& file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) std::printf("lp-trace: %s\n", line.c_str());
    std::fflush(stdout);
}

// Tells the page the run is over; it says "lp: done STATUS" once the store is saved.
void finish(int status) {
    std::fflush(stdout);
    EM_ASM({ if (Module.lpRunDone) Module.lpRunDone($0); else console.log('lp: done ' + $0); }, status);
}

}  // namespace

extern "C" {
// For the page's benchmarks: starts collecting the time of each pass of the loop; the end
// prints "lp-frames: N median MS p99 MS max MS".
EMSCRIPTEN_KEEPALIVE void lp_frames_begin() {
    if (!g_game) return;
    g_game->times.ms.clear();
    g_game->times.on = true;
}
EMSCRIPTEN_KEEPALIVE void lp_frames_end() {
    if (!g_game) return;
    std::vector<double> v = g_game->times.ms;
    g_game->times.on = false;
    if (v.empty()) {
        std::printf("lp-frames: 0\n");
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
    std::printf("lp-frames: %zu median %.3f p99 %.3f max %.3f\n", v.size(), at(0.5), at(0.99), v.back());
    std::fflush(stdout);
}
}

int main(int argc, char** argv) {
    lp::shell::Options o;
    if (const std::string bad = lp::shell::parseArgs(argc, argv, o); !bad.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n", bad.c_str());
        finish(2);
        return 2;
    }
    lp::config::Loaded config = lp::config::loadConfig();
    if (const std::string bad = lp::shell::applyOptions(o, config.settings); !bad.empty()) {
        std::fprintf(stderr, "little-puzzles: %s\n", bad.c_str());
        finish(2);
        return 2;
    }
    lp::Script script;
    if (!o.replay.empty()) {
        std::vector<std::string> errors;
        if (!lp::loadScript(o.replay, script, errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            finish(2);
            return 2;
        }
    }
    const bool test = o.headless && !o.replay.empty();

    lp::BackendOptions bo;
    bo.dataRoot = kDataRoot;
    bo.storeDir = o.dataDir.empty() ? kStoreDir : o.dataDir;
    bo.seed = o.seed ? *o.seed : script.seed ? *script.seed : static_cast<uint64_t>(emscripten_get_now() * 1000);

    auto g = std::make_unique<WebGame>();
    lp::Backend backend;
    if (test) {
        backend = lp::makeHeadlessBackend(bo);
    } else {
        lp::ShellOptions so;
        so.renderer = lp::RendererChoice::Software;
        canvasSize(so.windowW, so.windowH);
        const lp::Point stage = lp::stageSizeOf(std::string(kDataRoot) + "/content");
        so.stageW = stage.x;
        so.stageH = stage.y;
        g->shell = std::make_unique<lp::SdlShell>(so);
        if (!g->shell->ok()) {
            std::fprintf(stderr, "little-puzzles: cannot draw on the page: %s\n", g->shell->error().c_str());
            finish(1);
            return 1;
        }
        backend = g->shell->makeBackend(bo);
        backend.links = std::make_unique<TabLinks>(backend.log.get());
    }
    backend.storage = std::make_unique<SyncedStorage>(std::move(backend.storage));
    if (!o.captureFrom.empty() && backend.log) backend.capture = lp::makeWavCapture(o.captureFrom, *backend.log);

    lp::SessionOptions opts;
    opts.dataRoot = kDataRoot;
    opts.traceFile = test ? (o.trace.empty() ? kTraceFile : o.trace) : o.trace;
    opts.userDataDir = bo.storeDir;
    opts.voicePrefs.option = o.voice;
    opts.voicePrefs.locale = lp::systemMessageLocale();
    opts.tapToPlace = o.tapToPlace;
    opts.scanMs = o.scanMs;
    opts.settings = lp::resolveSettings(config.settings);
    opts.voicePrefs.configured = opts.settings.voice.value_or("");
    g->session = std::make_unique<lp::Session>(std::move(backend), opts);
    lp::Session& session = *g->session;
    if (lp::Log* log = session.backend().log.get()) {
        log->line("little-puzzles in a browser, seed " + std::to_string(bo.seed) + ", store " + bo.storeDir);
        for (const std::string& m : config.messages) log->line(m);
    }
    if (!session.traceOpen()) {
        std::fprintf(stderr, "little-puzzles: cannot write %s\n", session.traceWriter().error().c_str());
        finish(2);
        return 2;
    }
    // A live game's trace (--trace) goes to the console as it is made, too.
    if (!test && !o.trace.empty()) session.traceWriter().setSink([](const std::string& line) {
        std::printf("lp-trace: %s\n", line.c_str());
    });
    session.start();
    if (o.puzzle) session.app().openTile(*o.puzzle);

    int status = 0;
    if (!o.replay.empty()) {
        const lp::RunResult r = lp::runScript(script, session);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            status = 2;
        }
    }
    if (test) {
        if (status == 0 && !session.contentReport().ok()) status = 2;
        session.traceWriter().close();
        printTrace(opts.traceFile);
        g->session.reset();
        finish(status);
        return status;
    }

    // Opening the device takes the browser a while: done now, behind the page's progress bar,
    // not in the frame of the first touch (which only resumes it).
    g->shell->openAudioSilent();
    session.present(true);
    EM_ASM({
        performance.mark('lp-first-frame');
        console.log('lp: first frame ' + Math.round(performance.now()) + ' ms after navigation');
    });
    g->pacer = std::make_unique<lp::Pacer>(emscripten_get_now(), session.env().ticks());
    g_game = g.release();  // lives as long as the page
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return 0;
}
