// "Record our voices" (the layout's position labelled so, reached from the settings' second page): a
// grown-up goes through the spoken names one by one, each with its picture,
// holds the red button to record (at most 3 s), lets go to hear it back, and
// keeps it or tries again; any name may be skipped. A kept take is cleaned,
// saved into the pack "Our voices" in the data folder and spoken at once.
// Without a microphone the button is greyed and says so. Back leads to the
// settings' voice page, Home to the menu.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/context/game_context.hpp"
#include "app/settings/voice_store.hpp"

namespace lp {

class Recorder {
public:
    static constexpr int kMaxTakeMs = 3000;
    static constexpr const char* kPack = "our-voices";

    Recorder(GameContext& g, VoiceStore& voice) : g_(g), voice_(voice) {}
    // Fills in its position (GameContext::recorderPosition): the set-up, and what
    // leaving it stops (a take under way).
    void serve(ScreenTable& screens);

    // The name on show (an asset of the sound catalogue).
    const std::string& asset() const { return assets_.at(index_); }

private:
    void enter();
    void leave();
    void show(size_t index);
    void status(const std::string& line);
    bool microphone() const;  // a capture device that is there
    void pressBegin();
    void pressEnd();
    void finishTake();
    void keep();
    void again();
    void skip();
    void dropTake();  // deletes the take's file, if any

    GameContext& g_;
    VoiceStore& voice_;
    std::vector<std::string> assets_;  // the spoken assets, in catalogue order
    std::map<std::string, std::string> words_;  // what each says in the screens' language (none: English)
    size_t index_ = 0;
    bool recording_ = false;
    int takes_ = 0;                    // takes begun in this run: names the take files
    std::string take_;                 // the file of the take heard back, until kept or dropped
    std::string takeRel_;              // the same below the data folder
};

}  // namespace lp
