// The catalogue against the content: every instance it names exists where it
// is needed, and the tables hold what the boards say.
#include <filesystem>
#include <set>

#include "support/game_fixture.hpp"
#include "app/sound/sound_catalogue.hpp"

namespace lp::test {
namespace {

using Catalogue = GameFixture;

bool standsOn(const Layout& l, const std::string& name, int position) {
    for (const auto& i : l.instances)
        if (i.def.name == name && position >= i.first && position <= i.last) return true;
    return false;
}

TEST_F(Catalogue, EveryInstanceTheCatalogueNamesExistsOnItsPosition) {
    for (const auto& b : puzzleCatalogue()) {
        SCOPED_TRACE(b.id);
        for (const char* common : {"startMC", "notouch", "myarrow", "bounceMC", "Home_btn"})
            EXPECT_TRUE(standsOn(layout, common, b.position)) << common;
        for (const auto& s : b.slots) {
            if (!s.piece.empty()) {
                EXPECT_TRUE(standsOn(layout, s.piece, b.position)) << s.piece;
            }
            EXPECT_TRUE(standsOn(layout, s.target, b.position)) << s.target;
            if (!s.shadow.empty()) {
                EXPECT_TRUE(standsOn(layout, s.shadow, b.position)) << s.shadow;
            }
            EXPECT_TRUE(G().sounds.asset(s.sound)) << s.sound;
        }
        EXPECT_TRUE(standsOn(layout, "Home_btn", b.next)) << "Home on the following position";
    }
    for (int c : {3, 5, 7, 9, 11, 13, 15, 18}) {
        EXPECT_TRUE(standsOn(layout, "startMC", c)) << c;
        EXPECT_TRUE(standsOn(layout, "Home_btn", c)) << c;
    }
}

TEST_F(Catalogue, BoardTable) {
    struct { const char* id; int position; int tile; const char* sound; const char* deck; int next; } rows[] = {
        {"001", 2, 1, "Fruit", "ABCDEF", 3},        {"002", 4, 2, "Fruit", "ABCDEFG", 5},
        {"003", 6, 3, "Vegetables", "ABCDEFGH", 7}, {"004", 8, 4, "Animals", "ABCDEFG", 9},
        {"005", 10, 5, "Animals", "ABCDEFGH", 11},  {"006", 12, 6, "Shapes", "ABCDEFGHIJK", 13},
        {"007", 14, 7, "Numbers", "ABCDEFGHIJ", 15}, {"017", 16, 8, "Space", "DEFJ", 17},
        {"017b", 17, 0, "", "BCGHIK", 18}};
    ASSERT_EQ(puzzleCatalogue().size(), std::size(rows));
    for (auto r : rows) {
        const PuzzleDef* b = boardAtPosition(r.position);
        ASSERT_TRUE(b) << r.id;
        EXPECT_EQ(b->id, r.id);
        EXPECT_EQ(b->tile, r.tile);
        EXPECT_EQ(b->categorySound, r.sound);
        EXPECT_EQ(b->deck, r.deck);
        EXPECT_EQ(b->next, r.next);
    }
    EXPECT_EQ(boardAtPosition(6)->slot('F')->piece, "drag003_5");
    EXPECT_EQ(boardAtPosition(12)->slot('K')->piece, "drag006_10");
    EXPECT_EQ(boardAtPosition(12)->slot('I')->sound, "RectangleSd");
    EXPECT_EQ(boardAtPosition(2)->slot('F')->sound, "Banana");
    EXPECT_EQ(boardAtPosition(4)->slot('C')->sound, "Bananas");
    std::string sevens;
    for (const auto& s : boardAtPosition(14)->slots) sevens += s.sound + " ";
    EXPECT_EQ(sevens, "b9 b8 b7 b6 b5 b4 b3 b2 b10 b1 ");
    const PuzzleDef* s2 = boardAtPosition(17);
    EXPECT_EQ(s2->slot('E')->target, "drop017_4n");
    EXPECT_EQ(s2->slot('D')->tapHandler, "dropD_Soundtap017b");
    EXPECT_EQ(s2->slot('K')->tapHandler, "dropK_Soundtap017");
}

// Handler names key listeners, ticker entries and delayed calls, so they show in
// traces: board 001 drops the suffix except on delayedNoTouch001, and the scene's
// second stage taps its own slots with the first stage's suffix.
TEST(CatalogueKeys, EveryHandlerNameIsSpelledAsTheDesignNamesIt) {
    const PuzzleDef* b001 = boardAtPosition(2);
    const PuzzleDef* b004 = boardAtPosition(8);
    const PuzzleDef* s2 = boardAtPosition(17);
    struct { const PuzzleDef* b; Handler h; char slot; const char* key; } cases[] = {
        {b004, Handler::DragBegin, 'C', "dragC_Touch004BeginHandler"},
        {b004, Handler::DragEnd, 'C', "dragC_Touch004EndHandler"},
        {b004, Handler::DragMove, 'C', "dragC_onTouch004Move"},
        {b004, Handler::DragBounds, 'C', "dragC004_DragBounds"},
        {b004, Handler::TargetTap, 'C', "dropC_Soundtap004"},
        {b004, Handler::Home, 'A', "HomeHandler004"},
        {b004, Handler::UpdateArrow, 'A', "updateArrow004"},
        {b004, Handler::DelayedNoTouch, 'A', "delayedNoTouch004"},
        {b001, Handler::DragBegin, 'A', "dragA_Touch001BeginHandler"},
        {b001, Handler::DragBounds, 'F', "dragF001_DragBounds"},
        {b001, Handler::Home, 'A', "HomeHandler"},
        {b001, Handler::UpdateArrow, 'A', "updateArrow"},
        {b001, Handler::DelayedNoTouch, 'A', "delayedNoTouch001"},
        {s2, Handler::DragMove, 'K', "dragK_onTouch017bMove"},
        {s2, Handler::TargetTap, 'K', "dropK_Soundtap017"},
        {s2, Handler::TargetTap, 'D', "dropD_Soundtap017b"},
        {s2, Handler::UpdateArrow, 'A', "updateArrow017b"},
        {s2, Handler::DelayedNoTouch, 'A', "delayedNoTouch017b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.b->key(c.h, c.slot), c.key) << c.b->id << " " << c.slot;
}

// Targets of one board stand far enough apart that a piece never snaps onto a
// neighbour's place, and pieces and targets are big enough for a small finger.
TEST_F(Catalogue, TargetsAreLargeAndWellApart) {
    for (const auto& b : puzzleCatalogue()) {
        G().goToPosition(b.position == 17 ? 16 : b.position);
        if (b.position == 17) G().goToPosition(17);
        std::vector<ClipPtr> targets;
        for (const auto& s : b.slots) targets.push_back(anyClip(s.target));
        for (size_t i = 0; i < targets.size(); ++i) {
            ASSERT_TRUE(targets[i]);
            EXPECT_GE(targets[i]->width(), 110) << targets[i]->name();
            EXPECT_LE(targets[i]->width(), 180) << targets[i]->name();
            if (!b.slots[i].preplaced) {
                EXPECT_LT(targets[i]->alpha(), 1) << targets[i]->name();
            }
            for (size_t j = i + 1; j < targets.size(); ++j) {
                const double dx = targets[i]->x() - targets[j]->x(), dy = targets[i]->y() - targets[j]->y();
                EXPECT_GE(std::max(std::fabs(dx), std::fabs(dy)), 2 * 60.0)
                    << targets[i]->name() << " and " << targets[j]->name();
            }
        }
    }
}

TEST_F(Catalogue, EverySoundAssetAndTheMusicAreShipped) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(LP_SOURCE_DIR) / "content";
    for (const auto& d : soundAssets()) EXPECT_TRUE(fs::exists(dir / "sounds" / (std::string(d.asset) + ".ogg"))) << d.asset;
    EXPECT_TRUE(fs::exists(dir / "music.mp3"));
}

}  // namespace
}  // namespace lp::test
