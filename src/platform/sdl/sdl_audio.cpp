// Sounds through SDL2_mixer: one decoded chunk per asset, kept for the whole run
// (a chunk is never freed while it may play), 32 channels mixed.
#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <filesystem>
#include <map>

#include "platform/headless/headless.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

constexpr int kChannels = 32;

class SdlSound : public Sound {
public:
    SdlSound(std::string asset, Mix_Chunk* chunk) : asset_(std::move(asset)), chunk_(chunk) {}
    ~SdlSound() override {
        if (chunk_) Mix_FreeChunk(chunk_);
    }
    const std::string& asset() const override { return asset_; }
    bool loaded() const override { return chunk_ != nullptr; }
    Mix_Chunk* chunk() const { return chunk_; }

private:
    std::string asset_;
    Mix_Chunk* chunk_;
};

class SdlAudio : public Audio {
public:
    SdlAudio(std::string dataRoot, Log& log) : root_(std::move(dataRoot)), log_(log) {
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
        open_ = openDevice();
        if (!open_) {
            // Without an open device every later load fails too: reopen on SDL's dummy driver,
            // so the game runs silent but complete.
            log_.line(std::string("audio: cannot open the audio device (") + SDL_GetError() +
                      "), running silent on the dummy driver");
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
            open_ = openDevice();
            if (!open_) log_.line(std::string("audio: the dummy driver failed too (") + SDL_GetError() + "), no sound");
        }
        if (open_) Mix_AllocateChannels(kChannels);
    }

    ~SdlAudio() override {
        if (open_) {
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
        }
        for (auto& [file, m] : music_)
            if (m) Mix_FreeMusic(m);
        sounds_.clear();  // chunks still shared by the game are freed with their last owner
        if (open_) Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    SoundRef sound(const std::string& asset) override {
        auto& s = sounds_[asset];
        if (s) return s;
        const std::string rel = "content/sounds/" + asset + ".ogg";
        const fs::path path = fs::path(root_) / rel;
        Mix_Chunk* chunk = nullptr;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            log_.once("sound:" + asset, "sound missing: " + asset + " (" + rel + ")");
        } else if (open_) {
            chunk = Mix_LoadWAV(path.c_str());
            if (!chunk) log_.once("sound:" + asset, "sound broken: " + asset + " (" + rel + "): " + Mix_GetError());
            // The mixer plays an Ogg file cut short (or with a damaged page) up to the damage
            // without a word; such a sound is left out and reported. Content it took for another
            // format ("not an Ogg file") stays.
            const std::string why = chunk ? checkOggFile(path.string()) : "";
            if (!why.empty() && why.rfind("not an", 0) != 0) {
                log_.once("sound:" + asset, "sound broken: " + asset + " (" + rel + "): " + why);
                Mix_FreeChunk(chunk);
                chunk = nullptr;
            }
        }
        s = std::make_shared<SdlSound>(asset, chunk);
        return s;
    }

    void play(const SoundRef& s) override {
        auto* sound = dynamic_cast<SdlSound*>(s.get());
        if (!open_ || !sound || !sound->chunk()) return;
        if (Mix_PlayChannel(-1, sound->chunk(), 0) >= 0) return;
        // Every channel busy: the sound that started first makes way.
        const int oldest = Mix_GroupOldest(-1);
        if (oldest >= 0) Mix_PlayChannel(oldest, sound->chunk(), 0);
    }

    bool loadMusic(const std::string& file) override { return music(file) != nullptr; }

    // The game's loop count goes to SDL_mixer as is, except INT_MAX ("for ever"), which is
    // SDL_mixer's -1: loop until stopped.
    void playMusic(const std::string& file, int loops) override {
        Mix_Music* m = music(file);
        if (!m) return;
        const int plays = loops == INT_MAX || loops < 0 ? -1 : loops;
        if (Mix_PlayMusic(m, plays) != 0) log_.once("music-play:" + file, "music: cannot play " + file + ": " + Mix_GetError());
    }

    void stopAll() override {
        if (!open_) return;
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }

private:
    bool openDevice() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return false;
        return true;
    }

    Mix_Music* music(const std::string& file) {
        auto it = music_.find(file);
        if (it != music_.end()) return it->second;
        const std::string rel = "content/" + file;
        Mix_Music* m = nullptr;
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(root_) / rel, ec)) {
            log_.once("music:" + file, "music missing: " + rel);
        } else if (open_) {
            m = Mix_LoadMUS((fs::path(root_) / rel).c_str());
            if (!m) log_.once("music:" + file, "music broken: " + rel + ": " + Mix_GetError());
            const std::string why = m ? checkMp3File((fs::path(root_) / rel).string()) : "";
            if (!why.empty() && why.rfind("not an", 0) != 0) {  // streamed, it would stop at the cut
                log_.once("music:" + file, "music broken: " + rel + ": " + why);
                Mix_FreeMusic(m);
                m = nullptr;
            }
        }
        return music_[file] = m;
    }

    std::string root_;
    Log& log_;
    bool open_ = false;
    std::map<std::string, std::shared_ptr<SdlSound>> sounds_;
    std::map<std::string, Mix_Music*> music_;
};

}  // namespace

std::unique_ptr<Audio> makeSdlAudio(const std::string& dataRoot, Log& log) {
    return std::make_unique<SdlAudio>(dataRoot, log);
}

}  // namespace lp
