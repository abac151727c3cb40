// lp-soak: an hour of virtual time of repeated play on the headless game, in-process.
// Each round plays all eight puzzles through their celebrations and Home; after each
// round a line of the table shows resident memory and the engine's object counts.
//   lp-soak [--minutes M] [--seed S] [--data DIR]
// Exit 1 when an object count after the last round differs from round 2's, or a round
// could not be played.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "monkey.hpp"
#include "play.hpp"
#include "proc.hpp"

int main(int argc, char** argv) {
    using namespace lp::rel;
    double minutes = 60;
    uint64_t seed = 1;
    std::string data = dataDir();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--minutes") minutes = std::atof(argv[i + 1]);
        else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--data") data = argv[i + 1];
    }
    Game g(data, seed);
    lp::Session& s = *g.session;
    const LineRunner run = runOn(s);
    std::printf("%5s %9s %10s %7s %9s %6s %5s %7s\n", "round", "virt_min", "rss_kb", "clips", "listeners", "tweens",
                "ticks", "delayed");
    Counts round2, last;
    int rounds = 0;
    while (s.env().nowMs() < minutes * 60000) {
        std::string why;
        if (!playRound(s, run, &why)) {
            std::printf("round %d stopped: %s\n", rounds + 1, why.c_str());
            return 1;
        }
        ++rounds;
        last = countsOf(s);
        if (rounds == 2) round2 = last;
        std::printf("%5d %9.1f %10ld %7zu %9zu %6zu %5zu %7zu\n", rounds, s.env().nowMs() / 60000, last.residentKb,
                    last.clips, last.listeners, last.tweens, last.tickCallbacks, last.delayedCalls);
        std::fflush(stdout);
    }
    if (rounds < 3) {
        std::printf("too short to compare: %d rounds\n", rounds);
        return 0;
    }
    const bool same = round2.sameObjects(last);
    std::printf("round 2 -> %d: objects %s; resident memory %+ld kB\n", rounds, same ? "the same" : "GREW",
                last.residentKb - round2.residentKb);
    return same ? 0 : 1;
}
