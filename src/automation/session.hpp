// One run of the game: engine, content, platform (traced) and AppRoot, driven
// by ticks and inputs from the live loop, a replay script or a test.
#pragma once
#include <memory>
#include <string>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp {

class AppRoot;
class TraceWriter;

struct SessionOptions {
    std::string dataRoot;     // DATA with content/ and art/
    std::string traceFile;    // empty: no trace file
};

class Session {
public:
    Session(Backend backend, SessionOptions o);
    ~Session();

    const LoadReport& contentReport() const { return report_; }
    Env& env() { return *env_; }
    AppRoot& app() { return *app_; }
    Backend& backend() { return backend_; }
    Trace& trace();

    void start();                               // launch: enters position 1
    void tick();                                // one tick (1/60 s of tick time)
    void touch(const TouchInput& in);
    void key(const std::string& name);          // "back" is the Back key
    void activate();
    void deactivate();
    void dump();                                // a dump record in the trace
    bool screenshot(const std::string& file);
    void present();                             // draws when something changed

private:
    Backend backend_;
    SessionOptions opts_;
    std::unique_ptr<TraceWriter> trace_;
    Platform platform_;                         // traced views of the backend
    std::unique_ptr<Env> env_;
    Layout layout_;
    LoadReport report_;
    std::unique_ptr<AppRoot> app_;
    struct Traced;
    std::unique_ptr<Traced> traced_;
    uint64_t drawnGeneration_ = 0;
};

}  // namespace lp
