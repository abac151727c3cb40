// The catalogue against the content: every instance it names exists where it
// is needed, the positions follow the boards' order, and a bad boards file is
// reported by file and field.
#include <filesystem>
#include <algorithm>
#include <set>

#include "support/game_fixture.hpp"
#include "app/sound/sound_catalogue.hpp"

namespace lp::test {
namespace {

using Catalogue = GameFixture;

// True when an instance of that name spans the position, with both ends of first..last included.
// The search goes on past a matching name whose span misses, so one name may stand in several
// spans.
bool standsOn(const Layout& l, const std::string& name, int position) {
    for (const auto& i : l.instances)
        if (i.def.name == name && position >= i.first && position <= i.last) return true;
    return false;
}

TEST_F(Catalogue, EveryInstanceTheCatalogueNamesExistsOnItsPosition) {
    ASSERT_FALSE(boards.boards().empty());
    for (const auto& b : boards.boards()) {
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
        if (boards.isCelebration(b.next)) {
            EXPECT_TRUE(standsOn(layout, "startMC", b.next));
        }
    }
}

// What is loaded keeps to the rules the screen sequence and the menu rely on.
TEST_F(Catalogue, BoardTable) {
    const auto& all = boards.boards();
    int expected = 2;  // where the next first stage stands
    std::set<int> tiles;
    for (size_t i = 0; i < all.size(); ++i) {
        const PuzzleDef& b = all[i];
        SCOPED_TRACE(b.id);
        const bool followed = i + 1 < all.size() && all[i + 1].secondStage;
        if (b.secondStage) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(b.position, all[i - 1].position + 1);
            EXPECT_EQ(b.tile, 0);
            EXPECT_EQ(b.label, "");
            EXPECT_FALSE(layout.labels.count(b.position));
        } else {
            EXPECT_EQ(b.position, expected);
            EXPECT_EQ(layout.labels.at(b.position), "F" + b.id);
            EXPECT_EQ(boards.boardForTile(b.tile), &b);
            EXPECT_TRUE(tiles.insert(b.tile).second);
            EXPECT_TRUE(G().sounds.asset(b.categorySound)) << b.categorySound;
        }
        EXPECT_EQ(boards.boardAtPosition(b.position), &b);
        EXPECT_EQ(b.next, b.position + 1);
        EXPECT_EQ(boards.isCelebration(b.next), !followed);
        if (!followed) expected = b.position + 2;
        std::string dealt;
        for (const auto& s : b.slots) {
            EXPECT_EQ(s.piece.empty(), s.preplaced) << s.letter;
            if (!s.preplaced) dealt += s.letter;
            if (s.preplaced) {
                EXPECT_TRUE(b.secondStage) << s.letter;
            }
        }
        EXPECT_EQ(b.deck, dealt);
        EXPECT_TRUE(std::is_sorted(b.deck.begin(), b.deck.end()));
    }
    EXPECT_EQ(boards.recorderPosition(), expected);
    EXPECT_EQ(layout.positions, boards.recorderPosition());
    // The tiles no board names are locked, as the menu shows them.
    for (int t = 1; t <= 20; ++t) {
        if (!tiles.count(t)) {
            EXPECT_FALSE(boards.boardForTile(t)) << t;
        }
    }
    for (int t = 1; t <= 20; ++t) EXPECT_EQ(app->tileOpensBoard(t), tiles.count(t) == 1) << t;
}

// Handler names key listeners, ticker entries and delayed calls, so they show in
// traces: board 001 drops the suffix except on delayedNoTouch001, and the scene's
// second stage taps its own slots with the first stage's suffix.
TEST_F(Catalogue, EveryHandlerNameIsSpelledAsTheDesignNamesIt) {
    const PuzzleDef* b001 = boards.boardForTile(1);
    const PuzzleDef* b004 = boards.boardForTile(4);
    const PuzzleDef* s2 = boards.boardAtPosition(boards.boardForTile(8)->position + 1);
    ASSERT_TRUE(b001 && b004 && s2);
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
    for (const auto& b : boards.boards()) {
        G().goToPosition(b.secondStage ? b.position - 1 : b.position);
        if (b.secondStage) G().goToPosition(b.position);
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

// ---- boards.json by itself: the positions rule and the errors -----------------------------

// Board "a", the scene "s" with its second stage "s2", board "c".
const char* kFixture = R"({"startSlot": [512, 652], "editions": {"store": ["c"]}, "boards": [
 {"id": "a", "tile": 1, "tilePicture": "art/a", "category": "Fruit", "background": "art/bg", "tone": "#102030",
  "size": 150, "pieces": [{"picture": "art/a", "sound": "Apple", "place": [100, 100]}]},
 {"id": "s", "tile": 2, "tilePicture": "p/s", "category": "Space", "background": "art/bg", "tone": "#102030",
  "size": 150, "shadows": true, "tap": "say",
  "pieces": [{"slot": "C", "picture": "p/c", "sound": "Planet", "place": [1, 2]},
             {"slot": "D", "picture": "p/d", "sound": "Moon", "place": [3, 4], "size": 120}]},
 {"id": "s2", "secondStage": true, "pieces": [{"picture": "p/e", "sound": "Moon", "place": [5, 6]}],
  "preplaced": [{"slot": "C", "kept": true}, {"slot": "D"}]},
 {"id": "c", "tile": 3, "tilePicture": "p/c", "category": "Animals", "background": "art/bg", "tone": "#102030",
  "size": 150, "pieces": [{"picture": "p/l", "sound": "Lion", "place": [100, 100]}]}
]})";

std::vector<int> positionsOf(const BoardCatalogue& c) {
    std::vector<int> out;
    for (const auto& b : c.boards()) out.push_back(b.position);
    return out;
}

TEST(BoardsFile, PositionsFollowTheOrderAndASecondStageTakesItsFirstStagesPlaces) {
    BoardCatalogue c;
    const LoadReport r = parseBoards("boards.json", kFixture, c);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_EQ(positionsOf(c), (std::vector<int>{2, 4, 5, 7}));
    EXPECT_EQ(c.recorderPosition(), 9);
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(c.isCelebration(p), p == 3 || p == 6 || p == 8) << p;
    EXPECT_EQ(c.boardForTile(2)->label, "Fs");
    const PuzzleDef* s2 = c.boardAtPosition(5);
    ASSERT_TRUE(s2);
    EXPECT_TRUE(s2->secondStage);
    EXPECT_EQ(s2->tile, 0);
    EXPECT_EQ(s2->label, "");
    EXPECT_EQ(s2->tap, TapStyle::SayOnly);  // the scene's, from its first stage
    EXPECT_EQ(s2->deck, "A");
    struct { char letter; const char* piece; const char* target; const char* shadow; const char* sound; const char* tap; }
        slots[] = {{'A', "drags2_0", "drops2_0", "shadows2_0", "Moon", "dropA_Soundtaps"},
                   {'C', "", "drops_2", "", "Planet", "dropC_Soundtaps2"},
                   {'D', "", "drops_3n", "", "Moon", "dropD_Soundtaps2"}};
    ASSERT_EQ(s2->slots.size(), std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i) {
        const SlotDef& got = s2->slots[i];
        SCOPED_TRACE(slots[i].letter);
        EXPECT_EQ(got.letter, slots[i].letter);
        EXPECT_EQ(got.piece, slots[i].piece);
        EXPECT_EQ(got.target, slots[i].target);
        EXPECT_EQ(got.shadow, slots[i].shadow);
        EXPECT_EQ(got.sound, slots[i].sound);
        EXPECT_EQ(got.tapHandler, slots[i].tap);
        EXPECT_EQ(got.preplaced, got.piece.empty());
    }
}

// Each case edits one field of the fixture: the error names the file and the field, a
// board with a bad or missing field is left out (its second stage with it), and the
// boards after it keep their positions.
TEST(BoardsFile, ABadFieldIsReportedByFileAndFieldAndOnlyItsBoardIsLeftOut) {
    using json = nlohmann::json;
    const struct {
        const char* pointer;  // the field edited ("" : removed when `value` is null)
        json value;
        const char* says;
        std::vector<int> left;  // the positions of the boards kept
    } cases[] = {
        {"/boards/0/pieces/0/sound", nullptr, "boards.json: boards[0].pieces[0].sound: missing", {4, 5, 7}},
        {"/boards/0/tile", "one", "boards.json: boards[0].tile: expected a whole number from 1 to 1000", {4, 5, 7}},
        {"/boards/3/pieces/0/place", json::array({1}), "boards.json: boards[3].pieces[0].place: expected [X, Y]",
         {2, 4, 5}},
        {"/boards/1/tone", "dark", "boards.json: boards[1].tone: expected a colour", {2, 7}},
        {"/boards/2/preplaced/1/slot", "K", "boards.json: boards[2].preplaced[1].slot: the first stage s deals no slot K",
         {2, 4, 7}},
        {"/boards/0/secondStage", true,
         "boards.json: boards[0].secondStage: a second stage follows the first stage of its board", {4, 5, 7}},
        {"/boards/3/tile", 2, "boards.json: boards[3].tile: tile 2 opens another board", {2, 4, 5}},
        {"/boards/2/tile", 4, "boards.json: boards[2].tile: unknown field", {2, 4, 5, 7}},
        {"/boards/1/name", "Big Cats", "boards.json: boards[1].name: expected a plain name", {2, 7}},
        {"/boards/3/pieces/0/sound", "Lino", "boards.json: boards[3].pieces[0].sound: unknown sound \"Lino\"",
         {2, 4, 5, 7}},
        // an edition's list names boards of the file; a bad one leaves every board in
        {"/editions", json::array({"a"}), "boards.json: editions: expected an object", {2, 4, 5, 7}},
        {"/editions", {{"store", "a"}}, "boards.json: editions.store: expected an array of board ids", {2, 4, 5, 7}},
        {"/editions", {{"store", {"a", "x"}}}, "boards.json: editions.store[1]: expected the id of a board",
         {2, 4, 5, 7}},
        {"/editions", {{"store", {"s2"}}}, "boards.json: editions.store[0]: expected the id of a board of this file "
                                           "(not of a second stage)", {2, 4, 5, 7}},
        {"/editions", {{"store", {"c", "a", "c"}}}, "boards.json: editions.store[2]: board \"c\" is listed twice",
         {2, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        json doc = json::parse(kFixture);
        if (c.value.is_null()) {
            const json::json_pointer ptr(c.pointer);
            doc[ptr.parent_pointer()].erase(ptr.back());
        } else {
            doc[json::json_pointer(c.pointer)] = c.value;
        }
        BoardCatalogue got;
        const LoadReport r = parseBoards("boards.json", doc.dump(), got, {nullptr, isSpoken});
        ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "" : r.errors.front());
        EXPECT_NE(r.errors.front().find(c.says), std::string::npos) << r.errors.front();
        EXPECT_EQ(positionsOf(got), c.left);
    }
    BoardCatalogue none;
    EXPECT_NE(parseBoards("boards.json", "{\"boards\": 3}", none).errors.front().find("boards.json: boards: expected an array"),
              std::string::npos);
    EXPECT_TRUE(none.boards().empty());
}

// Against the layouts: a piece that does not show its picture, a tile picture no layout
// has and a label the manifest does not give are reported, and the board is kept. A
// board whose instances are missing is not (its layout's error says it, and the menu).
TEST(BoardsFile, NamesTheLayoutsLackAreReported) {
    const char* boardsText = R"({"boards": [{"id": "a", "tile": 1, "tilePicture": "art/tile", "category": "Fruit",
        "background": "art/bg", "tone": "#102030", "size": 150,
        "pieces": [{"picture": "art/a", "sound": "Apple", "place": [1, 2]}, {"picture": "art/b", "sound": "Pear", "place": [3, 4]}]}]})";
    const char* layoutText = R"({"instances": [
        {"name": "bg", "positions": [2, 2], "frames": [{"layers": [{"type": "image", "image": "art/bg", "w": 9, "h": 9}]}]},
        {"name": "draga_0", "positions": [2, 2], "frames": [{"layers": [{"type": "image", "image": "art/x", "w": 9, "h": 9}]}]},
        {"name": "dropa_0", "positions": [2, 2]},
        {"name": "dropa_1", "positions": [2, 2]},
        {"name": "draga_1", "positions": [2, 2], "frames": [{"layers": [{"type": "image", "image": "art/b", "w": 9, "h": 9}]}]}
    ]})";
    Layout layout;
    layout.positions = 4;  // the recorder's, after the celebration
    const LoadReport lr = parseLayout("layouts/a.json", layoutText, layout);
    ASSERT_TRUE(lr.ok()) << lr.errors.front();
    BoardCatalogue c;
    const LoadReport r = parseBoards("boards.json", boardsText, c, {&layout, isSpoken});
    const std::vector<std::string> says = {
        "boards.json: boards[0].pieces[0].picture: draga_0 does not show \"art/a\"",
        "boards.json: boards[0].tilePicture: no picture \"art/tile\" in the layouts",
        "boards.json: boards[0].id: the manifest labels position 2 nothing, not \"Fa\"",
    };
    ASSERT_EQ(r.errors.size(), says.size());
    for (size_t i = 0; i < says.size(); ++i) EXPECT_EQ(r.errors[i].rfind(says[i], 0), 0u) << r.errors[i];
    EXPECT_EQ(positionsOf(c), (std::vector<int>{2}));
    layout.instances.pop_back();  // draga_1
    EXPECT_TRUE(parseBoards("boards.json", boardsText, c, {&layout, isSpoken}).ok());
}

TEST_F(Catalogue, EverySoundAssetAndTheMusicAreShipped) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(LP_SOURCE_DIR) / "content";
    // Only the presence of each file is tested, not whether it decodes. Asset names carry no
    // extension, so .ogg is added here.
    for (const auto& d : soundAssets()) EXPECT_TRUE(fs::exists(dir / "sounds" / (std::string(d.asset) + ".ogg"))) << d.asset;
    EXPECT_TRUE(fs::exists(dir / "music.mp3"));
}

}  // namespace
}  // namespace lp::test
