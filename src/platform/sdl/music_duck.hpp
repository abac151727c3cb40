// The music makes way for the voices: while any voice plays, the music goes down by kDepthDb
// over kDownMs, and comes back over kUpMs once none plays. It is the mixer's doing, not the
// game's: nothing of it reaches the trace, and the music's level between voices stays as it is.
//
// A voice's channel carries an effect that only marks it heard in the buffer being mixed; the
// level follows what was heard in the buffer before (a buffer is 23 ms). The decoded tune is
// lowered sample by sample as it is mixed, on its channel; the streamed music, which has no
// channel, takes its level a buffer at a time (the mixer's music volume).
#pragma once
#include <SDL_mixer.h>

namespace lp {

class MusicDuck {
public:
    static constexpr double kDepthDb = 10;
    static constexpr double kDownMs = 100;
    static constexpr double kUpMs = 300;

    // Hooks into the mixer's output; once the device is open (with 16-bit samples).
    void install();
    // `channel` has just started a sound: a voice (`spoken`) lowers the music while it plays.
    void started(int channel, bool spoken);
    // The decoded tune has just started on `channel` (its effects ended with what it played before).
    void tuneStarted(int channel);

private:
    static void SDLCALL voiceHeard(int channel, void* stream, int len, void* self);
    static void SDLCALL lowerTune(int channel, void* stream, int len, void* self);
    static void SDLCALL afterMix(int channel, void* stream, int len, void* self);
    // The lowering after one more frame, in dB (0 to -kDepthDb).
    double step(bool voice);

    // Only the mixer's thread, from install() on.
    int rate_ = 44100;
    int channels_ = 2;
    double db_ = 0;
    bool heard_ = false;      // a voice was mixed in the buffer before this one
    bool heardNow_ = false;   // ... in this one
    bool tuneMixed_ = false;  // the decoded tune was mixed (and lowered) in this buffer
    int musicVolume_ = MIX_MAX_VOLUME;
};

}  // namespace lp
