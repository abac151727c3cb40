// The SDL audio's device: opened by a worker thread while the game starts (or a step a frame
// in the browser), else SDL's dummy driver, and the requests that waited for it carried out.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string>

#include "platform/sdl/sdl_audio.hpp"

namespace lp {

int SdlAudio::bufferFramesFor(const char* driver) {
    return driver && std::string(driver) == "dummy" ? kSilentBufferFrames : kBufferFrames;
}

void SdlAudio::settle() {
    std::unique_lock<std::mutex> l(core_->m);
    core_->cv.wait(l, [&] { return toDecode_.empty() && !decodingSound_; });
}

double SdlAudio::readyAtMs() {
#ifdef __EMSCRIPTEN__
    if (!ready_) return -1;
#endif
    std::unique_lock<std::mutex> l(core_->m);
    core_->cv.wait(l, [&] { return core_->readyAtMs >= 0; });
    return core_->readyAtMs;
}

bool SdlAudio::step() {
    if (!started_) {
        openSilent();
    } else if (!ready_) {
        std::lock_guard<std::mutex> order(runMutex_);
        if (pending_.empty()) {
            ready_ = true;
        } else {
            const std::function<void()> f = std::move(pending_.front());
            pending_.erase(pending_.begin());
            f();
        }
    }
    flushLog();
    return ready_;
}

void SdlAudio::openSilent() {
    if (started_) return;
    started_ = true;
    openNow();
    // The sounds asked for so far (the intro voice) are decoded now too: a voice takes the
    // browser 15-30 ms to decode and convert to the device's rate.
    for (const auto& sound : earlySounds_) sound->chunk();
    earlySounds_.clear();
    flushLog();
}

void SdlAudio::work() {
    if (!openAndCatchUp()) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    for (;;) {
        std::string file;
        {
            std::unique_lock<std::mutex> l(core_->m);
            const double closesAt = quiet_.closesAtMs();
            const auto woken = [&] { return core_->stop || !tuneWanted_.empty() || quiet_.closesAtMs() < closesAt; };
            if (closesAt == std::numeric_limits<double>::infinity()) {
                core_->cv.wait(l, woken);
            } else {
                const auto at = std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double, std::milli>(closesAt)));
                core_->cv.wait_until(l, at, woken);
            }
            if (core_->stop) return;
            file.swap(tuneWanted_);
        }
        if (!file.empty()) decodeTune(file);
        else closeIfQuiet();
    }
}

void SdlAudio::closeIfQuiet() {
    {
        std::lock_guard<std::mutex> order(runMutex_);  // no request is being carried out
        std::lock_guard<std::mutex> l(core_->m);
        const bool sounding = !toDecode_.empty() || decodingSound_ || Mix_Playing(-1) > 0 || Mix_PlayingMusic();
        if (!quiet_.closeNow(nowMs(), sounding)) return;
        ready_ = false;  // from now on requests wait for the device to open again
    }
    // Nothing is carried out meanwhile: what the requests' thread owns is the worker's now.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [file, m] : music_)
        if (m) Mix_FreeMusic(m);
    music_.clear();  // loaded again when asked for (the music is off)
    streamed_.clear();
    {
        std::lock_guard<std::mutex> l(core_->m);
        core_->open = false;
    }
    Mix_CloseAudio();  // waits for the device's thread
    {
        std::lock_guard<std::mutex> l(core_->m);
        if (quiet_.closed()) reopen_ = true;  // asked for meanwhile
    }
    core_->cv.notify_all();
}

bool SdlAudio::openAndCatchUp() {
    const bool open = openNow();
    {
        // A request made meanwhile waits for runMutex_, so it comes after these.
        std::lock_guard<std::mutex> order(runMutex_);
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> l(core_->m);
            waiting.swap(pending_);
        }
        for (auto& f : waiting) f();
        std::lock_guard<std::mutex> l(core_->m);
        ready_ = true;
        quiet_.opened(nowMs());
        if (core_->readyAtMs < 0) core_->readyAtMs = nowMs();
    }
    core_->cv.notify_all();
    return open;
}

bool SdlAudio::openNow() {
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    bool open = openDevice();
    if (open) {
        // Which driver plays, and how often it asks for samples: what the audio costs
        // while the screen is still depends on both (said once, not at each opening again).
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!announced_) core_->say(std::string("audio: ") + (driver ? driver : "unknown driver") + ", " +
                   std::to_string(kRate) + " Hz, " + std::to_string(bufferFramesFor(driver)) + "-frame buffer");
    } else {
        // Without an open device every later load fails too: reopen on SDL's dummy driver,
        // so the game runs silent but complete.
        core_->say(std::string("audio: cannot open the audio device (") + SDL_GetError() +
                   "), running silent on the dummy driver");
        Mix_CloseAudio();
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        open = openDevice();
        if (!open) core_->say(std::string("audio: the dummy driver failed too (") + SDL_GetError() + "), no sound");
    }
    announced_ = true;
    if (open) {
        Mix_AllocateChannels(kChannels);
        Mix_ReserveChannels(kMusicChannel + 1);  // never given to a sound
        Mix_GroupChannels(kMusicChannel + 1, kChannels - 1, kSoundGroup);
        applyLevel();
        duck_.install();
    }
    {
        std::lock_guard<std::mutex> l(core_->m);
        core_->open = open;
        core_->opened = true;
    }
    core_->cv.notify_all();
    return open;
}

bool SdlAudio::openDevice() {
    // (Kept while the device closes in the quiet: opened again, it only opens the device.)
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystem_ = true;
    }
    // The driver is chosen when the subsystem starts, before the device opens.
    return Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, bufferFramesFor(SDL_GetCurrentAudioDriver())) == 0;
}

}  // namespace lp
