// A tapped board whose package is still on its way (the browser's): the menu stays live and
// the board opens when the package came, unless play moved on meanwhile.
#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

using BoardPackage = GameFixture;

TEST_F(BoardPackage, TheTappedBoardOpensOnceItsPackageCame) {
    packages.away = {"board-001"};
    clearCalls();
    openTile(1);
    EXPECT_EQ(packages.fetched, std::vector<std::string>{"board-001"}) << "the celebration's is at hand";
    EXPECT_TRUE(M().tileWaiting());
    ticks(30);
    EXPECT_EQ(G().position(), 1) << "the menu stays while the package is on its way";
    EXPECT_EQ(sounds(), std::vector<std::string>{}) << "the tap's category name waits with the board";
    packages.arrive("board-001");
    ticks(1);
    EXPECT_EQ(G().position(), G().positionOf("F001"));
    EXPECT_EQ(sounds(), std::vector<std::string>{"Fruit"});
    EXPECT_FALSE(M().tileWaiting());
    EXPECT_TRUE(clip("Home_btn"));
}

// What happens on the menu while board 001's package is on its way, and where play stands
// once it came.
struct Meanwhile {
    const char* what;
    std::function<void(GameFixture&)> act;
    const char* label;  // the position's label once the package came; empty: the menu
};

void PrintTo(const Meanwhile& m, std::ostream* os) { *os << m.what; }

class BoardPackageMeanwhile : public GameFixture, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(BoardPackageMeanwhile, TheWaitEndsWithoutTheBoard) {
    packages.away = {"board-001"};
    openTile(1);
    ASSERT_TRUE(M().tileWaiting());
    GetParam().act(*this);
    packages.arrive("board-001");
    ticks(5);
    const std::string label = GetParam().label;
    EXPECT_EQ(G().position(), label.empty() ? 1 : G().positionOf(label));
    EXPECT_FALSE(M().tileWaiting());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardPackageMeanwhile,
    ::testing::Values(
        // Board 002's package is at hand: it opens at once, and board 001 never follows it.
        Meanwhile{"another tile", [](GameFixture& t) { t.openTile(2); }, "F002"},
        Meanwhile{"a grown-up's panel opened", [](GameFixture& t) { t.anyClip("settings")->setVisible(true); }, ""},
        Meanwhile{"Home", [](GameFixture& t) { t.G().home(); }, ""}),
    [](const ::testing::TestParamInfo<Meanwhile>& i) {
        std::string name;
        for (const char* c = i.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// The menu's tune starts once its package came, if the menu still shows.
class TuneOnItsWay : public GameFixture {
public:
    void SetUp() override {
        packages.away = {"music"};
        GameFixture::SetUp();
    }
};

TEST_F(TuneOnItsWay, TheTuneStartsOnceItsPackageCame) {
    EXPECT_EQ(packages.fetched, std::vector<std::string>{"music"});
    EXPECT_EQ(std::count(audio.calls.begin(), audio.calls.end(), "music music.mp3 2147483647"), 0);
    G().startMusic();  // as an activation meanwhile does: nothing yet, nothing marked playing
    EXPECT_FALSE(F().musicPlaying);
    ticks(10);
    packages.arrive("music");
    ticks(1);
    EXPECT_EQ(audio.calls.back(), "music music.mp3 2147483647");
    EXPECT_TRUE(F().musicPlaying);
}

// "Record our voices" opens once its pictures' package came; the panel closes at once.
TEST_F(BoardPackage, TheRecorderOpensOnceItsPackageCame) {
    packages.away = {"recorder"};
    anyClip("settings")->setVisible(true);
    tap("voicePageBtn");
    tap("recordVoicesBtn");
    EXPECT_EQ(packages.fetched, std::vector<std::string>{"recorder"});
    EXPECT_FALSE(anyClip("settings")->visible());
    ticks(10);
    EXPECT_EQ(G().position(), 1);
    packages.arrive("recorder");
    ticks(1);
    EXPECT_EQ(G().position(), G().recorderPosition());
}

// The board waits for its celebration's package too.
TEST_F(BoardPackage, TheBoardWaitsForItsCelebrationToo) {
    packages.away = {"board-001", "celebration"};
    openTile(1);
    EXPECT_EQ(packages.fetched, (std::vector<std::string>{"board-001", "celebration"}));
    packages.arrive("board-001");
    ticks(5);
    EXPECT_EQ(G().position(), 1);
    packages.arrive("celebration");
    ticks(1);
    EXPECT_EQ(G().position(), G().positionOf("F001"));
}

// The tune's and the celebration's packages, then the boards' in tile order, from the menu only; each stage's pictures come in its
// board's package, the other screens' with the start.
TEST_F(BoardPackage, EachBoardsStagesComeInItsPackage) {
    std::vector<std::string> want = {"music", "celebration"};
    for (int tile = 1; tile <= 20; ++tile)
        if (const PuzzleDef* b = boards.boardForTile(tile)) want.push_back("board-" + b->id);
    EXPECT_EQ(app->packagesAhead(), want);
    for (const PuzzleDef& b : boards.boards()) {
        const std::string first = b.secondStage ? boards.boardAtPosition(b.position - 1)->id : b.id;
        EXPECT_EQ(app->packageAt(b.position), "board-" + first) << b.id;
    }
    EXPECT_EQ(app->packageAt(1), "");
    EXPECT_EQ(app->packageAt(G().positionOf("F001") + 1), "celebration");
    EXPECT_EQ(app->packageAt(G().recorderPosition()), "recorder");
    openTile(1);
    EXPECT_TRUE(app->packagesAhead().empty()) << "nothing is prefetched during play";
}

}  // namespace
}  // namespace lp::test
