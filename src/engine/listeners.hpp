// Listeners by event type and key: adding a key again for the same type
// replaces its function (one registration). Used by clips (touch and emitted
// events) and by the env (activate, deactivate, keyDown).
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lp {

template <class... Args>
class KeyedListeners {
public:
    using Fn = std::function<void(Args...)>;

    void on(const std::string& type, const std::string& key, Fn fn) {
        auto f = std::make_shared<Fn>(std::move(fn));
        auto& v = byType_[type];
        for (Entry& e : v) {
            if (e.key == key) {
                e.fn = std::move(f);
                return;
            }
        }
        v.push_back({key, std::move(f)});
    }

    void off(const std::string& type, const std::string& key) {
        auto it = byType_.find(type);
        if (it == byType_.end()) return;
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry& e) { return e.key == key; }), v.end());
        if (v.empty()) byType_.erase(it);
    }

    void clear() { byType_.clear(); }

    bool has(const std::string& type, const std::string& key) const {
        auto it = byType_.find(type);
        if (it == byType_.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(), [&](const Entry& e) { return e.key == key; });
    }

    std::vector<std::string> keys(const std::string& type) const {
        std::vector<std::string> out;
        auto it = byType_.find(type);
        if (it != byType_.end())
            for (const Entry& e : it->second) out.push_back(e.key);
        return out;
    }

    size_t count() const {
        size_t n = 0;
        for (const auto& [type, v] : byType_) n += v.size();
        return n;
    }

    // Runs the listeners of `type` in registration order, on a copy of the list so
    // that listeners may add and remove listeners. One removed (or replaced) by an
    // earlier one in this run does not run. `goOn()` is asked before each: false
    // ends the run.
    template <class GoOn>
    void run(const std::string& type, GoOn&& goOn, Args... args) {
        auto it = byType_.find(type);
        if (it == byType_.end()) return;
        const std::vector<Entry> copy = it->second;
        for (const Entry& en : copy) {
            if (!goOn()) return;
            auto cur = byType_.find(type);
            if (cur == byType_.end()) return;
            const bool still = std::any_of(cur->second.begin(), cur->second.end(),
                                           [&](const Entry& x) { return x.fn == en.fn; });
            if (still && *en.fn) (*en.fn)(args...);
        }
    }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<Fn> fn;
    };
    std::map<std::string, std::vector<Entry>> byType_;
};

}  // namespace lp
