// When the audio device serves its stream. An open stream costs the sound server its wake-ups
// even when every sample is silent, so once nothing has been asked for or heard for quietMs
// (no music, no sound still sounding) the device is to close; the next request opens it again.
// Plain state, no clock of its own and no lock: the audio gives it the time and keeps it under
// its own lock.
#pragma once
#include <limits>

namespace lp {

class QuietStream {
public:
    static constexpr double kQuietMs = 5000;
    enum class State { Open, Closing, Closed, Opening };

    explicit QuietStream(double quietMs = kQuietMs) : quietMs_(quietMs) {}

    State state() const { return state_; }

    // Something was asked of the audio at `nowMs` that sounds until `untilMs` (a sound's end;
    // `nowMs` for a stop or a change of level). Closed, the stream is to open again: true the
    // first time a request finds it closed (the caller opens it), false otherwise.
    bool asked(double nowMs, double untilMs);

    // Music plays on the stream from now on, or not: while it does, the stream stays.
    void music(bool on) { music_ = on; }

    // When the stream may close if nothing more is asked for; infinity while the music plays or
    // while it is not open.
    double closesAtMs() const;

    // Whether it closes now (it is then Closing): open, quiet up to `nowMs`, and nothing that the
    // device still plays (`sounding`: a sound longer than its file said, a stream's tail). A
    // sound still sounding puts the close off by quietMs from now.
    bool closeNow(double nowMs, bool sounding);

    // The device has closed; true when a request came meanwhile (the caller opens it again).
    bool closed();

    // The device is open again (or for the first time) at `nowMs`: quiet from now on.
    void opened(double nowMs);

private:
    double quietMs_;
    State state_ = State::Opening;
    bool music_ = false;
    bool wanted_ = false;  // a request came while it was closing
    double quietFromMs_ = 0;
};

}  // namespace lp
