// The monkey: random input scripts in the replay format, played on the real
// headless game in-process, with checks after every tick and every line that
// the game can always be left, never holds two drags, keeps its deck in step
// with the board and never leaves the child unable to pick up the next piece, by touch or by
// the keys. Every input mode is played: touches, the focus keys with Return and Space, tap to
// move, the switch scan, both pages of the settings and the recorder.
//
// A run is a series of episodes: each starts a fresh game with its own seed,
// so a failure is reproduced (and shrunk) from that episode's script alone.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automation/script.hpp"
#include "runtime/session.hpp"
#include "automation/trace_writer.hpp"

namespace lp::rel {

// A log that keeps its lines (the game's stderr would be noise over a million events).
class KeptLog : public Log {
public:
    void line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A headless game as the binary builds it (seeded random, null audio, offscreen
// renderer for the hit masks), with an in-memory store and a kept log.
struct Game {
    // `sink`, when given, receives every trace line from the launch on.
    Game(const std::string& dataRoot, uint64_t seed, std::function<void(const std::string&)> sink = nullptr);
    ~Game();
    KeptLog* log = nullptr;          // owned by the session's backend
    std::unique_ptr<Session> session;
};

struct Failure {
    std::string kind;     // home, menu, drags, deck, stuck, arrow, position, exception, script
    std::string message;
    size_t line = 0;      // 1-based index of the script line after which it was seen
};

// The invariants, checked on a live game.
class Checker {
public:
    explicit Checker(Session& s) : s_(s) {}
    // After every tick: the cheap checks, and the settled ones once the screen has
    // been without a touch for a second.
    std::optional<Failure> afterTick();
    // After every script line: all checks.
    std::optional<Failure> afterLine();
    // Every touch input: the quiet time starts again.
    void onTouch();
    // The time (ms) without any touch down, 0 while one is.
    double quietMs() const;
    // How often the settled checks ran: on boards (the front piece can be picked up), on the
    // menu (a tile can be tapped) and on boards and celebrations (Home can be tapped).
    size_t settledBoard = 0, settledMenu = 0, settledHome = 0;
    // A stage point where a tap reaches `c` (the top clip there is c or inside it), if any.
    std::optional<Point> reachablePoint(const ClipPtr& c) const;

private:
    std::optional<Failure> check(bool settledOnly);
    std::optional<Failure> checkBoard(bool settled);
    std::optional<Failure> checkMenu();
    std::optional<Failure> checkHome();
    void track();
    Session& s_;
    double quietSince_ = 0;
    bool settledChecked_ = false;  // the settled checks ran in this quiet spell
};

// Counters over a run, for the report and the coverage check.
struct Coverage {
    std::set<int> positions;       // screen positions entered
    size_t events = 0;             // script lines run
    size_t ticks = 0;
    size_t placements = 0;
    size_t boardsDone = 0;         // advances out of a board
    size_t homes = 0;
    size_t settledBoard = 0, settledMenu = 0, settledHome = 0;  // from the checker
    size_t keys = 0;               // key lines
    size_t lifts = 0;              // pieces lifted by a tap (tap to move)
    size_t voicePages = 0;         // times the settings' voice page opened
    void add(const Coverage& o);
};

// Generates the next line from the state of the game, mixing purposeful play
// (tap a puzzle tile, carry the front piece to its target, burst balloons, Home)
// with random input biased towards the instances that matter.
class Monkey {
public:
    explicit Monkey(uint64_t seed) : rng_(seed) {}
    std::string next(Session& s, const Checker& c);
    // Puzzles finished so far, by tile; a run carries them from one episode to the next, so
    // that every board and celebration comes round (a replay needs only the lines, not this).
    std::map<int, int>& opened() { return opened_; }

private:
    void plan(Session& s, const Checker& c);
    void purposeful(Session& s, const Checker& c);
    void random(Session& s);
    void focusWalk();
    Point biasedPoint(Session& s);
    void tapAt(Point p);
    void downAt(int id, Point p);
    void moveSteps(int id, Point to, int steps);
    void upAt(int id, Point p);
    void wait(double ms);
    double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return uni(0, 1) < p; }

    std::mt19937_64 rng_;
    std::map<int, int> opened_;        // puzzles finished, by tile: the least finished is opened first
    int last_ = 1;                     // the position seen at the last line
    std::vector<std::string> queue_;   // lines planned, front first (stored reversed)
    std::map<int, Point> down_;        // random touches down, by id (0 to 4)
};

// Called after every line with the game: the tests plant faults with it (a fault of the state,
// so that a replay of the same lines plants it again).
using Sabotage = std::function<void(Session&)>;

// Runs `lines` on a fresh game with `seed`, checking after each; stops at the first failure.
// With `cover`, counts what the run visited.
std::optional<Failure> replay(const std::string& dataRoot, uint64_t seed, const std::vector<std::string>& lines,
                              Coverage* cover = nullptr, const Sabotage& sabotage = nullptr);

struct Episode {
    uint64_t seed = 0;
    std::vector<std::string> lines;    // generated, up to the failure
    std::optional<Failure> failure;
    Coverage cover;
};
// Generates and runs `events` lines on a fresh game; `opened` carries the monkey's tile counts.
Episode runEpisode(const std::string& dataRoot, uint64_t seed, size_t events, const Sabotage& sabotage = nullptr,
                   std::map<int, int>* opened = nullptr);

// Shortest prefix, then the fewest lines, that still fail with `kind`: cuts at the failing
// line, then removes chunks (halves, quarters, ... single lines) while it still fails.
// `fails` answers for a candidate; at most `budget` candidates are tried.
std::vector<std::string> shrink(std::vector<std::string> lines, const std::function<std::optional<Failure>(
                                                                     const std::vector<std::string>&)>& fails,
                                const std::string& kind, size_t budget = 4000);

// The script text of an episode, replayable with `little-puzzles --headless --replay`.
std::string scriptText(uint64_t seed, const std::vector<std::string>& lines, const std::string& note);

// The seed of episode i of a run.
uint64_t episodeSeed(uint64_t runSeed, uint64_t i);

struct RunReport {
    Coverage cover;
    size_t episodes = 0;
    std::optional<Failure> failure;
    uint64_t failedSeed = 0;
    std::vector<std::string> shrunk;   // the shrunk script's lines
    size_t shrinkTries = 0;            // candidates the shrinker replayed
    std::string scriptFile;            // where it was written
};
// A whole run: episodes of `perEpisode` lines until `events` lines ran or one failed; a failure
// is shrunk and written to OUTDIR/monkey-SEED.lps.
RunReport runMonkey(const std::string& dataRoot, uint64_t runSeed, size_t events, size_t perEpisode,
                    const std::string& outDir, const Sabotage& sabotage = nullptr);

}  // namespace lp::rel
