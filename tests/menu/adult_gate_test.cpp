// adult-gate = hold+task: a completed hold shows a small task that needs
// reading before the settings open or a link is handed over.
#include <cmath>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

void hold(GameFixture& f, const std::string& button) {
    Point b = f.at(button);
    f.down(3, b.x, b.y);
    f.env.advance(179);  // the tip's frame 181: the hold completes
    f.up(3, b.x, b.y);
}

class TaskGate : public GameFixture {
public:
    void SetUp() override {
        settings.taskGate = true;
        GameFixture::SetUp();
        // The task's ten draws: the order asked (0.3: two, one, three), then for
        // each number its cell (the first free one) and its place in the cell.
        rnd.queued = {0.3, 0.0, 0.5, 0.5, 0.0, 0.0, 1.0 - 1e-9, 0.0, 0.99, 0.0};
    }
    // The task on show: named by its class and creation number, AdultTask1, AdultTask2, ...
    ClipPtr task() {
        for (const ClipPtr& c : env.root()->children())
            if (c->name().rfind("AdultTask", 0) == 0) return c;
        return nullptr;
    }
};

TEST_F(TaskGate, AHoldShowsTheTaskInsteadOfTheSettings) {
    hold(*this, "Settings_btn");
    EXPECT_FALSE(anyClip("settings")->visible());
    ASSERT_TRUE(task());
    EXPECT_TRUE(rnd.queued.empty());  // all ten draws, no more
    EXPECT_EQ(anyClip("taskText")->text(), "Tap the numbers two, one, three");
    // The numbers at their places: inside the panel, below the words, never touching.
    std::vector<Point> at;
    for (int n = 1; n <= 3; ++n) at.push_back(clip("taskNumber" + std::to_string(n))->stagePosition());
    EXPECT_NEAR(at[0].x, 512 - 330 + 82.5, 0.5);  // cell 0, the middle of its room (whole pixels)
    for (size_t i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i].x - 50, 512 - 360) << i;
        EXPECT_LE(at[i].x + 50, 512 + 360) << i;
        EXPECT_GE(at[i].y - 50, 384 - 104) << i;
        EXPECT_LE(at[i].y + 50, 384 + 250) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_GE(std::hypot(at[i].x - at[j].x, at[i].y - at[j].y), 100) << i << j;
    }
}

TEST_F(TaskGate, DoneRightTheSettingsOpen) {
    hold(*this, "Settings_btn");
    clearCalls();
    tap("taskNumber2");
    tap("taskNumber1");
    EXPECT_EQ(anyClip("taskNumber2")->currentFrame(), 2);  // tapped right
    EXPECT_FALSE(anyClip("settings")->visible());
    tap("taskNumber3");
    EXPECT_FALSE(task());
    EXPECT_TRUE(anyClip("settings")->visible());
    EXPECT_EQ(anyClip("EasyCheckbox")->currentFrame(), 2);
    EXPECT_EQ(device.quality(), Quality::High);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"button", "button", "button"}));  // clicks, no voice
}

TEST_F(TaskGate, AWrongTapOrATapBesideClosesIt) {
    struct { const char* what; std::vector<std::string> taps; Point beside; } cases[] = {
        {"wrong first", {"taskNumber1"}, {}},
        {"wrong second", {"taskNumber2", "taskNumber3"}, {}},
        {"the same twice", {"taskNumber2", "taskNumber2"}, {}},
        {"beside, over a tile", {"taskNumber2"}, {300, 492}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rnd.queued = {0.3, 0, 0.5, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5};
        hold(*this, "Settings_btn");
        ClipPtr t = task();
        ASSERT_TRUE(t);
        for (const std::string& n : c.taps) tap(n);
        if (c.beside.x > 0) tap(c.beside.x, c.beside.y);
        EXPECT_FALSE(t->parent());
        EXPECT_FALSE(anyClip("settings")->visible());
        EXPECT_EQ(app->currentPosition(), 1);  // the tile under the task heard nothing
    }
}

TEST_F(TaskGate, TenSecondsWithoutATapCloseIt) {
    hold(*this, "Settings_btn");
    ClipPtr t = task();
    ticks(599);
    ASSERT_TRUE(t->parent());
    tap("taskNumber2");  // each right tap gives ten seconds more
    ticks(599);
    ASSERT_TRUE(t->parent());
    ticks(1);
    EXPECT_FALSE(t->parent());
    tap("Settings_btn");  // the menu is touchable again
    EXPECT_FALSE(anyClip("settings")->visible());
}

// The store edition, which has the store's buttons.
class StoreTaskGate : public TaskGate {
public:
    StoreTaskGate() { settings.storeEdition = true; }
};

TEST_F(StoreTaskGate, StoreButtonsHandTheirLinkOverOnlyWhenDone) {
    hold(*this, "Upgrade_btn");
    EXPECT_TRUE(links.urls.empty());
    tap("taskNumber2");
    tap("taskNumber3");
    EXPECT_TRUE(links.urls.empty());
    rnd.queued = {0.3, 0, 0.5, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5};
    hold(*this, "MoreApps_btn");
    for (const char* n : {"taskNumber2", "taskNumber1", "taskNumber3"}) tap(n);
    EXPECT_EQ(links.urls, std::vector<std::string>{"market://details?id=" LP_STORE_ID_MOREAPPS1});
}

TEST_F(TaskGate, EveryOrderButCountingUpIsAsked) {
    const char* orders[] = {"one, three, two", "two, one, three", "two, three, one", "three, one, two",
                            "three, two, one"};
    for (int i = 0; i < 5; ++i) {
        rnd.queued = {(i + 0.5) / 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        hold(*this, "Settings_btn");
        ASSERT_TRUE(task());
        EXPECT_EQ(anyClip("taskText")->text(), std::string("Tap the numbers ") + orders[i]);
        tap(100, 100);
    }
}

// With the default gate a hold opens the settings at once and draws no random
// number, so deck orders and balloons stay what they were.
using PlainGate = GameFixture;

TEST_F(PlainGate, AHoldDrawsNothing) {
    rnd.queued = {0.25};
    hold(*this, "Settings_btn");
    EXPECT_TRUE(anyClip("settings")->visible());
    EXPECT_FALSE(anyClip("AdultTask1"));
    EXPECT_EQ(rnd.queued.size(), 1u);
}

}  // namespace
}  // namespace lp::test
