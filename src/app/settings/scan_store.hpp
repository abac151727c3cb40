// One-switch scanning: how often the focus steps on by itself, a grown-up's
// choice kept in the store "SwitchScan" under "ScanMs" (off when nothing is
// stored); --scan MS sets it for one run without the store being written.
#pragma once
#include <functional>

#include "app/settings/choice.hpp"

namespace lp {

class ScanStore {
public:
    static constexpr int kChoices[] = {0, 1000, 2000, 3000, 5000};  // what the panel's button steps through

    explicit ScanStore(GameContext& g);
    // Called with the step in ms (0: off) whenever it takes effect (the keyboard focus).
    void onApply(std::function<void(int)> f) { apply_ = std::move(f); }
    // Reads the stored step (or the run's) and applies it.
    void load();
    // The panel's button: the next of kChoices, in memory.
    void next();
    // Writes and flushes the step when the button changed it, and applies it.
    void save();
    int ms() const { return ms_; }
    bool locked() const { return choice_.locked(); }  // a mandatory scan

private:
    std::function<void(int)> apply_;
    int ms_ = 0;
    Choice<int> choice_;
};

}  // namespace lp
