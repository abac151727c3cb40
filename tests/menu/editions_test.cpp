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
    bool showsPadlock(int tile) {
        ClipPtr t = anyClip("option" + std::to_string(tile));
        if (!t) return false;
        const std::vector<Layer> layers = t->currentLayers();
        return std::any_of(layers.begin(), layers.end(), [](const Layer& l) { return l.image == "art/padlock"; });
    }
};

TEST_F(ContentWithGaps, ATileOfAMissingBoardIsLockedAndPromptsAPresentOneOpens) {
    const struct { int tile; const char* label; int position; const char* sound; } cases[] = {
        {1, "F001", 2, "Fruit"},     {2, nullptr, 1, "button"}, {3, "F003", 4, "Vegetables"},
        {4, "F004", 6, "Animals"},   {5, nullptr, 1, "button"}, {8, "F017", 12, "Space"},
        {12, nullptr, 1, "button"},
    };
    ClipPtr nag = anyClip("nagFullVersion");
    ASSERT_TRUE(nag);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        EXPECT_EQ(showsPadlock(c.tile), c.label == nullptr);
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

}  // namespace
}  // namespace lp::test
