/*
 * Turns SIGTERM and SIGINT into a flag that is polled, since a handler may do very little beyond
 * setting a sig_atomic_t.
 */
#include "runtime/stop_signals.hpp"

#include <csignal>
#include <initializer_list>

namespace lp {

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void onStopSignal(int) { g_stop = 1; }
}  // namespace

bool installStopHandlers(bool onlyIfDefault) {
    bool mine = true;
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction cur {};
        sigaction(sig, nullptr, &cur);
        if (onlyIfDefault && cur.sa_handler != SIG_DFL) {
            mine = false;
            // One signal left to its present handler is enough for a false result, though the
            // other may still get ours.
            continue;
        }
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: a sleep or wait ends early
        sigaction(sig, &sa, nullptr);
    }
    return mine;
}

bool stopSignalled() { return g_stop != 0; }

}  // namespace lp
