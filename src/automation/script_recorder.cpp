// Writes a live session's input as a script that a replay plays back.
#include "automation/script.hpp"
#include "engine/text_escape.hpp"

#include <cerrno>
#include <cstring>

namespace lp {

namespace {
// The parser trims these same characters from a line, so a key name that begins or ends with one
// would read back shorter.
bool spaceAtAnEnd(const std::string& s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    return !s.empty() && (space(s.front()) || space(s.back()));
}
}  // namespace

ScriptRecorder::~ScriptRecorder() { close(); }

bool ScriptRecorder::open(const std::string& file) { return out_.open(file); }

bool ScriptRecorder::close() { return out_.close(); }

void ScriptRecorder::begin(uint64_t seed) {
    line("# recorded input of a live run; replay it with the same seed");
    line("#seed " + std::to_string(seed));
}

void ScriptRecorder::line(const std::string& s) {
    text_ += s;
    text_ += '\n';
    out_.write(s);
}

// Splits a long wait, since the parser rejects a tick count above kScriptMaxTicks: 5184001 pending
// ticks become "tick 5184000" and "tick 1".
void ScriptRecorder::flushTicks() {
    while (pendingTicks_ > 0) {
        ScriptLine l;
        l.op = ScriptLine::Op::Tick;
        l.ticks = std::min(pendingTicks_, kScriptMaxTicks);
        line(formatScriptLine(l));
        pendingTicks_ -= l.ticks;
    }
}

// Ticks go out first, so that the replay has run just as many when the input arrives.
void ScriptRecorder::input(const ScriptLine& l) {
    flushTicks();
    line(formatScriptLine(l));
}

void ScriptRecorder::touch(const TouchInput& in) {
    ScriptLine l;
    l.op = in.phase == TouchInput::Phase::Down ? ScriptLine::Op::Down
         : in.phase == TouchInput::Phase::Move ? ScriptLine::Op::Move
                                               : ScriptLine::Op::Up;
    l.id = in.id;
    // An unnamed place replays at these coordinates whatever the stage shows then.
    l.place = Place{false, "", in.x, in.y};
    input(l);
}

void ScriptRecorder::key(const std::string& name) {
    // A name the parser would not read back (a comment sign, a line break) is kept as a note.
    if (name.empty() || name.find_first_of("#\n\r") != std::string::npos || spaceAtAnEnd(name)) {
        // The note starts with #, so the parser skips it, but the ticks before it still count.
        flushTicks();
        line("# key '" + escapeForMessage(name, "'") + "' (not replayable)");
        return;
    }
    ScriptLine l;
    l.op = ScriptLine::Op::Key;
    l.text = name;
    input(l);
}

void ScriptRecorder::activate() {
    ScriptLine l;
    l.op = ScriptLine::Op::Activate;
    input(l);
}

void ScriptRecorder::deactivate() {
    ScriptLine l;
    l.op = ScriptLine::Op::Deactivate;
    input(l);
}

// Call this before close, which writes no pending ticks; without it the ticks after the last input
// are missing from the script.
void ScriptRecorder::finish() { flushTicks(); }


}  // namespace lp
