// The browser's entry: the same session as the desktop's, on a canvas, with one
// pass of the live loop per browser frame (emscripten_set_main_loop). The page
// (web/shell.html) turns its address into the command line, fetches the data's start
// package into /data (the rest when the game asks: PagePackages) and keeps /store in IndexedDB.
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
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "automation/trace_writer.hpp"
#include "engine/file_access.hpp"
#include "runtime/launch.hpp"
#include "runtime/loops.hpp"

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

// The data's packages, as the page fetches them (web/page.js: Module.lpPackages). A package
// once ready stays so: the answer is kept.
class PagePackages : public lp::Packages {
public:
    bool ready(const std::string& name) const override {
        if (ready_.count(name)) return true;
        const bool now = EM_ASM_INT({ return !Module.lpPackages || Module.lpPackages.ready(UTF8ToString($0)) ? 1 : 0; },
                                    name.c_str()) != 0;
        if (now) ready_.insert(name);
        return now;
    }
    void fetch(const std::string& name) override {
        EM_ASM({ if (Module.lpPackages) Module.lpPackages.fetch(UTF8ToString($0)); }, name.c_str());
    }
    void prefetch(const std::vector<std::string>& names) override {
        std::string list;
        for (const std::string& n : names) list += n + ",";
        EM_ASM({ if (Module.lpPackages) Module.lpPackages.prefetch(UTF8ToString($0).split(',').filter(Boolean)); },
               list.c_str());
    }
    int arrivals() const override { return EM_ASM_INT({ return Module.lpPackages ? Module.lpPackages.arrivals : 0; }); }

private:
    mutable std::set<std::string> ready_;
};

// Time spent in each pass of the loop, while a benchmark asks for it.
struct FrameTimes {
    bool on = false;
    std::vector<double> ms;
};

struct WebGame {
    lp::Run run;
    std::unique_ptr<lp::LivePass> pass;
    bool gesture = false;       // the first touch or key came
    bool audioReady = false;    // the audio's opening is over
    FrameTimes times;
};

WebGame* g_game = nullptr;

// One pass of the live loop (runtime/loops.hpp) per browser frame. From the first touch or
// key on, the audio opens, a step a frame: browsers play no sound before a gesture, and the
// intro voice waits for it.
void frame(void*) {
    WebGame& g = *g_game;
    const double started = emscripten_get_now();
    const std::vector<lp::ShellEvent> events = g.run.shell->waitEvents(0);
    for (const lp::ShellEvent& e : events)
        if (e.kind == lp::ShellEvent::Kind::Touch || e.kind == lp::ShellEvent::Kind::Key) g.gesture = true;
    g.pass->step(events);  // Escape is "back"; a page is closed by the browser, not the game
    if (g.gesture && !g.audioReady) g.audioReady = g.run.shell->startAudio();  // a step a frame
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
    std::istringstream in(lp::readFileCapped(file, lp::file_caps::kScript).bytes);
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
    auto g = std::make_unique<WebGame>();
    lp::Run& run = g->run;
    lp::LaunchSetup setup;
    setup.dataRoot = kDataRoot;
    setup.storeDir = kStoreDir;
    setup.logName = "little-puzzles " LP_VERSION " in a browser";
    setup.options = [](lp::shell::Options& o) {
        if (o.replay.empty()) o.headless = false;  // a page without a script is the game
        else if (o.headless && o.trace.empty()) o.trace = kTraceFile;
    };
    setup.window = [](lp::ShellOptions& so) {
        so = lp::ShellOptions{};
        so.renderer = lp::RendererChoice::Software;
        canvasSize(so.windowW, so.windowH);
    };
    setup.backend = [](lp::Backend& b, bool windowed) {
        if (windowed) b.links = std::make_unique<TabLinks>(b.log.get());
        b.storage = std::make_unique<SyncedStorage>(std::move(b.storage));
        b.packages = std::make_unique<PagePackages>();
    };
    if (const std::optional<int> status = lp::launch(argc, argv, setup, run)) {
        finish(*status);
        return *status;
    }
    const bool test = !run.shell;
    // A live game's trace (--trace) goes to the console as it is made, too.
    if (!test && !run.options.trace.empty()) run.session->traceWriter().setSink([](const std::string& line) {
        std::printf("lp-trace: %s\n", line.c_str());
    });
    lp::startRun(run);
    int status = run.options.replay.empty() ? 0 : lp::replayScript(run, false);
    if (test) {
        status = lp::finishRun(run, status);
        printTrace(run.options.trace);
        run.session.reset();
        finish(status);
        return status;
    }

    // Opening the device takes the browser a while: done now, behind the page's progress bar,
    // not in the frame of the first touch (which only resumes it).
    run.shell->openAudioSilent();
    run.session->present(true);
    EM_ASM({
        performance.mark('lp-first-frame');
        console.log('lp: first frame ' + Math.round(performance.now()) + ' ms after navigation');
    });
    lp::SdlShell& shell = *run.shell;
    g->pass = std::make_unique<lp::LivePass>(
        *run.session, [] { return emscripten_get_now(); }, [&shell] { return shell.needsRedraw(); }, true);
    g_game = g.release();  // lives as long as the page
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return 0;
}
