/*
 * Mixer callbacks share one level, db_, which falls while voices are heard and then recovers.
 * Within a buffer, channel effects mark voices and scale the tune; the post-mix effect runs last
 * and passes the flags on.
 */
#include "platform/sdl/music_duck.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lp {

void MusicDuck::install() {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // If the query fails, the defaults stay, so step() and the frame counts never divide by zero.
    if (Mix_QuerySpec(&rate, &format, &channels) && rate > 0 && channels > 0) rate_ = rate, channels_ = channels;
    Mix_RegisterEffect(MIX_CHANNEL_POST, &MusicDuck::afterMix, nullptr, this);
}

void MusicDuck::started(int channel, bool spoken) {
    if (channel >= 0 && spoken) Mix_RegisterEffect(channel, &MusicDuck::voiceHeard, nullptr, this);
}

void MusicDuck::tuneStarted(int channel) { Mix_RegisterEffect(channel, &MusicDuck::lowerTune, nullptr, this); }

double MusicDuck::step(bool voice) {
    // At 44100 Hz this is about 0.00227 dB a frame, so 4410 frames reach -10.
    if (voice) db_ = std::max(-kDepthDb, db_ - kDepthDb * 1000 / (kDownMs * rate_));
    else db_ = std::min(0.0, db_ + kDepthDb * 1000 / (kUpMs * rate_));
    return db_;
}

void MusicDuck::voiceHeard(int, void*, int, void* self) { static_cast<MusicDuck*>(self)->heardNow_ = true; }

void MusicDuck::lowerTune(int, void* stream, int len, void* self) {
    auto* d = static_cast<MusicDuck*>(self);
    d->tuneMixed_ = true;
    auto* s = static_cast<int16_t*>(stream);
    const int frames = len / 2 / d->channels_;
    if (!d->heard_ && d->db_ == 0) return;  // at its level: nothing to do
    for (int f = 0; f < frames; ++f) {
        // Uses the previous buffer's flag, since a voice on a later channel may not be mixed yet.
        const double g = std::pow(10.0, d->step(d->heard_) / 20);
        for (int c = 0; c < d->channels_; ++c, ++s) *s = static_cast<int16_t>(std::lround(*s * g));
    }
}

// Last in each buffer: the streamed music takes the level this buffer ends at (from the next
// buffer on), and what was heard in it moves on.
void MusicDuck::afterMix(int, void*, int len, void* self) {
    auto* d = static_cast<MusicDuck*>(self);
    // Otherwise lowerTune has already moved db_ for these frames; stepping again would double the
    // speed.
    if (!d->tuneMixed_) {
        const int frames = len / 2 / d->channels_;
        for (int f = 0; f < frames; ++f) d->step(d->heardNow_);
        // At -10 dB, 128 becomes 40.
        const int volume = static_cast<int>(std::lround(MIX_MAX_VOLUME * std::pow(10.0, d->db_ / 20)));
        if (volume != d->musicVolume_) Mix_VolumeMusic(d->musicVolume_ = volume);
    }
    d->tuneMixed_ = false;
    d->heard_ = d->heardNow_;
    d->heardNow_ = false;
}

}  // namespace lp
