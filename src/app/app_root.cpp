#include "app/app_root.hpp"

#include <set>

#include "app/context/game_context.hpp"
#include "app/settings/difficulty_store.hpp"
#include "app/settings/voice_store.hpp"
#include "app/startup.hpp"
#include "menu/menu.hpp"
#include "puzzle/board_play.hpp"
#include "recorder/recorder.hpp"
#include "reward/celebration.hpp"

namespace lp {

struct AppRoot::Parts : Navigation {
    Parts(Env& env, const Layout& layout, Platform& platform, Trace* trace)
        : g(env, layout, platform, trace, *this), difficulty(g), voice(g), menu(g, difficulty, voice),
          startup(g, difficulty, voice, menu),
          boards(g), recorder(g, voice), celebration(g) {
        startup.serve(screens);
        boards.serve(screens);
        recorder.serve(screens);
        celebration.serve(screens);  // last: it takes the positions left over
    }

    void goToPosition(int p) override;
    void home() override;

    GameContext g;
    DifficultyStore difficulty;
    VoiceStore voice;
    Menu menu;
    Startup startup;
    BoardPlay boards;
    Recorder recorder;
    Celebration celebration;
    ScreenTable screens;
};

AppRoot::AppRoot(Env& env, const Layout& layout, Platform& platform, Trace* trace)
    : p_(std::make_unique<Parts>(env, layout, platform, trace)) {}
AppRoot::~AppRoot() = default;

void AppRoot::launch() { p_->goToPosition(1); }
int AppRoot::currentPosition() const { return p_->g.position_; }
GameContext& AppRoot::context() { return p_->g; }
Startup& AppRoot::startup() { return p_->startup; }
Menu& AppRoot::menu() { return p_->menu; }
BoardPlay& AppRoot::boards() { return p_->boards; }
Celebration& AppRoot::celebration() { return p_->celebration; }

nlohmann::json AppRoot::dumpFields() const {
    nlohmann::json f;
    p_->g.fields.dump(f);
    p_->startup.dump(f);
    p_->menu.dump(f);
    p_->boards.dump(f);
    return f;
}

// ---- screen sequence -----------------------------------------------------------------

void AppRoot::Parts::goToPosition(int p) {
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

    auto lbl = g.layout.labels.find(p);
    g.record("position", {{"position", p},
                          {"label", lbl == g.layout.labels.end() ? nlohmann::json() : nlohmann::json(lbl->second)}});

    if (auto s = screens.find(p); s != screens.end() && s->second.enter) s->second.enter();
}

// Home, bound to Home_btn by each board's set-up: clears the screen and the
// counters, stops what the screen on show runs (the arrow update) and enters
// the menu again.
void AppRoot::Parts::home() {
    g.play("button");
    g.env.cancelTouches();
    g.env.root()->removeChildren();
    g.fields.count = 0;
    g.fields.failcounter = 0;
    if (ClipPtr arrow = g.named("myarrow"); arrow && arrow->visible()) arrow->setVisible(false);
    if (auto s = screens.find(g.position_); s != screens.end() && s->second.leave) s->second.leave();
    g.authored_.clear();
    goToPosition(1);
}

}  // namespace lp
