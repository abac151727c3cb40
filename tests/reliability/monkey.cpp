/*
 * Plays the game offscreen with seeded random input, checks its rules as it goes, and cuts a
 * failing run down to a short script. runMonkey() plays episodes, each with a fresh Game; Monkey
 * looks at the live session and plans text lines, and runLine() sends each one through
 * CheckedTarget, which reports input and ticks to Checker. Quiet time since the last input decides
 * when the stricter settled checks run. After the first failure, shrink() calls replay() with the
 * same seed again and again, so a game must behave the same for the same seed and lines.
 */
#include "monkey.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "platform/common/basics.hpp"
#include "puzzle/board_play.hpp"
#include "platform/null/null_platform.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace fs = std::filesystem;

namespace lp::rel {

// ---- the game -----------------------------------------------------------------------------

namespace {

// One offscreen renderer and one set of picture masks for the whole process: the pictures are
// decoded once, not once per episode. Each game gets a view of the renderer.
class SharedRenderer : public Renderer {
public:
    explicit SharedRenderer(Renderer& inner) : inner_(inner) {}
    // Nothing is drawn per frame; only a screenshot reaches the inner renderer, which must outlive
    // each view because only a reference is held.
    void present(const Env&) override {}
    bool screenshot(const Env& env, const std::string& file) override { return inner_.screenshot(env, file); }

private:
    Renderer& inner_;
};

// Members are destroyed in reverse order, so the renderer and the masks go before the log they
// were built with. Keep log first.
struct Shared {
    std::unique_ptr<KeptLog> log;
    std::shared_ptr<PictureMasks> masks;
    std::unique_ptr<Renderer> renderer;
};

Shared& shared(const std::string& dataRoot) {
    static std::map<std::string, Shared> all;
    Shared& slot = all[dataRoot];
    // The renderer is set last and so marks a finished slot: if an earlier step throws, the next
    // call builds the slot again. References into a std::map stay valid as other roots are added.
    if (!slot.renderer) {
        slot.log = std::make_unique<KeptLog>();
        slot.masks = std::make_shared<PictureMasks>(dataRoot, *slot.log);
        slot.renderer = makeOffscreenRenderer(dataRoot, 1024, 768, *slot.log, std::make_shared<RenderSettings>(), slot.masks);
    }
    return slot;
}

// Tells whether the clip and all its ancestors are visible. It does not ask whether the clip is on
// the stage, so callers pair it with onStage().
bool shown(const Clip* c) {
    for (; c; c = c->parent())
        if (!c->visible()) return false;
    return true;
}

// A clip counts as within itself. A null clip is within nothing, unlike shown(), where null gives
// true.
bool within(const Clip* c, const Clip* ancestor) {
    for (; c; c = c->parent())
        if (c == ancestor) return true;
    return false;
}

// Looks up the parents too, because a hit test may return a part inside the balloon.
bool isBalloon(const Clip* c) {
    for (; c; c = c->parent())
        if (c->cls().name == "Balloon") return true;
    return false;
}

// True for the odd positions 3 to 15 and for 18: 5 is one, 4, 16 and 17 are not. check() looks for
// the celebrated board one position earlier, so 5 belongs to the board at 4.
bool isCelebration(int p) { return p == 18 || (p >= 3 && p <= 15 && p % 2 == 1); }

std::string L(int slot) { return std::string(1, static_cast<char>('A' + slot)); }

// Rounds to hundredths, so 12.346 is written as 12.35. Points kept in down_ are not rounded, only
// the script text is.
std::string num(double v) { return exactNumber(std::round(v * 100) / 100); }

std::string describe(const ClipPtr& c) { return c ? c->path() : std::string("nothing"); }

}  // namespace

// The seed fixes the game's random source, and storage is in memory, so each game starts without
// what an earlier one saved. The raw log pointer is taken before ownership moves into the backend.
// The sink has to be in place before start(), or the trace of the start would not reach it.
Game::Game(const std::string& dataRoot, uint64_t seed, std::function<void(const std::string&)> sink) {
    Backend b;
    auto kept = std::make_unique<KeptLog>();
    log = kept.get();
    b.log = std::move(kept);
    b.audio = makeNullAudio(dataRoot, *b.log);
    b.storage = makeMemoryStorage();
    b.links = makeRecordingLinks();
    b.device = makeNullDevice();
    b.random = makeSeededRandom(seed);
    Shared& one = shared(dataRoot);
    b.renderer = std::make_unique<SharedRenderer>(*one.renderer);
    b.masks = one.masks;
    SessionOptions o;
    o.dataRoot = dataRoot;
    session = std::make_unique<Session>(std::move(b), o);
    if (sink) session->traceWriter().setSink(std::move(sink));
    session->start();
}

Game::~Game() = default;

// ---- checks -------------------------------------------------------------------------------------

double Checker::quietMs() const {
    // A finger still down means no quiet at all, however long it has rested. Otherwise, with the
    // last input at 5000 ms and the clock at 6200, the result is 1200.
    if (s_.env().activeTouches() > 0) return 0;
    return s_.env().nowMs() - quietSince_;
}

void Checker::track() {
    // While a finger is down the start of the quiet time moves along with the clock, so the quiet
    // second is counted from the release and not from the press.
    if (s_.env().activeTouches() > 0) {
        quietSince_ = s_.env().nowMs();
        settledChecked_ = false;
    }
}

// Called before the input reaches the session. Clearing settledChecked_ lets the settled checks
// run once more after the next quiet second.
void Checker::onTouch() {
    quietSince_ = s_.env().nowMs();
    settledChecked_ = false;
}

// Finds a stage point where a tap would land on the clip or on something inside it. Nothing is
// returned for a clip that is null, off the stage, hidden, empty, outside the stage or covered at
// every point tried. Monkey aims with this too, so the generator and the checks agree on what can
// be touched.
std::optional<Point> Checker::reachablePoint(const ClipPtr& c) const {
    if (!c || !c->onStage() || !shown(c.get())) return std::nullopt;
    Env& env = s_.env();
    const Rect local = c->localBounds();
    if (local.empty()) return std::nullopt;
    const Rect r = c->stageTransform().mapRect(local);
    const double x0 = std::max(r.x, 0.0), y0 = std::max(r.y, 0.0);
    const double x1 = std::min(r.x + r.w, env.stageWidth()), y1 = std::min(r.y + r.h, env.stageHeight());
    // Written as a negation so that a NaN coordinate is rejected as well as an empty overlap.
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    auto hits = [&](Point p) {
        ClipPtr top = env.hitTest(p.x, p.y);
        return top && within(top.get(), c.get());
    };
    // The registration point first (the centre of pieces, targets and buttons), then a grid.
    const Point reg = c->stagePosition();
    if (reg.x >= x0 && reg.x < x1 && reg.y >= y0 && reg.y < y1 && hits(reg)) return reg;
    // The grid tries the centres of 9 by 9 cells, never the edges: for a visible part 90 wide
    // starting at 0, x is 5, 15 and so on to 85. An uncovered patch smaller than a cell can fall
    // between the points and be missed.
    constexpr int kGrid = 9;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            const Point p{x0 + (x1 - x0) * (i + 0.5) / kGrid, y0 + (y1 - y0) * (j + 0.5) / kGrid};
            if (hits(p)) return p;
        }
    return std::nullopt;
}

// The full checks run once per quiet stretch, on the first tick that finds 1000 ms of quiet; other
// ticks get the cheap ones. With the last touch at 5000, the tick that reaches 6000 runs them, and
// later ticks stay cheap until new input clears settledChecked_.
std::optional<Failure> Checker::afterTick() {
    track();
    const bool settled = quietMs() >= 1000 && !settledChecked_;
    if (settled) settledChecked_ = true;
    return check(!settled);
}

std::optional<Failure> Checker::afterLine() {
    track();
    // The full check below includes the settled part when the quiet second has passed, so marking
    // it done spares the next tick the same work.
    if (quietMs() >= 1000) settledChecked_ = true;
    return check(false);
}

// With `cheapOnly` only the checks that cost next to nothing run (every tick).
std::optional<Failure> Checker::check(bool cheapOnly) {
    GameContext& st = s_.app().context();
    const int p = st.position();
    // The recorder's position is the highest one accepted, and positions start at 1.
    if (p < 1 || p > st.recorderPosition())
        return Failure{"position", "the screen position is " + std::to_string(p), 0};
    int dragged = 0;
    std::string names;
    for (const ClipPtr& piece : st.fields.drag)
        if (piece && s_.env().isDragged(piece.get())) {
            ++dragged;
            names += " " + piece->name();
        }
    if (dragged > 1) return Failure{"drags", std::to_string(dragged) + " pieces are dragged at once:" + names, 0};
    if (cheapOnly) return std::nullopt;
    // No arrow update outlives its board: the one registered is the board's on screen (or the
    // board's before its celebration), never one of another board, never on the menu.
    const PuzzleDef* shownBoard = st.catalogue.boardAtPosition(p) ? st.catalogue.boardAtPosition(p)
                                  : isCelebration(p) ? st.catalogue.boardAtPosition(p - 1)
                                                     : nullptr;
    // The rfind at 0 is a prefix test. For example, the arrow key of the board at position 4 is
    // accepted on 4 and on its celebration 5, and fails on any other position.
    for (const std::string& key : s_.env().ticker().keys())
        if (key.rfind("updateArrow", 0) == 0 && (!shownBoard || key != shownBoard->key(Handler::UpdateArrow)))
            return Failure{"arrow", key + " still runs on position " + std::to_string(p), 0};
    // This limit and the next catch calls or clips that pile up over a long episode rather than a
    // single wrong state.
    if (s_.env().ticker().pendingDelayed() > 500)
        return Failure{"position", std::to_string(s_.env().ticker().pendingDelayed()) + " delayed calls pending", 0};
    if (s_.env().root()->children().size() > 200)
        return Failure{"position", std::to_string(s_.env().root()->children().size()) + " clips on the stage", 0};
    const bool settled = quietMs() >= 1000;
    // The board is checked even while input is going on, since its deck rules hold at any moment;
    // the menu and Home wait for quiet, when panels and moving clips have had time to come to
    // rest.
    if (st.catalogue.boardAtPosition(p)) {
        if (auto f = checkBoard(settled)) return f;
    } else if (p == 1) {
        if (settled)
            if (auto f = checkMenu()) return f;
    }
    if (p >= 2 && settled)
        if (auto f = checkHome()) return f;
    // The recorder's screen always offers its way on, microphone or none.
    if (settled && p == st.recorderPosition())
        if (ClipPtr skip = st.named("skipBtn"); !skip || !reachablePoint(skip))
            return Failure{"stuck", "the recorder's Skip cannot be tapped", 0};
    return std::nullopt;
}

// Checks that the deck and the targets tell the same story. A target with alpha 1 means its piece
// is placed and off the stage; the pieces of all other targets must be exactly those in
// shuffledDeck, in any order, with only the front one shown. If a board has pieces A, B and C and
// B's target has alpha 1, the deck must hold A and C. The caller has made sure that the position
// has a board.
std::optional<Failure> Checker::checkBoard(bool settled) {
    GameContext& st = s_.app().context();
    const PuzzleDef* b = st.catalogue.boardAtPosition(st.position());
    const PuzzleDef* inPlay = s_.app().boards().board();
    if (inPlay != b)
        return Failure{"deck", "the board in play is " + (inPlay ? inPlay->id : std::string("none")) +
                                   " on the screen of board " + b->id, 0};
    std::set<const Clip*> unplaced;
    for (char letter : b->deck) {
        const int i = letter - 'A';
        const ClipPtr& piece = st.fields.drag[i];
        const ClipPtr& target = st.fields.drop[i];
        if (!piece || !target) return Failure{"deck", "slot " + L(i) + " of board " + b->id + " is not bound", 0};
        if (target->alpha() != 1) {
            unplaced.insert(piece.get());
        } else if (piece->onStage()) {
            return Failure{"deck", "placed piece " + piece->name() + " is still on the stage", 0};
        }
    }
    const auto& deck = st.fields.shuffledDeck;
    std::set<const Clip*> inDeck;
    std::string order;
    for (const ClipPtr& c : deck) {
        order += " " + (c ? c->name() : std::string("null"));
        // The failed insert catches a piece that is listed twice; comparing the two sets below
        // would not notice it.
        if (!c || !inDeck.insert(c.get()).second) return Failure{"deck", "shuffledDeck holds a null or twice a piece:" + order, 0};
    }
    // An empty deck fails even if nothing is left to place, as the board's screen must not outlast
    // its last piece. This also makes the front() below valid.
    if (inDeck != unplaced || deck.empty())
        return Failure{"deck", "shuffledDeck" + order + " is not the " + std::to_string(unplaced.size()) +
                                   " unplaced pieces of board " + b->id, 0};
    const ClipPtr& front = deck.front();
    if (!front->onStage() || !front->visible())
        return Failure{"deck", "the front piece " + front->name() + " is not shown", 0};
    for (size_t k = 1; k < deck.size(); ++k)
        if (shown(deck[k].get()) && deck[k]->onStage())
            return Failure{"deck", "piece " + deck[k]->name() + " is shown while " + front->name() + " is in front", 0};
    // Everything above must hold mid-drag too. What follows can be untrue for a moment while a
    // piece is moving, so it waits for the quiet second.
    if (!settled) return std::nullopt;
    ++settledBoard;
    // A second after the last touch lifted, the child can pick the front piece up again.
    // A piece lifted by a tap (tap to move) waits, `dragging` true, for the tap that puts it down.
    if (st.fields.dragging.isTrue() && s_.app().boards().liftedSlot() < 0)
        return Failure{"stuck", "dragging is still true a second after the last touch", 0};
    if (ClipPtr shield = st.named("notouch"); shield && shield->visible())
        return Failure{"stuck", "the touch shield is still up a second after the last touch", 0};
    // The front piece is known to be one of the board's bound pieces by now, so the search finds
    // its slot. The slot gives the handler's name: slot 2 gives "dragC_Touch", then the board's
    // id, then "BeginHandler".
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (st.fields.drag[i] == front) slot = i;
    if (!front->hasListener("touchBegin", "drag" + L(slot) + "_Touch" + b->id + "BeginHandler"))
        return Failure{"stuck", "the front piece " + front->name() + " has no touch-begin handler", 0};
    // The keys and the switch play it too: the front piece's target is one the focus can reach.
    const auto keyed = s_.app().boards().focusTargets();
    if (std::find(keyed.begin(), keyed.end(), st.fields.drop[slot]) == keyed.end())
        return Failure{"stuck", "the keys cannot reach the target of the front piece " + front->name(), 0};
    // The handler being there is not enough: another clip may cover the piece, or it may lie
    // outside the stage.
    if (!reachablePoint(front)) {
        const Point at = front->stagePosition();
        return Failure{"stuck", "the front piece " + front->name() + " cannot be touched (at " + num(at.x) + "," +
                                    num(at.y) + ", top clip there " + describe(s_.env().hitTest(at.x, at.y)) + ")", 0};
    }
    return std::nullopt;
}

std::optional<Failure> Checker::checkHome() {
    GameContext& st = s_.app().context();
    ++settledHome;
    ClipPtr home = st.named("Home_btn");
    if (!home || !home->onStage() || !shown(home.get())) return Failure{"home", "Home_btn is not shown", 0};
    if (home->listenerKeys("touchTap").empty()) return Failure{"home", "Home_btn has no tap handler", 0};
    // Only the button's registration point is tried, not the grid of reachablePoint(), so Home
    // must take a tap at that very spot. A balloon lying over it is accepted; any other clip on
    // top is a failure.
    const Point c = home->stagePosition();
    ClipPtr top = s_.env().hitTest(c.x, c.y);
    if (!top || !(within(top.get(), home.get()) || isBalloon(top.get())))
        return Failure{"home", "a tap on Home_btn reaches " + describe(top), 0};
    return std::nullopt;
}

std::optional<Failure> Checker::checkMenu() {
    GameContext& st = s_.app().context();
    ++settledMenu;
    // The way out of the open panel must be there and take a tap, otherwise the player could not
    // leave it.
    auto needs = [&](const ClipPtr& panel, const char* control) -> std::optional<Failure> {
        ClipPtr c = panel->find(control);
        if (!c || !reachablePoint(c))
            return Failure{"menu", std::string("the open panel's ") + control + " cannot be tapped", 0};
        return std::nullopt;
    };
    if (ClipPtr settings = st.named("settings"); settings && settings->visible()) {
        // The voice page lies inside the settings panel, so it is looked at first. While it is
        // open its own back button is what counts, not okbtn.
        if (ClipPtr page = settings->find("voicePage"); page && page->visible()) return needs(page, "voiceBackBtn");
        return needs(settings, "okbtn");
    }
    if (ClipPtr credits = st.named("credits"); credits && credits->visible()) return needs(credits, "creditsokbtn");
    ClipPtr strip = st.named("swipedragA");
    if (!strip) return Failure{"menu", "the menu has no strip", 0};
    // Tiles 1 to 8 are held to the strict rule below. The higher ones only count towards this
    // flag, so one of them being covered is no failure as long as some tile can be touched.
    bool any = false;
    for (int i = 1; i <= 20; ++i) {
        ClipPtr tile = strip->find("option" + std::to_string(i));
        if (!tile) continue;
        const Rect r = tile->stageTransform().mapRect(tile->localBounds());
        // This is an overlap test on the tile's bounding box; a tile touching the stage only along
        // an edge counts as off screen.
        const bool onScreen = r.x + r.w > 0 && r.x < s_.env().stageWidth() && r.y + r.h > 0 && r.y < s_.env().stageHeight();
        if (!onScreen) continue;
        const bool reach = reachablePoint(tile).has_value();
        // A tile whose middle is in view must take a tap; one only peeking in at an edge
        // (its rounded corner may be all there is) is swiped into view first.
        const Point mid = tile->stagePosition();
        const bool inView = mid.x >= 0 && mid.x < s_.env().stageWidth() && mid.y >= 0 && mid.y < s_.env().stageHeight();
        if (i <= 8 && inView && !reach)
            return Failure{"menu", "puzzle tile option" + std::to_string(i) + " is in view but cannot be tapped", 0};
        any = any || reach;
    }
    if (!any) return Failure{"menu", "no tile of the strip can be touched", 0};
    return std::nullopt;
}

// ---- coverage -----------------------------------------------------------------------------------

void Coverage::add(const Coverage& o) {
    // Positions are merged as a set, so a screen seen in two episodes counts once. The counters
    // are sums.
    positions.insert(o.positions.begin(), o.positions.end());
    events += o.events;
    ticks += o.ticks;
    placements += o.placements;
    boardsDone += o.boardsDone;
    homes += o.homes;
    settledBoard += o.settledBoard;
    settledMenu += o.settledMenu;
    settledHome += o.settledHome;
    keys += o.keys;
    lifts += o.lifts;
    voicePages += o.voicePages;
}

// ---- the generator ------------------------------------------------------------------------------

namespace {

// Pieces, targets, tiles, Home, the hold buttons, the panels' controls and balloons, with weights.
double interest(const Clip& c) {
    // The weight is a relative chance of being aimed at, and 0 leaves the clip out. With one
    // startMC at 1.5 and Home_btn at 0.25, the first is drawn six times as often.
    const std::string& n = c.name();
    auto starts = [&](const char* s) { return n.rfind(s, 0) == 0; };
    if (n == "Home_btn") return 0.25;
    if (starts("drag") || starts("drop") || starts("option") || starts("Balloon") || starts("shadow")) return 1;
    if (n == "startMC") return 1.5;
    if (n == "Settings_btn" || n == "Upgrade_btn" || starts("MoreApps_btn")) return 0.5;
    if (n == "okbtn" || n == "creditsokbtn" || n.find("Checkbox") != std::string::npos || n == "Credits_btn" ||
        n == "Review_btn" || n == "Privacy_btn")
        return 1;
    return 0;
}

// A hidden clip takes its whole subtree out of the list. A visible clip without weight is still
// searched, as its children may have one.
void collectInterest(const ClipPtr& c, std::vector<std::pair<ClipPtr, double>>& out) {
    for (const ClipPtr& k : c->children()) {
        if (!k->visible()) continue;
        if (double w = interest(*k); w > 0) out.emplace_back(k, w);
        collectInterest(k, out);
    }
}

}  // namespace

std::string Monkey::next(Session& s, const Checker& c) {
    const int p = s.app().context().position();
    const BoardCatalogue& boards = s.app().context().catalogue;
    // A tile is counted when its board gives way to the celebration, not when the board is
    // entered. Moving from 4 to 5 counts the tile of the board at 4; arriving at 18 counts under
    // tile 8.
    if (p == last_ + 1 && isCelebration(p)) ++opened_[p == 18 ? 8 : boards.boardAtPosition(last_)->tile];
    last_ = p;
    // Planning waits until the queue has run out, so it sees the session as the last planned line
    // left it, and down_ matches the fingers that the script has put down.
    if (queue_.empty()) plan(s, c);
    std::string l = std::move(queue_.back());
    queue_.pop_back();
    return l;
}

void Monkey::plan(Session& s, const Checker& c) {
    std::vector<std::string> before;
    before.swap(queue_);
    // Touches left down are lifted sooner or later, as fingers are; now and then every
    // finger lets go and the child looks for a while (the settled checks run then).
    if (!down_.empty() && chance(down_.size() >= 3 ? 0.6 : 0.3)) {
        // upAt() takes its id and point by value, so it can erase the entry the iterator stands
        // on.
        auto it = std::next(down_.begin(), pick(static_cast<int>(down_.size())));
        upAt(it->first, it->second);
    } else if (chance(0.06)) {
        while (!down_.empty()) upAt(down_.begin()->first, down_.begin()->second);
        // The shortest wait equals the 1000 ms of quiet that the settled checks ask for.
        wait(uni(1000, 2500));
    } else if (chance(0.5)) {
        purposeful(s, c);
    } else {
        random(s);
    }
    // Both planners can return without queueing anything, and next() takes a line without testing
    // for one, so there has to be at least one here.
    if (queue_.empty()) wait(16);
    // The planners append in playing order while next() pops from the back.
    std::reverse(queue_.begin(), queue_.end());
}

Point Monkey::biasedPoint(Session& s) {
    Env& env = s.env();
    if (chance(0.7)) {
        std::vector<std::pair<ClipPtr, double>> all;
        collectInterest(env.root(), all);
        double total = 0;
        for (const auto& a : all) total += a.second;
        if (total > 0) {
            // Draws a clip by weight: r falls somewhere in the total and each weight is taken off
            // until it reaches zero or less. With weights 1, 0.25 and 0.5 and r at 1.1, the first
            // leaves 0.1 and the second goes below zero, so the second is chosen. Should rounding
            // leave a rest after the last clip, the uniform point below is used.
            double r = uni(0, total);
            for (const auto& [clip, w] : all) {
                if ((r -= w) > 0) continue;
                const Point p = clip->stagePosition();
                // The scatter makes some touches land beside the clip or on its neighbour.
                std::normal_distribution<double> jitter(0, 22);
                return {p.x + jitter(rng_), p.y + jitter(rng_)};
            }
        }
    }
    // Reaches 40 beyond each edge, so touches outside the stage occur too.
    return {uni(-40, env.stageWidth() + 40), uni(-40, env.stageHeight() + 40)};
}

// A tap is pressed and released within its one line, so it leaves no entry in down_.
void Monkey::tapAt(Point p) { queue_.push_back("tap " + num(p.x) + " " + num(p.y)); }

// down_ is updated when the line is planned, not when it is played. A second press of the same id
// just replaces its point.
void Monkey::downAt(int id, Point p) {
    queue_.push_back("down " + std::to_string(id) + " " + num(p.x) + " " + num(p.y));
    down_[id] = p;
}

// A move in even steps, one tick each, as `move ID X Y MS` replays; written out step by
// step so that every line stands on its own when a shrunk script drops its neighbours.
void Monkey::moveSteps(int id, Point to, int steps) {
    // For an id that is not down there is no starting point, so every step goes to the end point.
    // From x 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100; the last one uses the end
    // point itself, free of rounding.
    auto it = down_.find(id);
    const Point from = it == down_.end() ? to : it->second;
    for (int k = 1; k <= steps; ++k) {
        const double f = static_cast<double>(k) / steps;
        const Point p = k == steps ? to : Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        queue_.push_back("move " + std::to_string(id) + " " + num(p.x) + " " + num(p.y));
        queue_.push_back("tick 1");
    }
    down_[id] = to;
}

// The finger may lift at another point than its last move. Erasing an id that is not down does
// nothing.
void Monkey::upAt(int id, Point p) {
    queue_.push_back("up " + std::to_string(id) + " " + num(p.x) + " " + num(p.y));
    down_.erase(id);
}

void Monkey::wait(double ms) { queue_.push_back("wait " + std::to_string(static_cast<int>(std::lround(ms)))); }

// The keys as a child at a keyboard (or a switch) plays: the focus walks a few steps, then
// Return or Space chooses what it is on.
void Monkey::focusWalk() {
    static const char* kWalk[] = {"Tab", "Tab", "Right", "Down", "Shift+Tab", "Left", "Up"};
    // One to six steps, and Tab is listed twice to be drawn twice as often as each other key.
    for (int n = 1 + pick(6); n > 0; --n) queue_.push_back(std::string("key ") + kWalk[pick(7)]);
    queue_.push_back(chance(0.5) ? "key Return" : "key Space");
    if (chance(0.5)) wait(uni(0, 700));
}

// Plans what a player would sensibly do on the current screen: menu, board, recorder or
// celebration. Where the wanted control cannot be tapped it falls back to random input, a wait or
// nothing at all; plan() fills in for nothing. Targets are looked up now but played later, so a
// clip may have moved by the time its line runs.
void Monkey::purposeful(Session& s, const Checker& c) {
    GameContext& st = s.app().context();
    const int p = st.position();
    // Returns false for a missing or unreachable clip, which lets the caller choose another
    // action.
    auto tapClip = [&](const ClipPtr& clip) {
        if (auto at = clip ? c.reachablePoint(clip) : std::nullopt) {
            tapAt(*at);
            return true;
        }
        return false;
    };
    if (p == 1) {
        ClipPtr settings = st.named("settings"), credits = st.named("credits"), strip = st.named("swipedragA");
        if (settings && settings->visible()) {
            if (chance(0.15)) return focusWalk();
            if (ClipPtr page = settings->find("voicePage"); page && page->visible()) {
                static const char* kVoice[] = {"voice1", "voice2", "voice3", "voice8", "voiceBackBtn",
                                               "voiceBackBtn", "recordVoicesBtn", "recordVoicesBtn"};
                if (!tapClip(page->find(kVoice[pick(8)]))) random(s);
                return;
            }
            // Tap to move and the voice page come round early in an episode (each starts afresh).
            if (!st.fields.TapToPlace && chance(0.3) && tapClip(settings->find("TapCheckbox"))) return;
            if (chance(0.25) && tapClip(settings->find("voicePageBtn"))) return;
            // okbtn and voicePageBtn stand twice in the list of twelve, so each is tried two times
            // in twelve.
            static const char* kControls[] = {"EasyCheckbox", "NormalCheckbox", "HardCheckbox", "okbtn",
                                              "okbtn",        "Credits_btn",    "Review_btn",   "Privacy_btn",
                                              "TapCheckbox",  "ScanButton",     "voicePageBtn", "voicePageBtn"};
            if (!tapClip(settings->find(kControls[pick(12)]))) random(s);
            return;
        }
        if (credits && credits->visible()) {
            if (!tapClip(credits->find("creditsokbtn"))) random(s);
            return;
        }
        if (!strip) return random(s);
        // One draw splits the menu's actions: below 0.75 a tile from 1 to 8, up to 0.88 the
        // settings button, up to 0.95 a link button, and above that a tile from 9 to 20.
        const double r = uni(0, 1);
        auto hold = [&](const char* name, double ms) {
            ClipPtr b = st.named(name);
            if (auto at = b ? c.reachablePoint(b) : std::nullopt)
                queue_.push_back("hold " + num(at->x) + " " + num(at->y) + " " + std::to_string(static_cast<int>(ms)));
        };
        if (r < 0.75 || r >= 0.95) {
            // Mostly the puzzle opened least so far (every board comes round), now and then any.
            int tile = r < 0.8 ? 1 + pick(8) : 9 + pick(12);
            if (r < 0.6) {
                // Below 0.6 the draw goes to a least played tile, with ties broken at random. With
                // counts 2, 1, 1 and 3 and higher ones after them, the tie is between tiles 2 and
                // 3. The counts outlive the episode when the caller passes them in, which spreads
                // the boards over a whole run.
                int least = 1 << 30;
                for (int i = 1; i <= 8; ++i) least = std::min(least, opened_[i]);
                std::vector<int> ties;
                for (int i = 1; i <= 8; ++i)
                    if (opened_[i] == least) ties.push_back(i);
                tile = ties[static_cast<size_t>(pick(static_cast<int>(ties.size())))];
            }
            ClipPtr t = strip->find("option" + std::to_string(tile));
            if (!t) return;
            if (tapClip(t)) return;
            // Out of view: swipe the strip towards it from any tile that can be touched.
            for (int i = 1; i <= 20; ++i) {
                // A tile that is not found gives null, which reachablePoint() answers with no
                // point, so gaps in the numbering are skipped.
                auto from = c.reachablePoint(strip->find("option" + std::to_string(i)));
                if (!from) continue;
                // The drag is as long as the way from the tile to x 512, but at most 700. A tile
                // at 1100 gives -588; one at 1500 would need -988 and gets -700, leaving the rest
                // to a later plan.
                const double dx = std::clamp(512 - t->stagePosition().x, -700.0, 700.0);
                const int id = pick(5);
                downAt(id, *from);
                moveSteps(id, {from->x + dx, from->y + uni(-20, 20)}, 4 + pick(12));
                upAt(id, down_[id]);
                wait(uni(0, 1500));
                return;
            }
            return;
        }
        if (r < 0.88) return hold("Settings_btn", 3200);
        static const char* kLinks[] = {"Upgrade_btn", "MoreApps_btn", "MoreApps_btn2"};
        return hold(kLinks[pick(3)], chance(0.5) ? 3200 : uni(100, 2500));
    }
    if (const PuzzleDef* b = st.catalogue.boardAtPosition(p)) {
        if (chance(0.02)) {
            tapClip(st.named("Home_btn"));
            return;
        }
        ClipPtr shield = st.named("notouch");
        // A piece in hand or a raised shield means the board is not ready for a new drag. The test
        // for an empty deck guards the front() that follows.
        if (st.fields.dragging.isTrue() || (shield && shield->visible()) || st.fields.shuffledDeck.empty()) return wait(uni(300, 700));
        const ClipPtr front = st.fields.shuffledDeck.front();
        int slot = -1;
        for (int i = 0; i < kSlots; ++i)
            if (st.fields.drag[i] == front) slot = i;
        auto from = c.reachablePoint(front);
        if (!from || slot < 0 || !st.fields.drop[slot]) return wait(uni(300, 700));
        // Both are registration points, while the finger takes hold at from, which may be
        // elsewhere on the piece.
        const Point piece = front->stagePosition(), target = st.fields.drop[slot]->stagePosition();
        if (chance(0.1)) return focusWalk();
        if (st.fields.TapToPlace && chance(0.6)) {
            // Tap to move: a tap lifts the piece, a tap on its target (or anywhere) puts it down.
            tapAt(*from);
            if (chance(0.3)) wait(uni(0, 600));
            auto onTarget = c.reachablePoint(st.fields.drop[slot]);
            tapAt(onTarget && chance(0.8) ? *onTarget : biasedPoint(s));
            if (chance(0.3)) wait(uni(0, 400));
            return;
        }
        Point aim;
        if (chance(0.85)) {
            // The error stays within 40 per cent of the overlap on each axis, so an overlap of 50
            // gives up to 20 either way. A value that is not finite would spoil the aim, hence the
            // fixed 5.
            const double slack = std::isfinite(st.fields.overlap.num()) ? st.fields.overlap.num() * 0.4 : 5;
            // The finger travels as far as the piece has to. Held at x 110 with the piece at 100
            // and the target at 400, it aims at 410 before the error is added.
            aim = {from->x + target.x - piece.x + uni(-slack, slack), from->y + target.y - piece.y + uni(-slack, slack)};
        } else {
            aim = biasedPoint(s);  // a wrong drop
        }
        (void)b;
        int id = pick(5);
        // A finger that is already down is lifted first, so the drag starts with a fresh press on
        // the piece.
        if (down_.count(id)) upAt(id, down_[id]);
        downAt(id, *from);
        moveSteps(id, aim, 6 + pick(20));
        upAt(id, aim);
        if (chance(0.5)) wait(uni(0, 400));
        return;
    }
    if (p == st.recorderPosition()) {
        if (chance(0.1)) return focusWalk();
        // One time in twenty Home, otherwise up to 0.45 a hold on the record button for 0 to 3499
        // ms, otherwise one of the three buttons. Those may not be on show, and then a wait takes
        // their place.
        const double r = uni(0, 1);
        if (r < 0.05) {
            tapClip(st.named("Home_btn"));
        } else if (r < 0.45) {
            if (auto at = c.reachablePoint(st.named("recordBtn")))
                queue_.push_back("hold " + num(at->x) + " " + num(at->y) + " " + std::to_string(pick(3500)));
        } else {
            static const char* kButtons[] = {"keepBtn", "againBtn", "skipBtn"};
            if (!tapClip(st.named(kButtons[pick(3)]))) wait(uni(100, 800));
        }
        return;
    }
    if (isCelebration(p)) {
        // Balloons before frame 11 are the ones still worth tapping.
        std::vector<ClipPtr> whole;
        for (const ClipPtr& k : s.env().root()->children())
            if (k->cls().name == "Balloon" && k->currentFrame() < 11) whole.push_back(k);
        // At a count of ten, with no balloon left, or now and then earlier, the celebration is
        // left through Home, save for the times it is watched a little longer.
        if (st.fields.count >= 10 || whole.empty() || chance(0.12)) {
            if (chance(0.3) && !whole.empty()) return wait(uni(500, 3000));  // watch them rise
            tapClip(st.named("Home_btn"));
            return;
        }
        if (!tapClip(whole[static_cast<size_t>(pick(static_cast<int>(whole.size())))])) wait(uni(100, 1000));
        return;
    }
    random(s);
}

// Plans input without regard to the screen, including odd sequences such as a second press of a
// held id. When no finger is down, the bands for moving and lifting fall through to the tap, which
// then covers 0.28 to 0.68.
void Monkey::random(Session& s) {
    const double r = uni(0, 1);
    // Needs at least one finger down; both callers test that first.
    auto anyDown = [&] { return std::next(down_.begin(), pick(static_cast<int>(down_.size())))->first; };
    if (r < 0.28) {
        downAt(pick(5), biasedPoint(s));  // may press an id that is down already
    } else if (r < 0.46 && !down_.empty()) {
        const int id = anyDown();
        std::normal_distribution<double> step(0, 90);
        const Point to = chance(0.5) ? biasedPoint(s) : Point{down_[id].x + step(rng_), down_[id].y + step(rng_)};
        if (chance(0.6)) {
            moveSteps(id, to, 1 + pick(15));
        } else {
            // A single jump with no tick in between, unlike the even steps of moveSteps().
            queue_.push_back("move " + std::to_string(id) + " " + num(to.x) + " " + num(to.y));
            down_[id] = to;
        }
    } else if (r < 0.60 && !down_.empty()) {
        const int id = anyDown();
        // Some lifts happen away from the last move, so the release point itself carries a change
        // of place.
        upAt(id, chance(0.6) ? down_[id] : biasedPoint(s));
    } else if (r < 0.68) {
        tapAt(biasedPoint(s));
    } else if (r < 0.70) {
        const Point p = biasedPoint(s);
        queue_.push_back("hold " + num(p.x) + " " + num(p.y) + " " + std::to_string(pick(3500)));
    } else if (r < 0.74) {
        static const char* kKeys[] = {"back", "back", "Escape", "a", "Return", "Space", "Tab", "Shift+Tab",
                                      "Left", "Right", "Up", "Down"};
        queue_.push_back(std::string("key ") + kKeys[pick(12)]);
    } else if (r < 0.78) {
        const double k = uni(0, 1);
        if (k < 0.5) {
            queue_.push_back("deactivate");
            if (chance(0.5)) wait(uni(0, 2000));
            queue_.push_back("activate");
        } else {
            // One half of a pair on its own, so the game also meets a repeated deactivate or an
            // activate without one before it.
            queue_.push_back(k < 0.75 ? "deactivate" : "activate");
        }
    } else if (r < 0.97) {
        const double k = uni(0, 1);
        // Half the waits are under 100 ms, about a third run to 700, and the rest go up to 3000,
        // long enough for settled checks.
        wait(k < 0.5 ? uni(0, 100) : k < 0.85 ? uni(100, 700) : uni(700, 3000));
    } else {
        queue_.push_back("tick " + std::to_string(1 + pick(30)));
    }
}

// ---- running ------------------------------------------------------------------------------------

namespace {

// The session as a script target, with the checks after every tick and the coverage counted.
class CheckedTarget : public SessionTarget {
public:
    CheckedTarget(Session& s, Checker& c, Coverage& cov)
        : SessionTarget(s), c_(c), cov_(cov), last_(s.app().context().position()) {
        // note() records a position only when it changes, so the starting one has to be entered
        // here.
        cov_.positions.insert(last_);
    }
    void tick() override {
        s_.tick();
        ++cov_.ticks;
        note();
        // The first failure is kept and no tick is checked after it. stopRequested() then asks the
        // running script to end, so a long wait does not play on past the fault.
        if (!failure) failure = c_.afterTick();
    }
    void touch(const TouchInput& in) override {
        // The quiet time is reset before the session handles the touch. The checks themselves come
        // with the next tick or at the end of the line.
        c_.onTouch();
        s_.touch(in);
        note();
    }
    void key(const std::string& name) override {
        c_.onTouch();  // a key is input as a touch is: the quiet time starts again
        s_.key(name);
        ++cov_.keys;
        note();
    }
    bool stopRequested() override { return failure.has_value(); }

    std::optional<Failure> failure;

private:
    void note() {
        const bool lifted = s_.app().boards().liftedSlot() >= 0;
        // Lifts and voice pages are counted on the change from false to true, so a piece that
        // stays lifted for many ticks counts once.
        if (lifted && !lifted_) ++cov_.lifts;
        lifted_ = lifted;
        ClipPtr settings = s_.app().context().named("settings");
        ClipPtr page = settings && settings->visible() ? settings->find("voicePage") : nullptr;
        const bool voices = page && page->visible();
        if (voices && !voicePage_) ++cov_.voicePages;
        voicePage_ = voices;
        const int p = s_.app().context().position();
        if (p == last_) return;
        cov_.positions.insert(p);
        // A step from a board to the very next position means it was finished; leaving it through
        // Home goes to another position and counts below instead.
        if (s_.app().context().catalogue.boardAtPosition(last_) && p == last_ + 1) ++cov_.boardsDone;
        if (p == 1) ++cov_.homes;
        last_ = p;
    }
    Checker& c_;
    Coverage& cov_;
    int last_;
    bool lifted_ = false, voicePage_ = false;
};

// Runs one line; a failure carries the line's number.
std::optional<Failure> runLine(const std::string& text, size_t lineNo, CheckedTarget& target, Checker& checker,
                               Session& s, const Sabotage& sabotage) {
    Script one;
    std::vector<std::string> errors;
    // A line that does not parse ends the run as a failure of its own kind, before the game sees
    // it.
    if (!parseScript("monkey", text, one, errors)) return Failure{"script", errors.front() + " in: " + text, lineNo};
    std::optional<Failure> f;
    try {
        const RunResult r = runScript(one, target);
        // If a check stopped the script, the check's failure is the one to report, not the stop.
        if (!r.ok && !target.failure) f = Failure{"script", r.error + " in: " + text, lineNo};
        // The hook runs after the line but before afterLine(), so that check sees whatever it
        // changed.
        if (sabotage) sabotage(s);
        if (!f) f = target.failure;
        if (!f) f = checker.afterLine();
    } catch (const std::exception& e) {
        f = Failure{"exception", std::string("exception: ") + e.what(), lineNo};
    }
    // The checks fill in 0 as they know nothing of lines. shrink() relies on this number to cut a
    // script short.
    if (f) f->line = lineNo;
    return f;
}

}  // namespace

std::optional<Failure> replay(const std::string& dataRoot, uint64_t seed, const std::vector<std::string>& lines,
                              Coverage* cover, const Sabotage& sabotage) {
    // The game is declared first and so destroyed last; the checker and the target both hold
    // references to its session.
    Game g(dataRoot, seed);
    Checker checker(*g.session);
    Coverage local;
    CheckedTarget target(*g.session, checker, cover ? *cover : local);
    std::optional<Failure> f;
    // Lines are numbered from 1 and the loop ends at the first failure. Only lines that passed are
    // counted as events here, whereas runEpisode() counts the failing one too.
    for (size_t i = 0; i < lines.size() && !f; ++i)
        if (!(f = runLine(lines[i], i + 1, target, checker, *g.session, sabotage)) && cover) ++cover->events;
    if (cover) {
        cover->settledBoard += checker.settledBoard;
        cover->settledMenu += checker.settledMenu;
        cover->settledHome += checker.settledHome;
    }
    return f;
}

namespace {
// The episode being played, kept in a file as it grows: a crash (or a kill) leaves it behind.
std::FILE* g_current = nullptr;
}  // namespace

Episode runEpisode(const std::string& dataRoot, uint64_t seed, size_t events, const Sabotage& sabotage,
                   std::map<int, int>* opened) {
    Episode ep;
    ep.seed = seed;
    Game g(dataRoot, seed);
    Checker checker(*g.session);
    CheckedTarget target(*g.session, checker, ep.cover);
    // Mixing the seed gives the generator a different seed from the game's own random source,
    // while one number still fixes both.
    Monkey monkey(seed ^ 0x9e3779b97f4a7c15ull);
    // The tile counts are copied in here and handed back at the end, so the next episode goes on
    // favouring the boards played least.
    if (opened) monkey.opened() = *opened;
    if (g_current) std::fprintf(g_current, "#seed %llu\n", static_cast<unsigned long long>(seed));
    for (size_t i = 0; i < events; ++i) {
        std::string line = monkey.next(*g.session, checker);
        if (g_current) {
            std::fputs(line.c_str(), g_current);
            std::fputc('\n', g_current);
            // The line is flushed before it runs, so if it crashes the process it is already the
            // last one in the file.
            std::fflush(g_current);
        }
        ep.lines.push_back(line);
        ++ep.cover.events;
        if (auto f = runLine(line, i + 1, target, checker, *g.session, sabotage)) {
            ep.failure = f;
            break;
        }
    }
    if (opened) *opened = monkey.opened();
    // The episode's coverage starts empty, so the checker's totals can simply be assigned;
    // replay() has to add, as its caller's coverage may hold counts already.
    ep.cover.settledBoard = checker.settledBoard;
    ep.cover.settledMenu = checker.settledMenu;
    ep.cover.settledHome = checker.settledHome;
    return ep;
}

std::vector<std::string> shrink(std::vector<std::string> lines,
                                const std::function<std::optional<Failure>(const std::vector<std::string>&)>& fails,
                                const std::string& kind, size_t budget) {
    auto still = [&](std::vector<std::string>& cand) {
        if (budget == 0) return false;
        --budget;
        auto f = fails(cand);
        if (!f || f->kind != kind) return false;
        if (f->line > 0 && f->line < cand.size()) cand.resize(f->line);  // cut at the failing line
        return true;
    };
    // The full script has to fail again first; if it does not, there is nothing to shrink and it
    // is returned as it came. This run also makes the first cut.
    if (!still(lines)) return lines;
    // Chunks start at half the script and are halved after each pass: 100 lines give 50, 25, 12,
    // 6, 3 and 1.
    for (size_t chunk = std::max<size_t>(1, lines.size() / 2); chunk >= 1;) {
        bool removed = false;
        for (size_t i = 0; i < lines.size();) {
            std::vector<std::string> cand(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i));
            // The min keeps the last chunk inside the script: with 10 lines, i at 8 and a chunk of
            // 4, only the last two are left out.
            cand.insert(cand.end(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + chunk)), lines.end());
            if (!cand.empty() && still(cand)) {
                lines = std::move(cand);
                // The index stays where it is after a removal, because the lines that followed
                // have moved up to it.
                removed = true;
            } else {
                i += chunk;
            }
            if (budget == 0) return lines;
        }
        // Passes with single lines repeat until one removes nothing, since dropping one line can
        // make an earlier one needless.
        if (chunk == 1 && !removed) break;
        if (chunk > 1) chunk /= 2;
    }
    return lines;
}

std::string scriptText(uint64_t seed, const std::vector<std::string>& lines, const std::string& note) {
    std::ostringstream s;
    std::istringstream n(note);
    // Each line of the note gets its own comment mark; otherwise the second line of a note would
    // be read as a script command.
    for (std::string l; std::getline(n, l);) s << "# " << l << "\n";
    s << "#seed " << seed << "\n";
    for (const auto& l : lines) s << l << "\n";
    return s.str();
}

uint64_t episodeSeed(uint64_t runSeed, uint64_t i) {
    // splitmix64 of the run seed and the episode number
    uint64_t z = runSeed + 0x9e3779b97f4a7c15ull * (i + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    // The remainder keeps seeds to twelve digits at most, short enough for the file names and the
    // seed line.
    return (z ^ (z >> 31)) % 1000000000000ull;
}

// Plays episodes until the wanted number of events is reached or one fails. perEpisode must be at
// least 1, because only played events bring the loop to its end. A failing episode is shrunk and
// saved twice, short and in full.
RunReport runMonkey(const std::string& dataRoot, uint64_t runSeed, size_t events, size_t perEpisode,
                    const std::string& outDir, const Sabotage& sabotage) {
    RunReport rep;
    fs::create_directories(outDir);
    const std::string current = (fs::path(outDir) / "monkey-current.lps").string();
    g_current = std::fopen(current.c_str(), "w");
    size_t done = 0;
    std::map<int, int> opened;
    for (uint64_t i = 0; done < events; ++i) {
        if (g_current) {
            std::fclose(g_current);
            // Opening with "w" empties the file, so it holds just the episode being played. If it
            // cannot be opened the run goes on without it.
            g_current = std::fopen(current.c_str(), "w");
        }
        const uint64_t seed = episodeSeed(runSeed, i);
        // The last episode gets what is left: 1000 events at 300 each make 300, 300, 300 and 100.
        Episode ep = runEpisode(dataRoot, seed, std::min(perEpisode, events - done), sabotage, &opened);
        done += ep.cover.events;
        rep.cover.add(ep.cover);
        ++rep.episodes;
        if (!ep.failure) continue;
        rep.failure = ep.failure;
        rep.failedSeed = seed;
        auto fails = [&](const std::vector<std::string>& cand) { return replay(dataRoot, seed, cand, nullptr, sabotage); };
        size_t tried = 0;
        auto counted = [&](const std::vector<std::string>& cand) { ++tried; return fails(cand); };
        rep.shrunk = shrink(ep.lines, counted, ep.failure->kind);
        rep.shrinkTries = tried;
        // Shrinking changes line numbers and perhaps the message, so the short script is played
        // once more to describe it correctly. The episode's own failure stands in if this replay
        // passes.
        auto again = replay(dataRoot, seed, rep.shrunk, nullptr, sabotage);
        const Failure& shown = again ? *again : *ep.failure;
        const std::string note = "monkey: run seed " + std::to_string(runSeed) + ", episode " + std::to_string(i) +
                                 "\n" + shown.kind + " after line " + std::to_string(shown.line) + ": " + shown.message;
        rep.scriptFile = (fs::path(outDir) / ("monkey-" + std::to_string(seed) + ".lps")).string();
        std::ofstream(rep.scriptFile) << scriptText(seed, rep.shrunk, note);
        std::ofstream((fs::path(outDir) / ("monkey-" + std::to_string(seed) + "-full.lps")).string())
            << scriptText(seed, ep.lines, note);
        break;
    }
    if (g_current) std::fclose(g_current);
    // A later direct call of runEpisode() tests this pointer and must not write to a closed file.
    g_current = nullptr;
    // Removed only after a run without failure, and after the file is closed. A failure leaves it
    // in place with the whole failing episode.
    if (!rep.failure) fs::remove(current);
    return rep;
}

}  // namespace lp::rel
