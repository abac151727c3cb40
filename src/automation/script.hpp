// Input scripts: the parser, the runner and the recorder.
//
// A script is one command a line; `#` starts a comment. Coordinates are stage
// pixels; `@NAME` is the stage position of the registration point of the first
// visible instance with that name (depth-first from the root), `@NAME+DX,DY`
// an offset from it. Time:
//   wait MS        runs ceil(MS * 60 / 1000) ticks (waitTicks), so `wait 1000` is 60
//                  ticks and `wait 10` one tick;
//   move ID P MS   runs max(1, round(MS * 60 / 1000)) steps (moveSteps), each a Move
//                  then one tick, evenly spaced from where the touch was, the last
//                  landing exactly on P; without MS it is one Move and no tick.
// A comment line `#seed N` names the seed the script was made with.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/line_file.hpp"
#include "engine/env.hpp"
#include "engine/geometry.hpp"

namespace lp {

// Where a touch happens: stage pixels, or an instance name with an offset.
struct Place {
    bool named = false;
    std::string name;     // named: the instance
    double x = 0, y = 0;  // named: the offset; otherwise the point
};

struct ScriptLine {
    enum class Op { Wait, Tick, Down, Move, Up, Tap, Hold, Key, Deactivate, Activate, Dump, Screenshot, Quit };
    Op op = Op::Tick;
    int line = 0;                 // 1-based line number in the file
    int id = 0;                   // touch id (tap and hold: 9)
    std::optional<Place> place;   // down, move, tap, hold; up when given
    std::optional<double> ms;     // wait, hold; move when given
    int64_t ticks = 0;            // tick
    std::string text;             // key name, screenshot file
};

struct Script {
    std::string file;                // as given, for messages
    std::vector<ScriptLine> lines;
    std::optional<uint64_t> seed;    // from a `#seed N` line
};

// Limits past which a number is taken for a mistake.
constexpr double kScriptMaxCoord = 1e6;
constexpr double kScriptMaxMs = 86'400'000;       // a day
constexpr int64_t kScriptMaxTicks = 5'184'000;    // a day of ticks
constexpr int64_t kScriptMaxId = 2'147'483'647;
constexpr int kTapId = 9;                          // tap and hold

int64_t waitTicks(double ms);   // ceil(ms * 60 / 1000 - 1e-9), never below 0
int moveSteps(double ms);       // max(1, round(ms * 60 / 1000))

// Parses the whole text. Each malformed line adds "FILE:LINE: message" to
// `errors`; returns true when there is none. Never throws on any input.
bool parseScript(const std::string& file, std::string_view text, Script& out, std::vector<std::string>& errors);
// The line as the parser reads it back (the verbs and argument forms are one table):
// numbers in their shortest exact form, an optional argument only when given.
std::string formatScriptLine(const ScriptLine& line);
// The largest script file read.
constexpr size_t kScriptMaxBytes = size_t{64} << 20;
// Reads and parses a file: a regular file or a device of at most `maxBytes`. One that
// cannot be read gives "FILE: cannot read script: REASON" (a folder, a FIFO, too large).
bool loadScript(const std::string& file, Script& out, std::vector<std::string>& errors,
                size_t maxBytes = kScriptMaxBytes);

// What a script drives: a session, or a fake in tests.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    virtual void tick() = 0;
    virtual void touch(const TouchInput& in) = 0;
    virtual void key(const std::string& name) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void dump() = 0;
    virtual bool screenshot(const std::string& file) = 0;
    // Stage position of the first visible instance named `name`, if any.
    virtual std::optional<Point> locate(const std::string& name) = 0;
    // Checked after every command and tick: true ends the run early (SIGTERM, a closed window).
    virtual bool stopRequested() { return false; }
};

struct RunResult {
    bool ok = true;          // false: `error` holds "FILE:LINE: message"
    bool quit = false;       // ended by a `quit` line
    bool stopped = false;    // ended by the target's stopRequested()
    std::string error;
};

RunResult runScript(const Script& script, ScriptTarget& target);

// Writes a live session's input as a script that replays to the same run:
// `tick N` for the ticks between inputs, touches with exact coordinates.
class ScriptRecorder {
public:
    ScriptRecorder() = default;
    ~ScriptRecorder();
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // Starts a recording into `file` (truncated); false when it cannot be opened.
    // Without a file the script is only kept in text().
    bool open(const std::string& file);
    // Closes the file; false when it or an earlier write failed.
    bool close();
    // A write, flush or close that failed: "FILE: REASON"; nothing is written after it.
    const std::string& error() const { return out_.error(); }
    bool failed() const { return out_.failed(); }
    // The header: a comment and the `#seed N` line.
    void begin(uint64_t seed);
    void tick() { ++pendingTicks_; }
    void touch(const TouchInput& in);
    void key(const std::string& name);
    void activate();
    void deactivate();
    // Writes the ticks since the last input, so the replay runs as long as the session did.
    void finish();
    const std::string& text() const { return text_; }

private:
    void input(const ScriptLine& l);
    void flushTicks();
    void line(const std::string& s);
    LineFile out_;
    std::string text_;
    int64_t pendingTicks_ = 0;
};

// Shortest decimal text that reads back as exactly `v` (round trip).
std::string exactNumber(double v);

}  // namespace lp
