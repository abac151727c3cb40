// Sounds through SDL2_mixer, 32 channels mixed. A sound is decoded when it is first
// played (1-3 ms for a spoken name) and its chunk kept while it is among the
// kDecodedKept sounds played last; an older one not playing gives its memory back
// and is decoded again if it plays again (a chunk is never freed while it plays).
// Decoded for the device (44.1 kHz stereo), the 84 sounds would hold 11 MiB; the
// few played last hold about 3.
// Start-up does not wait for the audio: a worker thread opens the device (without
// a sound card SDL's ALSA driver is not tried: giving it up took ~100 ms)
// while the game loads and draws its first frame. Requests made meanwhile
// (music, the intro voice) are kept in order and carried out the moment the
// device is open.
// Music that loops for ever starts streamed; meanwhile the worker decodes the tune
// once (16 s: 2.8 MB) and takes over, sample for sample where the stream was, with
// the tune looping as a chunk on a channel of its own. Decoding the MP3 was most of
// what the process did while the menu was still.
//
// A sound played for the first time once the device is open is decoded by a thread of its
// own and played from there as soon as it is (1-4 ms for a spoken name), so the frame that
// asked for it does not wait; a stopAll() meanwhile keeps it from starting.
//
// In the browser there are no threads: from the page's first gesture on (no sound may
// play before one) each frame takes one step of the opening on the main thread (step()),
// and the tune plays streamed, decoded a buffer at a time as it plays.
//
// Only the calling (main) thread writes to the log: the worker's messages wait
// in a queue until the next call.
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/common/media_checks.hpp"
#include "platform/sdl/sdl_internal.hpp"
#include "platform/sdl/sdl_sound.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

constexpr int kChannels = kAudioChannels;
constexpr size_t kDecodedKept = 12;  // sounds whose chunks stay decoded after they played
constexpr int kMusicChannel = 0;     // the decoded tune's; sounds play on the others (group 1)
constexpr int kSoundGroup = 1;
constexpr int kBackgroundNice = 10;  // the worker's decoding gives way to the game's own thread
constexpr int kFrameBytes = 4;       // 16-bit stereo
constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;  // 23 ms: a sound starts in the next buffer mixed
// SDL's dummy driver plays to nobody, so nothing starts late on a long buffer, and its thread
// wakes a quarter as often while the game is still. Closing it waits up to three buffers.
constexpr int kSilentBufferFrames = 4096;

// The frames the device mixes at a time on `driver` (SDL's name for it).
int bufferFramesFor(const char* driver) {
    return driver && std::string(driver) == "dummy" ? kSilentBufferFrames : kBufferFrames;
}

class SdlAudio : public Audio {
public:
    SdlAudio(std::string dataRoot, Log& log, bool background)
        : root_(std::move(dataRoot)), log_(log), core_(std::make_shared<AudioCore>()) {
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

    ~SdlAudio() override {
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
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }

    SoundRef sound(const std::string& asset) override {
        flushLog();
        auto& s = sounds_[asset];
        if (s) return s;
        const std::string rel = "content/sounds/" + asset + ".ogg";
        const fs::path path = fs::path(root_) / rel;
        std::error_code ec;
        const bool present = fs::is_regular_file(path, ec);
        if (!present) log_.once("sound:" + asset, "sound missing: " + asset + " (" + rel + ")");
        s = std::make_shared<SdlSound>(asset, present ? path.string() : std::string(), rel, core_);
        return s;
    }

    // A voice's file is decoded like a built-in one, when it is played; a pack's file is
    // checked whole first, so a cut or oversized one is never handed to the mixer.
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool check) override {
        flushLog();
        // A file recorded again in this run is a new sound: the key holds its size and time.
        const std::string key = voiceFileKey(file);
        auto it = voiced_.find(key);
        if (it != voiced_.end()) return it->second;
        std::shared_ptr<SdlSound> s;
        if (const std::string refused = voiceFileRefusal(file, asset, check); !refused.empty()) {
            log_.once("voice:" + file, refused);
        } else {
            s = std::make_shared<SdlSound>(asset, file, file, core_, voice);
        }
        return voiced_[key] = s;
    }

    void play(const SoundRef& s) override {
        auto sound = std::dynamic_pointer_cast<SdlSound>(s);
        if (!sound) return;
#ifdef __EMSCRIPTEN__
        if (!started_) earlySounds_.push_back(sound);  // loaded by openSilent(), played later
#else
        if (!sound->decoded()) {
            std::lock_guard<std::mutex> l(core_->m);
            if (ready_) {
                toDecode_.emplace_back(sound, stops_.load());
                core_->cv.notify_all();
                return;
            }
        }
#endif
        run([this, sound] { playNow(sound); });
    }

    // Before the device is open this answers from the file alone (as the null audio does);
    // the mixer loads it in turn.
    bool loadMusic(const std::string& file) override {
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

    // The game's loop count goes to SDL_mixer as is, except INT_MAX ("for ever"), which is
    // SDL_mixer's -1: loop until stopped.
    void playMusic(const std::string& file, int loops) override {
        run([this, file, loops] {
            Mix_Music* m = music(file);
            if (!m) return;
            const bool forever = loops == INT_MAX || loops < 0;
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

    void stopAll() override {
        ++stops_;  // (a sound still being decoded does not start)
        run([this] {
            if (!core_->open) return;
            Mix_HaltChannel(-1);
            Mix_HaltMusic();
            streamed_.clear();
        });
    }

    // Every channel at the same level (channels are allocated once, when the device opens).
    void setVolume(int percent) override {
        const int level = (std::clamp(percent, 0, 100) * MIX_MAX_VOLUME + 50) / 100;
        run([this, level] {
            if (core_->open) Mix_Volume(-1, level);
        });
    }

    // Waits until the sounds played for the first time so far are decoded and started.
    void settle() {
        std::unique_lock<std::mutex> l(core_->m);
        core_->cv.wait(l, [&] { return toDecode_.empty() && !decodingSound_; });
    }

    // When the requests made before the device was open had been carried out (steady clock, ms).
    double readyAtMs() {
#ifdef __EMSCRIPTEN__
        if (!ready_) return -1;
#endif
        std::unique_lock<std::mutex> l(core_->m);
        core_->cv.wait(l, [&] { return ready_; });
        return core_->readyAtMs;
    }

    // The browser's build, which has no worker: one step of the opening a call, so that no
    // frame does it all: the device first (unless openSilent() opened it), then the requests
    // made before it, one a call.
    // True once all are carried out (requests are then carried out at once).
    bool step() {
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

    // The browser's build: opens the device before any gesture. The page's audio stays
    // suspended, silent, until the first touch or key resumes it; opening it takes a browser
    // long enough (some 80 ms) to be done before the first frame rather than in the frame of
    // that touch. Nothing asked of the audio is carried out before step().
    void openSilent() {
        if (started_) return;
        started_ = true;
        openNow();
        // The sounds asked for so far (the intro voice) are decoded now too: a voice takes the
        // browser 15-30 ms to decode and convert to the device's rate.
        for (const auto& sound : earlySounds_) sound->chunk();
        earlySounds_.clear();
        flushLog();
    }

private:
    // Carries out `f` now, or, while the device is not open yet, when it is (in order).
    void run(std::function<void()> f) {
        flushLog();
        std::lock_guard<std::mutex> order(runMutex_);
        {
            std::lock_guard<std::mutex> l(core_->m);
            if (!ready_) {
                pending_.push_back(std::move(f));
                return;
            }
        }
        f();
    }

    void playNow(const std::shared_ptr<SdlSound>& sound) {
        Mix_Chunk* c = sound->chunk();
        if (!core_->open || !c) return;
        if (Mix_PlayChannel(-1, c, 0) < 0) {
            // Every channel busy: the sound that started first makes way.
            const int oldest = Mix_GroupOldest(kSoundGroup);
            if (oldest >= 0) Mix_PlayChannel(oldest, c, 0);
        }
        keepDecoded(sound);
    }

    // `sound` comes first among those played last; beyond kDecodedKept, the oldest that no
    // channel plays give their chunks back.
    void keepDecoded(const std::shared_ptr<SdlSound>& sound) {
        recent_.erase(std::remove(recent_.begin(), recent_.end(), sound), recent_.end());
        recent_.push_front(sound);
        for (size_t i = recent_.size(); i-- > kDecodedKept;)
            if (recent_[i]->release()) recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // The sounds' decoder: each sound played before it was decoded, in turn, then played unless
    // a stopAll() came in between.
    void decodeSounds() {
        for (;;) {
            std::shared_ptr<SdlSound> sound;
            uint64_t stops = 0;
            {
                std::unique_lock<std::mutex> l(core_->m);
                decodingSound_ = false;
                core_->cv.notify_all();
                core_->cv.wait(l, [&] { return core_->stop || !toDecode_.empty(); });
                if (core_->stop) return;
                std::tie(sound, stops) = toDecode_.front();
                toDecode_.pop_front();
                decodingSound_ = true;
            }
            sound->chunk();  // (its messages wait in the core's queue for the calling thread)
            std::lock_guard<std::mutex> order(runMutex_);
            if (stops == stops_.load()) playNow(sound);
            else keepDecoded(sound);  // (silent, but decoded: among the dozen kept like a played one)
        }
    }

    // The worker: opens the device, carries out what waited for it, then decodes what was asked for.
    void work() {
        if (!openAndCatchUp()) return;
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
        for (;;) {
            std::string file;
            {
                std::unique_lock<std::mutex> l(core_->m);
                core_->cv.wait(l, [&] { return core_->stop || !tuneWanted_.empty(); });
                if (core_->stop) return;
                file.swap(tuneWanted_);
            }
            decodeTune(file);
        }
    }

    // Opens the device and carries out what waited for it; false when no device opened.
    bool openAndCatchUp() {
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
            core_->readyAtMs = std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count();
        }
        core_->cv.notify_all();
        return open;
    }

    // Opens the device (else SDL's dummy driver); false when neither opened.
    bool openNow() {
        Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
        bool open = openDevice();
        if (open) {
            // Which driver plays, and how often it asks for samples: what the audio costs
            // while the screen is still depends on both.
            const char* driver = SDL_GetCurrentAudioDriver();
            core_->say(std::string("audio: ") + (driver ? driver : "unknown driver") + ", " +
                       std::to_string(kRate) + " Hz, " + std::to_string(bufferFramesFor(driver)) + "-frame buffer");
        } else {
            // Without an open device every later load fails too: reopen on SDL's dummy driver,
            // so the game runs silent but complete.
            core_->say(std::string("audio: cannot open the audio device (") + SDL_GetError() +
                       "), running silent on the dummy driver");
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            open = openDevice();
            if (!open) core_->say(std::string("audio: the dummy driver failed too (") + SDL_GetError() + "), no sound");
        }
        if (open) {
            Mix_AllocateChannels(kChannels);
            Mix_ReserveChannels(kMusicChannel + 1);  // never given to a sound
            Mix_GroupChannels(kMusicChannel + 1, kChannels - 1, kSoundGroup);
        }
        {
            std::lock_guard<std::mutex> l(core_->m);
            core_->open = open;
            core_->opened = true;
        }
        core_->cv.notify_all();
        return open;
    }

    // Decodes the streamed tune whole and takes over from the stream where it is.
    void decodeTune(const std::string& file) {
        Mix_Chunk* tune = Mix_LoadWAV((fs::path(root_) / "content" / file).c_str());
        if (!tune || tune->alen < static_cast<Uint32>(kFrameBytes)) {
            if (tune) Mix_FreeChunk(tune);
            return;  // it goes on streamed
        }
        std::lock_guard<std::mutex> order(runMutex_);
        if (tune_) Mix_FreeChunk(tune_);
        tune_ = tune, tuneFile_ = file, tuneStart_ = 0;
        auto it = music_.find(file);
        if (it == music_.end() || !it->second) return;
        Mix_Music* m = it->second;
        SDL_LockAudio();  // no mixing between the stream's position and the tune taking over
        if (streamed_ == file && Mix_PlayingMusic() && !Mix_PausedMusic()) {
            const double at = Mix_GetMusicPosition(m);
            if (at >= 0) {
                Mix_HaltMusic();
                streamed_.clear();
                startTuneAt(static_cast<Uint32>(std::llround(at * kRate)) * kFrameBytes);
            }
        }
        SDL_UnlockAudio();
    }

    // The tune looping for ever from byte `offset`: its samples turned so that they begin there.
    void startTuneAt(Uint32 offset) {
        const Uint32 len = tune_->alen - tune_->alen % kFrameBytes;
        offset %= len;
        const Uint32 shift = (offset + len - tuneStart_) % len;
        std::rotate(tune_->abuf, tune_->abuf + shift, tune_->abuf + len);
        tuneStart_ = offset;
        Mix_PlayChannel(kMusicChannel, tune_, -1);
    }

    bool openDevice() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        // The driver is chosen when the subsystem starts, before the device opens.
        return Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, bufferFramesFor(SDL_GetCurrentAudioDriver())) == 0;
    }

    // Runs on whichever thread carries out the requests; never both at once.
    Mix_Music* music(const std::string& file) {
        auto it = music_.find(file);
        if (it != music_.end()) return it->second;
        const std::string rel = "content/" + file;
        Mix_Music* m = nullptr;
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(root_) / rel, ec)) {
            say("music:" + file, "music missing: " + rel);
        } else if (core_->open) {
            m = Mix_LoadMUS((fs::path(root_) / rel).c_str());
            if (!m) say("music:" + file, "music broken: " + rel + ": " + Mix_GetError());
            const std::string why = m ? checkMp3File((fs::path(root_) / rel).string()) : "";
            if (!why.empty() && why.rfind("not an", 0) != 0) {  // streamed, it would stop at the cut
                say("music:" + file, "music broken: " + rel + ": " + why);
                Mix_FreeMusic(m);
                m = nullptr;
            }
        }
        return music_[file] = m;
    }

    // A message said once per key, logged by the calling thread.
    void say(const std::string& key, std::string text) {
        std::lock_guard<std::mutex> l(sayMutex_);
        if (!said_.emplace(key, true).second) return;
        core_->say(std::move(text));
    }

    void flushLog() {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> l(core_->m);
            lines.swap(core_->messages);
        }
        for (const auto& line : lines) log_.line(line);
    }

    std::string root_;
    Log& log_;
    std::shared_ptr<AudioCore> core_;
    std::thread worker_;
    std::thread decoder_;                            // the sounds played before they were decoded
    std::atomic<uint64_t> stops_{0};                 // stopAll() calls so far
    bool started_ = false;                           // step() opened the device (the browser's build)
    std::vector<std::shared_ptr<SdlSound>> earlySounds_;  // asked for before the device opened (the browser)
    std::mutex runMutex_;                            // one request carried out at a time, in order
    // guarded by core_->m
    std::deque<std::pair<std::shared_ptr<SdlSound>, uint64_t>> toDecode_;  // with stops_ when played
    bool decodingSound_ = false;
    bool ready_ = false;                             // requests are carried out at once from now on
    std::vector<std::function<void()>> pending_;     // requests made before that, in order
    // only the calling thread
    std::map<std::string, std::shared_ptr<SdlSound>> sounds_;
    std::map<std::string, std::shared_ptr<SdlSound>> voiced_;  // by voiceFileKey; null: missing or broken
    // the thread carrying out requests (see music())
    std::map<std::string, Mix_Music*> music_;
    std::deque<std::shared_ptr<SdlSound>> recent_;  // played last first; their chunks are decoded
    Mix_Chunk* tune_ = nullptr;                     // the looping music decoded, or null
    std::string tuneFile_;
    std::string streamed_;                          // the music streamed for ever now, or ""
    Uint32 tuneStart_ = 0;                          // the byte of the tune its samples begin with now
    // guarded by core_->m: the tune the worker is to decode
    std::string tuneWanted_;
    std::mutex sayMutex_;
    std::map<std::string, bool> said_;
};

}  // namespace

std::unique_ptr<Audio> makeSdlAudio(const std::string& dataRoot, Log& log, bool openInBackground) {
    return std::make_unique<SdlAudio>(dataRoot, log, openInBackground);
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
