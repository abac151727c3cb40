#include "runtime/session.hpp"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "app/app_root.hpp"
#include "app/keyboard_focus.hpp"
#include "app/sound/sound_catalogue.hpp"
#include "automation/dump.hpp"
#include "automation/trace_writer.hpp"
#include "platform/common/show_all.hpp"
#include "automation/traced.hpp"

namespace lp {

namespace {
double clockMs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double threadCpuMs() { return clockMs(CLOCK_THREAD_CPUTIME_ID); }
double wallMs() { return clockMs(CLOCK_MONOTONIC); }
}  // namespace

struct Session::Traced {
    std::unique_ptr<TracedAudio> audio;
    std::unique_ptr<TracedStorage> storage;
    std::unique_ptr<TracedLinks> links;
    std::unique_ptr<TracedDevice> device;
};

LoadedContent loadSessionContent(const std::string& dataRoot) {
    const std::string contentDir = dataRoot + "/content";
    const Point stage = stageSizeOf(contentDir);
    LoadedContent c;
    c.env = std::make_unique<Env>(stage.x, stage.y);
    c.report = loadContent(contentDir, *c.env, c.layout);
    const LoadReport boards = loadBoards(contentDir, c.boards, {&c.layout, isSpoken});
    c.report.errors.insert(c.report.errors.end(), boards.errors.begin(), boards.errors.end());
    return c;
}

Session::Session(Backend backend, SessionOptions o)
    : backend_(std::move(backend)), opts_(std::move(o)), trace_(std::make_unique<TraceWriter>()),
      traced_(std::make_unique<Traced>()) {
    if (!opts_.traceFile.empty()) {
        traceOpen_ = trace_->open(opts_.traceFile);  // the shell says why when it cannot
    }
    Trace& tr = *trace_;
    platform_.log = backend_.log.get();
    platform_.random = backend_.random.get();
    platform_.dataRoot = opts_.dataRoot;
    platform_.voices = findVoices(opts_.dataRoot, opts_.userDataDir, backend_.log.get());
    platform_.voicePrefs = opts_.voicePrefs;
    platform_.userDataDir = opts_.userDataDir;
    platform_.capture = backend_.capture.get();
    platform_.packages = backend_.packages.get();  // not traced: a replay finds them all ready
    if (backend_.audio) {
        traced_->audio = std::make_unique<TracedAudio>(*backend_.audio, tr);
        platform_.audio = traced_->audio.get();
    }
    if (backend_.storage) {
        traced_->storage = std::make_unique<TracedStorage>(*backend_.storage, tr);
        platform_.storage = traced_->storage.get();
    }
    if (backend_.links) {
        traced_->links = std::make_unique<TracedLinks>(*backend_.links, tr, backend_.log.get());
        platform_.links = traced_->links.get();
    }
    if (backend_.device) {
        traced_->device = std::make_unique<TracedDevice>(*backend_.device, tr);
        platform_.device = traced_->device.get();
    }

    LoadedContent content = opts_.content ? opts_.content() : loadSessionContent(opts_.dataRoot);
    env_ = std::move(content.env);
    layout_ = std::move(content.layout);
    boards_ = std::move(content.boards);
    report_ = std::move(content.report);
    Env* env = env_.get();
    trace_->setClock([env] { return env->nowMs(); });
    env_->setHitMasks(backend_.masks.get());
    if (backend_.log)
        for (const std::string& e : report_.errors) backend_.log->line(e);

    app_ = std::make_unique<AppRoot>(*env_, layout_, boards_, platform_, trace_.get(), opts_.settings);
}

Session::~Session() {
    app_.reset();   // handlers first: they hold clips and stores
    env_.reset();
    trace_->close();
}

Trace& Session::trace() { return *trace_; }

// The view follows the output's size: what it shows past the stage, the corners the controls
// keep to. (Touches reach the stage through the same show-all mapping.)
void Session::followOutput() {
    int w = 0, h = 0;
    if (!backend_.renderer || !backend_.renderer->outputSize(w, h) || w <= 0 || h <= 0) return;
    const ShowAll m = showAll(w, h, env_->stageWidth(), env_->stageHeight());
    env_->setView(viewOf(m, w, h), controlScaleOf(m));
}

void Session::start() {
    followOutput();
    app_->launch();
    if (opts_.timing) frameCpuMs_ = threadCpuMs();
}

void Session::tick() {
    if (opts_.timing) tickAtMs_ = wallMs();
    if (recorder_) recorder_->tick();
    followOutput();
    env_->tick();
}

void Session::touch(const TouchInput& in) {
    if (opts_.timing) inputAtMs_ = wallMs();
    if (recorder_) recorder_->touch(in);
    followOutput();
    env_->deliver(in);
}

void Session::key(const std::string& name) {
    if (opts_.timing) inputAtMs_ = wallMs();
    if (recorder_) recorder_->key(name);
    app_->focus().key(name);
    env_->dispatchApp("keyDown", name);  // for what waits on any key (the guiding hand)
}

void Session::activate() {
    if (recorder_) recorder_->activate();
    env_->dispatchApp("activate");
}

void Session::deactivate() {
    if (recorder_) recorder_->deactivate();
    env_->dispatchApp("deactivate");
}

void Session::dump() {
    trace_->record("dump", {{"position", app_->currentPosition()},
                            {"fields", app_->dumpFields()},
                            {"clips", dumpClips(*env_->root())}});
}

bool Session::screenshot(const std::string& file) {
    return backend_.renderer && backend_.renderer->screenshot(*env_, file);
}

std::optional<Point> Session::locate(const std::string& name) {
    if (ClipPtr c = findVisible(*env_->root(), name)) return c->stagePosition();
    return std::nullopt;
}

void Session::present(bool force) {
    if (!backend_.renderer) return;
    followOutput();
    const uint64_t gen = env_->generation();
    if (!force && presented_ && gen == drawnGeneration_ && !backend_.renderer->pending()) {
        prepareAhead();
        return;
    }
    const double drawStart = opts_.timing ? wallMs() : 0;
    backend_.renderer->present(*env_);
    drawnGeneration_ = gen;
    if (!presented_) {
        presented_ = true;
        trace_->record("firstframe", nlohmann::json::object());
    }
    if (opts_.timing) recordFrame(wallMs() - drawStart);
}

// cpu_ms: everything the main thread did since the previous frame (ticks, input, the draw);
// draw_ms: the draw and present alone, wall time; input_ms: from the last input to now;
// tick_ms: from the start of the last tick to now (what a change made by a tick, such as a
// hold that completes, waited to be seen).
void Session::recordFrame(double drawMs) {
    const double cpu = threadCpuMs(), now = wallMs();
    nlohmann::json f{{"cpu_ms", std::round((cpu - frameCpuMs_) * 1000) / 1000},
                     {"draw_ms", std::round(drawMs * 1000) / 1000},
                     {"position", app_->currentPosition()},
                     {"touches", env_->activeTouches()}};
    if (inputAtMs_ >= 0) f["input_ms"] = std::round((now - inputAtMs_) * 1000) / 1000;
    if (tickAtMs_ >= 0) f["tick_ms"] = std::round((now - tickAtMs_) * 1000) / 1000;
    trace_->record("frame", std::move(f));
    inputAtMs_ = -1;
    tickAtMs_ = -1;
    frameCpuMs_ = threadCpuMs();  // the record's own cost is left out
}

// The screen is still: the pictures of the screens the child may reach from it are decoded
// ahead, once per screen (and again when the menu's strip has come to rest elsewhere), and
// the texts and shapes of the panels that may open over it are made.
void Session::prepareAhead() {
    Renderer& r = *backend_.renderer;
    if (env_->moving()) return;  // (decoding on this thread would take from the moving frames)
    if (r.preparing()) r.pump(kPumpMs);
    std::vector<int> ahead = app_->positionsAhead();
    ahead.insert(ahead.begin(), app_->currentPosition());
    if (Packages* p = platform_.packages) {
        // A board whose package is on its way is prepared once it came; the still menu fetches
        // the boards' packages ahead.
        ahead.erase(std::remove_if(ahead.begin() + 1, ahead.end(), [&](int at) {
                        const std::string package = app_->packageAt(at);
                        return !package.empty() && !p->ready(package);
                    }), ahead.end());
        if (ahead.front() != prefetchedAt_) {
            prefetchedAt_ = ahead.front();
            p->prefetch(app_->packagesAhead());
        }
    }
    if (ahead == preparedFor_) return;
    preparedFor_ = ahead;
    std::vector<std::string> pictures;
    for (size_t i = 1; i < ahead.size(); ++i)
        for (std::string& k : imagesAt(layout_, *env_, ahead[i])) pictures.push_back(std::move(k));
    r.prepare(pictures);
    // (the same panels again, as when the strip came to rest elsewhere: already made)
    const std::vector<ClipPtr> panels = app_->panelsAhead();
    std::vector<const Clip*> which;
    for (const ClipPtr& c : panels) which.push_back(c.get());
    if (which == preparedPanels_) return;
    preparedPanels_ = std::move(which);
    std::vector<DrawItem> items;
    for (const ClipPtr& c : panels)
        for (DrawItem& item : env_->drawListOf(*c)) items.push_back(std::move(item));
    r.prepareItems(items);
}

bool Session::moving() const {
    // Delayed calls alone are not movement: the loop sleeps until the next one is due. A
    // renderer still finishing its last frame needs the loop's next passes too.
    return env_->moving() || (backend_.renderer && (backend_.renderer->pending() || backend_.renderer->preparing()));
}

}  // namespace lp
