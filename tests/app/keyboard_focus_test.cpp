// Keyboard and switch play (the focus ring over tiles, targets, balloons and
// Home), and the tap-to-move setting's store and check box.
#include <algorithm>

#include "app/keyboard_focus.hpp"
#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

// Plays the whole game by keys, taps and ticks, and checks the focus, the switch scan and the
// tap-to-move setting by what they leave behind: the focused clip, board counters, trace records,
// sounds and flushed stores. A test first reaches a screen, then presses keys, and lets ticks pass
// wherever a glide, a shield, a sound or a scan step needs time, at 60 ticks a second. The two
// derived fixtures fill in settings before the game starts, to try values given for one run and
// values from a settings file.
class Keys : public GameFixture {
protected:
    KeyboardFocus& focus() { return app->focus(); }
    std::string focusedName() { return focus().focused() ? focus().focused()->name() : ""; }
    // A piece and its target share a slot index, so F().drop[slotOf(piece)] is where the piece
    // belongs. Callers index with the result unchecked, so pass a piece of the current board: -1
    // means it is in no slot.
    int slotOf(const ClipPtr& piece) {
        for (int i = 0; i < kSlots; ++i)
            if (F().drag[i] == piece) return i;
        return -1;
    }
    // Tabs until the focus is on `c` (at most n presses).
    bool tabTo(const ClipPtr& c, int n = 25) {
        // The focus is compared before each press, so nothing is pressed when it is already on
        // `c`; the comparison after the loop covers the last press.
        for (int i = 0; i < n && focus().focused() != c; ++i) key("Tab");
        return focus().focused() == c;
    }
    void openSettings() {
        Point b = at("Settings_btn");
        down(3, b.x, b.y);
        // The button is held, not tapped: 179 ticks are just under 3 s. Callers use the panel as
        // soon as this returns.
        ticks(179);
        up(3, b.x, b.y);
    }
};

TEST_F(Keys, OnTheMenuTheFocusWalksTheTilesInStripOrderAndKeepsTheTileOnScreen) {
    key("Tab");
    EXPECT_EQ(focusedName(), "option1");
    // Right and Down step forward just as Tab does, from option1 over option2 to option3.
    key("Right");
    key("Down");
    EXPECT_EQ(focusedName(), "option3");
    key("Shift+Tab");
    // Three steps back by three different keys: option3 to option2, option1, then round to
    // option20.
    key("Left");
    key("Up");  // back past the first to the last
    EXPECT_EQ(focusedName(), "option20");
    ClipPtr last = focus().focused();
    // Local bounds are mapped to the stage because the strip scrolls; the tile's own x would not
    // tell whether it can be seen.
    const Rect r = last->stageTransform().mapRect(last->localBounds());
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, 1024) << "the strip scrolled the last tile into view";
    std::vector<std::string> order;
    // The trace has one record for each move of the focus, so six moves must give six names, the
    // wrap included.
    for (const auto& f : trace.of("focus")) order.push_back(f["clip"]);
    EXPECT_EQ(order, (std::vector<std::string>{"option1", "option2", "option3", "option2", "option1", "option20"}));
    key("Escape");
    key("back");
    EXPECT_EQ(focusedName(), "option20") << "other keys leave the focus alone";
}

TEST_F(Keys, ReturnOrSpaceOpensTheFocusedTileWithoutAnyTouch) {
    // Guards the premise: a value left by an earlier touch could hide that the key path depends on
    // one.
    ASSERT_FALSE(F().difference.isSet()) << "no touch has ended on the strip yet";
    key("Tab");
    key("Tab");
    key("Space");
    // Two Tabs reach option2. Tile 1's board is position 2 and its celebration 3, so tile 2's
    // board is 4.
    EXPECT_EQ(app->currentPosition(), 4);
    EXPECT_FALSE(focus().focused()) << "a new screen starts without a focus";
    EXPECT_FALSE(clip("FocusRing1"));
}

TEST_F(Keys, TheRingIsThickShapedAboveEverythingAndTakesNoTouch) {
    openTile(1);
    key("Tab");
    ClipPtr ring = clip("FocusRing1");
    ASSERT_TRUE(ring);
    // The last child of the root is drawn on top, so being at the back of the list means lying
    // above everything.
    EXPECT_EQ(G().env.root()->children().back(), ring);
    EXPECT_FALSE(ring->touchable());
    // The frame is two bands, outer and inner; it is their sum that must be at least 6 thick.
    EXPECT_GE(ring->childByName("outerTop")->height() + ring->childByName("innerTop")->height(), 6);
    EXPECT_GT(ring->childByName("cornerTLh")->height(), ring->childByName("outerTop")->height())
        << "corner brackets stand out of the frame";
    // it surrounds the focused target
    const Rect t = focus().focused()->stageTransform().mapRect(focus().focused()->localBounds());
    EXPECT_LT(ring->x(), t.x);
    EXPECT_GT(ring->x() + ring->width(), t.x + t.w);
    // a piece brought up later does not cover it
    Point p = F().shuffledDeck.front()->stagePosition();
    down(1, p.x, p.y);
    // Pressing on the piece brings it up, and the ring gets this one tick to be back on top.
    ticks(1);
    EXPECT_EQ(G().env.root()->children().back(), ring);
    // a touch on the ring's frame reaches what lies beneath
    up(1, p.x, p.y);
    // A point 2 in from the ring's left edge at half its height lies on the frame. An empty hit
    // passes too, as there may be nothing beneath.
    ClipPtr hit = G().env.hitTest(ring->x() + 2, ring->y() + ring->height() / 2);
    EXPECT_TRUE(!hit || hit->name() != "FocusRing1");
}

// The ring, brackets and all, stays whole on the stage: at the strip's first tile
// and round the balloons near the edges it moves in where it must, and still
// surrounds what of the focused thing is on the stage.
TEST_F(Keys, TheRingStaysWholeOnTheStage) {
    const double W = G().layout.stageWidth, H = G().layout.stageHeight;
    int checked = 0, atEdge = 0;
    // ASSERT_TRUE in here leaves the lambda, not the test, and skips the count below. The final
    // check on `checked` therefore also shows that no call broke off early.
    auto check = [&](const std::string& where) {
        ClipPtr ring = clip("FocusRing1");
        ASSERT_TRUE(ring && focus().focused()) << where;
        const Rect r = ring->stageTransform().mapRect(ring->localBounds());
        const Rect t = focus().focused()->stageTransform().mapRect(focus().focused()->localBounds());
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= W && r.y + r.h <= H)
            << where << " (" << focusedName() << "): the ring is cut by the stage's edge: " << r.x << "," << r.y << " "
            << r.w << "x" << r.h;
        // Surrounding is asked for only when the target is wholly on the stage; a ring kept inside
        // the edges cannot enclose a balloon that is partly below them.
        if (t.x >= 0 && t.y >= 0 && t.x + t.w <= W && t.y + t.h <= H) {
            EXPECT_TRUE(r.x <= t.x && r.y <= t.y && r.x + r.w >= t.x + t.w && r.y + r.h >= t.y + t.h)
                << where << " (" << focusedName() << "): the ring does not surround it";
        }
        ++checked;
        // Counts targets less than 20 from an edge, where the ring may have to move in. Without
        // such cases the test would pass and prove little.
        atEdge += t.x < 20 || t.y < 20 || t.x + t.w > W - 20 || t.y + t.h > H - 20;
    };
    key("Tab");
    ASSERT_EQ(focusedName(), "option1");
    check("the menu's first tile");
    reach(3);
    ticks(240);  // balloons rise into view
    for (int i = 0; i < 12; ++i) {
        key("Tab");
        check("the celebration");
    }
    // One menu tile and twelve stops on the celebration.
    EXPECT_EQ(checked, 13);
    EXPECT_GE(atEdge, 2) << "the cases at the edge were not reached";
}

TEST_F(Keys, OnABoardTheFocusIsOnTheUnplacedTargetsInReadingOrder) {
    openTile(1);
    F().overlap = 60;
    std::vector<ClipPtr> seen;
    for (int i = 0; i < 6; ++i) {
        key("Tab");
        seen.push_back(focus().focused());
    }
    for (size_t i = 1; i < seen.size(); ++i) {
        // Targets less than 60 apart in height count as one row, where x must grow; otherwise the
        // next one must lie lower.
        const bool sameRow = std::abs(seen[i]->y() - seen[i - 1]->y()) < 60;
        EXPECT_TRUE(sameRow ? seen[i]->x() > seen[i - 1]->x() : seen[i]->y() > seen[i - 1]->y()) << i;
    }
    // The board has six targets, so the seventh press comes back to the first.
    key("Tab");
    EXPECT_EQ(focus().focused(), seen[0]) << "round again";
    // place one piece: its target leaves the list
    ClipPtr target = F().drop[slotOf(F().shuffledDeck.front())];
    ASSERT_TRUE(tabTo(target));
    key("Return");
    // Return starts a glide, and the target's alpha is 1 only once the piece has arrived.
    ticks(20);
    ASSERT_EQ(target->alpha(), 1);
    // Five targets are left, so six presses go all the way round and would meet the placed one if
    // it were still listed.
    for (int i = 0; i < 6; ++i) {
        key("Tab");
        EXPECT_NE(focus().focused(), target);
    }
}

TEST_F(Keys, ReturnOnTheOwnTargetPlacesAndOnAnotherCountsAFailedDrop) {
    openTile(1);
    F().overlap = 60;
    ClipPtr piece = F().shuffledDeck.front();
    ClipPtr own = F().drop[slotOf(piece)];
    ClipPtr other;
    // Ends with the last target that is not the piece's own; empty slots are passed over.
    for (int i = 0; i < kSlots; ++i)
        if (F().drop[i] && F().drop[i] != own) other = F().drop[i];
    // Starts the sound list afresh, so that the count of "dragstart" at the end covers just the
    // attempts below.
    clearCalls();
    ASSERT_TRUE(tabTo(other));
    key("Return");
    EXPECT_EQ(F().failcounter, 1);
    EXPECT_TRUE(clip("notouch"));
    key("Return");  // during the shield: nothing
    EXPECT_EQ(F().failcounter, 1);
    // Outlasts the shield put up by the failed drop; a key pressed under it would be ignored, as
    // just seen.
    waitMs(500);
    ASSERT_TRUE(tabTo(own));
    key("Space");
    EXPECT_NE(own->alpha(), 1) << "it glides first";
    ticks(19);
    EXPECT_EQ(own->alpha(), 1);
    // Once placed, the piece itself leaves the stage and its target, now opaque, stands in its
    // place.
    EXPECT_FALSE(piece->onStage());
    const auto s = sounds();
    // The failed drop and the placing make two; the Return pressed during the shield adds none.
    EXPECT_EQ(std::count(s.begin(), s.end(), "dragstart"), 2) << "each attempt picks the piece up, as a drag does";
    EXPECT_EQ(trace.of("lift").size(), 2u);
}

TEST_F(Keys, OnACelebrationTheFocusIsOnTheBalloonsInViewAndHome) {
    reach(3);
    ticks(240);  // balloons rise into view
    std::vector<ClipPtr> list;
    key("Tab");
    ClipPtr first = focus().focused();
    ASSERT_TRUE(first);
    // Twelve stops may go round more than once, so the list can hold a clip twice; the checks
    // below do not mind.
    for (int i = 0; i < 12 && list.size() < 12; ++i) {
        list.push_back(focus().focused());
        key("Tab");
    }
    EXPECT_NE(std::find_if(list.begin(), list.end(), [](const ClipPtr& c) { return c->name() == "Home_btn"; }),
              list.end());
    for (const ClipPtr& c : list)
        if (c->name() != "Home_btn") {
            EXPECT_EQ(c->cls().name, "Balloon");
            EXPECT_LT(c->y(), 768);
        }
    // Return bursts the focused balloon; the ring follows a rising one
    while (focus().focused()->name() == "Home_btn") key("Tab");
    ClipPtr balloon = focus().focused();
    ClipPtr ring = clip("FocusRing1");
    // y grows downwards, so a rising ring has a smaller y later.
    const double y0 = ring->y();
    ticks(30);
    EXPECT_LT(ring->y(), y0) << "the ring rises with its balloon";
    clearCalls();
    key("Return");
    // The burst starts at frame 11 of the balloon's clip.
    EXPECT_GE(balloon->currentFrame(), 11);
    EXPECT_EQ(F().count, 1);
    EXPECT_EQ(sounds().back(), "b1");
    while (focusedName() != "Home_btn") key("Tab");
    key("Return");
    EXPECT_EQ(app->currentPosition(), 1);
}

TEST_F(Keys, WithAPanelOpenTheFocusIsOnItsControls) {
    openSettings();
    key("Tab");
    EXPECT_EQ(focusedName(), "EasyCheckbox");
    key("Tab");
    // Easy is the panel's first control and Hard the third, so two more Tabs reach it. Return sets
    // the difficulty at once, before OK.
    key("Tab");
    key("Return");
    EXPECT_EQ(F().Difficulty, std::optional<std::string>("Hard"));
    while (focusedName() != "okbtn") key("Tab");
    key("Return");
    EXPECT_FALSE(anyClip("settings")->visible());
    key("Tab");
    EXPECT_EQ(focusedName().rfind("option", 0), 0u) << "closed: back on the tiles";
}

// ---- one switch ----------------------------------------------------------------------

TEST_F(Keys, ScanningStepsOnByItselfAndWaitsWhileTheGameSpeaks) {
    audio.lengths["Fruit"] = 1500;
    // Drops the sound loaded with its old length; the 1500 ms count once it is loaded again.
    audio.cache.erase("Fruit");
    G().goToPosition(1);  // the catalogue takes the sound again
    focus().setScanMs(1000);
    ticks(59);  // 983 ms
    EXPECT_TRUE(trace.of("focus").empty());
    ticks(1);
    EXPECT_EQ(focusedName(), "option1");
    ticks(60);
    EXPECT_EQ(focusedName(), "option2");
    // Goes back from option2 to option1 and restarts the wait, so the 59 ticks that follow stay
    // one short of a step.
    key("Shift+Tab");
    ticks(59);
    EXPECT_EQ(focusedName(), "option1") << "a key press starts the wait again";
    key("Return");  // says "Fruit" for 1.5 s on board 001
    ASSERT_EQ(app->currentPosition(), 2);
    // Longer than the 1 s step but shorter than the 1.5 s sound, so only the speech can be holding
    // the focus back.
    ticks(66);      // 1.1 s
    EXPECT_FALSE(focus().focused()) << "no step while the category sound plays";
    // 96 ticks in all, or 1.6 s, which is past the end of the sound.
    ticks(30);
    EXPECT_TRUE(focus().focused()) << "the step comes once it has ended";
}

TEST_F(Keys, TheScanButtonStepsThroughItsChoicesAndOkSavesAndStartsIt) {
    openSettings();
    ClipPtr button = anyClip("ScanButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Scan: off");
    // Each tap moves one choice on: off, 1 s, 2 s.
    tap("ScanButton");
    tap("ScanButton");
    EXPECT_EQ(button->text(), "Scan: 2 s");
    EXPECT_TRUE(trace.of("focus").empty()) << "not before the panel's save";
    tap("okbtn");
    EXPECT_EQ(storage.stores["SwitchScan"]->flushed, (std::map<std::string, std::string>{{"ScanMs", "2000"}}));
    ticks(120);
    EXPECT_EQ(focusedName(), "option1") << "two seconds after OK the focus steps on by itself";
    G().goToPosition(1);  // read back at the next menu entry
    ticks(121);
    EXPECT_EQ(focusedName(), "option1");
    openSettings();
    // Goes on from 2 s and past the end of the choices: 5 s is followed by off, then 1 s.
    for (const char* label : {"Scan: 3 s", "Scan: 5 s", "Scan: off", "Scan: 1 s"}) {
        tap("ScanButton");
        EXPECT_EQ(anyClip("ScanButton")->text(), label);
    }
}

// What the store holds, read as the step: only whole numbers of 500 to 5000 ms count.
TEST_F(Keys, AStoredScanStepOutside500To5000MsIsOff) {
    struct Case { const char* stored; bool scans; };
    for (const Case& c : {Case{"1500", true}, Case{"500", true}, Case{"5000", true}, Case{"499", false},
                          Case{"5001", false}, Case{"abc", false}, Case{"-1000", false}, Case{"", false}}) {
        storage.open("SwitchScan")->set("ScanMs", c.stored);
        G().goToPosition(1);
        // Forgets the steps of the case before, which would make an off value look like scanning.
        trace.records.clear();
        // 301 ticks, one more than the longest step allowed, 5000 ms, needs. 500 and 5000
        // themselves still scan; 499 and 5001 do not.
        ticks(5 * 60 + 1);
        EXPECT_EQ(!trace.of("focus").empty(), c.scans) << c.stored;
    }
}

// ---- the setting ---------------------------------------------------------------------

TEST_F(Keys, TheCheckBoxChangesTapToMoveAndOkSavesItOnlyWhenChanged) {
    openSettings();
    ClipPtr box = anyClip("TapCheckbox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentFrame(), 1);
    M().settings().settingsButton("saveSettings");
    // count() comes first because operator[] would add an empty entry and the arrow would then
    // follow a null pointer.
    EXPECT_FALSE(storage.stores.count("TapToPlace") && storage.stores["TapToPlace"]->flushes)
        << "an untouched box writes nothing";
    openSettings();
    tap("TapCheckbox");
    EXPECT_EQ(box->currentFrame(), 2);
    // The tick takes effect in the game at once; OK is what writes it to the store.
    EXPECT_TRUE(F().TapToPlace);
    tap("okbtn");
    auto store = storage.stores["TapToPlace"];
    EXPECT_EQ(store->flushed, (std::map<std::string, std::string>{{"TapToPlace", "on"}}));
    // the next menu entry reads it back, and the panel shows it ticked
    G().goToPosition(1);
    EXPECT_TRUE(F().TapToPlace);
    openSettings();
    EXPECT_EQ(anyClip("TapCheckbox")->currentFrame(), 2);
    tap("TapCheckbox");
    tap("okbtn");
    EXPECT_EQ(store->flushed.at("TapToPlace"), "off");
    // One flush for on and one for off; reading the setting back at menu entry writes nothing.
    EXPECT_EQ(store->flushes, 2);
}

// --tap-to-place and --scan: for one run, over what the store holds, which stays as it was.
class ForOneRun : public Keys {
public:
    void SetUp() override {
        // The store gets the opposite toggle and another step, so on and 1000 can come from
        // nowhere but the run's settings. All of it must be in place before GameFixture::SetUp()
        // starts the game.
        settings.toggle("tap-to-place").forRun = true;
        settings.runScanMs = 1000;
        storage.open("TapToPlace")->set("TapToPlace", "off");
        storage.open("SwitchScan")->set("ScanMs", "3000");
        GameFixture::SetUp();
    }
};

TEST_F(ForOneRun, TapToMoveAndTheScanHoldOverTheStoreAndLeaveItAlone) {
    EXPECT_TRUE(F().TapToPlace);
    EXPECT_EQ(focus().scanMs(), 1000);
    openSettings();
    EXPECT_EQ(anyClip("TapCheckbox")->currentFrame(), 2);
    EXPECT_EQ(anyClip("ScanButton")->text(), "Scan: 1 s");
    tap("okbtn");
    G().goToPosition(1);
    EXPECT_TRUE(F().TapToPlace);
    EXPECT_EQ(focus().scanMs(), 1000);
    // OK was pressed with both controls showing the run's values, and even that must not write
    // them to the store.
    for (const char* store : {"TapToPlace", "SwitchScan"}) EXPECT_EQ(storage.stores[store]->flushes, 0) << store;
}

// tap-to-place and scan in a settings file: the defaults until a grown-up chooses.
class FileDefaults : public Keys {
public:
    void SetUp() override {
        // No store is filled here, so the game has just these defaults to go by.
        settings.toggle("tap-to-place").byDefault = true;
        settings.scanMs = 2000;
        GameFixture::SetUp();
    }
};

TEST_F(FileDefaults, TheSettingsFileSetsTapToMoveAndTheScanUntilAGrownUpChooses) {
    EXPECT_TRUE(F().TapToPlace);
    EXPECT_EQ(focus().scanMs(), 2000);
    // A grown-up turns both off in the panel: the store keeps it, and the file no longer holds.
    openSettings();
    EXPECT_EQ(anyClip("TapCheckbox")->currentFrame(), 2);
    tap("TapCheckbox");
    // From 2 s it takes three rounds: 3 s, 5 s, off. OK closes the panel, so each round but the
    // last opens it again; the limit of 8 ends the loop if off never comes.
    for (int i = 0; i < 8 && focus().scanMs() != 0; ++i) {
        tap("ScanButton");
        tap("okbtn");
        if (focus().scanMs() != 0) openSettings();
    }
    EXPECT_EQ(storage.stores["TapToPlace"]->flushed.at("TapToPlace"), "off");
    EXPECT_EQ(focus().scanMs(), 0);
    // A new menu entry reads the store again; the stored off and 0 must win over the file's on and
    // 2000.
    G().goToPosition(1);
    EXPECT_FALSE(F().TapToPlace);
    EXPECT_EQ(focus().scanMs(), 0);
}

}  // namespace
}  // namespace lp::test
