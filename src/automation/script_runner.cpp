// Runs a parsed script against a target, line by line.
#include "automation/script.hpp"
#include "engine/text_escape.hpp"

#include <cmath>
#include <string>

namespace lp {

namespace {

// Steps through the script with one exec call a line. A false from exec, ticks or resolve ends the
// run, and r_ tells why: a failure clears ok and sets error, a stop sets only stopped.
class Runner {
public:
    Runner(const Script& s, ScriptTarget& t) : s_(s), t_(t) {}

    RunResult run() {
        for (const ScriptLine& l : s_.lines) {
            line_ = &l;
            // After a failed line the target is not asked about a stop, so the error alone is
            // reported.
            if (!exec(l) || stopped()) break;
            if (r_.quit) break;
        }
        return r_;
    }

private:
    // Once seen, a stop sticks and the target is not asked again.
    bool stopped() {
        if (!r_.stopped && t_.stopRequested()) r_.stopped = true;
        return r_.stopped;
    }
    // Returns false so that callers can report and leave in one statement; line_ must already
    // point at the current line.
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
    // A name is looked up when its command runs, not when the script is parsed. With the instance
    // at 100,200, @NAME+5,-3 gives 105,197.
    bool resolve(const Place& p, Point& out) {
        if (!p.named) {
            out = {p.x, p.y};
            return true;
        }
        auto at = t_.locate(p.name);
        if (!at) return fail("no visible instance " + escapeForMessage(p.name));
        out = {at->x + p.x, at->y + p.y};
        return true;
    }
    void send(TouchInput::Phase ph, int id, Point p) {
        TouchInput in;
        in.phase = ph;
        in.id = id;
        in.x = p.x;
        in.y = p.y;
        // where_ holds only touches that are down or moved, for a timed move to start from and an
        // up without a place to end at.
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
        // Relies on the parser, which accepts wait and hold only with a time, and down, move, tap
        // and hold only with a place; a line built by hand must set them too.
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
            // With no known place the touch starts at the target, so every step lands there but
            // the ticks still run.
            const Point from = it == where_.end() ? p : it->second;
            const int n = moveSteps(*l.ms);
            for (int i = 1; i <= n; ++i) {
                const double f = static_cast<double>(i) / n;
                // A 50 ms move makes 3 steps: from x 0 to 30 they land on 10, 20 and 30. The last
                // uses p itself, so rounding cannot miss it.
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
                // Copied before send erases the entry.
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
            // A hold of 100 ms runs 6 ticks between down and up; one of 0 ms runs none, like a
            // tap.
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

}  // namespace lp
