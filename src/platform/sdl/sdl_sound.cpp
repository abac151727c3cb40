#include "platform/sdl/sdl_sound.hpp"

#include "platform/common/media_checks.hpp"
#include "platform/sdl/sdl_files.hpp"

namespace lp {

Mix_Chunk* SdlSound::chunk() const {
    if (path_.empty()) return nullptr;  // the file is missing (logged by sound())
    std::lock_guard<std::mutex> l(m_);
    if (chunk_ || broken_) return chunk_;
    core_->waitOpened();
    if (!core_->open) return nullptr;
    std::string unopened;
    SDL_RWops* in = openFileForSdl(path_, unopened);
    chunk_ = in ? Mix_LoadWAV_RW(in, 1) : nullptr;
    if (!chunk_) {
        broken_ = true;
        core_->say("sound broken: " + asset_ + " (" + rel_ + "): " + (in ? std::string(Mix_GetError()) : unopened));
        return nullptr;
    }
    if (checked_) return chunk_;
    checked_ = true;
    // The mixer plays an Ogg file cut short (or with a damaged page) up to the damage
    // without a word; such a sound is left out and reported. Content it took for another
    // format ("not an Ogg file") stays.
    const std::string why = checkOggFile(path_);
    if (!why.empty() && why.rfind("not an", 0) != 0) {
        core_->say("sound broken: " + asset_ + " (" + rel_ + "): " + why);
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
        broken_ = true;
    }
    return chunk_;
}

bool SdlSound::release() const {
    std::lock_guard<std::mutex> l(m_);
    if (!chunk_) return true;
    for (int ch = 0; ch < kAudioChannels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk_) return false;
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
    return true;
}

}  // namespace lp
