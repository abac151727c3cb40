#include "platform/common/background.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace lp {
namespace {

// Both kinds keep one contract; each case runs on a pool of two workers and on the cooperative one.
class BackgroundContract : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<Background> make() const {
        return GetParam() == "pool" ? makeWorkerPool(2) : makeCooperative();
    }
};

TEST_P(BackgroundContract, WaitRunsTheWorkAndItsDonePartOnTheCallingThread) {
    auto bg = make();
    int result = 0;
    std::thread::id doneOn;
    const uint64_t t = bg->post([&] { result = 42; }, [&] { doneOn = std::this_thread::get_id(); });
    bg->wait(t);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(doneOn, std::this_thread::get_id());
    EXPECT_EQ(bg->pending(), 0u);
    bg->wait(t);  // collected already: returns at once
    bg->wait(9999);
}

TEST_P(BackgroundContract, EveryDonePartRunsExactlyOnce) {
    auto bg = make();
    std::vector<int> done(20, 0);
    std::vector<uint64_t> tickets;
    for (int i = 0; i < 20; ++i) tickets.push_back(bg->post([] {}, [&done, i] { ++done[i]; }));
    bg->wait(tickets[7]);  // one out of turn
    EXPECT_EQ(done[7], 1);
    for (int spins = 0; bg->pending() > 0 && spins < 10000; ++spins) {
        bg->pump(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (uint64_t t : tickets) bg->wait(t);
    EXPECT_EQ(bg->pending(), 0u);
    EXPECT_EQ(done, std::vector<int>(20, 1));
}

TEST_P(BackgroundContract, ADonePartMayPostMoreWork) {
    auto bg = make();
    int second = 0;
    uint64_t next = 0;
    bg->wait(bg->post([] {}, [&] { next = bg->post([&] { second = 2; }); }));
    ASSERT_NE(next, 0u);
    bg->wait(next);
    EXPECT_EQ(second, 2);
}

// A job in steps: every step runs, in order, before its done part; wait() finishes one that
// a pump left half done.
TEST_P(BackgroundContract, AJobInStepsRunsEveryStepBeforeItsDonePart) {
    auto bg = make();
    std::vector<int> steps;
    int doneAfter = -1;
    const uint64_t t = bg->postSteps([&] { steps.push_back(int(steps.size())); return steps.size() == 5; },
                                     [&] { doneAfter = int(steps.size()); });
    bg->pump(0);
    bg->wait(t);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(doneAfter, 5);
    EXPECT_EQ(bg->pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackgroundContract, ::testing::Values("pool", "cooperative"),
                         [](const auto& info) { return info.param; });

// Without threads nothing runs until asked: the browser's loop pumps while work is queued.
TEST(CooperativeBackground, RunsQueuedWorkOnlyInPumpAndStopsAtItsBudget) {
    auto bg = makeCooperative();
    int ran = 0, collected = 0;
    for (int i = 0; i < 3; ++i)
        bg->post([&] { ++ran, std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, [&] { ++collected; });
    EXPECT_EQ(bg->collect(), 0u);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(bg->needsPump());
    bg->pump(0);  // a budget already spent still runs one job, so work always moves on
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(collected, 1);
    bg->pump(10);  // the second job ends past the budget: the third waits
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(bg->needsPump());
    bg->pump(1000);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(collected, 3);
    EXPECT_FALSE(bg->needsPump());
}

// A long job in steps is spread over pumps like a queue of short ones: a spent budget still
// takes one step, and the jobs behind it wait until its last step.
TEST(CooperativeBackground, AJobInStepsTakesAStepAPumpWhenTheBudgetIsSpent) {
    auto bg = makeCooperative();
    int steps = 0, collected = 0, after = 0;
    bg->postSteps([&] { return ++steps == 3; }, [&] { ++collected; });
    bg->post([&] { ++after; });
    bg->pump(0);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(collected, 0);
    EXPECT_TRUE(bg->needsPump());
    bg->pump(0);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(after, 0);
    bg->pump(0);  // the last step: the job is over and handed over
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(after, 0);
    bg->pump(1000);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(bg->needsPump());
}

// A pool's workers run work while the main thread does something else; done parts wait for it.
TEST(WorkerPoolBackground, WorkRunsOnWorkersAndDonePartsOnlyWhenCollected) {
    std::atomic<int> exited{0};
    {
        auto bg = makeWorkerPool(2, [&] { ++exited; });
        std::promise<std::thread::id> ranOn;
        std::atomic<bool> done{false};
        bg->post([&] { ranOn.set_value(std::this_thread::get_id()); }, [&] { done = true; });
        EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
        EXPECT_FALSE(bg->needsPump());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(done);  // finished, but not handed over yet
        while (bg->collect() == 0) std::this_thread::yield();
        EXPECT_TRUE(done);
    }
    EXPECT_EQ(exited, 2);  // each worker's exit hook ran once
}

TEST(WorkerPoolBackground, WaitOnARunningJobBlocksUntilItsWorkEnds) {
    auto bg = makeWorkerPool(1);
    std::promise<void> started, release;
    auto gate = release.get_future().share();
    std::atomic<bool> finished{false};
    const uint64_t t = bg->post([&, gate] {
        started.set_value();
        gate.wait();
        finished = true;
    });
    started.get_future().wait();
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    });
    bg->wait(t);
    EXPECT_TRUE(finished);
    opener.join();
}

}  // namespace
}  // namespace lp
