// Fuzz target: the replay-script parser and runner.
// Any bytes as a script: parsing never throws or crashes; every line parsed, written
// back by the shared grammar, reads back as the same line; a parsed script runs on a
// stand-in target (names found or not, touches down or not) without a fault.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "automation/script.hpp"

namespace {

using lp::Script;
using lp::ScriptLine;

// Knows a few names, takes every input; a run stops after a bounded number of ticks so
// that a script of day-long waits stays quick.
class StandIn : public lp::ScriptTarget {
public:
    void tick() override { ++ticks; }
    void touch(const lp::TouchInput& in) override { sum += in.x + in.y + in.id; }
    void key(const std::string& name) override { sum += static_cast<double>(name.size()); }
    void activate() override {}
    void deactivate() override {}
    void dump() override {}
    bool screenshot(const std::string& file) override { return !file.empty() && file[0] != 'x'; }
    std::optional<lp::Point> locate(const std::string& name) override {
        if (name == "startMC") return lp::Point{512, 652};
        if (name.size() == 9 && name.rfind("drop", 0) == 0) return lp::Point{100.5, -3};
        return std::nullopt;
    }
    bool stopRequested() override { return ticks > 2'000'000; }
    int64_t ticks = 0;
    double sum = 0;
};

bool sameLine(const ScriptLine& a, const ScriptLine& b) {
    if (a.op != b.op || a.id != b.id || a.ms != b.ms || a.ticks != b.ticks || a.text != b.text) return false;
    if (a.place.has_value() != b.place.has_value()) return false;
    if (!a.place) return true;
    return a.place->named == b.place->named && a.place->name == b.place->name && a.place->x == b.place->x &&
           a.place->y == b.place->y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Script s;
    std::vector<std::string> errors;
    const bool ok = lp::parseScript("f.lps", text, s, errors);
    if (ok != errors.empty()) std::abort();
    for (const std::string& e : errors)
        if (e.rfind("f.lps:", 0) != 0) std::abort();
    for (const ScriptLine& l : s.lines) {
        const std::string written = lp::formatScriptLine(l);
        Script again;
        std::vector<std::string> errs;
        if (!lp::parseScript("w.lps", written, again, errs) || again.lines.size() != 1 || !sameLine(l, again.lines[0])) {
            std::fprintf(stderr, "line %d does not read back: %s\n", l.line, written.c_str());
            std::abort();
        }
    }
    StandIn target;
    const lp::RunResult r = lp::runScript(s, target);
    if (!r.ok && r.error.rfind("f.lps:", 0) != 0) std::abort();
    return 0;
}
