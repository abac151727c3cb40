// What a school's settings change on the menu: the puzzles shown and their order, the
// store's buttons, the recorder's button.
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class SchoolMenu : public GameFixture {
public:
    void SetUp() override {}
    void launch(const GameSettings& s) {
        settings = s;
        GameFixture::SetUp();
        ASSERT_TRUE(app);
    }
    void holdToAct(const std::string& button) {
        Point b = at(button);
        down(3, b.x, b.y);
        env.advance(179);
        up(3, b.x, b.y);
    }
};

TEST_F(SchoolMenu, PuzzlesChoosesTheTilesShownAndTheirOrder) {
    GameSettings s;
    s.puzzles = {"garden", "zoo", "orchard"};
    launch(s);
    EXPECT_TRUE(anyClip("option3")->visible());
    EXPECT_TRUE(anyClip("option1")->visible());
    for (int i : {2, 4, 5, 6, 7, 8, 9, 20}) EXPECT_FALSE(anyClip("option" + std::to_string(i))->visible()) << i;
    EXPECT_LT(anyClip("option3")->x(), anyClip("option1")->x());  // garden first, then orchard
    EXPECT_EQ(std::count(logger.lines.begin(), logger.lines.end(), "puzzles: no puzzle is named zoo"), 1);
    // Keys reach only the tiles shown, garden's first.
    const std::vector<ClipPtr> keys = M().focusables();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->name(), "option1");
    EXPECT_EQ(keys[1]->name(), "option3");
    tap("option3");
    ASSERT_TRUE(B().board());
    EXPECT_EQ(B().board()->name, "garden");
    tap("Home_btn");  // the same order at the next entry
    EXPECT_LT(anyClip("option3")->x(), anyClip("option1")->x());
    EXPECT_FALSE(anyClip("option2")->visible());
}

// Without the school's keys every tile, the store's buttons and the recorder's stand as laid out.
TEST_F(SchoolMenu, WithoutTheKeysEverythingStandsAsLaidOut) {
    GameSettings s;
    s.storeEdition = true;  // the edition that has the store's buttons
    launch(s);
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(anyClip("option" + std::to_string(i))->visible()) << i;
    EXPECT_LT(anyClip("option1")->x(), anyClip("option3")->x());
    for (const char* b : {"Upgrade_btn", "MoreApps_btn", "MoreApps_btn2", "recordVoicesBtn"})
        EXPECT_TRUE(anyClip(b)->visible()) << b;
    EXPECT_EQ(M().focusables().size(), 20u);
}

TEST_F(SchoolMenu, StoreButtonsOffHidesThemAndNoHoldOpensTheStore) {
    GameSettings s;
    s.storeEdition = true;
    s.storeButtons = false;
    launch(s);
    for (const char* b : {"Upgrade_btn", "MoreApps_btn", "MoreApps_btn2"}) EXPECT_FALSE(anyClip(b)->visible()) << b;
    EXPECT_TRUE(anyClip("Settings_btn")->visible());
    anyClip("Upgrade_btn")->setVisible(true);  // even shown again, it has no action
    holdToAct("Upgrade_btn");
    EXPECT_EQ(links.urls, std::vector<std::string>{});
}

TEST_F(SchoolMenu, RecorderOffHasNoRecordButton) {
    GameSettings s;
    s.recorder = false;
    launch(s);
    EXPECT_FALSE(anyClip("recordVoicesBtn")->visible());
}

}  // namespace
}  // namespace lp::test
