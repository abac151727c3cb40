/*
 * Stands between the game and the real audio, storage, links and device. Calls with an outside
 * effect write their record first and then go on to the wrapped object, so the trace shows a
 * request even when it fails. A store opened here comes back wrapped, so its later writes are
 * traced too. The wrappers refer to the trace without owning it, so it must outlive them and the
 * stores they hand out.
 */
#include "automation/traced.hpp"

namespace lp {

namespace {

class TracedStore : public KeyValueStore {
public:
    TracedStore(std::string name, std::shared_ptr<KeyValueStore> inner, Trace& trace)
        : name_(std::move(name)), inner_(std::move(inner)), trace_(trace) {}
    std::optional<std::string> get(const std::string& key) const override { return inner_->get(key); }
    void set(const std::string& key, const std::string& value) override {
        trace_.record("store", {{"store", name_}, {"key", key}, {"value", value}});
        inner_->set(key, value);
    }
    bool flush() override {
        // The result of the inner flush goes to the caller but not into the trace.
        trace_.record("flush", {{"store", name_}});
        return inner_->flush();
    }
private:
    std::string name_;
    std::shared_ptr<KeyValueStore> inner_;
    Trace& trace_;
};

}  // namespace

void TracedAudio::play(const SoundRef& s) {
    // A null sound is neither recorded nor played.
    if (!s) return;
    nlohmann::json f{{"asset", s->asset()}};
    if (!s->voice().empty()) f["voice"] = s->voice();
    trace_.record("sound", std::move(f));
    inner_.play(s);
}

void TracedAudio::playMusic(const std::string& file, int loops) {
    trace_.record("music", {{"action", "play"}, {"file", file}, {"loops", loops}});
    inner_.playMusic(file, loops);
}

void TracedAudio::stopAll() {
    trace_.record("stopall", nlohmann::json::object());
    inner_.stopAll();
}

void TracedAudio::setVolume(int percent) {
    trace_.record("volume", {{"percent", percent}});
    inner_.setVolume(percent);
}

std::shared_ptr<KeyValueStore> TracedStorage::open(const std::string& name) {
    auto& slot = open_[name];
    if (!slot) {
        auto inner = inner_.open(name);
        // A failed open leaves an empty slot in the map, so the next call with this name tries
        // again.
        if (!inner) return nullptr;
        slot = std::make_shared<TracedStore>(name, std::move(inner), trace_);
    }
    return slot;
}

bool TracedLinks::open(const std::string& url) {
    trace_.record("link", {{"url", url}});
    const bool handed = inner_.open(url);
    if (log_) log_->line(std::string("link: ") + url + (handed ? "" : " (the system did not take it)"));
    return handed;
}

void TracedDevice::setIdleMode(IdleMode m) {
    trace_.record("idle", {{"mode", m == IdleMode::KeepAwake ? "keepAwake" : "normal"}});
    inner_.setIdleMode(m);
}

void TracedDevice::setQuality(Quality q) {
    trace_.record("quality", {{"value", q == Quality::Low ? "low" : "high"}});
    inner_.setQuality(q);
}

}  // namespace lp
