// What every module of the game is given: the engine, the content, the
// platform, the trace, the shared fields and the sound catalogue, and the
// services of the screen sequence. AppRoot makes one and owns it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context/shared_fields.hpp"
#include "app/context/game_settings.hpp"
#include "app/sound/sound_catalogue.hpp"
#include "automation/trace.hpp"
#include "engine/content.hpp"
#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp {

class BoardCatalogue;  // puzzle/catalogue/catalogue.hpp: the boards, loaded with the content

// One screen position: its set-up, run on every entry, and what leaving it
// stops, run on every change of screen before the next one's set-up, Home or
// not (either may be empty). Each cleans up its own screen only.
struct Screen {
    std::function<void()> enter;
    std::function<void()> leave;
    // Keyboard and switch play (any may be empty): what can be chosen on the
    // screen, in focus order; what the focus landing on one does (the menu
    // scrolls its strip); what choosing one does (Return or Space).
    std::function<std::vector<ClipPtr>()> focusables;
    std::function<void(const ClipPtr&)> focused;
    std::function<void(const ClipPtr&)> choose;
};
// Position -> screen. The modules fill it in when AppRoot builds them.
using ScreenTable = std::map<int, Screen>;

// The moves of the screen sequence, carried out by AppRoot.
class Navigation {
public:
    virtual void goToPosition(int p) = 0;  // leaves the screen on show, shows p's content and runs its set-up
    virtual void home() = 0;               // the Home behaviour, then position 1
protected:
    ~Navigation() = default;
};

class GameContext {
public:
    GameContext(Env& e, const Layout& l, const BoardCatalogue& c, Platform& p, Trace* t, Navigation& nav,
                GameSettings s = {})
        : env(e), layout(l), catalogue(c), platform(p), trace(t), settings(std::move(s)), nav_(nav) {}
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    Env& env;
    const Layout& layout;
    const BoardCatalogue& catalogue;
    Platform& platform;
    Trace* trace;
    const GameSettings settings;  // from the settings files and the command line, fixed for the run
    SharedFields fields;
    SoundCatalogue sounds;  // created anew on every entry to the menu

    // Runs `fn` once every one of `packages` (platform/packages.hpp) is at hand: at once when
    // they are (always on a desktop), else once fetched, checked every tick while the screen
    // stays live. A later wait of the same `key`, or dropWait(key), drops the one before.
    using PackageNames = std::vector<std::string>;
    void whenReady(const PackageNames& packages, const std::string& key, std::function<void()> fn);
    bool atHand(const PackageNames& packages) const;
    void dropWait(const std::string& key) {
        ++waits_[key];
        waiting_.erase(key);
    }
    // A wait of `key` is under way.
    bool waiting(const std::string& key) const { return waiting_.count(key) != 0; }

    // The current position (0 until launch) and its authored instances by name.
    int position() const { return position_; }
    ClipPtr named(const std::string& name) const;

    void record(const std::string& ev, nlohmann::json f) const;
    void log(const std::string& line) const;
    void play(const SoundRef& s) const;
    void play(const std::string& asset) const { play(sounds.asset(asset)); }
    // A sound played through play() is still playing: tick time is within its length
    // of its start (the music does not count). The same in every run of a script.
    bool soundPlaying() const { return env.nowMs() < soundUntilMs_; }
    double random() const;

    // The looping music, unless it plays already, the settings turn it off or its package is
    // still on its way.
    void startMusic();

    // The position that carries `label` in the layout, 0 when none does.
    int positionOf(const std::string& label) const;
    // The screen "Record our voices": its position, 0 when the layout has none.
    int recorderPosition() const { return positionOf(kRecorderLabel); }
    static constexpr const char* kRecorderLabel = "RecordVoices";

    // Navigation: each is the last thing its caller does.
    void jumpToLabel(const std::string& label);
    void goToNextPosition();
    void goToPosition(int p) { nav_.goToPosition(p); }
    void home() { nav_.home(); }
    // Home, after which the menu opens the settings on their voice page (the recorder's Back).
    void homeToVoicePage() {
        voicePageOnEntry_ = true;
        nav_.home();
    }
    // For the menu's set-up: whether this entry is to open the voice page (asked once).
    bool takeVoicePageOnEntry() { return std::exchange(voicePageOnEntry_, false); }

private:
    friend class AppRoot;  // the screen sequence keeps position and content up to date
    Navigation& nav_;
    int position_ = 0;
    bool voicePageOnEntry_ = false;
    mutable double soundUntilMs_ = 0;
    std::map<std::string, int> waits_;  // key -> the serial of its latest wait
    std::map<std::string, int> waiting_;  // key -> the serial of the wait under way
    void pollWait(const PackageNames& packages, const std::string& key, int serial, std::function<void()> fn);
    std::map<std::string, ClipPtr> authored_;
};

}  // namespace lp
