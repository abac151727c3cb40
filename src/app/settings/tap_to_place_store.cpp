#include "app/settings/tap_to_place_store.hpp"

namespace lp {

namespace {
const char* kStore = "TapToPlace";
const char* kKey = "TapToPlace";
}  // namespace

// The stored choice, or while a grown-up has made none, the settings file's default.
bool TapToPlaceStore::stored() const {
    const std::optional<std::string> v = store_ ? store_->get(kKey) : std::nullopt;
    if (v == std::optional<std::string>("on")) return true;
    if (v == std::optional<std::string>("off")) return false;
    return g_.settings.tapToPlace;
}

void TapToPlaceStore::load() {
    store_ = g_.platform.storage ? g_.platform.storage->open(kStore) : nullptr;
    g_.fields.TapToPlace = forced_ || stored();
    chosen_ = false;
}

void TapToPlaceStore::choose(bool on) {
    g_.fields.TapToPlace = on;
    chosen_ = true;
}

// Only a change made with the check box is written, so a run that never
// touches it (or has it on from the command line) leaves the store alone.
void TapToPlaceStore::save() {
    if (!chosen_ || !store_ || g_.fields.TapToPlace == stored()) return;
    store_->set(kKey, g_.fields.TapToPlace ? "on" : "off");
    store_->flush();
}

}  // namespace lp
