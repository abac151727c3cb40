// A grown-up's choice: one value kept in a store of its own under one key,
// read at an entry to the menu, changed in the settings panel and written when
// the panel closes. What differs from one choice to another is its ChoiceRule:
// the store and key, how the stored text reads and the value writes, what holds
// while nothing is stored, what a run forces and what the settings lock.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/context/game_context.hpp"

namespace lp {

// When save() writes the value to the store (and flushes it).
enum class Writes {
    EverySave,    // at every save, chosen or not
    WhenChosen,   // when choose() was called since the last load or save
    WhenChanged,  // likewise, and only when the value differs from what the store reads as
};

template <class V>
struct ChoiceRule {
    const char* store;  // the store's name
    const char* key;    // its one key
    // The stored text as a value; nullopt: no choice is stored (the fallback holds).
    std::function<std::optional<V>(const std::string& text)> read;
    std::function<std::string(const V&)> write;
    std::function<V()> fallback;  // while nothing is stored
    // For this run, over the store (unset or nullopt: none).
    std::function<std::optional<V>()> forced = {};
    // Always, over everything: the panel cannot change it and save() stores nothing.
    std::function<std::optional<V>()> locked = {};
    Writes writes = Writes::WhenChanged;
    bool forcedUntilSaved = false;  // the run's value gives way once a grown-up saves a choice
    // Replaces locked, forced, read and fallback when set: the value from the stored text.
    std::function<V(const std::optional<std::string>& text)> resolve = {};
};

// The value lives where the game reads it (`value`: a shared field, or its user's member).
template <class V>
class Choice {
public:
    Choice(GameContext& g, ChoiceRule<V> rule, V& value) : g_(g), rule_(std::move(rule)), value_(value) {}

    // Opens the store and sets the value in force: the locked one, else the run's, else the
    // stored one, else the fallback.
    void load() {
        store_ = open();
        chosen_ = false;
        if (rule_.resolve) {
            value_ = rule_.resolve(text());
        } else if (std::optional<V> l = call(rule_.locked)) {
            value_ = *l;
        } else if (std::optional<V> f = call(rule_.forced); f && !(rule_.forcedUntilSaved && savedThisRun_)) {
            value_ = *f;
        } else {
            value_ = stored();
        }
    }
    // The panel's choice, in memory until save().
    void choose(V v) {
        value_ = std::move(v);
        chosen_ = true;
    }
    // Writes the value as the rule's `writes` says; true when a choice made since the last
    // load or save was saved (false while locked).
    bool save() {
        if (locked()) return false;
        const bool chosen = std::exchange(chosen_, false);
        if (!store_) store_ = open();
        const bool write = rule_.writes == Writes::EverySave    ? true
                           : rule_.writes == Writes::WhenChosen ? chosen
                                                                : chosen && store_ && value_ != stored();
        if (!write) return chosen;
        savedThisRun_ = true;
        if (store_) {
            store_->set(rule_.key, rule_.write(value_));
            store_->flush();
        }
        return chosen;
    }
    bool locked() const { return call(rule_.locked).has_value(); }
    const V& value() const { return value_; }
    // The store's text of the choice, as kept (none before the first save).
    std::optional<std::string> storedText() const { return text(); }

private:
    static std::optional<V> call(const std::function<std::optional<V>()>& f) { return f ? f() : std::nullopt; }
    std::shared_ptr<KeyValueStore> open() const {
        return g_.platform.storage ? g_.platform.storage->open(rule_.store) : nullptr;
    }
    std::optional<std::string> text() const { return store_ ? store_->get(rule_.key) : std::nullopt; }
    // What the store holds, read, or the fallback.
    V stored() const {
        const std::optional<std::string> t = text();
        std::optional<V> v = t ? rule_.read(*t) : std::nullopt;
        return v ? *v : rule_.fallback();
    }

    GameContext& g_;
    ChoiceRule<V> rule_;
    V& value_;
    std::shared_ptr<KeyValueStore> store_;
    bool chosen_ = false;        // choose() was called since the last load or save
    bool savedThisRun_ = false;  // a save wrote a choice in this run
};

}  // namespace lp
