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
// Once nothing has played for a while with no music on (QuietStream: 5 s), the worker closes the
// device, so that a sound server serves no stream of silence; the next sound opens it again
// (1-7 ms on a sound server) and the requests made meanwhile wait for it like those made before
// the first opening. Closing waits for the device's thread (up to a second on a sound server):
// the worker does it, with no request waiting on it.
//
// Only the calling (main) thread writes to the log: the worker's messages wait
// in a queue until the next call.
// The class is shared by sdl_audio.cpp (the game's requests), sdl_audio_device.cpp (the
// device's opening) and sdl_audio_decoding.cpp (decoding off the calling thread); the rest of
// the game reaches it through makeSdlAudio() and the functions of sdl_internal.hpp.
#pragma once
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/clip_checks.hpp"
#include "platform/common/quiet_stream.hpp"
#include "platform/platform.hpp"
#include "platform/sdl/music_duck.hpp"
#include "platform/sdl/sdl_sound.hpp"

namespace lp {

class SdlAudio : public Audio {
public:
    // `quietMs`: how long the device stays open with nothing to play.
    SdlAudio(std::string dataRoot, Log& log, bool background, double quietMs = QuietStream::kQuietMs);

    ~SdlAudio() override;

    SoundRef sound(const std::string& asset) override { return builtIn(asset, true); }
    // An effect: the music stays level under it (a voice lowers it: MusicDuck).
    SoundRef effect(const std::string& asset) override { return builtIn(asset, false); }

    // A voice's file is decoded like a built-in one, when it is played; a pack's file is
    // checked whole first, so a cut or oversized one is never handed to the mixer.
    SoundRef voiceSound(const std::string& asset, const std::string& voice, const std::string& file,
                        bool check) override;

    void checkAhead(const std::vector<std::string>& files) override { clipChecks_->ahead(files); }
    void play(const SoundRef& s) override;

    // Before the device is open this answers from the file alone (as the null audio does);
    // the mixer loads it in turn.
    bool loadMusic(const std::string& file) override;

    // The game's loop count goes to SDL_mixer as is, except INT_MAX ("for ever"), which is
    // SDL_mixer's -1: loop until stopped.
    void playMusic(const std::string& file, int loops) override;

    void stopAll() override;

    // Every sound's channel at the same level; the music's channel and the streamed music keep
    // theirs (channels are allocated once, when the device opens).
    void setVolume(int percent) override;

    // Waits until the sounds played for the first time so far are decoded and started.
    void settle();

    // When the requests made before the device was open had been carried out (steady clock, ms).
    double readyAtMs();

    // The browser's build, which has no worker: one step of the opening a call, so that no
    // frame does it all: the device first (unless openSilent() opened it), then the requests
    // made before it, one a call.
    // True once all are carried out (requests are then carried out at once).
    bool step();

    // The browser's build: opens the device before any gesture. The page's audio stays
    // suspended, silent, until the first touch or key resumes it; opening it takes a browser
    // long enough (some 80 ms) to be done before the first frame rather than in the frame of
    // that touch. Nothing asked of the audio is carried out before step().
    void openSilent();

private:
    static constexpr int kChannels = kAudioChannels;
    static constexpr size_t kDecodedKept = 12;  // sounds whose chunks stay decoded after they played
    static constexpr int kMusicChannel = 0;     // the decoded tune's; sounds play on the others (group 1)
    static constexpr int kSoundGroup = 1;
    static constexpr int kBackgroundNice = 10;  // the worker's decoding gives way to the game's own thread
    static constexpr int kFrameBytes = 4;       // 16-bit stereo
    static constexpr int kRate = 44100;
    static constexpr int kBufferFrames = 1024;  // 23 ms: a sound starts in the next buffer mixed
    // SDL's dummy driver plays to nobody, so nothing starts late on a long buffer, and its thread
    // wakes a quarter as often while the game is still. Closing it waits up to three buffers.
    static constexpr int kSilentBufferFrames = 4096;
    // The frames the device mixes at a time on `driver` (SDL's name for it).
    static int bufferFramesFor(const char* driver);

    // Carries out `f` now, or, while the device is not open yet, when it is (in order). What it
    // asks sounds until `untilMs` (steady clock; now when negative); one that plays nothing
    // (`opens` false) does not open a device closed in the quiet.
    void run(std::function<void()> f, double untilMs = -1, bool opens = true);

    static double nowMs();

    // The sounds' channels at level_.
    void applyLevel();

    // The worker: closes the device when the quiet says so (and opens it again at once if a
    // request came meanwhile).
    void closeIfQuiet();
    SoundRef builtIn(const std::string& asset, bool spoken);  // sound() and effect()

    void playNow(const std::shared_ptr<SdlSound>& sound);

    // `sound` comes first among those played last; beyond kDecodedKept, the oldest that no
    // channel plays give their chunks back.
    void keepDecoded(const std::shared_ptr<SdlSound>& sound);

    // The sounds' decoder: each sound played before it was decoded, in turn, then played unless
    // a stopAll() came in between; and the device opened again after the quiet.
    void decodeSounds();

    // The worker: opens the device, carries out what waited for it, then decodes what was asked for.
    void work();

    // Opens the device and carries out what waited for it; false when no device opened.
    bool openAndCatchUp();

    // Opens the device (else SDL's dummy driver); false when neither opened.
    bool openNow();

    // Decodes the streamed tune whole and takes over from the stream where it is.
    void decodeTune(const std::string& file);

    // The tune looping for ever from byte `offset`: its samples turned so that they begin there.
    void startTuneAt(Uint32 offset);

    bool openDevice();

    // Runs on whichever thread carries out the requests; never both at once.
    Mix_Music* music(const std::string& file);

    // A message said once per key, logged by the calling thread.
    void say(const std::string& key, std::string text);

    void flushLog();

    std::string root_;
    Log& log_;
    std::shared_ptr<AudioCore> core_;
    MusicDuck duck_;                                 // the music under the voices (the mixer's thread)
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
    QuietStream quiet_;                              // when the device closes in the quiet
    bool reopen_ = false;                            // the decoder is to open the device again
    std::vector<std::function<void()>> pending_;     // requests made before that, in order
    // only the calling thread
    std::map<std::string, std::shared_ptr<SdlSound>> sounds_;
    std::map<std::string, std::shared_ptr<SdlSound>> voiced_;  // by voiceFileKey; null: missing or broken
    std::unique_ptr<ClipChecks> clipChecks_ = makeClipChecks();  // the packs' clips, decoded on workers
    // the thread carrying out requests (see music())
    std::map<std::string, Mix_Music*> music_;
    std::deque<std::shared_ptr<SdlSound>> recent_;  // played last first; their chunks are decoded
    Mix_Chunk* tune_ = nullptr;                     // the looping music decoded, or null
    std::string tuneFile_;
    std::string streamed_;                          // the music streamed for ever now, or ""
    Uint32 tuneStart_ = 0;                          // the byte of the tune its samples begin with now
    // guarded by core_->m: the tune the worker is to decode
    std::string tuneWanted_;
    std::atomic<int> level_{MIX_MAX_VOLUME};        // the sounds' level (set again when the device opens)
    bool subsystem_ = false;                        // SDL's audio started (by openDevice(); quit with this)
    bool announced_ = false;                        // the driver was logged (the first opening)
    std::mutex sayMutex_;
    std::map<std::string, bool> said_;
};

}  // namespace lp
