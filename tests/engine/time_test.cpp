// Time: the ticker, delayed calls, tweens and the order of one tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

using test::addBox;

TEST(Ticker, AddingAKeyAgainKeepsOneRegistration) {
    Ticker t;
    int first = 0, second = 0;
    t.add("spin", [&] { ++first; });
    // A taken key keeps its first callback: this add is dropped, so only first counts up.
    t.add("spin", [&] { ++second; });
    EXPECT_EQ(t.count(), 1u);
    t.runTick();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    t.remove("spin");
    t.remove("spin");  // not registered: a no-op
    EXPECT_FALSE(t.has("spin"));
    t.runTick();
    EXPECT_EQ(first, 1);
}

TEST(Ticker, ChangesDuringATick) {
    Ticker t;
    std::vector<std::string> ran;
    t.add("a", [&] {
        ran.push_back("a");
        t.remove("b");  // registered after a: must not run later in this tick
        t.remove("a");  // itself
        t.add("c", [&] { ran.push_back("c"); });  // runs from the next tick
    });
    t.add("b", [&] { ran.push_back("b"); });
    t.runTick();
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    EXPECT_EQ(t.keys(), (std::vector<std::string>{"c"}));
    t.runTick();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));

    // Removed and added again within one tick: one registration, running from the next tick.
    int d = 0;
    // The callback swaps itself for one that adds 10. The first tick gives 1, not 11, because the
    // new registration waits; the second gives 1 + 10 = 11.
    t.add("d", [&] {
        ++d;
        t.remove("d");
        t.add("d", [&] { d += 10; });
    });
    t.runTick();
    EXPECT_EQ(d, 1);
    // The other registration is c, still there from the steps above.
    EXPECT_EQ(t.count(), 2u);
    t.runTick();
    EXPECT_EQ(d, 11);
}

TEST(Delay, FiresOnTheFirstTickAtOrAfterItsTime) {
    Env env;
    std::vector<int64_t> fired;
    env.delay(500, "half", [&] { fired.push_back(env.ticks()); });
    // A tick is 1000 / 60 ms long, so tick 29 is at about 483.3 ms, short of the 500.
    env.advance(29);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(env.busy());
    EXPECT_FALSE(env.moving());  // a wait alone is not movement: the loop may sleep until it is due
    env.tick();
    EXPECT_EQ(fired, (std::vector<int64_t>{30}));  // 500 ms is exactly 30 ticks
    EXPECT_FALSE(env.busy());

    // From a later tick whose time is not a whole number of milliseconds.
    env.advance(7);
    // Tick 37 is at about 616.7 ms. Another 500 ms gives 1116.7 ms, which is tick 67, so rounding
    // must not push the call to tick 68. Another 10 ms gives 626.7 ms, first passed by tick 38 at
    // 633.3 ms.
    env.delay(500, "again", [&] { fired.push_back(env.ticks()); });
    env.delay(10, "soon", [&] { fired.push_back(env.ticks()); });  // 16.7 ms is the first tick past 10 ms
    env.advance(30);
    EXPECT_EQ(fired, (std::vector<int64_t>{30, 38, 67}));
}

TEST(Delay, OrderAndNoSpinning) {
    Env env;
    std::vector<std::string> order;
    env.delay(100, "late", [&] { order.push_back("late"); });
    env.delay(50, "a", [&] {
        order.push_back("a");
        // Already due when it is made at tick 3, this call still waits for tick 4. A call that
        // renews itself with delay 0 thus runs once a tick instead of looping inside one.
        env.delay(0, "next", [&] { order.push_back("next@" + std::to_string(env.ticks())); });
    });
    env.delay(50, "b", [&] { order.push_back("b"); });
    EXPECT_NEAR(env.ticker().nextDueMs(), 50, 1e-9);
    env.advance(3);  // 50 ms
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // Tick 6 is at 100 ms, when "late" falls due. It was registered first but runs last: due time
    // decides, and calls due together, like a and b, keep the order they were made in.
    env.advance(3);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "next@4", "late"}));
    EXPECT_LT(env.ticker().nextDueMs(), 0);
}

// All four kinds of work fall due in one tick. The delay is registered before the ticker callback
// and the tween but reports last, so the order comes from the tick's own steps, not from
// registration.
TEST(Tick, StepsRunInOrder) {
    Env env;
    std::vector<std::string> order;
    auto cls = test::boxClass("Anim", 10, 2);
    cls->frames[1].scripts = test::scripts({"emit frame2"});
    auto c = std::make_shared<Clip>(&env, cls, "anim");
    c->on("frame2", "k", [&](Event&) { order.push_back("timeline"); });
    c->play();
    env.delay(1000.0 / 60, "d", [&] { order.push_back("delay"); });
    env.ticker().add("t", [&] {
        order.push_back("tick");
        env.ticker().remove("t");
    });
    TweenSpec s;
    s.x = 5;
    s.seconds = 1.0 / 60;
    s.onComplete = [&] { order.push_back("tween"); };
    env.tweens().start(c, s);
    env.tick();
    EXPECT_EQ(order, (std::vector<std::string>{"timeline", "tick", "tween", "delay"}));
    EXPECT_EQ(c->x(), 5);
}

TEST(Tween, MovesWithItsEaseAndRestsAtItsEnd) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0, 100);
    TweenSpec s;
    s.x = 100;
    s.width = 200;
    s.rotation = 270;
    s.seconds = 1;
    s.ease = Ease::Default;
    int done = 0;
    s.onComplete = [&] { ++done; };
    env.tweens().start(c, s);
    // Half way, the ease gives 1 - (1 - 0.5)^2 = 0.75, hence x = 75 and width = 175.
    env.advance(30);
    EXPECT_NEAR(c->x(), 75, 1e-9);                  // quadratic ease-out at t = 0.5
    EXPECT_NEAR(c->width(), 100 + 100 * 0.75, 1e-9);  // through setWidth: the scale follows
    EXPECT_EQ(done, 0);
    env.advance(30);
    EXPECT_EQ(c->x(), 100);
    EXPECT_NEAR(c->width(), 200, 1e-9);
    EXPECT_NEAR(c->scaleX(), 2, 1e-12);
    // The tween aims at 270, but the rotation reads back as the equal angle -90.
    EXPECT_EQ(c->rotation(), -90);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(env.tweens().active(), 0u);
    env.advance(5);
    EXPECT_EQ(done, 1);
}

TEST(Tween, LastStartedWinsAndTheFirstStillCompletes) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0);
    std::vector<std::string> done;
    TweenSpec a;
    a.x = 100;
    a.y = 300;
    a.seconds = 1;
    a.ease = Ease::Linear;
    a.onComplete = [&] { done.push_back("a@" + std::to_string(env.ticks())); };
    env.tweens().start(c, a);
    env.advance(15);
    TweenSpec b;
    b.x = -50;
    b.seconds = 0.25;
    b.onComplete = [&] { done.push_back("b@" + std::to_string(env.ticks())); };
    // b takes over x at tick 15, where a has brought it to 25, and ends at tick 30. Tweens compete
    // for each property separately: a keeps y, which at tick 45 is 300 * 45 / 60 = 225.
    env.tweens().start(c, b);
    env.advance(15);
    EXPECT_EQ(c->x(), -50);
    EXPECT_EQ(done, (std::vector<std::string>{"b@30"}));
    env.advance(15);
    EXPECT_EQ(c->x(), -50);  // the first tween no longer moves x
    EXPECT_NEAR(c->y(), 225, 1e-9);  // but still moves y
    env.advance(15);
    EXPECT_EQ(c->x(), -50);
    EXPECT_EQ(c->y(), 300);
    EXPECT_EQ(done, (std::vector<std::string>{"b@30", "a@60"}));
}

TEST(Tween, GoneTargetStillCompletesOnceAtItsEndTime) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0);
    int done = 0;
    int64_t at = 0;
    TweenSpec s;
    s.x = 100;
    s.seconds = 0.5;
    s.onComplete = [&] {
        ++done;
        at = env.ticks();
    };
    env.tweens().start(c, s);
    env.advance(10);
    c->removeFromParent();
    c.reset();  // the tween does not keep it
    // 10 + 19 = 29 ticks, one short of the 30 that 0.5 s takes. The completion is still owed at
    // that time, even with no clip left to move.
    env.advance(19);
    EXPECT_EQ(done, 0);
    env.tick();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(at, 30);
    env.advance(30);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(env.busy());
}

TEST(Tween, CompletionsRunInStartOrderAndMayChain) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        TweenSpec s;
        s.seconds = 0.1;
        s.y = i;
        // i is captured by value because the loop variable is gone when the completion runs.
        s.onComplete = [&, i] {
            order.push_back(i);
            if (i == 1) {
                TweenSpec next;
                next.x = 40;
                next.seconds = 0.1;
                next.onComplete = [&] { order.push_back(9); };
                // Started from inside a completion at tick 6, this tween takes its own 6 ticks and
                // ends at tick 12.
                env.tweens().start(c, next);
            }
        };
        env.tweens().start(c, s);
    }
    env.advance(6);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // All three tweens move y, so the last one started, with i = 2, sets it; the other two still
    // complete.
    EXPECT_EQ(c->y(), 2);
    env.advance(6);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 9}));
    EXPECT_EQ(c->x(), 40);
}

}  // namespace
}  // namespace lp
