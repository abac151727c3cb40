// The script runner on a fake target, and the recorder's round trip.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "automation/script.hpp"

namespace lp {
namespace {

// Logs every call as a line ("t3 down 1 10 20": t is the ticks so far).
class FakeTarget : public ScriptTarget {
public:
    std::vector<std::string> log;
    std::map<std::string, Point> names;  // the visible instances
    int64_t ticks = 0;
    int64_t stopAfterTicks = -1;
    bool screenshotsWork = true;

    void tick() override { ++ticks; }
    void touch(const TouchInput& in) override {
        const char* ph = in.phase == TouchInput::Phase::Down ? "down" : in.phase == TouchInput::Phase::Move ? "move" : "up";
        add(std::string(ph) + " " + std::to_string(in.id) + " " + exactNumber(in.x) + " " + exactNumber(in.y));
    }
    void key(const std::string& n) override { add("key " + n); }
    void activate() override { add("activate"); }
    void deactivate() override { add("deactivate"); }
    void dump() override { add("dump"); }
    bool screenshot(const std::string& f) override {
        add("screenshot " + f);
        return screenshotsWork;
    }
    std::optional<Point> locate(const std::string& n) override {
        auto it = names.find(n);
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
    bool stopRequested() override { return stopAfterTicks >= 0 && ticks >= stopAfterTicks; }

private:
    void add(const std::string& s) { log.push_back("t" + std::to_string(ticks) + " " + s); }
};

RunResult run(const std::string& text, FakeTarget& t) {
    Script s;
    std::vector<std::string> errors;
    EXPECT_TRUE(parseScript("s.lps", text, s, errors)) << (errors.empty() ? "" : errors[0]);
    return runScript(s, t);
}

using Log = std::vector<std::string>;

TEST(ScriptRun, WaitRunsWholeTicksRoundedUp) {
    const struct { double ms; int64_t ticks; } cases[] = {
        {0, 0}, {1, 1}, {16, 1}, {1000.0 / 60, 1}, {17, 2}, {50, 3}, {100, 6}, {250, 15}, {1000, 60}, {1000.0 / 60 * 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        FakeTarget t;
        EXPECT_TRUE(run("wait " + exactNumber(c.ms) + "\n", t).ok);
        EXPECT_EQ(t.ticks, c.ticks);
        EXPECT_EQ(waitTicks(c.ms), c.ticks);
    }
    FakeTarget t;
    run("tick 4\nhold 1 2 100\n", t);
    EXPECT_EQ(t.log, (Log{"t4 down 9 1 2", "t10 up 9 1 2"}));
}

TEST(ScriptRun, MoveStepsOnePerTickAndEndsExactlyOnThePoint) {
    FakeTarget t;
    // 50 ms is three steps from where the touch is: each a move, then a tick.
    ASSERT_TRUE(run("down 1 0 0\nmove 1 30 60 50\nup 1\n", t).ok);
    EXPECT_EQ(t.log, (Log{"t0 down 1 0 0", "t0 move 1 10 20", "t1 move 1 20 40", "t2 move 1 30 60", "t3 up 1 30 60"}));

    // Steps that do not divide evenly still land on the exact point.
    FakeTarget u;
    ASSERT_TRUE(run("down 0 0.1 0\nmove 0 0.3 100.7 116\n", u).ok);  // 116 ms: 7 steps
    ASSERT_EQ(u.log.size(), 8u);
    EXPECT_EQ(u.log.back(), "t6 move 0 0.3 100.7");
    EXPECT_EQ(u.ticks, 7);

    // Without a time: one move and no tick; with 0 ms: one step and its tick.
    FakeTarget v;
    ASSERT_TRUE(run("down 2 5 5\nmove 2 8 9\nmove 2 1 1 0\n", v).ok);
    EXPECT_EQ(v.log, (Log{"t0 down 2 5 5", "t0 move 2 8 9", "t0 move 2 1 1"}));
    EXPECT_EQ(v.ticks, 1);
}

TEST(ScriptRun, UpWithoutPlaceEndsWhereTheTouchLastWas) {
    FakeTarget t;
    ASSERT_TRUE(run("down 3 1 1\nmove 3 40 50\nup 3\ndown 3 7 7\nup 3 8 8\n", t).ok);
    EXPECT_EQ(t.log, (Log{"t0 down 3 1 1", "t0 move 3 40 50", "t0 up 3 40 50", "t0 down 3 7 7", "t0 up 3 8 8"}));

    // A touch that is not down has no last place: an error naming the line.
    FakeTarget u;
    RunResult r = run("down 3 1 1\nup 3\nup 3\n", u);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "s.lps:3: touch 3 is not down");
}

TEST(ScriptRun, NamesResolveToTheInstanceWithTheOffset) {
    FakeTarget t;
    t.names = {{"drop001_2", {100, 200}}, {"piece", {10, 20}}};
    ASSERT_TRUE(run("tap @drop001_2+5,-5\ndown 0 @piece\nmove 0 @drop001_2 50\nup 0 @piece+-1.5,0\n", t).ok);
    EXPECT_EQ(t.log, (Log{"t0 down 9 105 195", "t0 up 9 105 195", "t0 down 0 10 20", "t0 move 0 40 80",
                          "t1 move 0 70 140", "t2 move 0 100 200", "t3 up 0 8.5 20"}));
}

TEST(ScriptRun, NoVisibleInstanceStopsTheRunAtThatLine) {
    FakeTarget t;
    t.names = {{"here", {1, 2}}};
    RunResult r = run("tap @here\n# looking for it\ntick 2\nhold @ghost 100\ndump\n", t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "s.lps:4: no visible instance ghost");
    EXPECT_EQ(t.log, (Log{"t0 down 9 1 2", "t0 up 9 1 2"}));  // what came before ran, nothing after
    EXPECT_EQ(t.ticks, 2);

    // A name comes from the script: its control bytes reach no terminal, and a long one is cut.
    FakeTarget u;
    r = run("tap @red\x1b[31m\x7f\\x\n", u);
    EXPECT_EQ(r.error, "s.lps:1: no visible instance red\\x1b[31m\\x7f\\x5cx");
    r = run("tap @" + std::string(300, 'n') + "\n", u);
    EXPECT_EQ(r.error, "s.lps:1: no visible instance " + std::string(40, 'n') + "...");
}

TEST(ScriptRun, QuitStopAndScreenshotFailureEndTheRun) {
    FakeTarget t;
    RunResult r = run("dump\nquit\ndump\n", t);
    EXPECT_TRUE(r.ok && r.quit);
    EXPECT_EQ(t.log, Log{"t0 dump"});

    FakeTarget u;
    u.stopAfterTicks = 10;
    r = run("wait 1000\ndump\n", u);
    EXPECT_TRUE(r.ok && r.stopped);
    EXPECT_EQ(u.ticks, 10);
    EXPECT_TRUE(u.log.empty());

    FakeTarget v;
    v.screenshotsWork = false;
    r = run("key back\nscreenshot /x/y.png\ndump\n", v);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "s.lps:2: cannot write the screenshot /x/y.png");
    EXPECT_EQ(v.log, (Log{"t0 key back", "t0 screenshot /x/y.png"}));
}

// A live session's input goes through the recorder as it reaches the target;
// the replay of the recording must reach a second target identically.
TEST(ScriptRecorder, ReplayOfARecordingGivesTheSameRun) {
    FakeTarget live;
    ScriptRecorder rec;
    rec.begin(987654321);
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rec.tick();
            live.tick();
        }
    };
    auto touch = [&](TouchInput::Phase ph, int id, double x, double y) {
        TouchInput in{ph, id, x, y};
        rec.touch(in);
        live.touch(in);
    };
    using Ph = TouchInput::Phase;
    tick(3);
    touch(Ph::Down, 0, 1.0 / 3, 2.0 / 3);
    tick(1);
    touch(Ph::Move, 0, 100.123456789012345, -0.1);
    touch(Ph::Move, 0, 1e-7, 767.9999999999999);
    tick(2);
    touch(Ph::Up, 0, -0.0, 1023.5);
    rec.deactivate();
    live.deactivate();
    tick(7);
    rec.activate();
    live.activate();
    rec.key("back");
    live.key("back");
    touch(Ph::Down, 4, 512, 384);  // a second finger
    touch(Ph::Up, 4, 512, 384);
    tick(5000000 + 10);            // more than one tick line holds
    rec.finish();

    Script s;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript("rec.lps", rec.text(), s, errors)) << errors[0] << "\n" << rec.text();
    EXPECT_EQ(s.seed, std::optional<uint64_t>(987654321));
    FakeTarget replay;
    ASSERT_TRUE(runScript(s, replay).ok);
    EXPECT_EQ(replay.log, live.log);
    EXPECT_EQ(replay.ticks, live.ticks);
    ASSERT_FALSE(live.log.empty());
}

TEST(ScriptRecorder, KeyNamesTheParserCannotReadBackBecomeNotes) {
    ScriptRecorder rec;
    rec.key("Left Shift");
    rec.key("#");
    Script s;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript("k.lps", rec.text(), s, errors)) << rec.text();
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].text, "Left Shift");
}

}  // namespace
}  // namespace lp
