// The settings files and launch options as the game plays them: which
// difficulty holds, the lock against a grown-up's choice in the panel, music
// and volume.
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

// A game launched by the test itself, once it has set `settings` and the store.
class Settings : public GameFixture {
public:
    void SetUp() override {}
    void launch(const GameSettings& s, const char* stored = nullptr) {
        settings = s;
        if (stored) storage.open("DifficultyChosen")->set("DifficultyText", stored);
        GameFixture::SetUp();
        ASSERT_TRUE(app);
    }
    FakeStore& store() { return *storage.stores["DifficultyChosen"]; }
    void openPanel() {
        Point b = at("Settings_btn");
        down(3, b.x, b.y);
        env.advance(179);
        up(3, b.x, b.y);
        ASSERT_TRUE(anyClip("settings")->visible());
    }
};

GameSettings with(const char* file, const char* run, bool lock) {
    GameSettings s;
    if (file) s.fileDifficulty = file;
    if (run) s.runDifficulty = run;
    s.lockDifficulty = lock;
    return s;
}

struct DifficultyCase {
    const char* name;
    const char* stored;  // the store's DifficultyText, or absent
    const char* file;    // the settings files' difficulty
    const char* run;     // --difficulty
    bool lock;
    const char* want;
    const char* label;
    double overlap;
};

class DifficultyInForce : public Settings, public testing::WithParamInterface<DifficultyCase> {};

TEST_P(DifficultyInForce, AtEveryMenuEntryAndNeverWritten) {
    const DifficultyCase& c = GetParam();
    launch(with(c.file, c.run, c.lock), c.stored);
    EXPECT_EQ(*F().Difficulty, c.want);
    EXPECT_EQ(anyClip("textDifficulty")->text(), c.label);
    openTile(1);
    EXPECT_DOUBLE_EQ(F().overlap.num(), c.overlap);
    tap("Home_btn");  // a second entry holds the same
    EXPECT_EQ(*F().Difficulty, c.want);
    // loading never writes: only a grown-up's save does
    EXPECT_EQ(store().flushes, 0);
    EXPECT_EQ(store().values.count("DifficultyText"), c.stored ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, DifficultyInForce, testing::Values(
    DifficultyCase{"NoSettings", nullptr, nullptr, nullptr, false, "Easy", "Easy Mode", 60},
    DifficultyCase{"FilesDifficulty", nullptr, "Hard", nullptr, false, "Hard", "Hard Mode", 15},
    DifficultyCase{"EmptyStoredTextIsNoChoice", "", "Normal", nullptr, false, "Normal", "", 35},
    DifficultyCase{"StoredChoiceOverFile", "Normal", "Hard", nullptr, false, "Normal", "", 35},
    DifficultyCase{"RunOverStoreAndFile", "Normal", "Hard", "Easy", false, "Easy", "Easy Mode", 60},
    DifficultyCase{"LockedFileOverStore", "Easy", "Normal", nullptr, true, "Normal", "", 35},
    DifficultyCase{"LockedDefault", "Hard", nullptr, nullptr, true, "Easy", "Easy Mode", 60},
    DifficultyCase{"LockedRunOverFile", "Hard", "Normal", "Easy", true, "Easy", "Easy Mode", 60}),
    [](const testing::TestParamInfo<DifficultyCase>& info) { return std::string(info.param.name); });

TEST_F(Settings, RunDifficultyGivesWayToAChoiceSavedInThisRun) {
    launch(with("Hard", "Easy", false), "Hard");
    EXPECT_EQ(*F().Difficulty, "Easy");
    EXPECT_EQ(store().flushes, 0);
    openPanel();
    tap("NormalCheckbox");
    tap("okbtn");
    EXPECT_EQ(store().flushed["DifficultyText"], "Normal");
    openTile(1);
    tap("Home_btn");
    EXPECT_EQ(*F().Difficulty, "Normal");  // not the run's Easy again
    // An unsaved tick is lost at the next entry, as without the option.
    openPanel();
    tap("HardCheckbox");
    G().home();
    EXPECT_EQ(*F().Difficulty, "Normal");
}

TEST_F(Settings, LockedDifficultyHoldsAgainstAGrownUpsChoice) {
    launch(with("Normal", nullptr, true), "Hard");
    openPanel();
    ClipPtr easy = anyClip("EasyCheckbox"), normal = anyClip("NormalCheckbox"), hard = anyClip("HardCheckbox");
    EXPECT_EQ(normal->currentFrame(), 2);
    EXPECT_EQ(easy->currentFrame(), 1);
    EXPECT_EQ(hard->currentFrame(), 1);
    EXPECT_DOUBLE_EQ(normal->alpha(), 1);
    EXPECT_LT(easy->alpha(), 0.5);  // greyed out
    EXPECT_LT(hard->alpha(), 0.5);
    EXPECT_EQ(anyClip("hint")->text(), "This computer's settings file chooses:");
    clearCalls();
    tap("HardCheckbox");
    tap("NormalCheckbox");
    EXPECT_EQ(hard->currentFrame(), 1);
    EXPECT_EQ(normal->currentFrame(), 2);
    EXPECT_EQ(*F().Difficulty, "Normal");
    EXPECT_EQ(sounds(), std::vector<std::string>{});  // a locked box does not even click
    // The buttons keep their order (save, button, hide, quality), but nothing is stored.
    tap("Review_btn");
    EXPECT_EQ(sounds(), std::vector<std::string>{"button"});
    EXPECT_FALSE(anyClip("settings")->visible());
    EXPECT_EQ(device.quality(), Quality::Low);
    EXPECT_EQ(links.urls, std::vector<std::string>{"appstream://" LP_APP_ID});
    EXPECT_EQ(store().flushes, 0);
    EXPECT_EQ(store().values["DifficultyText"], "Hard");  // the parent's choice waits for the lock to go
    EXPECT_EQ(anyClip("textDifficulty")->text(), "");
    openTile(1);
    EXPECT_DOUBLE_EQ(F().overlap.num(), 35);
}

TEST_F(Settings, WithoutALockThePanelGreysNothing) {
    launch(with("Hard", nullptr, false));
    openPanel();
    for (const char* b : {"EasyCheckbox", "NormalCheckbox", "HardCheckbox"}) EXPECT_DOUBLE_EQ(anyClip(b)->alpha(), 1) << b;
    EXPECT_EQ(anyClip("HardCheckbox")->currentFrame(), 2);
    EXPECT_EQ(anyClip("hint")->text(), "How close a piece must come to snap:");
    tap("EasyCheckbox");
    tap("okbtn");
    EXPECT_EQ(store().flushed["DifficultyText"], "Easy");
}

TEST_F(Settings, MusicOffNeverStartsTheMusic) {
    GameSettings s;
    s.toggle("music").byDefault = false;
    launch(s);
    auto musicCalls = [&] {
        return std::count_if(audio.calls.begin(), audio.calls.end(), [](const std::string& c) { return c.rfind("music ", 0) == 0; });
    };
    EXPECT_EQ(musicCalls(), 0);
    EXPECT_FALSE(F().musicPlaying);
    env.dispatchApp("deactivate");
    env.dispatchApp("activate");
    openTile(2);
    tap("Home_btn");
    EXPECT_EQ(musicCalls(), 0);
    EXPECT_EQ(sounds().back(), "Chooseapuzzle2");  // the voices still speak
}

TEST_F(Settings, VolumeIsSetBeforeTheFirstSound) {
    GameSettings s;
    s.volume = 40;
    launch(s);
    ASSERT_FALSE(audio.calls.empty());
    EXPECT_EQ(audio.calls.front(), "volume 40");
    EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), "volume 40"), 1);
}

TEST_F(Settings, NoVolumeSetAsksNothingOfTheAudio) {
    launch(GameSettings{});
    for (const std::string& c : audio.calls) EXPECT_EQ(c.rfind("volume", 0), std::string::npos) << c;
}

}  // namespace
}  // namespace lp::test
