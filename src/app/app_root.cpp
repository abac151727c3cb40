#include "app/app_root.hpp"

#include <set>

#include "app/state.hpp"

namespace lp {

namespace {

bool isCelebration(int p) { return p == 18 || (p >= 3 && p <= 15 && p % 2 == 1); }

// The board whose arrow update runs on a position: the board itself, or the
// board before a celebration.
const PuzzleDef* boardShownAt(int p) {
    if (const PuzzleDef* b = boardAtPosition(p)) return b;
    return isCelebration(p) ? boardAtPosition(p - 1) : nullptr;
}

}  // namespace

AppRoot::AppRoot(Env& env, const Layout& layout, Platform& platform, Trace* trace)
    : s_(std::make_unique<State>(env, layout, platform, trace)) {}
AppRoot::~AppRoot() = default;

void AppRoot::launch() { s_->enterPosition(1); }
int AppRoot::currentPosition() const { return s_->position; }
nlohmann::json AppRoot::dumpFields() const { return s_->dumpFields(); }

// ---- helpers -----------------------------------------------------------------------

ClipPtr AppRoot::State::named(const std::string& name) const {
    auto it = authored.find(name);
    return it == authored.end() ? nullptr : it->second;
}

void AppRoot::State::record(const std::string& ev, nlohmann::json f) const {
    if (trace) trace->record(ev, std::move(f));
}

void AppRoot::State::log(const std::string& line) const {
    if (platform.log) platform.log->line(line);
}

void AppRoot::State::play(const SoundRef& s) const {
    if (s && platform.audio) platform.audio->play(s);
}

double AppRoot::State::random() const { return platform.random ? platform.random->next() : 0.0; }

// ---- screen sequence -----------------------------------------------------------------

void AppRoot::State::enterPosition(int p) {
    const int old = position;
    const ClipPtr& root = env.root();
    // Authored instances standing on both positions stay the same objects;
    // everything else of the new position starts in its authored state.
    std::map<std::string, ClipPtr> next;
    std::vector<ClipPtr> order;  // the new authored content, bottom first
    std::set<const Clip*> oldAuthored;
    for (const auto& [n, c] : authored) oldAuthored.insert(c.get());
    for (const auto& inst : layout.instances) {
        if (p < inst.first || p > inst.last) continue;
        ClipPtr c;
        const bool spansBoth = old >= inst.first && old <= inst.last;
        if (spansBoth) c = named(inst.def.name);
        if (c) {
            if (c->parent() == root.get()) order.push_back(c);
        } else {
            c = env.instantiate(inst.def);
            if (!c) continue;
            order.push_back(c);
        }
        next[inst.def.name] = c;
    }
    // Clips added at run time (balloons) stay above the authored content.
    std::vector<ClipPtr> runtime;
    for (const auto& c : root->children())
        if (!oldAuthored.count(c.get())) runtime.push_back(c);
    for (const auto& c : std::vector<ClipPtr>(root->children())) root->removeChild(c);
    for (const auto& c : order) root->addChild(c);
    for (const auto& c : runtime) root->addChild(c);
    authored = std::move(next);
    position = p;

    auto lbl = layout.labels.find(p);
    record("position", {{"position", p},
                        {"label", lbl == layout.labels.end() ? nlohmann::json() : nlohmann::json(lbl->second)}});

    if (p == 1) {
        menuSetup();
    } else if (const PuzzleDef* b = boardAtPosition(p)) {
        if (b->id == "017b")
            stage2Setup(*b);
        else
            boardSetup(*b);
    } else if (isCelebration(p)) {
        celebrationSetup();
    }
}

void AppRoot::State::jumpToLabel(const std::string& label) {
    for (const auto& [p, l] : layout.labels)
        if (l == label) return enterPosition(p);
    log("no position carries the label " + label);
}

void AppRoot::State::advance() {
    if (position < layout.positions) enterPosition(position + 1);
}

void AppRoot::State::goToPosition1() { enterPosition(1); }

// Home, bound to Home_btn by each board's set-up; the arrow update it stops is
// the one of the board on screen.
void AppRoot::State::HomeHandler(const PuzzleDef&) {
    play("button");
    env.cancelTouches();
    env.root()->removeChildren();
    count = 0;
    failcounter = 0;
    if (ClipPtr arrow = named("myarrow"); arrow && arrow->visible()) arrow->setVisible(false);
    if (const PuzzleDef* shown = boardShownAt(position)) env.ticker().remove(shown->op("updateArrow"));
    authored.clear();
    goToPosition1();
}

// ---- dump ----------------------------------------------------------------------------------

namespace {
nlohmann::json num(double d) { return std::isnan(d) ? nlohmann::json("NaN") : nlohmann::json(d); }
nlohmann::json var(const Var& v) { return nlohmann::json::parse(v.toJson()); }
nlohmann::json clipName(const ClipPtr& c) { return c ? nlohmann::json(c->name()) : nlohmann::json(); }
}  // namespace

nlohmann::json AppRoot::State::dumpFields() const {
    nlohmann::json f;
    f["Difficulty"] = Difficulty ? nlohmann::json(*Difficulty) : nlohmann::json();
    f["overlap"] = var(overlap);
    f["count"] = count;
    f["failcounter"] = failcounter;
    f["dragging"] = var(dragging);
    f["delaytouch"] = num(delaytouch);
    f["dragoffset"] = var(dragoffset);
    f["musicPlaying"] = musicPlaying;
    f["introsoundplayed"] = introsoundplayed;
    f["movingtouch"] = movingtouch;
    f["difference"] = var(difference);
    f["newdragposition"] = var(newdragposition);
    f["isDragging"] = isDragging;
    f["positionX"] = var(positionX);
    f["positionXmove"] = var(positionXmove);
    f["velocity"] = {{"x", num(velocity.x)}, {"y", num(velocity.y)}};
    f["previousv"] = {{"x", num(previousv.x)}, {"y", num(previousv.y)}};
    f["friction"] = num(friction);
    f["dragposition"] = var(dragposition);
    f["startdragx"] = var(startdragx);
    f["startdragy"] = var(startdragy);
    f["targetx"] = var(targetx);
    f["targety"] = var(targety);
    f["newWidth"] = newWidth;
    f["newHeight"] = newHeight;
    f["oldWidth"] = oldWidth;
    f["oldHeight"] = oldHeight;
    f["r"] = r;
    f["screenX"] = num(screenX);
    f["screeny"] = num(screeny);
    f["screenXend"] = num(screenXend);
    f["screenyend"] = num(screenyend);
    f["dX"] = num(dX);
    f["dY"] = num(dY);
    f["degrees"] = num(degrees);
    f["xDist"] = num(xDist);
    f["yDist"] = num(yDist);
    f["distance"] = num(distance);
    nlohmann::json deck = nlohmann::json::array();
    for (const auto& c : shuffledDeck) deck.push_back(clipName(c));
    f["shuffledDeck"] = deck;
    nlohmann::json start = nlohmann::json::array();
    for (const auto& c : startDeck) start.push_back(clipName(c));
    f["startDeck"] = start;
    for (int i = 0; i < kSlots; ++i) {
        const std::string L(1, static_cast<char>('A' + i));
        f["drag" + L] = clipName(drag[i]);
        f["drop" + L] = clipName(drop[i]);
        if (i > 0) f["drop" + L + "shadow"] = clipName(shadow[i]);
        f["drop" + L + "rotating"] = rotating[i];
    }
    nlohmann::json bounds = nlohmann::json::object();
    for (const auto& [k, b] : dragBounds) bounds[k] = {num(b.x), num(b.y), num(b.w), num(b.h)};
    f["dragBounds"] = bounds;
    f["fl_DragBounds"] = {fl_DragBounds.x, fl_DragBounds.y, fl_DragBounds.w, fl_DragBounds.h};
    f["music"] = var(music);
    return f;
}

}  // namespace lp
