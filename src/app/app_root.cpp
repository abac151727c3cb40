#include "app/app_root.hpp"

#include <algorithm>
#include <set>

#include "app/context/game_context.hpp"
#include "app/idle_home.hpp"
#include "app/settings/choices.hpp"
#include "app/keyboard_focus.hpp"
#include "app/lifecycle.hpp"
#include "menu/menu_screen.hpp"
#include "puzzle/board_play.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "recorder/recorder.hpp"
#include "reward/celebration.hpp"

namespace lp {

struct AppRoot::Parts final : Navigation {
    Parts(Env& env, const Layout& layout, const BoardCatalogue& catalogue, Platform& platform, Trace* trace,
          GameSettings settings)
        : g(env, layout, catalogue, platform, trace, *this, std::move(settings)), choices(g), menu(g, choices),
          lifecycle(g), boards(g), recorder(g, choices.voice), celebration(g), idle(g), focus(g, screens) {
        menu.serve(screens);
        boards.serve(screens);
        recorder.serve(screens);
        celebration.serve(screens);  // last: it takes the positions left over
        choices.scan.onApply([this](int ms) { focus.setScanMs(ms); });
    }

    void goToPosition(int p) override;
    void home() override;
    void leave();       // runs the leave of the screen on show
    void show(int p);   // puts p's content on the stage and runs its enter

    GameContext g;
    Choices choices;
    MenuScreen menu;
    Lifecycle lifecycle;
    BoardPlay boards;
    Recorder recorder;
    Celebration celebration;
    IdleHome idle;
    ScreenTable screens;
    KeyboardFocus focus;
};

AppRoot::AppRoot(Env& env, const Layout& layout, const BoardCatalogue& catalogue, Platform& platform, Trace* trace,
                 GameSettings settings)
    : p_(std::make_unique<Parts>(env, layout, catalogue, platform, trace, std::move(settings))) {}
AppRoot::~AppRoot() = default;

void AppRoot::launch() {
    p_->choices.volume.load();  // before the first sound: the volume in force
    p_->lifecycle.install();
    p_->goToPosition(1);
}

bool AppRoot::tileOpensBoard(int tile) const { return p_->g.catalogue.boardForTile(tile) != nullptr; }

void AppRoot::openTile(int tile) {
    if (p_->g.position_ == 1) p_->menu.openTile(tile);
}
int AppRoot::currentPosition() const { return p_->g.position_; }
GameContext& AppRoot::context() { return p_->g; }

std::vector<int> AppRoot::positionsAhead() const {
    const Layout& layout = p_->g.layout;
    const int here = currentPosition();
    std::vector<int> out;
    if (here == 1) {
        for (const std::string& label : p_->menu.boardsInView())
            for (const auto& [pos, l] : layout.labels)
                if (l == label) out.push_back(pos);
        out.push_back(1);  // the settings card and the other panels, hidden until opened
        return out;
    }
    if (const PuzzleDef* b = p_->boards.board(); b && b->position == here && b->next > 0) out.push_back(b->next);  // its last placement leads there
    out.push_back(1);
    return out;
}
std::string AppRoot::packageAt(int position) const {
    const BoardCatalogue& c = p_->g.catalogue;
    const PuzzleDef* b = c.boardAtPosition(position);
    while (b && b->secondStage) b = c.boardAtPosition(b->position - 1);
    if (b) return boardPackage(b->id);
    if (c.isCelebration(position)) return kCelebrationPackage;
    if (position == p_->g.recorderPosition()) return kRecorderPackage;
    return "";
}

std::vector<std::string> AppRoot::packagesAhead() const {
    if (currentPosition() != 1) return {};
    std::vector<const PuzzleDef*> boards;
    for (const PuzzleDef& b : p_->g.catalogue.boards())
        if (b.tile > 0) boards.push_back(&b);
    std::stable_sort(boards.begin(), boards.end(), [](const PuzzleDef* a, const PuzzleDef* b) { return a->tile < b->tile; });
    std::vector<std::string> out = {kMusicPackage, kCelebrationPackage};  // every board ends there
    for (const PuzzleDef* b : boards) out.push_back(boardPackage(b->id));
    return out;
}

std::vector<ClipPtr> AppRoot::panelsAhead() const {
    return currentPosition() == 1 ? p_->menu.settings().panelsAhead() : std::vector<ClipPtr>{};
}
MenuScreen& AppRoot::menu() { return p_->menu; }
BoardPlay& AppRoot::boards() { return p_->boards; }
Celebration& AppRoot::celebration() { return p_->celebration; }
KeyboardFocus& AppRoot::focus() { return p_->focus; }
ScreenTable& AppRoot::screens() { return p_->screens; }

nlohmann::json AppRoot::dumpFields() const {
    nlohmann::json f;
    p_->g.fields.dump(f);
    p_->menu.dump(f);
    p_->boards.dump(f);
    return f;
}

// ---- screen sequence -----------------------------------------------------------------

// Every change of screen runs the leave of the screen left, then the enter of the one entered.
void AppRoot::Parts::goToPosition(int p) {
    leave();
    show(p);
}

void AppRoot::Parts::leave() {
    if (auto s = screens.find(g.position_); s != screens.end() && s->second.leave) s->second.leave();
}

void AppRoot::Parts::show(int p) {
    const int old = g.position_;
    const ClipPtr& root = g.env.root();
    // Authored instances standing on both positions stay the same objects;
    // everything else of the new position starts in its authored state.
    std::map<std::string, ClipPtr> next;
    std::vector<ClipPtr> order;  // the new authored content, bottom first
    std::set<const Clip*> oldAuthored;
    for (const auto& [n, c] : g.authored_) oldAuthored.insert(c.get());
    for (const auto& inst : g.layout.instances) {
        if (p < inst.first || p > inst.last) continue;
        ClipPtr c;
        const bool spansBoth = old >= inst.first && old <= inst.last;
        if (spansBoth) c = g.named(inst.def.name);
        if (c) {
            if (c->parent() == root.get()) order.push_back(c);
        } else {
            c = g.env.instantiate(inst.def);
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
    g.authored_ = std::move(next);
    g.position_ = p;
    focus.positionChanged();

    auto lbl = g.layout.labels.find(p);
    g.record("position", {{"position", p},
                          {"label", lbl == g.layout.labels.end() ? nlohmann::json() : nlohmann::json(lbl->second)}});

    idle.entered(p);
    if (auto s = screens.find(p); s != screens.end() && s->second.enter) s->second.enter();
}

// Home, bound to Home_btn by each board's set-up: clears the stage and the
// counters, leaves the screen on show and enters the menu again, all of it anew.
void AppRoot::Parts::home() {
    g.play("button");
    g.env.cancelTouches();
    g.env.root()->removeChildren();
    g.fields.count = 0;
    g.fields.failcounter = 0;
    leave();
    g.authored_.clear();
    show(1);
}

}  // namespace lp
