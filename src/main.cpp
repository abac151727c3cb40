// little-puzzles: the launch (runtime/launch.hpp) from the command line to a session, its
// first frame, then the session run live in a window, headless in real time, or from a
// replay script; the exit status says how the run ended.
#include "runtime/launch.hpp"

int main(int argc, char** argv) {
    lp::Run run;
    if (const std::optional<int> status = lp::launch(argc, argv, lp::LaunchSetup{}, run)) return *status;
    lp::startRun(run);
    lp::showFirstFrame(run);
    return lp::finishRun(run, lp::play(run));
}
