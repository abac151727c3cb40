// The SDL audio's decoding off the calling thread: the sounds played before they were
// decoded, and the looping tune decoded whole to take over from its stream.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "platform/sdl/sdl_audio.hpp"
#include "platform/sdl/sdl_files.hpp"

namespace fs = std::filesystem;

namespace lp {

// It also opens the device again after the quiet: the worker's lower priority would make the
// next sound wait on a busy machine.
void SdlAudio::decodeSounds() {
    for (;;) {
        std::shared_ptr<SdlSound> sound;
        uint64_t stops = 0;
        {
            std::unique_lock<std::mutex> l(core_->m);
            decodingSound_ = false;
            core_->cv.notify_all();
            core_->cv.wait(l, [&] { return core_->stop || !toDecode_.empty() || reopen_; });
            if (core_->stop) return;
            if (reopen_) {
                reopen_ = false;
                l.unlock();
                openAndCatchUp();
                continue;
            }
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

void SdlAudio::decodeTune(const std::string& file) {
    std::string why;
    SDL_RWops* in = openFileForSdl((fs::path(root_) / "content" / file).string(), why);
    Mix_Chunk* tune = in ? Mix_LoadWAV_RW(in, 1) : nullptr;
    if (!tune || tune->alen < static_cast<Uint32>(kFrameBytes)) {
        if (tune) Mix_FreeChunk(tune);
        return;  // it goes on streamed
    }
    std::lock_guard<std::mutex> order(runMutex_);
    if (tuneFile_ == file) {  // asked for twice before it was decoded: the first one plays
        Mix_FreeChunk(tune);
        return;
    }
    if (tune_) {
        if (Mix_GetChunk(kMusicChannel) == tune_) Mix_HaltChannel(kMusicChannel);  // never freed while it plays
        Mix_FreeChunk(tune_);
    }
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

void SdlAudio::startTuneAt(Uint32 offset) {
    const Uint32 len = tune_->alen - tune_->alen % kFrameBytes;
    offset %= len;
    const Uint32 shift = (offset + len - tuneStart_) % len;
    std::rotate(tune_->abuf, tune_->abuf + shift, tune_->abuf + len);
    tuneStart_ = offset;
    if (Mix_PlayChannel(kMusicChannel, tune_, -1) >= 0) duck_.tuneStarted(kMusicChannel);
}

}  // namespace lp
