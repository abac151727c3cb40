/*
 * Turns board and voice ids into package names, empty where a voice needs none.
 */
#include "platform/packages.hpp"

namespace lp {

std::string boardPackage(const std::string& boardId) { return "board-" + boardId; }

std::string voicePackage(const VoiceDef& voice) {
    if (voice.pack || voice.id == "en" || voice.id.empty()) return "";
    return "voice-" + voice.id;
}

}  // namespace lp
