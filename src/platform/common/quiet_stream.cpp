/*
 * Steps one stream through Opening, Open, Closing and Closed. asked() and closeNow() return true
 * when the caller must act on the device, and opened() and closed() report that act finished.
 */
#include "platform/common/quiet_stream.hpp"

#include <algorithm>

namespace lp {

bool QuietStream::asked(double nowMs, double untilMs) {
    // A maximum, so a short sound cannot shorten the wait for a longer one: ends at 9000 and then
    // 6000 keep 9000, and the default closes at 14000.
    quietFromMs_ = std::max({quietFromMs_, nowMs, untilMs});
    switch (state_) {
    case State::Open:
    case State::Opening:
        return false;
    case State::Closing:
        wanted_ = true;
        return false;
    case State::Closed:
        state_ = State::Opening;
        return true;
    }
    return false;
}

double QuietStream::closesAtMs() const {
    if (state_ != State::Open || music_) return std::numeric_limits<double>::infinity();
    return quietFromMs_ + quietMs_;
}

bool QuietStream::closeNow(double nowMs, bool sounding) {
    if (state_ != State::Open || music_) return false;
    if (sounding) {
        quietFromMs_ = std::max(quietFromMs_, nowMs);
        return false;
    }
    if (nowMs < closesAtMs()) return false;
    state_ = State::Closing;
    wanted_ = false;
    return true;
}

bool QuietStream::closed() {
    if (state_ != State::Closing) return false;
    // A request made during the close goes straight to Opening.
    state_ = wanted_ ? State::Opening : State::Closed;
    const bool reopen = wanted_;
    wanted_ = false;
    return reopen;
}

void QuietStream::opened(double nowMs) {
    state_ = State::Open;
    quietFromMs_ = std::max(quietFromMs_, nowMs);
}

}  // namespace lp
