#include "app/settings/scan_store.hpp"

#include <string>

namespace lp {

namespace {
const char* kStore = "SwitchScan";
const char* kKey = "ScanMs";
constexpr int kMin = 500, kMax = 5000;
}  // namespace

// A stored value outside 500 to 5000 ms (or not a number) reads as off; while a
// grown-up has chosen none, the settings file's `scan` holds.
int ScanStore::stored() const {
    const std::optional<std::string> v = store_ ? store_->get(kKey) : std::nullopt;
    if (!v) return g_.settings.scanMs.value_or(0);
    if (v->empty() || v->size() > 5 || v->find_first_not_of("0123456789") != std::string::npos) return 0;
    const int ms = std::stoi(*v);
    return ms >= kMin && ms <= kMax ? ms : 0;
}

void ScanStore::load() {
    store_ = g_.platform.storage ? g_.platform.storage->open(kStore) : nullptr;
    ms_ = forced_ > 0 ? forced_ : stored();
    chosen_ = false;
    if (apply_) apply_(ms_);
}

void ScanStore::next() {
    size_t i = 0;
    while (i < std::size(kChoices) && kChoices[i] != ms_) ++i;
    ms_ = i + 1 < std::size(kChoices) ? kChoices[i + 1] : kChoices[0];
    chosen_ = true;
}

void ScanStore::save() {
    if (!chosen_) return;
    if (store_ && ms_ != stored()) {
        store_->set(kKey, std::to_string(ms_));
        store_->flush();
    }
    chosen_ = false;
    if (apply_) apply_(ms_);
}

}  // namespace lp
