// The space scene in two stages.
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

// Tile 8 runs its first stage at position 16 and its second at 17.
class Scene : public GameFixture {
protected:
    // Piece and target share a slot index, so the front piece's place in drag picks its drop. The
    // deck must hold a piece that is in drag, as slot -1 would index before the array.
    void placeFront() {
        ClipPtr p = F().shuffledDeck.front();
        int slot = -1;
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == p) slot = i;
        Point t = F().drop[slot]->stagePosition();
        dragFront(t.x, t.y, 4);
    }
    // Sorted because the deal is shuffled. The order is by text, so drag017b_10 comes before
    // drag017b_2 in the expected lists.
    std::vector<std::string> deckNames() {
        std::vector<std::string> n;
        for (auto& p : F().shuffledDeck) n.push_back(p->name());
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_F(Scene, StageOneDealsFourAndStageTwoSixWithTheFirstPicturesPlaced) {
    openTile(8);
    ASSERT_EQ(app->currentPosition(), 16);
    EXPECT_EQ(deckNames(), (std::vector<std::string>{"drag017_3", "drag017_4", "drag017_5", "drag017_9"}));
    F().failcounter = 0;
    clearCalls();
    while (app->currentPosition() == 16) {
        const size_t before = F().shuffledDeck.size();
        ClipPtr p = F().shuffledDeck.front();
        int slot = -1;
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == p) slot = i;
        // Taken before the placement, since the last one swaps in stage two and its own shadows.
        ClipPtr shadow = F().shadow[slot];
        placeFront();
        if (before > 1) {
            EXPECT_FALSE(shadow->visible()) << "shadow hidden on placement";
        }
        // With 4, 3 or 2 pieces left the deck must shrink, so a placement that fails ends the test
        // here. At 1 the bound is 1 + 6 = 7, because stage two refills the deck with six.
        ASSERT_LT(F().shuffledDeck.size(), before + (before == 1 ? 6 : 0));
    }
    ASSERT_EQ(app->currentPosition(), 17);
    const auto heard = sounds();
    for (const char* praise : {"Excellent", "Goodjob", "Great", "Welldone", "Youdidit"})
        EXPECT_EQ(std::count(heard.begin(), heard.end(), praise), 0) << praise;
    EXPECT_FALSE(anyClip("Balloon1"));
    EXPECT_EQ(F().failcounter, 0);
    EXPECT_EQ(deckNames(), (std::vector<std::string>{"drag017b_1", "drag017b_10", "drag017b_2", "drag017b_6",
                                                     "drag017b_7", "drag017b_8"}));
    EXPECT_TRUE(F().shuffledDeck.front()->visible());
    for (const char* pre : {"drop017_3", "drop017_4n", "drop017_5n", "drop017_9"}) {
        ClipPtr t = anyClip(pre);
        ASSERT_TRUE(t) << pre;
        EXPECT_EQ(t->currentFrame(), 2) << pre;
        EXPECT_EQ(t->alpha(), 1) << pre;
    }
    for (char L : std::string("BCGHIK")) EXPECT_TRUE(F().shadow[L - 'A']->visible()) << L;
    EXPECT_FALSE(anyClip("drop017_4"));
}

TEST_F(Scene, PlacedTargetsOnlySpeakOverlappingAndNeverSpin) {
    openTile(8);
    while (app->currentPosition() == 16) placeFront();
    ClipPtr moon = anyClip("drop017_9");  // pre-placed astronaut
    Point t = moon->stagePosition();
    clearCalls();
    for (int i = 0; i < 3; ++i) tap(t.x, t.y);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Astronaut", "Astronaut", "Astronaut"}));
    ticks(60);
    EXPECT_EQ(moon->rotation(), 0);
    for (int i = 0; i < kSlots; ++i) EXPECT_FALSE(B().rotating(i)) << i;
    // a waiting target stays silent
    clearCalls();
    Point w = anyClip("drop017b_10")->stagePosition();
    tap(w.x, w.y);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Scene, SecondStageEndsInTheCelebrationAndHomeStopsItsArrow) {
    openTile(8);
    while (app->currentPosition() == 16) placeFront();
    // two failures, then a drag with the arrow guiding; Home stops it
    Point p = F().shuffledDeck.front()->stagePosition();
    // A tap without a move counts as a failure; after two, the third press brings the arrow.
    tap(p.x, p.y, 1);
    waitMs(500);
    tap(p.x, p.y, 1);
    waitMs(500);
    down(1, p.x, p.y);
    EXPECT_TRUE(env.ticker().has("updateArrow017b"));
    up(1, p.x, p.y);
    waitMs(500);
    down(2, p.x, p.y);
    tap("Home_btn");
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_FALSE(env.ticker().has("updateArrow017b"));
    // Finger 2 was still down when Home was tapped, so its release comes after the board is left;
    // the full run below must still work.
    up(2, p.x, p.y);
    openTile(8);
    while (app->currentPosition() == 16) placeFront();
    while (app->currentPosition() == 17) placeFront();
    EXPECT_EQ(app->currentPosition(), 18);
    EXPECT_EQ(F().count, 0);
}

}  // namespace
}  // namespace lp::test
