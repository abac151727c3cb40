// The menu's tiles: eight puzzle tiles and twelve locked ones with the
// upgrade prompt.
#include "app/state.hpp"

namespace lp {

namespace {
constexpr double kTapTravel = 4.6;
constexpr int kTiles = 20;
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
