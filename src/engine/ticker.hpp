// Per-tick callbacks keyed by handler identity, and one-shot delayed calls.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lp {

class Ticker {
public:
    // Adding a key that is registered already leaves one registration (the first).
    void add(const std::string& key, std::function<void()> fn);
    void remove(const std::string& key);  // a no-op when not registered
    bool has(const std::string& key) const;
    size_t count() const;
    std::vector<std::string> keys() const;
    // Runs every registered callback once, in registration order; callbacks may add or remove.
    void runTick();

    // Schedules fn after ms milliseconds of tick time from nowMs; it fires on the
    // first tick whose time is at or after nowMs + ms. Never cancelled.
    void delay(double nowMs, double ms, std::string key, std::function<void()> fn);
    // Fires every delayed call due at nowMs, in the order they fall due (ties: scheduling order).
    void runDelayed(double nowMs);
    size_t pendingDelayed() const { return delayed_.size(); }
    size_t pendingDelayed(const std::string& key) const;  // those scheduled under `key`
    // Time of the next delayed call, or a negative number when none is pending.
    double nextDueMs() const;

private:
    struct Cb { std::string key; std::function<void()> fn; bool alive = true; };
    std::vector<Cb> cbs_;
    struct Delayed { double due; uint64_t seq; std::string key; std::function<void()> fn; };
    std::vector<Delayed> delayed_;
    uint64_t seq_ = 0;
    int running_ = 0;  // > 0 while runTick is calling callbacks: removals only mark
};

}  // namespace lp
