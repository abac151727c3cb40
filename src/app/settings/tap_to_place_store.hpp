// Tap to move pieces: a grown-up's choice, kept in the store "TapToPlace"
// under "TapToPlace" ("on" or "off"; off when nothing is stored). A run can
// have it on without the store being written (--tap-to-place).
#pragma once
#include <memory>

#include "app/context/game_context.hpp"

namespace lp {

class TapToPlaceStore {
public:
    explicit TapToPlaceStore(GameContext& g) : g_(g) {}
    // Sets `TapToPlace` from the store, or on for the whole run when forced.
    void load();
    // The settings panel's check box: the choice in memory, saved by save().
    void choose(bool on);
    // Writes and flushes the choice, when the check box changed it from what is stored.
    void save();
    // On for this run only; the store is neither read for it nor written.
    void forceOnForThisRun() { forced_ = true; }

private:
    bool stored() const;
    GameContext& g_;
    std::shared_ptr<KeyValueStore> store_;
    bool forced_ = false;
    bool chosen_ = false;  // the check box was tapped since the last load
};

}  // namespace lp
