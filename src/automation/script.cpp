/*
 * Turns script text into ScriptLine records and back, with one verb table driving both directions.
 * parseScript splits the text into lines, handles the seed line, strips comments and hands the
 * rest to parseLine, which walks the verb's argument list with an Args cursor. formatScriptLine
 * walks the same list to write a record out. A bad line adds a message and the parse goes on, so
 * one pass reports them all.
 */
#include "automation/script.hpp"
#include "engine/text_escape.hpp"

#include "engine/file_access.hpp"
#include "engine/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace lp {

int64_t waitTicks(double ms) {
    // Written as a negated test so that NaN also gives 0.
    if (!(ms > 0)) return 0;
    // The small subtraction keeps rounding noise just above a whole count from adding a tick. 50
    // ms is exactly 3 ticks and stays 3, while 10 ms is 0.6 and rounds up to 1.
    return static_cast<int64_t>(std::ceil(ms * Env::kTicksPerSecond / 1000.0 - 1e-9));
}

int moveSteps(double ms) {
    if (!(ms > 0)) return 1;
    // Rounds to the nearest step where waitTicks rounds up: 20 ms is 1.2 and makes 1 step, 30 ms
    // is 1.8 and makes 2.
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

// '\r' counts as a space so that CRLF line ends are trimmed away; '\n' is absent because
// parseScript has already split on it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The views point into the text behind `s`, so they must not outlive it.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !isSpace(s[j])) ++j;
        // Trailing spaces leave an empty run at the end, which is not a token.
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

// Text from a script as shown in a message: control bytes and backslashes escaped
// (\xNN), so nothing in a script reaches the terminal raw, and cut after 40 bytes.
// Quoted, the quote sign is escaped too.
std::string escaped(std::string_view t, bool quoted) { return escapeForMessage(t, quoted ? "'" : ""); }

// A token as shown in a message: quoted, escaped and cut.
std::string show(std::string_view t) { return "'" + escaped(t, true) + "'"; }

bool wholeDouble(std::string_view t, double& v) { return parseNumber(t, v); }

// from_chars skips no spaces and takes no plus sign, and the pointer check refuses a leftover
// tail, so "+5" and "12x" both fail, as does a value too large for 64 bits.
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
    // Also false after a failure, so optional arguments are then skipped and end() has nothing to
    // add.
    bool more() const { return ok() && i_ < t_.size(); }
    bool nextIsPlace() const { return more() && !t_[i_].empty() && t_[i_][0] == '@'; }

    // Later messages are dropped, since they would mostly follow from the first problem.
    void fail(const std::string& m) { if (err_.empty()) err_ = cmd_ + ": " + m; }

    // After a failure this returns an empty view and does not move on, so callers check ok()
    // before they use the result.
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
        // Must come before the range tests: NaN compares false with both limits and would pass
        // them.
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
        // Without an '@' two numbers are read. If X is bad, the call for Y returns at once and the
        // message about X stands.
        if (!nextIsPlace()) {
            p.x = number("X", -kScriptMaxCoord, kScriptMaxCoord);
            p.y = number("Y", -kScriptMaxCoord, kScriptMaxCoord);
            return p;
        }
        std::string_view t = t_[i_++];
        std::string_view body = t.substr(1);
        p.named = true;
        // The first '+' ends the name: "@ball+10,-5" gives the name "ball" and the offset 10, -5.
        // With no '+' the whole body is the name.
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
        // Both halves are required, so "@ball+10" fails for lack of a comma. The offset is stored
        // after both numbers pass.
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

    // Runs after the verb's own arguments are read, so a token still left over is an error.
    void end() {
        if (more()) fail("unexpected argument " + show(t_[i_]));
    }

private:
    std::string cmd_;
    std::vector<std::string_view> t_;
    size_t i_ = 0;
    std::string err_;
};

// One line's argument, as the grammar table names it.
enum class Arg {
    Ms,        // MS: milliseconds, 0 to a day
    OptMs,     // [MS]
    Ticks,     // N: ticks, 0 to a day's worth
    Id,        // ID: a touch id
    Place,     // X Y, @NAME or @NAME+DX,DY
    OptPlace,  // [X Y / @NAME]
    File,      // FILE: one word
    Rest,      // NAME: the rest of the line, spaces and all
};

// The grammar: every verb, its operation and its arguments in order. The parser reads
// lines by it and the recorder writes them by it, so the two always agree.
struct Verb {
    const char* name;
    ScriptLine::Op op;
    std::vector<Arg> args;
};

const std::vector<Verb>& verbs() {
    using Op = ScriptLine::Op;
    // Built once on first use and kept for the whole run, so the pointers and references that
    // verbNamed and verbOf hand out stay valid.
    static const std::vector<Verb> table = {
        {"wait", Op::Wait, {Arg::Ms}},
        {"tick", Op::Tick, {Arg::Ticks}},
        {"down", Op::Down, {Arg::Id, Arg::Place}},
        {"move", Op::Move, {Arg::Id, Arg::Place, Arg::OptMs}},
        {"up", Op::Up, {Arg::Id, Arg::OptPlace}},
        {"tap", Op::Tap, {Arg::Place}},
        {"hold", Op::Hold, {Arg::Place, Arg::Ms}},
        {"key", Op::Key, {Arg::Rest}},
        {"deactivate", Op::Deactivate, {}},
        {"activate", Op::Activate, {}},
        {"dump", Op::Dump, {}},
        {"screenshot", Op::Screenshot, {Arg::File}},
        {"quit", Op::Quit, {}},
    };
    return table;
}

const Verb* verbNamed(std::string_view name) {
    for (const Verb& v : verbs())
        if (name == v.name) return &v;
    return nullptr;
}

const Verb& verbOf(ScriptLine::Op op) {
    for (const Verb& v : verbs())
        if (v.op == op) return v;
    return verbs().front();  // every Op has its row
}

// One command line (comment removed, not blank). Returns "" or the message.
std::string parseLine(std::string_view body, ScriptLine& out) {
    std::vector<std::string_view> toks = tokens(body);
    // front() needs at least one token. The caller trims with the same isSpace that tokens()
    // splits on and skips empty lines, so there is one.
    const std::string cmd(toks.front());
    toks.erase(toks.begin());
    const Verb* verb = verbNamed(cmd);
    if (!verb) return "unknown command " + show(cmd);
    out.op = verb->op;
    // The table gives tap and hold no ID argument, so their fixed touch id is set here.
    if (verb->op == ScriptLine::Op::Tap || verb->op == ScriptLine::Op::Hold) out.id = kTapId;
    Args a(cmd, toks);
    // The loop need not stop at a bad argument: the reads that follow return defaults, and the
    // kept message is returned at the end.
    for (Arg arg : verb->args) {
        switch (arg) {
        case Arg::Ms: out.ms = a.number("MS", 0, kScriptMaxMs); break;
        case Arg::OptMs:
            // When no word is left, ms stays unset, which differs from a given 0: a move without
            // MS takes no tick.
            if (a.more()) out.ms = a.number("MS", 0, kScriptMaxMs);
            break;
        case Arg::Ticks: out.ticks = a.whole("N", 0, kScriptMaxTicks); break;
        case Arg::Id: out.id = static_cast<int>(a.whole("ID", 0, kScriptMaxId)); break;
        case Arg::Place: out.place = a.place(); break;
        case Arg::OptPlace:
            if (a.more()) out.place = a.place();
            break;
        case Arg::File: out.text = std::string(a.take("FILE")); break;
        case Arg::Rest: {
            // The rest of the line: key names may hold spaces ("Left Shift").
            std::string_view rest = trim(trim(body).substr(cmd.size()));
            if (rest.empty()) return cmd + ": missing NAME";
            out.text = std::string(rest);
            // Returns past end(), because the tokens of the name were not taken one by one and
            // would be reported as unexpected.
            return "";
        }
        }
    }
    a.end();
    return a.error();
}

// A named place with a zero offset is written as the bare name, which reads back as the same
// place. A negative DX gives "@ball+-10,5": the parser cuts at the plus and is left with -10.
std::string placeText(const Place& p) {
    if (!p.named) return exactNumber(p.x) + " " + exactNumber(p.y);
    std::string s = "@" + p.name;
    if (p.x != 0 || p.y != 0) s += "+" + exactNumber(p.x) + "," + exactNumber(p.y);
    return s;
}

}  // namespace

bool parseScript(const std::string& file, std::string_view text, Script& out, std::vector<std::string>& errors) {
    out = Script{};
    out.file = file;
    // The caller's list may already hold messages, so success is judged by whether it grew. When
    // it did, `out` still holds the lines that parsed.
    const size_t before = errors.size();
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a line break; `pos` then becomes size + 1, which ends the loop.
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        const std::string where = file + ":" + std::to_string(lineNo) + ": ";

        std::string_view s = trim(raw);
        // Tested before comments are stripped, since the seed line is itself a comment. A space or
        // the line's end must follow, so "#seeds" stays an ordinary comment. A later valid seed
        // replaces an earlier one.
        if (s.size() >= 5 && s.substr(0, 5) == "#seed" && (s.size() == 5 || isSpace(s[5]))) {
            std::string_view v = trim(s.substr(5));
            uint64_t seed = 0;
            // For an unsigned type from_chars accepts no sign, so "-1" is refused instead of
            // wrapping round.
            auto r = std::from_chars(v.data(), v.data() + v.size(), seed);
            if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
                errors.push_back(where + "#seed: expected a whole number from 0 to 18446744073709551615, not " + show(v));
            else
                out.seed = seed;
            continue;
        }
        // A '#' starts a comment wherever it stands, even within a key or file name.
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

bool loadScript(const std::string& file, Script& out, std::vector<std::string>& errors, size_t maxBytes) {
    FileBytes f = readFileCapped(file, maxBytes);
    if (!f.ok()) {
        errors.push_back(file + ": cannot read script: " + f.reason);
        // `out` keeps what it held before, because parseScript, which resets it, is not reached.
        return false;
    }
    std::string text = std::move(f.bytes);
    return parseScript(file, text, out, errors);
}

std::string formatScriptLine(const ScriptLine& l) {
    const Verb& verb = verbOf(l.op);
    std::string s = verb.name;
    for (Arg arg : verb.args) {
        std::string word;
        switch (arg) {
        // A parsed wait or hold has its ms set; a line built by hand without one is written with
        // 0.
        case Arg::Ms: word = exactNumber(l.ms.value_or(0)); break;
        case Arg::OptMs:
            if (l.ms) word = exactNumber(*l.ms);
            break;
        case Arg::Ticks: word = std::to_string(l.ticks); break;
        case Arg::Id: word = std::to_string(l.id); break;
        case Arg::Place: word = placeText(l.place.value_or(Place{})); break;
        case Arg::OptPlace:
            if (l.place) word = placeText(*l.place);
            break;
        case Arg::File:
        case Arg::Rest: word = l.text; break;
        }
        // An optional argument that is not set leaves `word` empty and adds no stray space: touch
        // 1 moved to 10, 20.5 without ms gives "move 1 10 20.5".
        if (!word.empty()) s += " " + word;
    }
    return s;
}

}  // namespace lp
