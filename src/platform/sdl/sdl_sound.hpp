// A sound of the SDL audio and what it shares with the audio's worker. Only
// the SDL audio (sdl_audio*.cpp) and sdl_sound.cpp use this.
#pragma once
#include <SDL_mixer.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/media_checks.hpp"
#include "platform/platform.hpp"

namespace lp {

constexpr int kAudioChannels = 32;

// What the worker and the calling thread share.
struct AudioCore {
    std::mutex m;
    std::condition_variable cv;
    bool opened = false;                 // the device's opening is over (it may have failed)
    bool open = false;                   // a device (real or dummy) takes sounds
    bool stop = false;
    double readyAtMs = -1;               // steady clock, when the requests made meanwhile had been carried out
    std::vector<std::string> messages;   // for the log, written by the calling thread

    void say(std::string text) {
        std::lock_guard<std::mutex> l(m);
        messages.push_back(std::move(text));
    }
    void waitOpened() {
#ifdef __EMSCRIPTEN__
        return;  // nothing opens it meanwhile: before step() there is no device
#endif
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return opened; });
    }
};

class SdlSound : public Sound {
public:
    SdlSound(std::string asset, std::string path, std::string rel, std::shared_ptr<AudioCore> core,
             std::string voice = "", bool spoken = true)
        : asset_(std::move(asset)), voice_(std::move(voice)), path_(std::move(path)), rel_(std::move(rel)),
          spoken_(spoken), core_(std::move(core)) {}
    ~SdlSound() override {
        if (chunk_) Mix_FreeChunk(chunk_);
    }
    const std::string& asset() const override { return asset_; }
    const std::string& voice() const override { return voice_; }
    // A voice (not an effect): the music makes way while it plays.
    bool spoken() const { return spoken_; }
    // Decodes the sound now if that has not happened yet.
    bool loaded() const override { return chunk() != nullptr; }
    // From the file, not the device: the same as headless, whatever the mixer's format.
    double lengthMs() const override {
        std::call_once(lengthOnce_, [this] { lengthMs_ = path_.empty() ? 0 : oggLengthMs(path_); });
        return lengthMs_;
    }
    // The length as decoded, known before the sound is shared (a pack's checked clip).
    void setLengthMs(double ms) {
        std::call_once(lengthOnce_, [this, ms] { lengthMs_ = ms; });
    }

    // The decoded sound, or nullptr (missing or broken file, no device). Decodes it when it
    // is not decoded now (waiting for the device to be open); a broken file is reported once
    // and never decoded again.
    Mix_Chunk* chunk() const;

    // chunk() would return at once: decoded, or known to be missing or broken.
    bool decoded() const {
        std::lock_guard<std::mutex> l(m_);
        return chunk_ || broken_ || path_.empty();
    }

    // Its file was missing when the sound was made.
    bool missing() const { return path_.empty(); }

    // Frees the decoded chunk unless a channel plays it; true when it holds none now.
    bool release() const;

private:
    std::string asset_, voice_, path_, rel_;
    bool spoken_;
    mutable std::once_flag lengthOnce_;
    mutable double lengthMs_ = 0;
    std::shared_ptr<AudioCore> core_;
    mutable std::mutex m_;
    mutable Mix_Chunk* chunk_ = nullptr;
    mutable bool broken_ = false;   // not decodable: reported, never tried again
    mutable bool checked_ = false;  // the file's pages were checked
};

}  // namespace lp
