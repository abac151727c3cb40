// One pass of the live loop on a made-up clock: input first, then the ticks due, then a
// frame only when something changed; the desktop's loop ends on Quit or the stop check,
// the browser's frames go on, and a busy browser pass draws in the next.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "app/app_root.hpp"
#include "automation/trace_writer.hpp"
#include "platform/sdl/offscreen_backend.hpp"
#include "runtime/loops.hpp"
#include "runtime/session.hpp"

namespace lp {
namespace {

// A session at the menu (still, nothing pending) whose frames are counted: with timing on,
// every frame presented adds a frame record.
class LivePassTest : public testing::Test {
protected:
    void SetUp() override {
        now_ = 0;
        frames_ = 0;
        store_ = testing::TempDir() + "/lp-live-pass-" + std::to_string(getpid());
        std::filesystem::remove_all(store_);
        BackendOptions bo;
        bo.dataRoot = LP_DATA_DIR;
        bo.storeDir = store_;
        bo.seed = 3;
        SessionOptions so{LP_DATA_DIR, ""};
        so.timing = true;
        session_ = std::make_unique<Session>(makeOffscreenBackend(bo), so);
        session_->traceWriter().setSink([this](const std::string& l) {
            if (nlohmann::json::parse(l)["ev"] == "frame") ++frames_;
        });
        session_->start();
        ASSERT_FALSE(session_->moving());
        ASSERT_LT(session_->env().ticker().nextDueMs(), 0);
    }
    void TearDown() override {
        session_.reset();
        std::filesystem::remove_all(store_);
    }

    // The pass reads the clock and then moves it on by `advance` ms (time spent in the pass).
    LivePass pass(bool perFrame, double advance = 0) {
        return LivePass(
            *session_,
            [this, advance] {
                const double t = now_;
                now_ += advance;
                return t;
            },
            [this] { return windowAsks_; }, perFrame);
    }
    ShellEvent touch(TouchInput::Phase phase) {
        const Point p = *session_->locate("option1");
        ShellEvent e;
        e.kind = ShellEvent::Kind::Touch;
        e.touch = TouchInput{phase, 0, p.x, p.y};
        return e;
    }
    static ShellEvent of(ShellEvent::Kind kind) {
        ShellEvent e;
        e.kind = kind;
        return e;
    }
    Session& s() { return *session_; }

    std::string store_;
    std::unique_ptr<Session> session_;
    double now_ = 0;
    bool windowAsks_ = false;
    int frames_ = 0;
};

TEST_F(LivePassTest, QuitAndTheStopCheckEndOnlyTheDesktopsLoop) {
    struct Case {
        const char* what;
        bool perFrame, stop;
        bool goesOn;
        int touchesAfter;  // fingers down after the pass: the Up after the Quit came through or not
        bool ticked;
    };
    const Case cases[] = {
        {"desktop, Quit: the rest of the input and the ticks are left", false, false, false, 1, false},
        {"desktop, stop check: the input came, no ticks", false, true, false, 0, false},
        {"browser, Quit: the page stays", true, false, true, 0, true},
        {"browser, stop check: the page stays", true, true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const bool quitInside = !c.stop;
        s().setStopCheck([&c] { return c.stop; });
        LivePass p = pass(c.perFrame);
        now_ = 100;  // six ticks due
        std::vector<ShellEvent> events = {touch(TouchInput::Phase::Down)};
        if (quitInside) events.push_back(of(ShellEvent::Kind::Quit));
        events.push_back(touch(TouchInput::Phase::Up));
        EXPECT_EQ(p.step(events), c.goesOn);
        EXPECT_EQ(s().env().activeTouches(), c.touchesAfter);
        EXPECT_EQ(s().env().ticks() > 0, c.ticked);
    }
}

TEST_F(LivePassTest, TicksFollowTheClockAndAStallIsNotRushed) {
    LivePass p = pass(false);
    now_ = 1000;
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(s().env().ticks(), 60);  // nothing moves: every tick of the second, at once
    ASSERT_TRUE(p.step({touch(TouchInput::Phase::Down)}));  // a finger down moves
    now_ = 2000;
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(s().env().ticks(), 60 + Pacer::kMaxCatchUp);  // the rest of the second is dropped
    now_ = 2000 + 1000.0 / 60;
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(s().env().ticks(), 60 + Pacer::kMaxCatchUp + 1);  // and the ticks go on from there

    // After a wait with no limit, its time is not caught up.
    ASSERT_TRUE(p.step({touch(TouchInput::Phase::Up)}));
    while (s().moving()) s().tick();
    const int64_t before = s().env().ticks();
    now_ = 60000;
    p.resumeAfterIdle();
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(s().env().ticks(), before);
}

TEST_F(LivePassTest, DrawsOnlyWhatChangedOrWhatTheWindowAsksFor) {
    LivePass p = pass(false);
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(frames_, 1);  // the first pass always draws
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(frames_, 1);  // nothing changed
    EXPECT_EQ(p.waitMs(), -1);  // and nothing is due: the loop may wait for input

    windowAsks_ = true;  // exposed or resized
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(frames_, 2);
    windowAsks_ = false;
    ASSERT_TRUE(p.step({of(ShellEvent::Kind::Activate)}));  // back to the front
    EXPECT_EQ(frames_, 3);

    ASSERT_TRUE(p.step({touch(TouchInput::Phase::Down), touch(TouchInput::Phase::Up)}));
    now_ += 20;
    ASSERT_TRUE(p.step({}));
    EXPECT_EQ(s().app().currentPosition(), 2);  // the tap opened the first board
    EXPECT_GE(frames_, 4);
}

TEST_F(LivePassTest, ABusyBrowserPassDrawsInTheNextOneAndTheDesktopsNever) {
    // Each read of the clock is 5 ms later: a pass takes 10 ms, more than LivePass::kBusyMs.
    LivePass browser = pass(true, 5);
    browser.step({});
    EXPECT_EQ(frames_, 0);  // left to the next pass
    browser.step({});
    EXPECT_EQ(frames_, 1);  // which draws, busy or not
    browser.step({of(ShellEvent::Kind::Activate)});
    EXPECT_EQ(frames_, 1);
    browser.step({});
    EXPECT_EQ(frames_, 2);

    LivePass desktop = pass(false, 5);
    ASSERT_TRUE(desktop.step({}));
    EXPECT_EQ(frames_, 3);
}

}  // namespace
}  // namespace lp
