// A tile is locked exactly when no board of the content opens it, whichever boards
// the content has: here one that lacks boards 002 and 005 (make-content --boards,
// written by the build into fixtures/gaps).
#include <algorithm>

#include "support/game_fixture.hpp"

namespace lp::test {
namespace {

class ContentWithGaps : public GameFixture {
public:
    ContentWithGaps() { contentDir = LP_BINARY_DIR "/fixtures/gaps/content"; }
    bool shows(int tile, const std::string& picture) {
        ClipPtr t = anyClip("option" + std::to_string(tile));
        if (!t) return false;
        const std::vector<Layer> layers = t->currentLayers();
        return std::any_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.image == picture; });
    }
};

TEST_F(ContentWithGaps, ATileOfAMissingBoardIsLockedAndPromptsAPresentOneOpens) {
    // A locked tile of 9 to 20 keeps its own pale picture (tile 12: the fourth), one of 1 to 8 has none.
    const struct { int tile; const char* label; int position; const char* sound; const char* picture; } cases[] = {
        {1, "F001", 2, "Fruit", "noto/red-apple"},  {2, nullptr, 1, "button", nullptr},
        {3, "F003", 4, "Vegetables", "noto/carrot"}, {4, "F004", 6, "Animals", "noto/lion"},
        {5, nullptr, 1, "button", nullptr},          {8, "F017", 12, "Space", "noto/rocket"},
        {12, nullptr, 1, "button", "derived/locked-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        ClipPtr nag = anyClip("nagFullVersion");  // the menu's own: Home makes it anew
        ASSERT_TRUE(nag);
        EXPECT_EQ(shows(c.tile, "art/padlock"), c.label == nullptr);
        if (c.picture) {
            EXPECT_TRUE(shows(c.tile, c.picture)) << c.picture;
        }
        nag->gotoAndStop(1);
        clearCalls();
        openTile(c.tile);
        EXPECT_EQ(app->currentPosition(), c.position);
        const std::vector<std::string> said = sounds();
        EXPECT_TRUE(std::find(said.begin(), said.end(), c.sound) != said.end());
        if (c.label) {
            EXPECT_EQ(boards.boardForTile(c.tile)->label, c.label);
            EXPECT_EQ(audio.calls.front(), "stopall");
            EXPECT_FALSE(F().musicPlaying);
            tap("Home_btn");
        } else {  // the locked tile's prompt; the music plays on and the menu stays
            EXPECT_EQ(boards.boardForTile(c.tile), nullptr);
            EXPECT_EQ(nag->currentFrame(), 2);
            EXPECT_EQ(audio.calls, std::vector<std::string>{"sound button"});
            EXPECT_TRUE(F().musicPlaying);
        }
    }
}

TEST_F(ContentWithGaps, ALockedTilesPromptStartsOverAtEachTapAndComesToRest) {
    clearCalls();
    openTile(12);
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_EQ(audio.calls, std::vector<std::string>{"sound button"});
    EXPECT_TRUE(F().musicPlaying);
    ClipPtr nag = anyClip("nagFullVersion");
    EXPECT_EQ(nag->currentFrame(), 2);
    env.advance(30);
    openTile(12);  // again: starts over from frame 2
    EXPECT_EQ(nag->currentFrame(), 2);
    env.advance(600);  // comes to rest by itself
    EXPECT_EQ(nag->currentFrame(), 1);
    EXPECT_FALSE(nag->isPlaying());
}

}  // namespace
}  // namespace lp::test
