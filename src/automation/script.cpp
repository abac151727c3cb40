#include "automation/script.hpp"

#include "engine/number_format.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace lp {

int64_t waitTicks(double ms) {
    if (!(ms > 0)) return 0;
    return static_cast<int64_t>(std::ceil(ms * Env::kTicksPerSecond / 1000.0 - 1e-9));
}

int moveSteps(double ms) {
    if (!(ms > 0)) return 1;
    const double n = std::round(ms * Env::kTicksPerSecond / 1000.0);
    return n < 1 ? 1 : static_cast<int>(n);
}

std::string exactNumber(double v) {
    if (v == 0) return "0";  // also for -0
    return shortestNumber(v);
}

// ---- parser ------------------------------------------------------------------------

namespace {

// A limit as written in messages: plain digits, never an exponent.
std::string plain(double v) { return plainNumber(v); }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !isSpace(s[j])) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A token as shown in a message: quoted, control bytes escaped, long ones cut.
std::string show(std::string_view t) {
    std::string out = "'";
    size_t n = 0;
    for (unsigned char c : t) {
        if (++n > 40) { out += "..."; break; }
        if (c < 0x20 || c == 0x7f || c == '\'' || c == '\\') {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

bool wholeDouble(std::string_view t, double& v) { return parseNumber(t, v); }

bool wholeInt(std::string_view t, int64_t& v) {
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Parses one line's arguments; the first problem found is kept in `err`.
class Args {
public:
    Args(std::string cmd, std::vector<std::string_view> toks) : cmd_(std::move(cmd)), t_(std::move(toks)) {}

    bool ok() const { return err_.empty(); }
    const std::string& error() const { return err_; }
    bool more() const { return ok() && i_ < t_.size(); }
    bool nextIsPlace() const { return more() && !t_[i_].empty() && t_[i_][0] == '@'; }

    void fail(const std::string& m) { if (err_.empty()) err_ = cmd_ + ": " + m; }

    std::string_view take(const char* what) {
        if (!ok()) return {};
        if (i_ >= t_.size()) { fail(std::string("missing ") + what); return {}; }
        return t_[i_++];
    }

    double number(const char* what, double lo, double hi) {
        std::string_view t = take(what);
        if (!ok()) return 0;
        double v = 0;
        if (!wholeDouble(t, v)) { fail(std::string(what) + " must be a number, not " + show(t)); return 0; }
        if (!std::isfinite(v)) { fail(std::string(what) + " must be a finite number, not " + show(t)); return 0; }
        if (v < lo) {
            fail(std::string(what) + (lo == 0 ? " must not be negative" : " must be at least " + plain(lo)));
            return 0;
        }
        if (v > hi) { fail(std::string(what) + " must be at most " + plain(hi)); return 0; }
        return v;
    }

    int64_t whole(const char* what, int64_t lo, int64_t hi) {
        std::string_view t = take(what);
        if (!ok()) return 0;
        int64_t v = 0;
        if (!wholeInt(t, v) || v < lo || v > hi) {
            fail(std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ", not " + show(t));
            return 0;
        }
        return v;
    }

    // X Y, @NAME or @NAME+DX,DY.
    Place place() {
        Place p;
        if (!ok()) return p;
        if (i_ >= t_.size()) { fail("missing X Y or @NAME"); return p; }
        if (!nextIsPlace()) {
            p.x = number("X", -kScriptMaxCoord, kScriptMaxCoord);
            p.y = number("Y", -kScriptMaxCoord, kScriptMaxCoord);
            return p;
        }
        std::string_view t = t_[i_++];
        std::string_view body = t.substr(1);
        p.named = true;
        const size_t plus = body.find('+');
        std::string_view name = body.substr(0, plus);
        if (name.empty() || name.find(',') != std::string_view::npos) {
            fail("bad place " + show(t) + " (expected @NAME or @NAME+DX,DY)");
            return p;
        }
        p.name = std::string(name);
        if (plus == std::string_view::npos) return p;
        std::string_view off = body.substr(plus + 1);
        const size_t comma = off.find(',');
        double dx = 0, dy = 0;
        if (comma == std::string_view::npos || !wholeDouble(off.substr(0, comma), dx) ||
            !wholeDouble(off.substr(comma + 1), dy) || !std::isfinite(dx) || !std::isfinite(dy) ||
            std::fabs(dx) > kScriptMaxCoord || std::fabs(dy) > kScriptMaxCoord) {
            fail("bad offset in " + show(t) + " (expected @NAME+DX,DY with numbers within " +
                 plain(kScriptMaxCoord) + ")");
            return p;
        }
        p.x = dx;
        p.y = dy;
        return p;
    }

    void end() {
        if (more()) fail("unexpected argument " + show(t_[i_]));
    }

private:
    std::string cmd_;
    std::vector<std::string_view> t_;
    size_t i_ = 0;
    std::string err_;
};

constexpr double kNoMs = -1;

// One command line (comment removed, not blank). Returns "" or the message.
std::string parseLine(std::string_view body, ScriptLine& out) {
    std::vector<std::string_view> toks = tokens(body);
    const std::string cmd(toks.front());
    toks.erase(toks.begin());
    using Op = ScriptLine::Op;
    Args a(cmd, toks);
    auto optMs = [&]() { return a.more() ? a.number("MS", 0, kScriptMaxMs) : kNoMs; };

    if (cmd == "wait") {
        out.op = Op::Wait;
        out.ms = a.number("MS", 0, kScriptMaxMs);
    } else if (cmd == "tick") {
        out.op = Op::Tick;
        out.ticks = a.whole("N", 0, kScriptMaxTicks);
    } else if (cmd == "down") {
        out.op = Op::Down;
        out.id = static_cast<int>(a.whole("ID", 0, kScriptMaxId));
        out.place = a.place();
    } else if (cmd == "move") {
        out.op = Op::Move;
        out.id = static_cast<int>(a.whole("ID", 0, kScriptMaxId));
        out.place = a.place();
        const double ms = optMs();
        if (ms != kNoMs) out.ms = ms;
    } else if (cmd == "up") {
        out.op = Op::Up;
        out.id = static_cast<int>(a.whole("ID", 0, kScriptMaxId));
        if (a.more()) out.place = a.place();
    } else if (cmd == "tap") {
        out.op = Op::Tap;
        out.id = kTapId;
        out.place = a.place();
    } else if (cmd == "hold") {
        out.op = Op::Hold;
        out.id = kTapId;
        out.place = a.place();
        out.ms = a.number("MS", 0, kScriptMaxMs);
    } else if (cmd == "key") {
        out.op = Op::Key;
        // The rest of the line: key names may hold spaces ("Left Shift").
        std::string_view rest = trim(trim(body).substr(3));
        if (rest.empty()) return "key: missing NAME";
        out.text = std::string(rest);
        return "";
    } else if (cmd == "deactivate") {
        out.op = Op::Deactivate;
    } else if (cmd == "activate") {
        out.op = Op::Activate;
    } else if (cmd == "dump") {
        out.op = Op::Dump;
    } else if (cmd == "screenshot") {
        out.op = Op::Screenshot;
        out.text = std::string(a.take("FILE"));
    } else if (cmd == "quit") {
        out.op = Op::Quit;
    } else {
        return "unknown command " + show(cmd);
    }
    a.end();
    return a.error();
}

}  // namespace

bool parseScript(const std::string& file, std::string_view text, Script& out, std::vector<std::string>& errors) {
    out = Script{};
    out.file = file;
    const size_t before = errors.size();
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        const std::string where = file + ":" + std::to_string(lineNo) + ": ";

        std::string_view s = trim(raw);
        if (s.size() >= 5 && s.substr(0, 5) == "#seed" && (s.size() == 5 || isSpace(s[5]))) {
            std::string_view v = trim(s.substr(5));
            uint64_t seed = 0;
            auto r = std::from_chars(v.data(), v.data() + v.size(), seed);
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
                errors.push_back(where + "#seed: expected a whole number from 0 to 18446744073709551615, not " + show(v));
            else
                out.seed = seed;
            continue;
        }
        const size_t hash = s.find('#');
        if (hash != std::string_view::npos) s = trim(s.substr(0, hash));
        if (s.empty()) continue;

        ScriptLine l;
        l.line = lineNo;
        const std::string err = parseLine(s, l);
        if (!err.empty())
            errors.push_back(where + err);
        else
            out.lines.push_back(std::move(l));
    }
    return errors.size() == before;
}

bool loadScript(const std::string& file, Script& out, std::vector<std::string>& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back(file + ": cannot read");
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseScript(file, ss.str(), out, errors);
}

// ---- runner ------------------------------------------------------------------------

namespace {

class Runner {
public:
    Runner(const Script& s, ScriptTarget& t) : s_(s), t_(t) {}

    RunResult run() {
        for (const ScriptLine& l : s_.lines) {
            line_ = &l;
            if (!exec(l) || stopped()) break;
            if (r_.quit) break;
        }
        return r_;
    }

private:
    bool stopped() {
        if (!r_.stopped && t_.stopRequested()) r_.stopped = true;
        return r_.stopped;
    }
    bool fail(const std::string& m) {
        r_.ok = false;
        r_.error = s_.file + ":" + std::to_string(line_->line) + ": " + m;
        return false;
    }
    bool ticks(int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            t_.tick();
            if (stopped()) return false;
        }
        return true;
    }
    bool resolve(const Place& p, Point& out) {
        if (!p.named) {
            out = {p.x, p.y};
            return true;
        }
        auto at = t_.locate(p.name);
        if (!at) return fail("no visible instance " + p.name);
        out = {at->x + p.x, at->y + p.y};
        return true;
    }
    void send(TouchInput::Phase ph, int id, Point p) {
        TouchInput in;
        in.phase = ph;
        in.id = id;
        in.x = p.x;
        in.y = p.y;
        if (ph == TouchInput::Phase::Up)
            where_.erase(id);
        else
            where_[id] = p;
        t_.touch(in);
    }

    bool exec(const ScriptLine& l) {
        using Op = ScriptLine::Op;
        using Ph = TouchInput::Phase;
        Point p;
        switch (l.op) {
        case Op::Wait: return ticks(waitTicks(*l.ms));
        case Op::Tick: return ticks(l.ticks);
        case Op::Down:
            if (!resolve(*l.place, p)) return false;
            send(Ph::Down, l.id, p);
            return true;
        case Op::Move: {
            if (!resolve(*l.place, p)) return false;
            if (!l.ms) {
                send(Ph::Move, l.id, p);
                return true;
            }
            auto it = where_.find(l.id);
            const Point from = it == where_.end() ? p : it->second;
            const int n = moveSteps(*l.ms);
            for (int i = 1; i <= n; ++i) {
                const double f = static_cast<double>(i) / n;
                const Point step = i == n ? p : Point{from.x + (p.x - from.x) * f, from.y + (p.y - from.y) * f};
                send(Ph::Move, l.id, step);
                if (!ticks(1)) return false;
            }
            return true;
        }
        case Op::Up:
            if (l.place) {
                if (!resolve(*l.place, p)) return false;
            } else {
                auto it = where_.find(l.id);
                if (it == where_.end()) return fail("touch " + std::to_string(l.id) + " is not down");
                p = it->second;
            }
            send(Ph::Up, l.id, p);
            return true;
        case Op::Tap:
            if (!resolve(*l.place, p)) return false;
            send(Ph::Down, l.id, p);
            send(Ph::Up, l.id, p);
            return true;
        case Op::Hold:
            if (!resolve(*l.place, p)) return false;
            send(Ph::Down, l.id, p);
            if (!ticks(waitTicks(*l.ms))) return false;
            send(Ph::Up, l.id, p);
            return true;
        case Op::Key: t_.key(l.text); return true;
        case Op::Deactivate: t_.deactivate(); return true;
        case Op::Activate: t_.activate(); return true;
        case Op::Dump: t_.dump(); return true;
        case Op::Screenshot:
            if (!t_.screenshot(l.text)) return fail("cannot write the screenshot " + l.text);
            return true;
        case Op::Quit: r_.quit = true; return true;
        }
        return true;
    }

    const Script& s_;
    ScriptTarget& t_;
    RunResult r_;
    const ScriptLine* line_ = nullptr;
    std::map<int, Point> where_;   // last place of each touch that is down
};

}  // namespace

RunResult runScript(const Script& script, ScriptTarget& target) { return Runner(script, target).run(); }

// ---- recorder ----------------------------------------------------------------------

ScriptRecorder::~ScriptRecorder() {
    if (f_) std::fclose(f_);
}

bool ScriptRecorder::open(const std::string& file) {
    if (f_) std::fclose(f_);
    f_ = std::fopen(file.c_str(), "w");
    return f_ != nullptr;
}

void ScriptRecorder::begin(uint64_t seed) {
    line("# recorded input of a live run; replay it with the same seed");
    line("#seed " + std::to_string(seed));
}

void ScriptRecorder::line(const std::string& s) {
    text_ += s;
    text_ += '\n';
    if (f_) {
        std::fputs(s.c_str(), f_);
        std::fputc('\n', f_);
        std::fflush(f_);
    }
}

void ScriptRecorder::flushTicks() {
    while (pendingTicks_ > 0) {
        const int64_t n = std::min(pendingTicks_, kScriptMaxTicks);
        line("tick " + std::to_string(n));
        pendingTicks_ -= n;
    }
}

void ScriptRecorder::touch(const TouchInput& in) {
    flushTicks();
    const char* verb = in.phase == TouchInput::Phase::Down ? "down" : in.phase == TouchInput::Phase::Move ? "move" : "up";
    line(std::string(verb) + " " + std::to_string(in.id) + " " + exactNumber(in.x) + " " + exactNumber(in.y));
}

void ScriptRecorder::key(const std::string& name) {
    flushTicks();
    // A name the parser would not read back (a comment sign, a line break) is kept as a note.
    if (name.empty() || name.find_first_of("#\n\r") != std::string::npos || trim(name) != name)
        line("# key " + show(name) + " (not replayable)");
    else
        line("key " + name);
}

void ScriptRecorder::activate() {
    flushTicks();
    line("activate");
}

void ScriptRecorder::deactivate() {
    flushTicks();
    line("deactivate");
}

void ScriptRecorder::finish() { flushTicks(); }

}  // namespace lp
