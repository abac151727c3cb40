// The microphone through SDL's audio capture: a take opens the default capture
// device (mono, 44.1 kHz, float) and gathers what it hears until it ends.
#include <SDL.h>

#include <mutex>

#include "platform/sdl/sdl_internal.hpp"

namespace lp {

namespace {

class SdlCapture : public Capture {
public:
    explicit SdlCapture(Log& log) : log_(log) {}
    ~SdlCapture() override { close(); }

    // The audio itself opens SDL's audio (on its worker); until it has, there is nothing to ask.
    // SDL's dummy driver (no sound card, or the game running silent) offers a capture device
    // that hears nothing: that is no microphone.
    bool available() override {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return false;
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!driver || SDL_strcmp(driver, "dummy") == 0) return false;
        return SDL_GetNumAudioDevices(1) > 0;
    }

    bool start() override {
        close();
        {
            std::lock_guard<std::mutex> l(m_);
            heard_.clear();
        }
        SDL_AudioSpec want{}, have{};
        want.freq = kVoiceRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = [](void* self, Uint8* data, int len) {
            auto* c = static_cast<SdlCapture*>(self);
            const auto* f = reinterpret_cast<const float*>(data);
            std::lock_guard<std::mutex> l(c->m_);
            c->heard_.insert(c->heard_.end(), f, f + len / static_cast<int>(sizeof(float)));
        };
        want.userdata = this;
        dev_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);  // SDL converts to what we asked
        if (dev_ == 0) {
            log_.line(std::string("capture: cannot open the microphone: ") + SDL_GetError());
            return false;
        }
        SDL_PauseAudioDevice(dev_, 0);
        return true;
    }

    std::vector<float> stop(int maxMs) override {
        close();
        std::lock_guard<std::mutex> l(m_);
        const size_t cap = static_cast<size_t>(maxMs) * kVoiceRate / 1000;
        if (heard_.size() > cap) heard_.resize(cap);
        return std::move(heard_);
    }

private:
    void close() {
        if (dev_) SDL_CloseAudioDevice(dev_);  // waits for the callback to end
        dev_ = 0;
    }
    Log& log_;
    SDL_AudioDeviceID dev_ = 0;
    std::mutex m_;
    std::vector<float> heard_;
};

}  // namespace

std::unique_ptr<Capture> makeSdlCapture(Log& log) { return std::make_unique<SdlCapture>(log); }

}  // namespace lp
