// The menu's tiles: eight puzzle tiles and twelve locked ones with the
// upgrade prompt.
#include "app/state.hpp"

namespace lp {

namespace {
constexpr double kTapTravel = 4.6;
constexpr int kTiles = 20;

bool standsOn(const Layout& layout, const std::string& name, int position) {
    for (const auto& inst : layout.instances)
        if (inst.def.name == name && inst.first <= position && position <= inst.last) return true;
    return false;
}

// What a board needs on its screens (both stages of the scene) and lacks: its pieces and
// targets, and Home to leave it. Empty when it can be played.
std::vector<std::string> missingContent(const Layout& layout, const PuzzleDef& board) {
    std::vector<std::string> lacks;
    for (const PuzzleDef* b = &board; b; b = boardAtPosition(b->position + 1)) {
        for (const auto& s : b->slots)
            for (const std::string* n : {&s.piece, &s.target})
                if (!n->empty() && !standsOn(layout, *n, b->position)) lacks.push_back(*n);
        if (!standsOn(layout, "Home_btn", b->position)) lacks.push_back("Home_btn");
    }
    return lacks;
}
}  // namespace

void AppRoot::State::tilesSetup() {
    for (int i = 1; i <= kTiles; ++i) {
        const std::string name = "option" + std::to_string(i);
        ClipPtr tile = swipedragA ? swipedragA->find(name) : nullptr;
        if (!tile) continue;
        tile->on("touchTap", "fl_option" + std::to_string(i), [this, i](Event&) { fl_option(i); });
    }
}

void AppRoot::State::fl_option(int tile) {
    if (!(difference.gt(-kTapTravel) && difference.lt(kTapTravel) && !movingtouch)) return;
    ClipPtr arrow = named("myarrow");
    if (const PuzzleDef* b = boardForTile(tile)) {
        // A board whose content did not load would leave the child on a screen without Home:
        // the tile stays shut, as a locked one does, and the log says why (once).
        if (const auto lacks = missingContent(layout, *b); !lacks.empty()) {
            if (platform.log)
                platform.log->once("board-content:" + b->id,
                                   "board " + b->id + " cannot be opened: its content lacks " + lacks.front() +
                                       (lacks.size() > 1 ? " and " + std::to_string(lacks.size() - 1) + " more" : ""));
            play(sounds.field("buttonSound"));
            return;
        }
        if (platform.audio) platform.audio->stopAll();
        applyTolerance();
        if (swipedragA) newdragposition = swipedragA->x();
        play(b->categorySound);
        count = 0;
        failcounter = 0;
        if (arrow) arrow->setVisible(false);
        musicPlaying = false;
        jumpToLabel(b->label);
        return;
    }
    applyTolerance();
    if (swipedragA) newdragposition = swipedragA->x();
    play(sounds.field("buttonSound"));
    count = 0;
    failcounter = 0;
    if (arrow) arrow->setVisible(false);
    if (position == 1)
        if (ClipPtr nag = named("nagFullVersion")) nag->gotoAndPlay(2);
}

}  // namespace lp
