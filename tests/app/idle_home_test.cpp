// home-after-idle: Home after that long without a touch on a board or a
// celebration, counted in tick time from the entry or the last touch.
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

constexpr int kSeconds = 5;
constexpr int kTicks = kSeconds * 60;

class IdleHome : public GameFixture {
public:
    void SetUp() override {
        settings.homeAfterIdleSeconds = kSeconds;
        GameFixture::SetUp();
    }
    // What Home did: the button's click, then the menu's second intro voice.
    void expectWentHome() {
        EXPECT_EQ(app->currentPosition(), 1);
        const std::vector<std::string> s = sounds();
        const auto click = std::find(s.begin(), s.end(), "button");
        ASSERT_NE(click, s.end());
        EXPECT_NE(std::find(click, s.end(), "Chooseapuzzle2"), s.end());
        EXPECT_EQ(F().count, 0);
        EXPECT_FALSE(clip("Balloon1"));
    }
};

TEST_F(IdleHome, OnABoardCountsFromTheLastTouch) {
    openTile(1);
    ASSERT_EQ(app->currentPosition(), 2);
    ticks(kTicks - 60);
    tap(900, 300);  // a touch on the scene's background, where nothing listens, counts too
    ticks(kTicks - 1);
    EXPECT_EQ(app->currentPosition(), 2);
    clearCalls();
    ticks(1);  // exactly the set time after the touch
    expectWentHome();
}

TEST_F(IdleHome, AFingerRestingOnTheScreenIsNoIdleness) {
    openTile(1);
    down(4, 900, 300);
    ticks(3 * kTicks);
    EXPECT_EQ(app->currentPosition(), 2);
    up(4, 900, 300);
    ticks(kTicks - 1);
    EXPECT_EQ(app->currentPosition(), 2);
    ticks(1);
    EXPECT_EQ(app->currentPosition(), 1);
}

TEST_F(IdleHome, OnACelebrationToo) {
    reach(3);
    ASSERT_EQ(app->currentPosition(), 3);
    ASSERT_TRUE(clip("Balloon1"));
    ticks(kTicks - 1);
    EXPECT_EQ(app->currentPosition(), 3);
    clearCalls();
    ticks(1);
    expectWentHome();
}

TEST_F(IdleHome, NeverOnTheMenuAndAnEarlierScreensWaitIsOver) {
    ticks(3 * kTicks);
    EXPECT_EQ(app->currentPosition(), 1);
    openTile(1);
    ticks(kTicks / 2);
    tap("Home_btn");
    openTile(1);  // the first visit's wait must not end this one early
    ticks(kTicks - 1);
    EXPECT_EQ(app->currentPosition(), 2);
    EXPECT_EQ(env.ticker().pendingDelayed("homeAfterIdle"), 1u) << "the first visit's wait ended; one wait at a time";
    ticks(1);
    EXPECT_EQ(app->currentPosition(), 1);
}

TEST(IdleHomeOff, SchedulesNothing) {
    struct Off : GameFixture {
        void TestBody() override {}
    } f;
    f.SetUp();
    f.openTile(1);
    EXPECT_EQ(f.env.ticker().pendingDelayed("homeAfterIdle"), 0u);
    f.ticks(3600 * 60);
    EXPECT_EQ(f.app->currentPosition(), 2);
}

}  // namespace
}  // namespace lp::test
