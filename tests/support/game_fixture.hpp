// A game on recording fakes of the platform, with the real content, driven by
// synthetic touches and ticks.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "app/keyboard_focus.hpp"
#include "menu/menu_screen.hpp"
#include "puzzle/board_play.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "app/sound/sound_catalogue.hpp"
#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp::test {

class FakeSound : public Sound {
public:
    explicit FakeSound(std::string a, double ms = 0, std::string voice = "")
        : a_(std::move(a)), voice_(std::move(voice)), ms_(ms) {}
    const std::string& asset() const override { return a_; }
    bool loaded() const override { return true; }
    double lengthMs() const override { return ms_; }
    const std::string& voice() const override { return voice_; }
private:
    std::string a_, voice_;
    double ms_;
};

// Records every call as a line: "sound Apple" ("sound Apple@ca" in another voice),
// "music music.mp3 2147483647", "stopall". Every voice's file exists.
class FakeAudio : public Audio {
public:
    SoundRef sound(const std::string& asset) override {
        auto& s = cache[asset];
        if (!s) s = std::make_shared<FakeSound>(asset, lengths.count(asset) ? lengths.at(asset) : 0);
        return s;
    }
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool) override {
        auto& s = cache[file];
        if (!s) s = std::make_shared<FakeSound>(asset, 0, voice);
        return s;
    }
    void play(const SoundRef& s) override {
        calls.push_back("sound " + s->asset() + (s->voice().empty() ? "" : "@" + s->voice()));
    }
    bool loadMusic(const std::string&) override { return true; }
    void playMusic(const std::string& f, int loops) override {
        calls.push_back("music " + f + " " + std::to_string(loops));
    }
    void stopAll() override { calls.push_back("stopall"); }
    void setVolume(int percent) override { calls.push_back("volume " + std::to_string(percent)); }
    std::vector<std::string> sounds() const;  // the assets played, in order
    std::map<std::string, SoundRef> cache;
    std::vector<std::string> calls;
    std::map<std::string, double> lengths;  // how long a sound plays, ms (0 when not given)
};

// Keeps every trace record the game makes: {"ev":..., fields...}.
class FakeTrace : public Trace {
public:
    void record(const std::string& ev, nlohmann::json fields) override {
        fields["ev"] = ev;
        records.push_back(std::move(fields));
    }
    std::vector<nlohmann::json> of(const std::string& ev) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : records)
            if (r["ev"] == ev) out.push_back(r);
        return out;
    }
    std::vector<nlohmann::json> records;
};

class FakeStore : public KeyValueStore {
public:
    std::optional<std::string> get(const std::string& k) const override {
        auto it = values.find(k);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void set(const std::string& k, const std::string& v) override { values[k] = v; }
    bool flush() override { ++flushes; flushed = values; return true; }
    std::map<std::string, std::string> values, flushed;
    int flushes = 0;
};

class FakeStorage : public Storage {
public:
    std::shared_ptr<KeyValueStore> open(const std::string& name) override {
        auto& s = stores[name];
        if (!s) s = std::make_shared<FakeStore>();
        return s;
    }
    std::map<std::string, std::shared_ptr<FakeStore>> stores;
};

class FakeLinks : public Links {
public:
    bool open(const std::string& url) override { urls.push_back(url); return true; }
    std::vector<std::string> urls;
};

class FakeDevice : public Device {
public:
    void setIdleMode(IdleMode m) override { idle.push_back(m); }
    void setQuality(Quality q) override { q_ = q; }
    Quality quality() const override { return q_; }
    std::vector<IdleMode> idle;
private:
    Quality q_ = Quality::High;
};

// Numbers queued by the test first, then a seeded stream.
class FakeRandom : public Random {
public:
    double next() override {
        if (!queued.empty()) { double v = queued.front(); queued.pop_front(); return v; }
        return std::uniform_real_distribution<double>(0, 1)(gen);
    }
    std::deque<double> queued;
    std::mt19937_64 gen{7};
};

class FakeLog : public Log {
public:
    void line(const std::string& t) override { lines.push_back(t); }
    std::vector<std::string> lines;
};

// Packages on their way (`away`) until arrive(); every other name is ready. Keeps what was
// fetched and the latest prefetch list.
class FakePackages : public Packages {
public:
    bool ready(const std::string& name) const override { return !away.count(name); }
    void fetch(const std::string& name) override { fetched.push_back(name); }
    void prefetch(const std::vector<std::string>& names) override { prefetched = names; }
    int arrivals() const override { return came; }
    void arrive(const std::string& name) {
        away.erase(name);
        ++came;
    }
    std::set<std::string> away;
    std::vector<std::string> fetched, prefetched;
    int came = 0;
};

class GameFixture : public ::testing::Test {
public:
    GameFixture();
    void SetUp() override;

    GameContext& G() { return app->context(); }
    SharedFields& F() { return app->context().fields; }
    MenuScreen& M() { return app->menu(); }
    BoardPlay& B() { return app->boards(); }
    ClipPtr clip(const std::string& name);      // first visible instance with that name
    ClipPtr anyClip(const std::string& name);   // hidden ones too
    Point at(const std::string& name);          // its stage position
    void down(int id, double x, double y) { env.deliver({TouchInput::Phase::Down, id, x, y}); }
    void move(int id, double x, double y) { env.deliver({TouchInput::Phase::Move, id, x, y}); }
    void up(int id, double x, double y) { env.deliver({TouchInput::Phase::Up, id, x, y}); }
    void tap(double x, double y, int id = 9) { down(id, x, y); up(id, x, y); }
    void tap(const std::string& name) { Point p = at(name); tap(p.x, p.y); }
    void ticks(int n) { env.advance(n); }
    void waitMs(double ms) { env.advance(static_cast<int>(std::ceil(ms * 60 / 1000 - 1e-9))); }
    // Drags the front piece from the start slot to (x, y) in even steps, one tick each, and lifts it.
    void dragFront(double x, double y, int steps = 10, bool lift = true);
    // Places every piece of the board on screen, in deck order.
    void solveBoard();
    // From the menu: taps tile n (the strip at rest) and enters its board.
    void openTile(int n);
    // Enters position p the way play does: boards directly, the scene's second
    // stage and celebrations by advancing from the position before.
    void reach(int p);
    void clearCalls() { audio.calls.clear(); }
    // A key as the session delivers it: to the focus, then to what waits on any key.
    void key(const std::string& name) {
        app->focus().key(name);
        env.dispatchApp("keyDown", name);
    }
    std::vector<std::string> sounds() const { return audio.sounds(); }

    Env env;
    Layout layout;
    BoardCatalogue boards;  // content/boards.json, checked against the layout
    LoadReport report;
    FakeAudio audio;
    FakeStorage storage;
    FakeLinks links;
    FakeDevice device;
    FakeRandom rnd;
    FakeLog logger;
    FakeTrace trace;
    FakePackages packages;
    Platform platform;
    GameSettings settings;  // what the settings files would say: set it before SetUp() launches the game
    std::string contentDir = std::string(LP_SOURCE_DIR) + "/content";  // the content played: set it before SetUp()
    std::unique_ptr<AppRoot> app;
};

}  // namespace lp::test
