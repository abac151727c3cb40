// The game's data in packages: "start" (the menu, the shared sounds, the fonts, the voice in
// use), "music" (the menu's tune), "board-ID" (a board's pictures and its names),
// "celebration" (the balloons' screen),
// "recorder" (the pictures of "Record our voices") and "voice-CODE" (a built-in language's
// voice but English). A desktop has every package at hand; the browser fetches them when needed
// (src/web/web_main.cpp, web/page.js), written into the data folder as plain files.
#pragma once
#include <string>
#include <vector>

#include "platform/voices.hpp"

namespace lp {

class Packages {
public:
    virtual ~Packages() = default;
    // Every file of the package is in place. A name no package has is ready.
    virtual bool ready(const std::string& name) const {
        (void)name;
        return true;
    }
    // Fetches it now, ahead of the prefetched ones; nothing when it is ready or on its way.
    virtual void fetch(const std::string& name) { (void)name; }
    // Fetches these while nothing else is asked for, in this order, a few at a time. A hint:
    // the latest list replaces the one before.
    virtual void prefetch(const std::vector<std::string>& names) { (void)names; }
    // How many packages came since the start: a file looked for before may be found now.
    virtual int arrivals() const { return 0; }
};

constexpr const char* kMusicPackage = "music";
constexpr const char* kCelebrationPackage = "celebration";
constexpr const char* kRecorderPackage = "recorder";

// "board-001": the package of the board with that id.
std::string boardPackage(const std::string& boardId);
// "voice-ca": the package of a built-in language's voice; empty for English (its files come
// with the start and the boards) and for a voice pack (in the store's folder, never fetched).
std::string voicePackage(const VoiceDef& voice);

}  // namespace lp
