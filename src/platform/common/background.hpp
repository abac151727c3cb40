// Work done away from the frame: decoding and scaling pictures ahead of the screen that
// shows them. A job is two parts: its work, which may run on any thread and touches only what
// it was given, and its done part, which runs on the main thread (in collect(), wait() or
// pump()) and hands the result over. Done parts run in the order their jobs finished.
//
// Two kinds: a pool of worker threads (the desktop), and a cooperative one without threads
// that runs queued work only when asked, a slice at a time (pump), for a build without threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace lp {

class Background {
public:
    using Work = std::function<void()>;
    // One piece of a long job; true when the job's work is over.
    using Step = std::function<bool()>;
    virtual ~Background() = default;
    // Queues a job; the ticket names it for wait(). Jobs start in the order they were posted.
    virtual uint64_t post(Work work, Work done = {}) = 0;
    // Queues a job whose work comes in pieces (`step` until it says it is over), so that a
    // cooperative kind can spread one long job over several pumps. A pool runs them at once.
    virtual uint64_t postSteps(Step step, Work done = {}) {
        return post([step = std::move(step)] { while (!step()) {} }, std::move(done));
    }
    // Runs the done parts of the jobs whose work has finished; how many ran.
    virtual size_t collect() = 0;
    // The job's work is done when this returns (run here if it had not started), and its done
    // part has run. A ticket already collected, or unknown, returns at once.
    virtual void wait(uint64_t ticket) = 0;
    // Runs queued work here for about `budgetMs` (at least one job, or one step of a stepped
    // job, when any is queued), then collects. A pool's workers need no help: it only collects.
    virtual void pump(double budgetMs) = 0;
    // Jobs posted whose done part has not run yet.
    virtual size_t pending() const = 0;
    // Work is queued that only pump() will run (cooperative): the loop must not sleep on it.
    virtual bool needsPump() const = 0;
    // Work runs on the calling thread only (in pump() and wait()): no threads.
    virtual bool cooperative() const { return false; }
};

// `threads` workers (at least one); `atThreadExit` runs on each worker as it ends.
std::unique_ptr<Background> makeWorkerPool(unsigned threads, std::function<void()> atThreadExit = {});
// No threads: work runs in pump() and wait() only.
std::unique_ptr<Background> makeCooperative();
// The cores this process may run on (taskset), not all the machine's; at least 1.
unsigned usableCores();
// The build's kind: cooperative without threads (the browser), else a pool of up to
// `threads` workers, fewer on a machine with fewer cores.
std::unique_ptr<Background> makeBackground(unsigned threads, std::function<void()> atThreadExit = {});

}  // namespace lp
