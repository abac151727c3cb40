// Which audio driver SDL opens, and what must be settled before the audio's worker thread.
#include <SDL.h>

#include <filesystem>

#include "platform/sdl/sdl_internal.hpp"

namespace lp {

namespace {

// A sound card the kernel drives: a playback device in /dev/snd (elsewhere than Linux: assumed).
bool soundCardPresent() {
#ifdef __linux__
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("pcmC", 0) == 0 && n.back() == 'p') return true;
    }
    return false;
#else
    return true;
#endif
}

}  // namespace

std::string audioDriversToTry(const char* asked, bool soundCard, const std::vector<std::string>& compiled) {
    if (asked) return asked;
    if (soundCard) return "";
    std::string out;
    for (const std::string& d : compiled) {
        if (d == "alsa" || d == "disk" || d == "dummy") continue;
        out += (out.empty() ? "" : ",") + d;
    }
    return out;
}

std::string audioDriverHint() {
    std::vector<std::string> compiled;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) compiled.emplace_back(SDL_GetAudioDriver(i));
    return audioDriversToTry(SDL_getenv("SDL_AUDIODRIVER"), soundCardPresent(), compiled);
}

void settleCpuFeatures() { SDL_HasSSE2(); }

}  // namespace lp
