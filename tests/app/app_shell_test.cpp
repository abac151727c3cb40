// The screen sequence, start-up, lifecycle and the sound catalogue.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "support/game_fixture.hpp"
#include "app/sound/sound_catalogue.hpp"

namespace lp::test {
namespace {

using Shell = GameFixture;

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
int countOf(const std::vector<std::string>& v, const std::string& s) { return int(std::count(v.begin(), v.end(), s)); }

TEST_F(Shell, LaunchShowsTheMenuWithIntroVoiceAndLoopingMusic) {
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_TRUE(clip("swipedragA"));
    EXPECT_FALSE(anyClip("startMC"));  // nothing of another position
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"sound Chooseapuzzle", "music music.mp3 2147483647"}));
    EXPECT_TRUE(M().introSoundPlayed());
    EXPECT_TRUE(F().musicPlaying);
    EXPECT_EQ(device.quality(), Quality::Low);
    EXPECT_FALSE(anyClip("settings")->visible());
    EXPECT_FALSE(anyClip("credits")->visible());
}

// Home from every kind of position leads back to the menu with the second intro
// voice, the music from its start and the counters cleared.
TEST_F(Shell, HomeFromAnyPositionReturnsToTheMenu) {
    for (int p : {2, 3, 8, 15, 16, 17, 18}) {
        SCOPED_TRACE(p);
        reach(p);
        F().count = 4;
        F().failcounter = 3;
        F().dragging = true;
        F().musicPlaying = false;
        clearCalls();
        tap("Home_btn");
        EXPECT_EQ(app->currentPosition(), 1);
        EXPECT_EQ(F().count, 0);
        EXPECT_EQ(F().failcounter, 0);
        EXPECT_TRUE(F().dragging.isFalse());
        EXPECT_EQ(audio.calls, (std::vector<std::string>{"sound button", "sound Chooseapuzzle2",
                                                          "music music.mp3 2147483647"}));
        EXPECT_FALSE(anyClip("Balloon1"));
        EXPECT_FALSE(env.ticker().has("updateArrow"));
    }
}

TEST_F(Shell, DeactivateSilencesAndActivateRestartsMusicOnlyOnTheMenu) {
    clearCalls();
    env.dispatchApp("deactivate");
    EXPECT_EQ(audio.calls, std::vector<std::string>{"stopall"});
    EXPECT_EQ(device.idle.back(), IdleMode::Normal);
    EXPECT_FALSE(F().musicPlaying);
    env.dispatchApp("activate");
    env.dispatchApp("activate");  // a second activation starts no second copy
    EXPECT_EQ(countOf(audio.calls, "music music.mp3 2147483647"), 1);
    EXPECT_FALSE(has(audio.calls, "sound Chooseapuzzle2"));
    EXPECT_EQ(device.idle.back(), IdleMode::KeepAwake);

    openTile(1);
    ASSERT_EQ(app->currentPosition(), 2);
    clearCalls();
    env.dispatchApp("deactivate");
    env.dispatchApp("activate");
    EXPECT_EQ(audio.calls, std::vector<std::string>{"stopall"});  // no music on a board
}

// Every change of screen runs the leave of the screen on show, then the enter of
// the one entered: by a tile, by a last placement (to the scene's second stage,
// to the celebration) and by Home from a board, a celebration and the recorder.
TEST_F(Shell, EveryScreenChangeLeavesTheOldScreenThenEntersTheNew) {
    std::vector<std::string> log;
    for (auto& [position, screen] : app->screens()) {
        const int p = position;
        screen.enter = [this, &log, p, enter = screen.enter] {
            log.push_back("enter " + std::to_string(p));
            EXPECT_EQ(G().position(), p) << "the new screen's content is in place";
            if (enter) enter();
        };
        screen.leave = [this, &log, p, leave = screen.leave] {
            log.push_back("leave " + std::to_string(p));
            EXPECT_EQ(G().position(), p) << "leave runs before the position changes";
            if (leave) leave();
        };
    }
    openTile(8);
    solveBoard();
    solveBoard();
    tap("Home_btn");
    openTile(1);
    tap("Home_btn");
    ASSERT_GT(G().recorderPosition(), 1);
    const std::string recorder = std::to_string(G().recorderPosition());
    G().goToPosition(G().recorderPosition());
    tap("Home_btn");
    EXPECT_EQ(log, (std::vector<std::string>{"leave 1", "enter 16", "leave 16", "enter 17", "leave 17", "enter 18",
                                             "leave 18", "enter 1", "leave 1", "enter 2", "leave 2", "enter 1",
                                             "leave 1", "enter " + recorder, "leave " + recorder, "enter 1"}));
}

TEST_F(Shell, LifecycleHandlersStayRegisteredOnceAcrossMenuEntries) {
    for (int i = 0; i < 3; ++i) {
        openTile(1);
        tap("Home_btn");
    }
    EXPECT_EQ(env.appListenerCount(), 2u);  // activate and deactivate
    clearCalls();
    env.dispatchApp("deactivate");
    EXPECT_EQ(audio.calls, std::vector<std::string>{"stopall"});
}

TEST_F(Shell, BackKeyNeverChangesThePosition) {
    for (int p : {1, 2, 3}) {
        if (p == 2) openTile(1);
        if (p == 3) solveBoard();
        ASSERT_EQ(app->currentPosition(), p);
        for (int i = 0; i < 5; ++i) key("back");
        EXPECT_EQ(app->currentPosition(), p);
    }
}

// The rows of tools/voices/voices.tsv, the table every clip is made from: all of them,
// or the spoken ones only (not the effects).
size_t voiceTableRows(bool spokenOnly) {
    std::ifstream in(std::string(LP_SOURCE_DIR) + "/tools/voices/voices.tsv");
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos)
            n += !spokenOnly || line.find("\t(effect)") == std::string::npos;
    return n;
}

TEST_F(Shell, SoundCatalogueHoldsEveryAssetOnceWithItsListsInOrder) {
    const auto& defs = soundAssets();
    EXPECT_EQ(defs.size(), voiceTableRows(false));
    std::set<std::string> assets, fields;
    for (const auto& d : defs) {
        assets.insert(d.asset);
        fields.insert(d.field);
        EXPECT_EQ(G().sounds.asset(d.asset)->asset(), d.asset);
    }
    EXPECT_EQ(assets.size(), defs.size());
    EXPECT_EQ(fields.size(), defs.size());
    EXPECT_EQ(G().sounds.field("RectangleSound")->asset(), "RectangleSd");
    EXPECT_EQ(G().sounds.field("chooseSound2")->asset(), "Chooseapuzzle2");
    std::vector<std::string> praise, pops;
    for (auto& s : G().sounds.praise()) praise.push_back(s->asset());
    for (auto& s : G().sounds.pops()) pops.push_back(s->asset());
    EXPECT_EQ(praise, (std::vector<std::string>{"Excellent", "Goodjob", "Great", "Welldone", "Youdidit"}));
    EXPECT_EQ(pops, (std::vector<std::string>{"balloon1", "balloon2", "balloon3"}));
    // pick: floor(random * length), every entry reachable
    struct { double r; size_t i; } cases[] = {{0.0, 0}, {0.1999, 0}, {0.2, 1}, {0.5, 2}, {0.8, 4}, {0.99999, 4}};
    for (auto c : cases) EXPECT_EQ(SoundCatalogue::pick(G().sounds.praise(), c.r), G().sounds.praise()[c.i]) << c.r;
}

// Re-creating the catalogue on a menu entry reuses the platform's decoded
// sounds, so a sound still playing is never freed.
TEST_F(Shell, RecreatedCatalogueSharesTheDecodedSounds) {
    SoundRef before = G().sounds.field("AppleSound");
    openTile(1);
    tap("Home_btn");
    EXPECT_EQ(G().sounds.field("AppleSound"), before);
}

TEST_F(Shell, PositionsAndLabels) {
    struct { int tile; int position; const char* label; } cases[] = {
        {1, 2, "F001"}, {2, 4, "F002"}, {3, 6, "F003"}, {4, 8, "F004"},
        {5, 10, "F005"}, {6, 12, "F006"}, {7, 14, "F007"}, {8, 16, "F017"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.tile);
        openTile(c.tile);
        EXPECT_EQ(app->currentPosition(), c.position);
        EXPECT_EQ(layout.labels.at(c.position), c.label);
        tap("Home_btn");
    }
}

TEST_F(Shell, EveryFieldIsInTheDumpAndUnsetReadsNull) {
    auto f = app->dumpFields();
    for (const char* k : {"Difficulty", "overlap", "count", "failcounter", "dragging", "musicPlaying", "movingtouch",
                          "difference", "newdragposition", "introsoundplayed", "startdragx", "startdragy",
                          "shuffledDeck", "delaytouch", "dragoffset"})
        EXPECT_TRUE(f.contains(k)) << k;
    EXPECT_TRUE(f["overlap"].is_null());
    EXPECT_TRUE(f["difference"].is_null());
    EXPECT_EQ(f["delaytouch"], 500.0);
    EXPECT_EQ(f["dragoffset"], 3.0);
}

// What the renderer decodes ahead: from the menu the boards of the tiles in view, the one
// nearest the centre first, then the menu's own panels; from a board its next stage or its
// celebration, and the menu; from a celebration only the menu (the next board is a tap away
// from the menu, not from there). The panels ahead: the menu's hidden settings card only.
TEST_F(Shell, PositionsAheadAreThoseOneStepAway) {
    ClipPtr strip = clip("swipedragA");
    for (int tile : {1, 3, 6}) {
        SCOPED_TRACE(tile);
        const double centre = env.stageWidth() / 2;
        strip->setX(strip->x() + centre - strip->find("option" + std::to_string(tile))->stagePosition().x);
        const std::vector<int> ahead = app->positionsAhead();
        ASSERT_GE(ahead.size(), 2u);
        EXPECT_EQ(ahead.front(), 2 * tile);  // board 00N is at position 2N
        EXPECT_EQ(ahead.back(), 1);
        double last = 0;
        for (size_t i = 0; i + 1 < ahead.size(); ++i) {  // on the stage, nearer the centre first
            const int n = ahead[i] / 2;
            const double x = strip->find("option" + std::to_string(n))->stagePosition().x;
            EXPECT_GT(x, -200) << n;
            EXPECT_LT(x, env.stageWidth() + 200) << n;
            EXPECT_GE(std::abs(x - centre), last) << n;
            last = std::abs(x - centre);
        }
    }
    const std::map<int, std::vector<int>> fromHere{{2, {3, 1}}, {3, {1}}, {14, {15, 1}}, {16, {17, 1}}, {17, {18, 1}}, {18, {1}}};
    for (const auto& [p, want] : fromHere) {
        reach(p);
        ASSERT_EQ(app->currentPosition(), p);
        EXPECT_EQ(app->positionsAhead(), want) << "from " << p;
        EXPECT_TRUE(app->panelsAhead().empty()) << "from " << p;
        tap("Home_btn");
    }
    // The settings card is made ahead on the menu while it is hidden.
    ASSERT_EQ(app->currentPosition(), 1);
    const std::vector<ClipPtr> panels = app->panelsAhead();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0], anyClip("settings"));
    EXPECT_FALSE(env.drawListOf(*panels[0]).empty());
    panels[0]->setVisible(true);
    EXPECT_TRUE(app->panelsAhead().empty());
}

}  // namespace
}  // namespace lp::test
