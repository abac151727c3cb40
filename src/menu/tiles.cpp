// The menu's tiles: a tile opens the board of the catalogue that names it; the
// others are locked, with the upgrade prompt.
#include <algorithm>

#include "menu/menu_screen.hpp"
#include "puzzle/catalogue/catalogue.hpp"

namespace lp {

namespace {
constexpr double kTapTravel = 4.6;
constexpr int kTiles = kMenuTiles;

// True when some instance of that name covers the position; first and last both belong to its
// range.
bool standsOn(const Layout& layout, const std::string& name, int position) {
    for (const auto& inst : layout.instances)
        if (inst.def.name == name && inst.first <= position && position <= inst.last) return true;
    return false;
}

// What a board needs on its screens (both stages of the scene) and lacks: its pieces and
// targets, and Home to leave it. Empty when it can be played.
std::vector<std::string> missingContent(const Layout& layout, const BoardCatalogue& catalogue, const PuzzleDef& board) {
    std::vector<std::string> lacks;
    for (const PuzzleDef* b = &board; b; b = catalogue.boardAtPosition(b->position + 1)) {
        for (const auto& s : b->slots)
            for (const std::string* n : {&s.piece, &s.target})
                if (!n->empty() && !standsOn(layout, *n, b->position)) lacks.push_back(*n);
        if (!standsOn(layout, "Home_btn", b->position)) lacks.push_back("Home_btn");
    }
    return lacks;
}
}  // namespace

void MenuScreen::tilesSetup() {
    std::vector<ClipPtr> tiles;  // by tile number - 1
    for (int i = 1; i <= kTiles; ++i) {
        const std::string name = "option" + std::to_string(i);
        ClipPtr tile = swipedragA ? swipedragA->find(name) : nullptr;
        tiles.push_back(tile);
        if (!tile) continue;
        tile->on("touchTap", "fl_option" + std::to_string(i), [this, i](Event&) { fl_option(i); });
    }
    arrangeTiles(tiles);
}

// `puzzles = NAME, ...`: those boards' tiles stand in the places of the first tiles, in
// that order; every other tile is hidden. A name no board has is logged and left out.
void MenuScreen::arrangeTiles(const std::vector<ClipPtr>& tiles) {
    if (g_.settings.puzzles.empty()) return;
    if (tilePlaces_.empty())  // the layout's places, before any was moved
        for (const ClipPtr& t : tiles)
            if (t) tilePlaces_.push_back({t->x(), t->y()});
    const std::vector<Point>& places = tilePlaces_;
    std::vector<bool> shown(tiles.size(), false);
    size_t next = 0;
    for (const std::string& name : g_.settings.puzzles) {
        const PuzzleDef* b = g_.catalogue.boardNamed(name);
        const size_t i = b ? static_cast<size_t>(b->tile - 1) : tiles.size();
        if (i >= tiles.size() || !tiles[i] || next >= places.size()) {
            if (g_.platform.log) g_.platform.log->once("puzzles:" + name, "puzzles: no puzzle is named " + name);
            continue;
        }
        tiles[i]->setX(places[next].x);
        tiles[i]->setY(places[next].y);
        shown[i] = true;
        ++next;
    }
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i]) tiles[i]->setVisible(shown[i]);
}

void MenuScreen::fl_option(int tile) {
    const SharedFields& f = g_.fields;
    if (!(f.difference.gt(-kTapTravel) && f.difference.lt(kTapTravel) && !f.movingtouch)) return;
    openTile(tile);
}

void MenuScreen::openTile(int tile) {
    SharedFields& f = g_.fields;
    ClipPtr arrow = g_.named("myarrow");
    if (const PuzzleDef* b = g_.catalogue.boardForTile(tile)) {
        // A board whose content did not load would leave the child on a screen without Home:
        // the tile stays shut, as a locked one does, and the log says why (once).
        if (const auto lacks = missingContent(g_.layout, g_.catalogue, *b); !lacks.empty()) {
            if (g_.platform.log)
                g_.platform.log->once("board-content:" + b->id,
                                      "board " + b->id + " cannot be opened: its content lacks " + lacks.front() +
                                          (lacks.size() > 1 ? " and " + std::to_string(lacks.size() - 1) + " more" : ""));
            g_.play(g_.sounds.field("buttonSound"));
            return;
        }
        // A board whose package is still on its way (a browser's): the menu stays live and the
        // board opens when it came, unless the child went elsewhere or a grown-up's panel opened.
        const GameContext::PackageNames packages = {boardPackage(b->id), kCelebrationPackage};  // its end too
        const bool atHand = g_.atHand(packages);
        g_.whenReady(packages, kTileWait, [this, b, atHand] {
            if (!atHand && (g_.position() != 1 || settings_.shown() || credits_.shown() || gate_.taskShown())) return;
            openBoard(*b);
        });
        return;
    }
    choices_.difficulty.applyTolerance();
    if (swipedragA) f.newdragposition = swipedragA->x();
    g_.play(g_.sounds.field("buttonSound"));
    f.count = 0;
    f.failcounter = 0;
    if (arrow) arrow->setVisible(false);
    if (g_.position() == 1)
        if (ClipPtr nag = g_.named("nagFullVersion")) nag->gotoAndPlay(2);
}

bool MenuScreen::tileWaiting() const { return g_.waiting(kTileWait); }

void MenuScreen::openBoard(const PuzzleDef& b) {
    SharedFields& f = g_.fields;
    choices_.voice.refreshCatalogue();  // its names may have come with its package
    if (g_.platform.audio) g_.platform.audio->stopAll();
    choices_.difficulty.applyTolerance();
    if (swipedragA) f.newdragposition = swipedragA->x();
    g_.play(b.categorySound);
    f.count = 0;
    f.failcounter = 0;
    if (ClipPtr arrow = g_.named("myarrow")) arrow->setVisible(false);
    f.musicPlaying = false;
    g_.jumpToLabel(b.label);
}

// ---- keyboard and switch play ------------------------------------------------------

namespace {
constexpr double kRevealMargin = 24;  // room for the focus ring beside a revealed tile
}  // namespace

std::vector<std::string> MenuScreen::boardsInView() const {
    std::vector<std::pair<double, std::string>> near;
    const double w = g_.env.stageWidth();
    for (int i = 1; i <= kTiles && swipedragA; ++i) {
        const PuzzleDef* b = g_.catalogue.boardForTile(i);
        ClipPtr t = swipedragA->find("option" + std::to_string(i));
        if (!b || !t || !t->visible()) continue;
        const Affine m = t->stageTransform();
        const double half = t->width() / 2, x = m.tx;  // the tile's registration point, on the stage
        if (x + 2 * half < 0 || x - 2 * half > w) continue;
        near.emplace_back(std::abs(x - w / 2), b->label);
    }
    std::sort(near.begin(), near.end());
    std::vector<std::string> out;
    for (auto& [d, label] : near) out.push_back(label);
    return out;
}

std::vector<ClipPtr> MenuScreen::focusables() const {
    if (credits_.shown()) return credits_.focusables();
    if (settings_.shown()) return settings_.focusables();
    std::vector<ClipPtr> out;
    for (int i = 1; i <= kTiles && swipedragA; ++i)
        if (ClipPtr t = swipedragA->find("option" + std::to_string(i)); t && t->visible()) out.push_back(t);
    return out;
}

void MenuScreen::reveal(const ClipPtr& c) {
    if (!swipedragA || !c || c->parent() != swipedragA.get()) return;
    const Rect r = c->stageTransform().mapRect(c->localBounds());
    double dx = 0;
    if (r.x < kRevealMargin) dx = kRevealMargin - r.x;
    else if (r.x + r.w > g_.env.stageWidth() - kRevealMargin) dx = g_.env.stageWidth() - kRevealMargin - (r.x + r.w);
    if (dx == 0) return;
    const double lo = fl_DragBounds.x, hi = fl_DragBounds.x + fl_DragBounds.w;
    swipedragA->setX(std::clamp(swipedragA->x() + dx, lo, hi));
    velocity.x = 0;  // a coasting strip stops where the key put it
}

void MenuScreen::choose(const ClipPtr& c) {
    if (!c) return;
    for (int i = 1; i <= kTiles; ++i)
        if (c->name() == "option" + std::to_string(i) && swipedragA && c->parent() == swipedragA.get()) {
            openTile(i);
            return;
        }
    Event tap;
    tap.type = "touchTap";
    tap.target = c;
    tap.currentTarget = c.get();
    c->dispatchHere(tap);
}

}  // namespace lp
