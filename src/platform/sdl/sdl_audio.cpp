// The SDL audio's requests from the game: sounds and music asked for, played and stopped,
// carried out in order (kept while the device is not open yet), and their messages logged.
#include "platform/sdl/sdl_audio.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>

#include "platform/common/media_checks.hpp"
#include "platform/sdl/sdl_files.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace fs = std::filesystem;

namespace lp {

SdlAudio::SdlAudio(std::string dataRoot, Log& log, bool background, double quietMs)
    : root_(std::move(dataRoot)), log_(log), core_(std::make_shared<AudioCore>()), quiet_(quietMs) {
    // The drivers to try, then the one the worker falls back to, are given as an override
    // hint, made here (on the calling thread) so the worker only changes its value.
    const std::string drivers = audioDriverHint();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.empty() ? nullptr : drivers.c_str(), SDL_HINT_OVERRIDE);
    settleCpuFeatures();  // the worker and the game's drawing both ask for them
#ifdef __EMSCRIPTEN__
    if (!background) openAndCatchUp();
    return;
#endif
    worker_ = std::thread([this] {
        work();
        // SDL keeps per-thread data (the text of SDL_GetError) for a thread it did not
        // create until told: without this a failed device opening leaks it.
        SDL_TLSCleanup();
    });
    decoder_ = std::thread([this] {
        decodeSounds();
        SDL_TLSCleanup();
    });
    if (!background) {
        core_->waitOpened();
        std::unique_lock<std::mutex> l(core_->m);
        core_->cv.wait(l, [&] { return ready_; });
    }
    flushLog();
}

SdlAudio::~SdlAudio() {
    {
        std::lock_guard<std::mutex> l(core_->m);
        core_->stop = true;
    }
    core_->cv.notify_all();
    if (worker_.joinable()) worker_.join();
    if (decoder_.joinable()) decoder_.join();
    flushLog();
    const bool open = core_->open;
    if (open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    if (tune_) Mix_FreeChunk(tune_);
    for (auto& [file, m] : music_)
        if (m) Mix_FreeMusic(m);
    voiced_.clear();
    recent_.clear();
    sounds_.clear();  // chunks still shared by the game are freed with their last owner
    {
        std::lock_guard<std::mutex> l(core_->m);
        core_->open = false;  // sounds the game still holds decode nothing from now on
    }
    if (open) Mix_CloseAudio();
    Mix_Quit();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

SoundRef SdlAudio::builtIn(const std::string& asset, bool spoken) {
    flushLog();
    auto& s = sounds_[asset];
    if (s && !s->missing()) return s;
    // A file missing before is looked for again: it may have come since (a browser's package).
    const std::string rel = "content/sounds/" + asset + ".ogg";
    const fs::path path = fs::path(root_) / rel;
    std::error_code ec;
    const bool present = fs::is_regular_file(path, ec);
    if (s && !present) return s;
    if (!present) log_.once("sound:" + asset, "sound missing: " + asset + " (" + rel + ")");
    s = std::make_shared<SdlSound>(asset, present ? path.string() : std::string(), rel, core_, "", spoken);
    return s;
}

SoundRef SdlAudio::voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                    bool check) {
    flushLog();
    // A file recorded again in this run is a new sound: the key holds its size and time.
    const std::string key = voiceFileKey(file);
    auto it = voiced_.find(key);
    if (it != voiced_.end()) return it->second;
    std::shared_ptr<SdlSound> s;
    double decodedMs = 0;
    const std::string refused =
        check ? clipChecks_->refusal(file, asset, &decodedMs) : voiceFileRefusal(file, asset, false);
    if (!refused.empty()) {
        log_.once("voice:" + file, refused);
    } else {
        s = std::make_shared<SdlSound>(asset, file, file, core_, voice);
        if (check) s->setLengthMs(decodedMs);  // what the clip holds, not what its last page claims
    }
    return voiced_[key] = s;
}

void SdlAudio::play(const SoundRef& s) {
    auto sound = std::dynamic_pointer_cast<SdlSound>(s);
    if (!sound) return;
    const double until = nowMs() + sound->lengthMs();
#ifdef __EMSCRIPTEN__
    if (!started_) earlySounds_.push_back(sound);  // loaded by openSilent(), played later
#else
    if (!sound->decoded()) {
        std::lock_guard<std::mutex> l(core_->m);
        if (ready_) {
            quiet_.asked(nowMs(), until);
            toDecode_.emplace_back(sound, stops_.load());
            core_->cv.notify_all();
            return;
        }
    }
#endif
    run([this, sound] { playNow(sound); }, until);
}

bool SdlAudio::loadMusic(const std::string& file) {
    flushLog();
    std::lock_guard<std::mutex> order(runMutex_);
    {
        std::lock_guard<std::mutex> l(core_->m);
        if (!ready_) {
            pending_.push_back([this, file] { music(file); });
            const fs::path path = fs::path(root_) / "content" / file;
            std::error_code ec;
            return fs::is_regular_file(path, ec) && checkMp3File(path.string()).empty();
        }
    }
    return music(file) != nullptr;
}

void SdlAudio::playMusic(const std::string& file, int loops) {
    run([this, file, loops] {
        Mix_Music* m = music(file);
        if (!m) return;
        const bool forever = loops == INT_MAX || loops < 0;
        {
            std::lock_guard<std::mutex> l(core_->m);
            quiet_.music(forever);  // (music that ends keeps the device only while it sounds)
        }
        Mix_HaltChannel(kMusicChannel);
        if (forever && tune_ && tuneFile_ == file) {  // decoded already: from its start
            startTuneAt(0);
            return;
        }
        streamed_.clear();
        if (Mix_PlayMusic(m, forever ? -1 : loops) != 0) {
            say("music-play:" + file, "music: cannot play " + file + ": " + Mix_GetError());
            return;
        }
        if (!forever) return;
        streamed_ = file;
        if (tuneFile_ == file) return;
        std::lock_guard<std::mutex> l(core_->m);
        tuneWanted_ = file;
        core_->cv.notify_all();
    });
}

void SdlAudio::stopAll() {
    ++stops_;  // (a sound still being decoded does not start)
    run(
        [this] {
            {
                std::lock_guard<std::mutex> l(core_->m);
                quiet_.music(false);
            }
            core_->cv.notify_all();  // the worker counts the quiet from now
            if (!core_->open) return;
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
            streamed_.clear();
        },
        -1, false);
}

void SdlAudio::setVolume(int percent) {
    level_ = (std::clamp(percent, 0, 100) * MIX_MAX_VOLUME + 50) / 100;  // (set again when the device opens)
    run(
        [this] {
            if (core_->open) applyLevel();
        },
        -1, false);
}

void SdlAudio::applyLevel() {
    // The sounds' channels only: the decoded tune's keeps the music at its own level.
    for (int ch = kMusicChannel + 1; ch < kChannels; ++ch) Mix_Volume(ch, level_);
}

void SdlAudio::run(std::function<void()> f, double untilMs, bool opens) {
    flushLog();
    std::lock_guard<std::mutex> order(runMutex_);
    {
        std::lock_guard<std::mutex> l(core_->m);
        if (!opens && quiet_.state() == QuietStream::State::Closed) return;  // nothing plays to change
        const double now = nowMs();
        if (opens && quiet_.asked(now, std::max(now, untilMs))) {
            reopen_ = true;
            core_->cv.notify_all();
        }
        if (!ready_) {
            pending_.push_back(std::move(f));
            return;
        }
    }
    f();
}

double SdlAudio::nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SdlAudio::playNow(const std::shared_ptr<SdlSound>& sound) {
    Mix_Chunk* c = sound->chunk();
    if (!core_->open || !c) return;
    int channel = Mix_PlayChannel(-1, c, 0);
    if (channel < 0) {
        // Every channel busy: the sound that started first makes way.
        const int oldest = Mix_GroupOldest(kSoundGroup);
        if (oldest >= 0) channel = Mix_PlayChannel(oldest, c, 0);
    }
    duck_.started(channel, sound->spoken());
    keepDecoded(sound);
}

void SdlAudio::keepDecoded(const std::shared_ptr<SdlSound>& sound) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), sound), recent_.end());
    recent_.push_front(sound);
    for (size_t i = recent_.size(); i-- > kDecodedKept;)
        if (recent_[i]->release()) recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
}

Mix_Music* SdlAudio::music(const std::string& file) {
    auto it = music_.find(file);
    if (it != music_.end()) return it->second;
    const std::string rel = "content/" + file;
    Mix_Music* m = nullptr;
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(root_) / rel, ec)) {
        say("music:" + file, "music missing: " + rel);
        return nullptr;  // looked for again next time: it may come (a browser's package)
    } else if (core_->open) {
        std::string unopened;
        SDL_RWops* in = openFileForSdl((fs::path(root_) / rel).string(), unopened);
        m = in ? Mix_LoadMUS_RW(in, 1) : nullptr;  // (streamed: the stream stays open with it)
        if (!m) say("music:" + file, "music broken: " + rel + ": " + (in ? std::string(Mix_GetError()) : unopened));
        const std::string why = m ? checkMp3File((fs::path(root_) / rel).string()) : "";
        if (!why.empty() && why.rfind("not an", 0) != 0) {  // streamed, it would stop at the cut
            say("music:" + file, "music broken: " + rel + ": " + why);
            Mix_FreeMusic(m);
            m = nullptr;
        }
    }
    return music_[file] = m;
}

void SdlAudio::say(const std::string& key, std::string text) {
    std::lock_guard<std::mutex> l(sayMutex_);
    if (!said_.emplace(key, true).second) return;
    core_->say(std::move(text));
}

void SdlAudio::flushLog() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> l(core_->m);
        lines.swap(core_->messages);
    }
    for (const auto& line : lines) log_.line(line);
}

// ---- the functions of sdl_internal.hpp

std::unique_ptr<Audio> makeSdlAudio(const std::string& dataRoot, Log& log, bool openInBackground, double quietMs) {
    return std::make_unique<SdlAudio>(dataRoot, log, openInBackground, quietMs);
}

void openSdlAudioSilent(Audio& audio) {
#ifdef __EMSCRIPTEN__
    if (auto* a = dynamic_cast<SdlAudio*>(&audio)) a->openSilent();
#else
    (void)audio;
#endif
}

bool startSdlAudio(Audio& audio) {
#ifdef __EMSCRIPTEN__
    if (auto* a = dynamic_cast<SdlAudio*>(&audio)) return a->step();
#else
    (void)audio;
#endif
    return true;
}

void sdlAudioSettle(Audio& audio) {
    if (auto* a = dynamic_cast<SdlAudio*>(&audio)) a->settle();
}

double sdlAudioReadyAtMs(Audio& audio) {
    auto* a = dynamic_cast<SdlAudio*>(&audio);
    return a ? a->readyAtMs() : -1;
}

}  // namespace lp
