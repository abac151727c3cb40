// lp-monkey: the reliability monkey as a command.
//   lp-monkey [--events N] [--seed S] [--episode N] [--out DIR] [--data DIR]
//       plays N random events (default 1000000) in episodes of --episode lines on the
//       headless game, checking after every tick and line; a failure is shrunk and
//       written to DIR/monkey-SEED.lps (exit 1).
//   lp-monkey --replay FILE [--data DIR]
//       plays a script (its #seed line gives the seed) with the same checks and says
//       which check fails, and after which line.
//   lp-monkey --script FILE [--events N] [--seed S] [--data DIR]
//       plays one episode of N events with seed S (the checks still run; a failure ends
//       it early) and writes the lines it played to FILE as a script for
//       `little-puzzles --headless --replay` (its #seed line is S).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "monkey.hpp"
#include "proc.hpp"

int main(int argc, char** argv) {
    using namespace lp::rel;
    size_t events = 1000000, episode = 2000;
    uint64_t seed = 20240611;
    std::string out = ".", data = dataDir(), replayFile, scriptFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) {
            std::fprintf(stderr, "lp-monkey: %s needs a value\n", a.c_str());
            return 2;
        }
        ++i;
        if (a == "--events") events = std::strtoull(v, nullptr, 10);
        else if (a == "--seed") seed = std::strtoull(v, nullptr, 10);
        else if (a == "--episode") episode = std::strtoull(v, nullptr, 10);
        else if (a == "--out") out = v;
        else if (a == "--data") data = v;
        else if (a == "--replay") replayFile = v;
        else if (a == "--script") scriptFile = v;
        else {
            std::fprintf(stderr, "lp-monkey: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (!replayFile.empty()) {
        lp::Script sc;
        std::vector<std::string> errors;
        if (!lp::loadScript(replayFile, sc, errors)) {
            for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
            return 2;
        }
        // The lines as text again, one a line, as the monkey runs them.
        std::vector<std::string> lines;
        const std::string text = readText(replayFile);
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            std::string l = text.substr(pos, nl - pos);
            pos = nl + 1;
            const size_t hash = l.find('#');
            if (hash != std::string::npos) l = l.substr(0, hash);
            if (l.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(l);
        }
        auto f = replay(data, sc.seed.value_or(1), lines);
        if (!f) {
            std::printf("%s: %zu lines, every check held\n", replayFile.c_str(), lines.size());
            return 0;
        }
        std::printf("%s: %s after line %zu: %s\n", replayFile.c_str(), f->kind.c_str(), f->line, f->message.c_str());
        return 1;
    }
    if (!scriptFile.empty()) {
        const Episode ep = runEpisode(data, seed, events);
        std::string note = "monkey: one episode of " + std::to_string(events) + " events, seed " + std::to_string(seed);
        if (ep.failure)
            note += "\n" + ep.failure->kind + " after line " + std::to_string(ep.failure->line) + ": " + ep.failure->message;
        std::ofstream f(scriptFile, std::ios::binary);
        f << scriptText(seed, ep.lines, note);
        f.close();
        if (!f) {
            std::fprintf(stderr, "lp-monkey: cannot write %s\n", scriptFile.c_str());
            return 2;
        }
        std::printf("%s: %zu lines, seed %llu%s\n", scriptFile.c_str(), ep.lines.size(),
                    static_cast<unsigned long long>(seed), ep.failure ? ", a check failed" : "");
        return ep.failure ? 1 : 0;
    }
    std::printf("lp-monkey: seed %llu, %zu events in episodes of %zu\n", static_cast<unsigned long long>(seed), events,
                episode);
    const RunReport r = runMonkey(data, seed, events, episode, out);
    std::printf("%zu events, %zu ticks (%.1f h of play) in %zu episodes; %zu boards finished, %zu times Home; positions:",
                r.cover.events, r.cover.ticks, r.cover.ticks / 216000.0, r.episodes, r.cover.boardsDone, r.cover.homes);
    for (int p : r.cover.positions) std::printf(" %d", p);
    std::printf("\nsettled checks: %zu on boards, %zu on the menu, %zu of Home\n", r.cover.settledBoard,
                r.cover.settledMenu, r.cover.settledHome);
    std::printf("keys: %zu, pieces lifted by a tap: %zu, voice page opened: %zu times\n", r.cover.keys,
                r.cover.lifts, r.cover.voicePages);
    if (!r.failure) return 0;
    std::printf("FAILED: seed %llu: %s: %s\nshrunk to %zu lines: %s\n", static_cast<unsigned long long>(r.failedSeed),
                r.failure->kind.c_str(), r.failure->message.c_str(), r.shrunk.size(), r.scriptFile.c_str());
    return 1;
}
