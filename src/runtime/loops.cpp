/*
 * Ties a session's ticks to real time, in three ways: live in a window, headless, and under a
 * script. A live pass delivers the input, runs the ticks that are due, then presents. The wait
 * after it comes from the same pacer and tick count, and one with no limit must be followed by
 * resumeAfterIdle before the next pass. The other two loops have no pacer: they count ticks from a
 * start time.
 */
#include "runtime/loops.hpp"

#include <chrono>
#include <thread>

#include "runtime/session.hpp"

namespace lp {

namespace {
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
constexpr double kTickMs = 1000.0 / Env::kTicksPerSecond;

Clock::duration ms(double v) { return std::chrono::duration_cast<Clock::duration>(Ms(v)); }
}  // namespace

LivePass::LivePass(Session& s, RealClock now, std::function<bool()> windowNeedsRedraw, bool perFrame)
    : s_(s), now_(std::move(now)), windowNeedsRedraw_(std::move(windowNeedsRedraw)), perFrame_(perFrame),
      pacer_(now_(), s.env().ticks()) {}

bool LivePass::step(const std::vector<ShellEvent>& events) {
    const double started = now_();
    for (const ShellEvent& e : events) {
        switch (e.kind) {
        case ShellEvent::Kind::Touch: s_.touch(e.touch); break;
        case ShellEvent::Kind::Key: s_.key(e.key); break;  // Back never quits
        case ShellEvent::Kind::Activate:
            s_.activate();
            redraw_ = true;
            break;
        case ShellEvent::Kind::Deactivate: s_.deactivate(); break;
        case ShellEvent::Kind::Quit:
            if (!perFrame_) return false;
            break;
        }
    }
    if (!perFrame_ && s_.stopRequested()) return false;
    Env& env = s_.env();
    pacer_.beginRound();
    // Read once for the whole catch-up, so slow ticks cannot make further ones due within this
    // pass.
    const double now = now_();
    while (pacer_.due(now, env.ticks(), s_.moving())) s_.tick();
    if (perFrame_ && !s_.moving() && pacer_.waitMs(now, env.ticks(), false, env.ticker().nextDueMs()) < 0)
        pacer_.resumeAfterIdle(now, env.ticks());
    // deferred_ allows one postponed drawing in a row: the next pass draws however long it took.
    // redraw_ is cleared only after present, so a forced redraw survives the early return.
    if (perFrame_ && !deferred_ && now_() - started > kBusyMs) {
        deferred_ = true;
        return true;
    }
    deferred_ = false;
    s_.present(redraw_ || windowNeedsRedraw_());
    redraw_ = false;
    return true;
}

int LivePass::waitMs() const {
    Env& env = s_.env();
    return pacer_.waitMs(now_(), env.ticks(), s_.moving(), env.ticker().nextDueMs());
}

void LivePass::resumeAfterIdle() { pacer_.resumeAfterIdle(now_(), s_.env().ticks()); }

// When nothing moves the loop waits for input (or the next delayed call) and costs nothing.
void runLive(Session& s, SdlShell& shell, bool pollSignals) {
    const auto origin = Clock::now();
    LivePass pass(s, [origin] { return Ms(Clock::now() - origin).count(); }, [&shell] { return shell.needsRedraw(); });
    std::vector<ShellEvent> events;
    while (pass.step(events)) {
        int timeout = pass.waitMs();
        const bool forever = timeout < 0;
        // The cap replaces -1 as well, so `forever` has to be kept apart. Without the resume
        // below, an idle wait of 250 ms would leave 15 ticks to catch up.
        if (pollSignals && (forever || timeout > kSignalPollMs)) timeout = kSignalPollMs;
        events = shell.waitEvents(timeout);
        if (forever) pass.resumeAfterIdle();
    }
}

void runHeadless(Session& s) {
    const auto start = Clock::now();
    int64_t n = 0;
    while (!s.stopRequested()) {
        // Counted from the start and not from the last wake-up, so late wake-ups do not add up:
        // tick 60 is due at 1000 ms.
        std::this_thread::sleep_until(start + ms((n + 1) * kTickMs));
        if (s.stopRequested()) break;
        s.tick();
        ++n;
    }
}

namespace {

// Each tick waits for its time; a frame follows every tick.
class PacedReplay : public SessionTarget {
public:
    PacedReplay(Session& s, SdlShell& shell, bool pollSignals)
        : SessionTarget(s), shell_(shell), pollSignals_(pollSignals), anchor_(Clock::now()) {}

    void tick() override {
        s_.tick();
        ++ticks_;
        s_.present(shell_.needsRedraw());
        const auto due = anchor_ + ms(ticks_ * kTickMs);
        auto now = Clock::now();
        // With kMaxCatchUp at 5 this means more than 83.3 ms late. The count restarts with the
        // anchor, so the next tick is due 16.7 ms from now.
        if (now > due + ms(Pacer::kMaxCatchUp * kTickMs)) {
            anchor_ = now;  // far behind: go on from here rather than rush
            ticks_ = 0;
            return;
        }
        while (!quit_ && !s_.stopRequested() && (now = Clock::now()) < due) {
            // The cast drops the fraction, so one is added: with 0.4 ms left the wait is 1 ms, not
            // a busy loop of zero waits.
            int wait = static_cast<int>(Ms(due - now).count()) + 1;
            if (pollSignals_ && wait > kSignalPollMs) wait = kSignalPollMs;
            for (const ShellEvent& e : shell_.waitEvents(wait))
                if (e.kind == ShellEvent::Kind::Quit) quit_ = true;  // the script owns the input
        }
    }
    bool stopRequested() override { return quit_ || s_.stopRequested(); }

private:
    SdlShell& shell_;
    bool pollSignals_;
    Clock::time_point anchor_;
    int64_t ticks_ = 0;
    bool quit_ = false;
};

}  // namespace

RunResult runPacedReplay(const Script& script, Session& s, SdlShell& shell, bool pollSignals) {
    PacedReplay paced(s, shell, pollSignals);
    RunResult r = runScript(script, paced);
    s.present();  // what the last lines did, even without a tick after them
    return r;
}

}  // namespace lp
