/*
 * Runs queued jobs on worker threads or in slices on the caller's own thread, and gives their done
 * parts back to the caller's thread. Both kinds keep a Jobs table: posting enters a job under a
 * ticket, its finished work puts the ticket on a list, and collect() or wait() removes the job and
 * runs its done part. In the pool a mutex guards the table, but work and done parts run with it
 * released, so either may post further jobs. makeBackground() chooses the kind when the program is
 * built.
 */
#include "platform/common/background.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace lp {

namespace {

// One entry of the table. The state only moves forward, and the entry is erased just before its
// done part runs.
struct Job {
    Background::Work work, done;
    Background::Step step;  // the work in pieces (cooperative only), else empty
    enum State { Queued, Running, Finished } state = Queued;
};

// What both kinds share: the jobs by ticket, the queue of those not started, the finished ones
// waiting for their done part. The pool guards it with its mutex; the cooperative one has one thread.
struct Jobs {
    // Tickets count up from 1 and are not reused, so an old ticket cannot name a newer job.
    uint64_t next = 1;
    std::map<uint64_t, Job> all;
    std::deque<uint64_t> queued;
    std::vector<uint64_t> finished;  // in the order their work ended

    uint64_t add(Background::Work work, Background::Work done) {
        const uint64_t t = next++;
        all.emplace(t, Job{std::move(work), std::move(done), nullptr});
        queued.push_back(t);
        return t;
    }
    // Takes the done parts of the finished jobs out (they run outside any lock).
    std::vector<Background::Work> takeFinished() {
        std::vector<Background::Work> out;
        for (uint64_t t : finished) {
            auto it = all.find(t);
            if (it == all.end()) continue;
            // Moved out before the entry is erased, so the callback outlives its job and may
            // itself change the table.
            out.push_back(std::move(it->second.done));
            all.erase(it);
        }
        finished.clear();
        return out;
    }
    void unqueue(uint64_t t) { queued.erase(std::remove(queued.begin(), queued.end(), t), queued.end()); }
};

// The count includes jobs that had no done part.
size_t runAll(std::vector<Background::Work> dones) {
    for (auto& d : dones)
        if (d) d();
    return dones.size();
}

// Workers sleep on wake_ until there is a job or the pool stops; wait() sleeps on ended_ until its
// own job is finished.
class WorkerPool : public Background {
public:
    WorkerPool(unsigned threads, std::function<void()> atExit) {
        // Asking for 0 threads still starts one, otherwise posted jobs would sit until somebody
        // waited for them.
        for (unsigned i = 0; i < std::max(1u, threads); ++i)
            workers_.emplace_back([this, atExit] {
                run();
                if (atExit) atExit();
            });
    }
    // Jobs already running are completed, because join() waits for them. Jobs still queued are
    // dropped, and done parts not yet collected never run.
    ~WorkerPool() override {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }

    uint64_t post(Work work, Work done) override {
        uint64_t t;
        {
            std::lock_guard<std::mutex> lk(m_);
            t = jobs_.add(std::move(work), std::move(done));
        }
        wake_.notify_one();
        return t;
    }

    size_t collect() override {
        std::vector<Work> dones;
        {
            std::lock_guard<std::mutex> lk(m_);
            dones = jobs_.takeFinished();
        }
        return runAll(std::move(dones));
    }

    // Runs a job that has not started on the calling thread, or sleeps until its worker ends it.
    // Either way the done part runs here, ahead of other finished jobs still waiting for
    // collect().
    void wait(uint64_t ticket) override {
        Work work, done;
        {
            std::unique_lock<std::mutex> lk(m_);
            auto it = jobs_.all.find(ticket);
            if (it == jobs_.all.end()) return;
            if (it->second.state == Job::Queued) {  // not started: run it here rather than wait behind others
                // Unqueued and marked under the same lock as the check, so no worker can start the
                // job as well.
                jobs_.unqueue(ticket);
                it->second.state = Job::Running;
                work = std::move(it->second.work);
                lk.unlock();
                // Run unlocked so the workers can go on. The ticket is not on the finished list
                // meanwhile, so collect() leaves the entry alone.
                if (work) work();
                lk.lock();
                it = jobs_.all.find(ticket);
            } else {
                ended_.wait(lk, [&] { return it->second.state == Job::Finished; });
            }
            done = std::move(it->second.done);
            // A worker may have listed the ticket already; it goes together with the entry.
            jobs_.finished.erase(std::remove(jobs_.finished.begin(), jobs_.finished.end(), ticket), jobs_.finished.end());
            jobs_.all.erase(it);
        }
        if (done) done();
    }

    void pump(double) override { collect(); }

    size_t pending() const override {
        std::lock_guard<std::mutex> lk(m_);
        return jobs_.all.size();
    }
    bool needsPump() const override { return false; }

private:
    void run() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            wake_.wait(lk, [&] { return stop_ || !jobs_.queued.empty(); });
            // Tested before the queue is touched, so stopping wins over jobs still waiting.
            if (stop_) return;
            const uint64_t t = jobs_.queued.front();
            jobs_.queued.pop_front();
            Job& job = jobs_.all.at(t);  // map nodes stay put while others come and go
            job.state = Job::Running;
            Work work = std::move(job.work);
            lk.unlock();
            if (work) work();
            work = nullptr;  // what it captured goes on this thread, before the done part runs
            lk.lock();
            job.state = Job::Finished;
            jobs_.finished.push_back(t);
            // Wakes every waiter, since each is waiting for a particular ticket and must check its
            // own job.
            ended_.notify_all();
        }
    }

    mutable std::mutex m_;
    std::condition_variable wake_, ended_;
    Jobs jobs_;
    bool stop_ = false;
    // Declared last, so the mutex, conditions and table exist before the first worker uses them.
    std::vector<std::thread> workers_;
};

// Single-threaded, hence no lock. A stepped job stays at the head of the queue until its last
// step, so needsPump() stays true between slices.
class Cooperative : public Background {
public:
    uint64_t post(Work work, Work done) override { return jobs_.add(std::move(work), std::move(done)); }
    uint64_t postSteps(Step step, Work done) override {
        const uint64_t t = jobs_.add(nullptr, std::move(done));
        jobs_.all.at(t).step = std::move(step);
        return t;
    }
    size_t collect() override { return runAll(jobs_.takeFinished()); }

    void wait(uint64_t ticket) override {
        auto it = jobs_.all.find(ticket);
        if (it == jobs_.all.end()) return;
        // Whatever is left of the job runs to its end here, with no time budget.
        if (it->second.state != Job::Finished) {  // queued, or a stepped job part done
            jobs_.unqueue(ticket);
            runWork(it->second);
        }
        Work done = std::move(it->second.done);
        jobs_.finished.erase(std::remove(jobs_.finished.begin(), jobs_.finished.end(), ticket), jobs_.finished.end());
        jobs_.all.erase(it);
        if (done) done();
    }

    void pump(double budgetMs) override {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double, std::milli>(budgetMs));
        // Lets one job or step run even on a budget of 0, so repeated pumps always make progress.
        // The clock is read only between pieces: with 4 ms and steps of 3 ms, two steps run and
        // the pump takes about 6 ms.
        bool first = true;
        while (!jobs_.queued.empty() && (first || Clock::now() < end)) {
            const uint64_t t = jobs_.queued.front();
            Job& job = jobs_.all.at(t);
            first = false;
            if (job.step) {
                job.state = Job::Running;
                if (!job.step()) continue;  // more to do: it stays first in the queue
                // Frees what the step captured before the done part runs.
                job.step = nullptr;
                job.state = Job::Finished;
            } else {
                runWork(job);
            }
            jobs_.queued.pop_front();
            jobs_.finished.push_back(t);
        }
        collect();
    }

    size_t pending() const override { return jobs_.all.size(); }
    bool needsPump() const override { return !jobs_.queued.empty(); }
    bool cooperative() const override { return true; }

private:
    // A plain job has only work and a stepped one only steps, so one of the two parts is empty.
    // Both are moved into locals, which frees their captures before the job is marked finished.
    static void runWork(Job& job) {
        job.state = Job::Running;
        Work work = std::move(job.work);
        if (work) work();
        if (Step step = std::move(job.step))
            while (!step()) {}
        job.state = Job::Finished;
    }
    Jobs jobs_;
};

}  // namespace

std::unique_ptr<Background> makeWorkerPool(unsigned threads, std::function<void()> atThreadExit) {
    return std::make_unique<WorkerPool>(threads, std::move(atThreadExit));
}

std::unique_ptr<Background> makeCooperative() { return std::make_unique<Cooperative>(); }

unsigned usableCores() {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    cpu_set_t set;  // the cores this process may run on (taskset), not all the machine's
    // If the call fails, the count from above stands.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
#endif
    return cores;
}

std::unique_ptr<Background> makeBackground(unsigned threads, std::function<void()> atThreadExit) {
#ifdef __EMSCRIPTEN__
    (void)threads, (void)atThreadExit;
    return makeCooperative();
#else
    // Asking for 4 on 2 usable cores gives 2 workers.
    return makeWorkerPool(std::min(threads, usableCores()), std::move(atThreadExit));
#endif
}

}  // namespace lp
