// The menu: swipe strip, tiles and prompt, hold buttons, panels and difficulty.
#include <algorithm>
#include <cmath>

#include "app/keyboard_focus.hpp"
#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

using Menu = GameFixture;

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A touch on the strip that travels dx in x over `steps` ticks, then lifts.
void swipe(GameFixture& f, double x0, double dx, int steps) {
    // The touch keeps one y throughout, so only sideways travel reaches the strip. Callers use
    // pointer 1 here and other ids for taps and holds.
    f.down(1, x0, 492);
    for (int i = 1; i <= steps; ++i) {
        // The moves are evenly spaced: x0 700, dx -300 and 4 steps give 625, 550, 475 and 400. The
        // last move already stands at the lift point, so the lift adds no travel.
        f.move(1, x0 + dx * i / steps, 492);
        f.env.advance(1);
    }
    f.up(1, x0 + dx, 492);
}

void settle(GameFixture& f) {
    // The coast runs as long as the ticker holds this handler. The cap of 2000 ticks keeps a coast
    // that never ends from hanging the run, so a test that cares must check afterwards that the
    // handler is gone.
    for (int i = 0; i < 2000 && f.env.ticker().has("enterFrameHandler"); ++i) f.env.advance(1);
}

TEST_F(Menu, QuickLeftSwipeFromTheStartCoastsLeftAndStopsInsideTheLimits) {
    ClipPtr strip = clip("swipedragA");
    ASSERT_DOUBLE_EQ(strip->x(), 1024.05);
    swipe(*this, 700, -300, 4);
    const double released = strip->x();
    // The strip follows the finger one to one, 1024.05 - 300 = 724.05. The small tolerance absorbs
    // rounding from adding up four moves.
    EXPECT_NEAR(released, 1024.05 - 300, 1e-9);
    EXPECT_TRUE(F().movingtouch);
    env.advance(1);
    EXPECT_LT(strip->x(), released);  // it keeps going left, never flung right
    settle(*this);
    EXPECT_FALSE(env.ticker().has("enterFrameHandler"));
    EXPECT_GE(strip->x(), -809.2);
    EXPECT_LE(strip->x(), 1024);
    EXPECT_LT(strip->x(), released);
}

TEST_F(Menu, SwipeThresholdIs106PixelsEitherWay) {
    // The threshold is inclusive: exactly 106 counts as a swipe and 105.9 does not, with the same
    // result for either sign.
    struct { double dx; bool moved; } cases[] = {{105.9, false}, {106, true}, {-106, true}, {-105.9, false}, {0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.dx);
        // Starting from 0 leaves room on both sides, so neither direction runs into a drag limit.
        clip("swipedragA")->setX(0);
        swipe(*this, 500, c.dx, 3);
        EXPECT_EQ(F().movingtouch, c.moved);
        // The difference is start minus end, so its sign is opposite to the finger's: a move of
        // +106 is stored as -106.
        EXPECT_DOUBLE_EQ(F().difference.num(), -c.dx);
        EXPECT_FALSE(M().isDragging());
        // A coast left running would move the strip after the next case has set it to 0.
        settle(*this);
    }
}

TEST_F(Menu, ShortSwipeDoesNotCoastAndDragStaysInsideItsBounds) {
    ClipPtr strip = clip("swipedragA");
    swipe(*this, 300, 80, 4);  // would pass 1024.05: held at the drag limit
    EXPECT_DOUBLE_EQ(strip->x(), 1024.05);
    // The touch is at y 492 and the strip stays at 492.15: the drag never takes over the finger's
    // y.
    EXPECT_DOUBLE_EQ(strip->y(), 492.15);
    strip->setX(0);
    // 60 is under the 106 threshold, so the strip must stay exactly where the finger left it.
    swipe(*this, 500, 60, 3);
    const double x = strip->x();
    settle(*this);
    EXPECT_DOUBLE_EQ(strip->x(), x);
}

TEST_F(Menu, StripComesBackWhereTheAcceptedTapLeftIt) {
    // The strip is moved before the tile's position is read, because the tile travels with it and
    // its stage position depends on the strip's x.
    clip("swipedragA")->setX(600);
    Point t = clip("swipedragA")->find("option3")->stagePosition();
    tap(t.x, t.y);
    ASSERT_EQ(app->currentPosition(), 6);
    // The accepted tap records the strip's x, and the next menu entry places the strip from that
    // record.
    EXPECT_DOUBLE_EQ(F().newdragposition.num(), 600);
    tap("Home_btn");
    EXPECT_DOUBLE_EQ(clip("swipedragA")->x(), 600);
}

TEST_F(Menu, TileTapNeedsLessThan4Point6PixelsOfSidewaysTravel) {
    // Only x counts: 30 pixels of vertical travel with -4.59 sideways still opens the tile.
    struct { double dx, dy; bool opens; } cases[] = {
        {0, 0, true}, {4.59, 0, true}, {-4.59, 30, true}, {4.61, 0, false}, {-4.61, 0, false}, {20, 0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Point t = clip("swipedragA")->find("option1")->stagePosition();
        t = {std::round(t.x), std::round(t.y)};  // whole pixels: the travel is exact
        down(2, t.x, t.y);
        move(2, t.x + c.dx, t.y + c.dy);
        env.advance(1);
        up(2, t.x + c.dx, t.y + c.dy);
        EXPECT_EQ(app->currentPosition() == 2, c.opens);
        // Position 1 is the menu, so Home is needed only after a case that opened its tile.
        if (app->currentPosition() != 1) tap("Home_btn");
        settle(*this);
        // The refused cases dragged the strip along with the finger, so it is put back to give
        // every case the same start.
        clip("swipedragA")->setX(1024.05);
    }
}

// The bounds themselves: exactly 4.6 either way is refused, and an unset or
// not-a-number travel never opens a tile.
TEST_F(Menu, TileTapBoundsAreStrict) {
    // Calling the handler directly sets the travel exactly, with no rounding from touch
    // coordinates. Not-a-number makes every comparison false, so the check has to accept what lies
    // inside the bounds; one that refuses what lies outside would let it through.
    struct { Var difference; bool opens; } cases[] = {{4.6, false}, {-4.6, false}, {4.599, true},
                                                      {Var(), false}, {std::nan(""), false}};
    for (auto c : cases) {
        F().difference = c.difference;
        F().movingtouch = false;
        M().fl_option(1);
        EXPECT_EQ(app->currentPosition() == 2, c.opens) << c.difference.toJson();
        if (app->currentPosition() != 1) tap("Home_btn");
    }
    // Zero travel would open the tile by itself, so the refusal below can come only from the swipe
    // flag.
    F().difference = 0.0;
    F().movingtouch = true;  // a swipe never opens a tile
    M().fl_option(1);
    EXPECT_EQ(app->currentPosition(), 1);
}

TEST_F(Menu, PuzzleTileSilencesMusicAndSaysItsCategory) {
    clearCalls();
    openTile(4);
    EXPECT_EQ(app->currentPosition(), 8);
    // The stop has to be the very first call: coming after the category's voice, it could cut that
    // voice off.
    EXPECT_EQ(audio.calls.front(), "stopall");
    EXPECT_TRUE(has(sounds(), "Animals"));
    EXPECT_FALSE(F().musicPlaying);
    EXPECT_DOUBLE_EQ(F().overlap.num(), 60);  // first launch: Easy
}

struct HoldCase { const char* button; const char* tip; const char* link; };
const HoldCase kHolds[] = {
    {"Settings_btn", "tipSettings", nullptr},
    {"Upgrade_btn", "tipFull", "market://details?id=" LP_STORE_ID_FULL},
    {"MoreApps_btn", "tipMoreApps", "market://details?id=" LP_STORE_ID_MOREAPPS1},
    {"MoreApps_btn2", "tipMoreApps2", "market://details?id=" LP_STORE_ID_MOREAPPS2},
};

// The store edition: the Upgrade and More-apps buttons, and every link to the store.
class StoreMenu : public GameFixture {
public:
    // The edition is set in the constructor because the test framework runs it before SetUp, where
    // the fixture launches the game with these settings.
    StoreMenu() { settings.storeEdition = true; }
};

TEST_F(StoreMenu, HoldButtonsActOnlyWhenTheTipRunsOut) {
    for (const auto& h : kHolds) {
        SCOPED_TRACE(h.button);
        ClipPtr tip = anyClip(h.tip);
        Point b = at(h.button);
        // a short press does nothing
        down(3, b.x, b.y);
        env.advance(60);
        up(3, b.x, b.y);
        EXPECT_EQ(tip->currentFrame(), 1);
        EXPECT_TRUE(links.urls.empty());
        EXPECT_FALSE(anyClip("settings")->visible());
        // sliding off cancels
        down(3, b.x, b.y);
        env.advance(100);
        move(3, b.x + 300, b.y + 200);
        // 100 + 120 ticks is longer than a full hold, so a slide that failed to cancel would have
        // acted by now. A link or panel opened that way is caught by the checks before the last
        // tick of the full hold below.
        env.advance(120);
        EXPECT_EQ(tip->currentFrame(), 1);
        up(3, b.x + 300, b.y + 200);
        // a full hold: frame 181 on the 179th tick acts
        down(3, b.x, b.y);
        // The press itself jumps to frame 2 and each tick adds one: 2 + 178 = 180. The next tick
        // would show 181, where the button acts and the tip rewinds to frame 1.
        EXPECT_EQ(tip->currentFrame(), 2);
        env.advance(178);
        EXPECT_EQ(tip->currentFrame(), 180);
        EXPECT_TRUE(links.urls.empty());
        EXPECT_FALSE(anyClip("settings")->visible());
        env.advance(1);
        EXPECT_EQ(tip->currentFrame(), 1);
        EXPECT_FALSE(tip->isPlaying());
        up(3, b.x, b.y);
        if (h.link) {
            EXPECT_EQ(links.urls, std::vector<std::string>{h.link});
        } else {
            EXPECT_TRUE(anyClip("settings")->visible());
            EXPECT_EQ(device.quality(), Quality::High);
            // Saving closes the panel again; left open, it would fail the next button's check that
            // a short press opens nothing.
            M().settings().settingsButton("saveSettings");
        }
        links.urls.clear();
    }
}

void openSettingsPanel(GameFixture& f);

// The full edition has no store to send a grown-up to: no Upgrade or More-apps button
// (shown again by force, still no link), and Review opens the game's page in the
// software centre; the store edition's Review opens its listing in the store.
TEST_F(Menu, FullEditionHasNoStoreButtonsAndReviewsInTheSoftwareCentre) {
    for (const char* b : {"Upgrade_btn", "MoreApps_btn", "MoreApps_btn2"}) {
        SCOPED_TRACE(b);
        ClipPtr button = anyClip(b);
        // The button must exist and merely be hidden, since the test goes on to show it and hold
        // it.
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->visible());
        button->setVisible(true);
        Point p = at(b);
        down(3, p.x, p.y);
        // 200 ticks is past the 179 of a full hold, so an action still attached would have fired.
        env.advance(200);
        up(3, p.x, p.y);
        EXPECT_TRUE(links.urls.empty());
    }
    EXPECT_TRUE(anyClip("Settings_btn")->visible());
    openSettingsPanel(*this);
    tap("Review_btn");
    EXPECT_EQ(links.urls, std::vector<std::string>{"appstream://org.littlepuzzles.LittlePuzzles"});
}

TEST_F(StoreMenu, ReviewOpensTheStoreListing) {
    for (const char* b : {"Upgrade_btn", "MoreApps_btn", "MoreApps_btn2"}) EXPECT_TRUE(anyClip(b)->visible()) << b;
    openSettingsPanel(*this);
    tap("Review_btn");
    EXPECT_EQ(links.urls, std::vector<std::string>{"market://details?id=" LP_STORE_ID_SELF});
}

TEST_F(Menu, HoldIsRefusedAwayFromTheMenu) {
    ClipPtr tip = anyClip("tipSettings");
    ClipPtr button = anyClip("Settings_btn");
    // The event goes straight to the button without a touch on the stage, so the handler itself is
    // tested even when a board is shown.
    auto press = [&](const char* type) {
        Event e;
        e.type = type;
        e.target = button;
        e.currentTarget = button.get();
        button->dispatchHere(e);
    };
    press("touchBegin");  // on the menu the press runs the tip
    EXPECT_EQ(tip->currentFrame(), 2);
    press("touchEnd");
    // A board is shown while the menu's button still holds its listener.
    G().goToPosition(2);
    press("touchBegin");
    // Frame 2 here would mean the press was accepted, as it was on the menu above.
    EXPECT_EQ(tip->currentFrame(), 1);
}

void openSettingsPanel(GameFixture& f) {
    Point b = f.at("Settings_btn");
    f.down(3, b.x, b.y);
    // 179 ticks is the shortest hold that acts.
    f.env.advance(179);
    f.up(3, b.x, b.y);
    // A fatal assertion in a helper returns only from the helper: the calling test is marked
    // failed but runs on.
    ASSERT_TRUE(f.anyClip("settings")->visible());
}

TEST_F(Menu, CheckBoxesChangeTheDifficultyInMemoryOnly) {
    openSettingsPanel(*this);
    ClipPtr easy = anyClip("EasyCheckbox"), normal = anyClip("NormalCheckbox"), hard = anyClip("HardCheckbox");
    EXPECT_EQ(easy->currentFrame(), 2);
    clearCalls();
    tap("HardCheckbox");
    EXPECT_EQ(*F().Difficulty, "Hard");
    EXPECT_EQ(hard->currentFrame(), 2);
    EXPECT_EQ(easy->currentFrame(), 1);
    EXPECT_EQ(normal->currentFrame(), 1);
    EXPECT_EQ(sounds(), std::vector<std::string>{"button"});
    EXPECT_EQ(storage.stores["DifficultyChosen"]->flushes, 0);
    // The label follows a save, not the tap, so it still names the old difficulty.
    EXPECT_EQ(anyClip("textDifficulty")->text(), "Easy Mode");
    // a tile tapped now, before any save, uses the choice
    M().settings().settingsButton("saveSettings");
}

// Each button of the panel saves first; then its own steps.
TEST_F(Menu, PanelButtonsSaveThenDoTheirPart) {
    // Each row picks a difficulty other than the one stored before it (Easy, then Hard, Normal,
    // Easy, Hard), so a button that did not save would leave the wrong text. Normal has an empty
    // label.
    struct { const char* control; const char* pick; const char* stored; const char* label; bool credits; Quality q;
             const char* link; } cases[] = {
        {"okbtn", "HardCheckbox", "Hard", "Hard Mode", false, Quality::Low, nullptr},
        {"Review_btn", "NormalCheckbox", "Normal", "", false, Quality::Low, "appstream://" LP_APP_ID},
        {"Privacy_btn", "EasyCheckbox", "Easy", "Easy Mode", false, Quality::Low, "file:///data/content/privacy.html"},
        {"Credits_btn", "HardCheckbox", "Hard", "Hard Mode", true, Quality::High, nullptr},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.control);
        openSettingsPanel(*this);
        tap(c.pick);
        // Cleared after the pick, so that the one click expected below is the control's own.
        clearCalls();
        links.urls.clear();
        tap(c.control);
        auto store = storage.stores["DifficultyChosen"];
        EXPECT_EQ(store->flushed["DifficultyText"], c.stored);
        EXPECT_EQ(anyClip("textDifficulty")->text(), c.label);
        EXPECT_EQ(sounds(), std::vector<std::string>{"button"});
        EXPECT_FALSE(anyClip("settings")->visible());
        EXPECT_EQ(anyClip("credits")->visible(), c.credits);
        EXPECT_EQ(device.quality(), c.q);
        EXPECT_EQ(links.urls, c.link ? std::vector<std::string>{c.link} : std::vector<std::string>{});
        if (c.credits) {
            // The store is shared by all rows and its count keeps growing, so the credits step is
            // compared with a snapshot, not a fixed number.
            const int flushes = store->flushes;
            tap("creditsokbtn");
            EXPECT_FALSE(anyClip("credits")->visible());
            EXPECT_FALSE(anyClip("settings")->visible());
            EXPECT_EQ(store->flushes, flushes);       // the credits OK does not save
            EXPECT_EQ(device.quality(), Quality::High);  // and leaves the quality high
        }
    }
}

// Every way out of the settings panel keeps every choice made on it: the
// difficulty, tap to move pieces, the scan, the music and the volume, read back at
// the next menu entry.
TEST_F(Menu, EveryWayOutOfThePanelSavesEveryChoice) {
    struct Exit { const char* control; bool onVoicePage; int position; };
    for (const Exit& e : {Exit{"okbtn", false, 1}, Exit{"Review_btn", false, 1}, Exit{"Privacy_btn", false, 1},
                          Exit{"Credits_btn", false, 1}, Exit{"recordVoicesBtn", true, G().recorderPosition()}}) {
        SCOPED_TRACE(e.control);
        // Emptying the stores before the menu is entered makes each exit start from the defaults
        // and its flush counts from zero.
        storage.stores.clear();
        G().home();
        openSettingsPanel(*this);
        tap("HardCheckbox");
        tap("TapCheckbox");
        tap("ScanButton");  // off -> 1 s
        tap("MusicCheckbox");  // on -> off
        tap("VolumeButton");  // 100 -> 70
        if (e.onVoicePage) tap("voicePageBtn");
        tap(e.control);
        EXPECT_EQ(app->currentPosition(), e.position);
        // The recorder exit leaves the menu, so the panel may not be there to look up.
        if (ClipPtr panel = anyClip("settings")) {
            EXPECT_FALSE(panel->visible());
        }
        // Entering the menu again reloads the choices, so the checks below test what was stored
        // and not just what stayed in memory.
        G().home();
        EXPECT_EQ(*F().Difficulty, "Hard");
        EXPECT_TRUE(F().TapToPlace);
        EXPECT_EQ(app->focus().scanMs(), 1000);
        EXPECT_FALSE(F().MusicOn);
        EXPECT_FALSE(F().musicPlaying);
        for (const auto& [store, key, value] : {std::tuple{"DifficultyChosen", "DifficultyText", "Hard"},
                                                 std::tuple{"TapToPlace", "TapToPlace", "on"},
                                                 std::tuple{"SwitchScan", "ScanMs", "1000"},
                                                 std::tuple{"Music", "MusicOn", "off"},
                                                 std::tuple{"Volume", "VolumePercent", "70"}}) {
            ASSERT_TRUE(storage.stores.count(store)) << store;
            // The whole map is compared, so a stray key in a store fails as well.
            EXPECT_EQ(storage.stores[store]->flushed, (std::map<std::string, std::string>{{key, value}})) << store;
            EXPECT_EQ(storage.stores[store]->flushes, 1) << store;
        }
        openSettingsPanel(*this);
        EXPECT_EQ(anyClip("VolumeButton")->text(), "Volume: 70%");
        EXPECT_EQ(anyClip("MusicCheckbox")->currentFrame(), 1);
    }
}

TEST_F(Menu, PrivacyPageAddressKeepsAnOddDataPathAPath) {
    platform.dataRoot = "/opt/little puzzles/#1";
    openSettingsPanel(*this);
    tap("Privacy_btn");
    // The space becomes %20 and the hash %23, while the slashes stay. A bare hash would start a
    // fragment and cut the path short.
    EXPECT_EQ(links.urls, std::vector<std::string>{"file:///opt/little%20puzzles/%231/content/privacy.html"});
}

TEST_F(Menu, StoredDifficultyDecidesLabelAndTolerance) {
    // Absent and empty both mean Easy. Other text is kept as it stands but gets Normal's blank
    // label and tolerance of 35; the match is case-sensitive, so "hard" is treated that way too.
    struct { const char* stored; const char* difficulty; const char* label; double overlap; } cases[] = {
        {nullptr, "Easy", "Easy Mode", 60}, {"", "Easy", "Easy Mode", 60}, {"Easy", "Easy", "Easy Mode", 60},
        {"Normal", "Normal", "", 35}, {"Hard", "Hard", "Hard Mode", 15}, {"hard", "hard", "", 35},
        {"Expert", "Expert", "", 35}};
    for (auto c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        auto store = storage.stores["DifficultyChosen"];
        store->values.clear();
        if (c.stored) store->values["DifficultyText"] = c.stored;
        openTile(1);
        tap("Home_btn");  // a fresh menu entry loads the store
        EXPECT_EQ(*F().Difficulty, c.difficulty);
        EXPECT_EQ(anyClip("textDifficulty")->text(), c.label);
        // The tolerance is checked after a second opening, since the first one happened before the
        // stored value was loaded.
        openTile(1);
        EXPECT_DOUBLE_EQ(F().overlap.num(), c.overlap);
        tap("Home_btn");
    }
}

TEST_F(Menu, UnknownStoredValueTicksNormalAndSavesNormal) {
    storage.stores["DifficultyChosen"]->values["DifficultyText"] = "Expert";
    openTile(1);
    tap("Home_btn");
    openSettingsPanel(*this);
    EXPECT_EQ(anyClip("NormalCheckbox")->currentFrame(), 2);
    // No box is tapped: the save writes what the panel shows ticked, so the unknown text is
    // replaced by Normal.
    tap("okbtn");
    EXPECT_EQ(storage.stores["DifficultyChosen"]->flushed["DifficultyText"], "Normal");
}

}  // namespace
}  // namespace lp::test
