// One run of the game: engine, content, platform (traced) and AppRoot, driven
// by ticks and inputs from the live loop, a replay script or a test.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context/game_settings.hpp"
#include "automation/script.hpp"
#include "automation/trace.hpp"
#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"
#include "platform/voices.hpp"
#include "puzzle/catalogue/catalogue.hpp"

namespace lp {

class AppRoot;
class TraceWriter;

// DATA/content loaded into an engine of the stage's size: what a session starts from. It
// touches nothing else, so it may be loaded on another thread (the launch does, while the
// window opens).
struct LoadedContent {
    std::unique_ptr<Env> env;
    Layout layout;
    BoardCatalogue boards;  // content/boards.json, checked against the layout
    LoadReport report;
};
LoadedContent loadSessionContent(const std::string& dataRoot);

struct SessionOptions {
    std::string dataRoot;     // DATA with content/ and art/
    std::string traceFile;    // empty: no trace file
    std::string userDataDir{};  // the store's folder (--data-dir), where voice packs are found too
    VoicePrefs voicePrefs{};    // --voice, the settings file's voice, the system locale
    // Adds a {"ev":"frame"} record per presented frame with the main thread's CPU time
    // since the previous frame and the draw's wall time (benchmarks; LP_TIMING=1).
    bool timing = false;
    GameSettings settings = {};  // from the settings files and the command line
    // The content of dataRoot when it is loaded elsewhere; unset: the session loads it.
    std::function<LoadedContent()> content{};
};

class Session : public ScriptTarget {
public:
    Session(Backend backend, SessionOptions o);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const LoadReport& contentReport() const { return report_; }
    Env& env() { return *env_; }
    AppRoot& app() { return *app_; }
    Backend& backend() { return backend_; }
    Trace& trace();
    TraceWriter& traceWriter() { return *trace_; }
    // False when the trace file could not be opened.
    bool traceOpen() const { return traceOpen_; }
    // Every input and tick from now on is also written to `r` (may be null).
    void setRecorder(ScriptRecorder* r) { recorder_ = r; }
    // Polled by scripts between ticks; true ends a replay early.
    void setStopCheck(std::function<bool()> f) { stopCheck_ = std::move(f); }

    void start();                               // launch: enters position 1
    void tick() override;                       // one tick (1/60 s of tick time)
    void touch(const TouchInput& in) override;
    void key(const std::string& name) override; // "back" is the Back key
    void activate() override;
    void deactivate() override;
    void dump() override;                       // a dump record in the trace
    bool screenshot(const std::string& file) override;
    std::optional<Point> locate(const std::string& name) override;
    bool stopRequested() override { return stopCheck_ && stopCheck_(); }
    // Draws when something changed since the last frame (or always, with force).
    // The first frame shown adds a {"ev":"firstframe"} record.
    void present(bool force = false);
    // Something moves on every tick: a timeline, a tween, a per-tick callback, or a finger is down
    // (pending delayed calls alone do not count: ticks before they fall due change nothing).
    bool moving() const;

private:
    void followOutput();
    Backend backend_;
    SessionOptions opts_;
    std::unique_ptr<TraceWriter> trace_;
    bool traceOpen_ = true;
    struct Traced;
    std::unique_ptr<Traced> traced_;
    Platform platform_;                         // traced views of the backend
    std::unique_ptr<Env> env_;
    Layout layout_;
    BoardCatalogue boards_;
    LoadReport report_;
    std::unique_ptr<AppRoot> app_;
    ScriptRecorder* recorder_ = nullptr;
    std::function<bool()> stopCheck_;
    uint64_t drawnGeneration_ = 0;
    bool presented_ = false;
    // pictures decoded ahead while the screen is still
    static constexpr double kPumpMs = 4;  // a still frame's time for it, when it has no threads
    void prepareAhead();
    std::vector<int> preparedFor_;  // the position and those ahead of it, when last prepared
    int prefetchedAt_ = 0;          // the position whose packages ahead were last asked for
    std::vector<const Clip*> preparedPanels_;  // the panels ahead then (compared only)
    // timing records (opts_.timing)
    void recordFrame(double drawMs);
    double frameCpuMs_ = 0;          // thread CPU time at the end of the previous frame
    double inputAtMs_ = -1;          // wall time of the last input since then, or -1
    double tickAtMs_ = -1;           // wall time of the last tick since then, or -1
};

// The session as the target of a script that something wraps (the paced replay, the
// monkey's checks): every call goes to the session; a wrapper overrides what it adds to.
class SessionTarget : public ScriptTarget {
public:
    explicit SessionTarget(Session& s) : s_(s) {}
    void tick() override { s_.tick(); }
    void touch(const TouchInput& in) override { s_.touch(in); }
    void key(const std::string& name) override { s_.key(name); }
    void activate() override { s_.activate(); }
    void deactivate() override { s_.deactivate(); }
    void dump() override { s_.dump(); }
    bool screenshot(const std::string& file) override { return s_.screenshot(file); }
    std::optional<Point> locate(const std::string& name) override { return s_.locate(name); }
    bool stopRequested() override { return s_.stopRequested(); }

protected:
    Session& s_;
};

}  // namespace lp
