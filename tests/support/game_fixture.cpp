/*
 * Sets up the whole game on fakes for tests and plays it through touches. SetUp loads the layout,
 * then the boards that are checked against it, hands the fakes to the platform and launches the
 * app, so the helpers need a finished SetUp. They look clips up by name in the live tree, turn
 * them into stage points and send touches there, with ticks between moves to let game time pass.
 */
#include "support/game_fixture.hpp"

#include <cmath>
#include <algorithm>
#include <functional>

#include "platform/common/picture_masks.hpp"

namespace lp::test {

namespace {
// The pictures' alpha, as the game binary hits them; decoded once for all the tests.
const PictureMasks& pictureMasks() {
    // Declared before the masks that take it, so it is also destroyed after them.
    static FakeLog log;
    static const PictureMasks masks(LP_DATA_DIR, log);
    return masks;
}
}  // namespace

std::vector<std::string> FakeAudio::sounds() const {
    std::vector<std::string> out;
    // Keeps the order of the calls and cuts the six-character prefix: "sound pop" gives "pop".
    for (const auto& c : calls)
        if (c.rfind("sound ", 0) == 0) out.push_back(c.substr(6));
    return out;
}

GameFixture::GameFixture() : env(1024, 768) {}

void GameFixture::SetUp() {
    report = loadContent(contentDir, env, layout);
    ASSERT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    const LoadReport boardsReport = loadBoards(contentDir, boards, {&layout, isSpoken});
    ASSERT_TRUE(boardsReport.ok()) << boardsReport.errors.front();
    ASSERT_TRUE(pictureMasks().mask("noto/lemon")) << "no pictures in " << LP_DATA_DIR << " to hit";
    env.setHitMasks(&pictureMasks());
    platform.log = &logger;
    platform.audio = &audio;
    platform.storage = &storage;
    platform.links = &links;
    platform.device = &device;
    platform.random = &rnd;
    platform.packages = &packages;
    // A root set before SetUp is kept.
    if (platform.dataRoot.empty()) platform.dataRoot = "/data";
    app = std::make_unique<AppRoot>(env, layout, boards, platform, &trace, settings);
    app->launch();
}

namespace {
// A clip counts as shown only if its whole chain of parents is visible too.
bool shown(const Clip* c) {
    for (; c; c = c->parent())
        if (!c->visible()) return false;
    return true;
}
// Depth first, each child before its own children; the first match wins and the starting clip
// itself is never tested. A hidden match is passed over and the search goes on.
ClipPtr search(const ClipPtr& c, const std::string& name, bool visibleOnly) {
    for (const auto& k : c->children()) {
        if (k->name() == name && (!visibleOnly || shown(k.get()))) return k;
        if (ClipPtr f = search(k, name, visibleOnly)) return f;
    }
    return nullptr;
}
}  // namespace

ClipPtr GameFixture::clip(const std::string& name) { return search(env.root(), name, true); }
ClipPtr GameFixture::anyClip(const std::string& name) { return search(env.root(), name, false); }

Point GameFixture::at(const std::string& name) {
    ClipPtr c = clip(name);
    EXPECT_TRUE(c) << "no visible instance " << name;
    return c ? c->stagePosition() : Point{};
}

// Moves in equal parts of the way: with 4 steps, the second move is halfway. Without lift the
// finger stays down.
void GameFixture::dragFront(double x, double y, int steps, bool lift) {
    ASSERT_FALSE(F().shuffledDeck.empty());
    ClipPtr p = F().shuffledDeck.front();
    Point s = p->stagePosition();
    down(1, s.x, s.y);
    for (int i = 1; i <= steps; ++i) {
        move(1, s.x + (x - s.x) * i / steps, s.y + (y - s.y) * i / steps);
        if (!p->parent()) break;  // placed: nothing more to move, and no time passes
        ticks(1);
    }
    if (lift) up(1, x, y);
}

void GameFixture::solveBoard() {
    const int start = app->currentPosition();
    // Placing the last piece may change the position, which ends the loop.
    while (app->currentPosition() == start && !F().shuffledDeck.empty()) {
        ClipPtr p = F().shuffledDeck.front();
        int slot = -1;
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == p) slot = i;
        ASSERT_GE(slot, 0);
        Point t = F().drop[slot]->stagePosition();
        dragFront(t.x, t.y);
        if (app->currentPosition() != start) break;
        ticks(40);  // let any shield and tween end
    }
}

// A second-stage board is entered from the position before it, so this recurses down to one that
// can be opened directly.
void GameFixture::reach(int p) {
    if (p == 1 || (boards.boardAtPosition(p) && !boards.boardAtPosition(p)->secondStage)) {
        G().goToPosition(p);
    } else {
        reach(p - 1);
        G().goToNextPosition();
    }
}

void GameFixture::openTile(int n) {
    ClipPtr strip = clip("swipedragA");
    ASSERT_TRUE(strip);
    ClipPtr tile = strip->find("option" + std::to_string(n));
    ASSERT_TRUE(tile);
    // bring the tile into view without a swipe
    Point p = tile->stagePosition();
    if (p.x < 64 || p.x > 960) {
        // A tile at 1100 shifts the strip 588 left, less if the clamp stops it, so its position is
        // read again.
        strip->setX(std::clamp(strip->x() - (p.x - 512), -809.2, 1024.05));
        p = tile->stagePosition();
    }
    tap(p.x, p.y);
}

}  // namespace lp::test
