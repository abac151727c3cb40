// The grown-ups' task that may stand before what a hold button does. With
// adult-gate = hold (the default) the action follows the hold at once; with
// hold+task a small task that needs reading comes first.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "app/context/game_context.hpp"

namespace lp {

class AdultGate {
public:
    explicit AdultGate(GameContext& g) : g_(g) {}

    // A completed hold: runs `action` now, or once the task is done right.
    void pass(std::function<void()> action);
    // Takes the task away, if one is on show; its action never runs.
    void close();
    bool taskShown() const { return task_ != nullptr; }

private:
    void openTask(std::function<void()> action);
    void taskTap(Event& e);
    void armTaskTimeout();

    GameContext& g_;
    // The task on show (null when none), what follows when it is done, the
    // numbers in the order asked, how many were tapped right, and a count that
    // tells a pending timeout whether its task is still waiting for that tap.
    ClipPtr task_;
    std::function<void()> action_;
    std::array<int, 3> taskOrder_{};
    int taskDone_ = 0;
    uint64_t taskRound_ = 0;
};

}  // namespace lp
