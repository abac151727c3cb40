/*
 * Plays puzzles from start to finish by looking at the live game and turning what it sees into
 * script lines. Each line goes through the caller's runner before the state is read again, so the
 * runner has to act on the same session that is passed in. A round chains the puzzles, each
 * starting and ending on the menu, and then lets the game idle. The counting functions only read
 * the session, so they can be called between rounds to compare totals.
 */
#include "play.hpp"

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "monkey.hpp"

namespace lp::rel {

namespace {

// Rounds to hundredths, so 101.237 goes into the script as 101.24.
std::string num(double v) { return exactNumber(std::round(v * 100) / 100); }
std::string at(Point p) { return num(p.x) + " " + num(p.y); }

// Position 17 is odd but is not a celebration, hence the upper bound of 15 with 18 named
// separately.
bool isCelebration(int p) { return p == 18 || (p >= 3 && p <= 15 && p % 2 == 1); }

// Down at `from`, even steps to `to` (one tick each), up there.
void drag(const LineRunner& run, Point from, Point to, int steps) {
    run("down 1 " + at(from));
    for (int k = 1; k <= steps; ++k) {
        // Each point is worked out from the start, not from the previous point, so rounding does
        // not add up: 600 px in 20 steps is 30 px per tick.
        const double f = static_cast<double>(k) / steps;
        run("move 1 " + at({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}));
        run("tick 1");
    }
    run("up 1 " + at(to));
}

}  // namespace

LineRunner runOn(Session& s) {
    // The session is captured by reference, so the runner must not outlive it.
    return [&s](const std::string& line) {
        Script sc;
        std::vector<std::string> errors;
        if (!parseScript("play", line, sc, errors)) throw std::runtime_error(errors.front());
        const RunResult r = runScript(sc, s);
        if (!r.ok) throw std::runtime_error(r.error);
    };
}

bool playPuzzle(Session& s, int tile, const LineRunner& run, std::string* why) {
    GameContext& st = s.app().context();
    Checker look(s);
    auto stop = [&](const std::string& w) {
        if (why) *why = w + " (position " + std::to_string(st.position()) + ")";
        return false;
    };
    if (st.position() != 1) return stop("not on the menu");
    // 1. the tile, swiped into view when it is out of it
    ClipPtr strip = st.named("swipedragA");
    if (!strip) return stop("no strip");
    ClipPtr t = strip->find("option" + std::to_string(tile));
    if (!t) return stop("no tile " + std::to_string(tile));
    // Allows nine swipes, then gives up when the tile is still out of reach.
    for (int tries = 0; !look.reachablePoint(t); ++tries) {
        if (tries > 8) return stop("tile " + std::to_string(tile) + " never came into view");
        std::optional<Point> from;
        for (int i = 1; i <= 20 && !from; ++i) from = look.reachablePoint(strip->find("option" + std::to_string(i)));
        if (!from) return stop("no tile can be touched");
        // Aims the tile at x = 512 but moves at most 600 px per swipe: a tile at 1500 needs -988,
        // gets -600, and the next pass does the rest.
        const double dx = std::clamp(512 - t->stagePosition().x, -600.0, 600.0);
        drag(run, *from, {from->x + dx, from->y}, 20);
        run("wait 2500");  // the strip coasts to rest
    }
    run("tap " + at(*look.reachablePoint(t)));
    run("wait 300");
    // 2. every piece onto its target, through both stages of the scene
    for (int moves = 0; st.catalogue.boardAtPosition(st.position()); ++moves) {
        // Passes spent waiting count towards the 200 as well as carries.
        if (moves > 200) return stop("the board never finished");
        ClipPtr shield = st.named("notouch");
        // No piece can be picked up in these states, so wait and read the state afresh.
        if (st.fields.dragging.isTrue() || (shield && shield->visible()) || st.fields.shuffledDeck.empty()) {
            run("wait 100");
            continue;
        }
        const ClipPtr front = st.fields.shuffledDeck.front();
        int slot = -1;
        // The index of the piece in `drag` is also the index of its target in `drop`.
        for (int i = 0; i < kSlots; ++i)
            if (st.fields.drag[i] == front) slot = i;
        const auto from = look.reachablePoint(front);
        if (slot < 0 || !from || !st.fields.drop[slot]) return stop("the front piece cannot be touched");
        const Point p = front->stagePosition(), target = st.fields.drop[slot]->stagePosition();
        // The finger may hold the piece away from its own position, so it travels by the piece's
        // offset to the target: a piece at 100 held at 110 with its target at 400 is released at
        // 410.
        drag(run, *from, {from->x + target.x - p.x, from->y + target.y - p.y}, 12);
        run("wait 100");
    }
    if (!isCelebration(st.position())) return stop("no celebration after the board");
    // 3. the balloons, burst as they come up (they rise for 6 to 11 s)
    for (int waited = 0; st.fields.count < 10 && waited < 13000;) {
        bool tapped = false;
        // Walks a copy, because the tap runs the game and may change the root's children.
        for (const ClipPtr& k : std::vector<ClipPtr>(s.env().root()->children())) {
            if (k->cls().name != "Balloon" || k->currentFrame() >= 11) continue;
            if (auto p = look.reachablePoint(k)) {
                run("tap " + at(*p));
                tapped = true;
                break;
            }
        }
        run("wait 200");
        if (!tapped) waited += 200;
    }
    // 4. Home
    const auto home = look.reachablePoint(st.named("Home_btn"));
    if (!home) return stop("Home cannot be tapped");
    run("tap " + at(*home));
    run("wait 300");
    return st.position() == 1 || stop("Home did not lead to the menu");
}

}  // namespace lp::rel

namespace lp::rel {

// The second field of statm is resident pages: with 4096-byte pages, 2500 pages give 10000 kB.
// Returns -1 when it cannot be read.
long residentKb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

namespace {
size_t listenersUnder(const Clip& c) {
    size_t n = c.listenerCount();
    for (const ClipPtr& k : c.children()) n += listenersUnder(*k);
    return n;
}
}  // namespace

Counts countsOf(Session& s) {
    Env& env = s.env();
    Counts c;
    c.residentKb = residentKb();
    c.clips = env.liveClips();
    // Listeners on clips outside the root's tree are not included.
    c.listeners = listenersUnder(*env.root()) + env.appListenerCount();
    c.tweens = env.tweens().active();
    c.tickCallbacks = env.ticker().count();
    c.delayedCalls = env.ticker().pendingDelayed();
    return c;
}

bool playRound(Session& s, const LineRunner& run, std::string* why) {
    // The first puzzle that fails ends the round, with its reason left in `why`.
    for (int tile = 1; tile <= 8; ++tile)
        if (!playPuzzle(s, tile, run, why)) return false;
    run("wait 12000");
    return true;
}

}  // namespace lp::rel
