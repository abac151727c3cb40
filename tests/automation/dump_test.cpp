// What dumps and @NAME see of the clip tree.
#include <gtest/gtest.h>

#include "automation/dump.hpp"
#include "engine/env.hpp"

namespace lp {
namespace {

// Builds a five-clip tree in code, with no content files, and checks two readers of it. dumpClips
// must list the clips with their own local values, and findVisible must pick one clip by name.
// Both tests start from the same Tree; the second then flips visibility flags to move the search
// from one "option3" to the other, so each test builds its own.
struct Tree {
    Env env;
    ClipPtr menu, hidden, inHidden, option3, label;

    // Makes a one-frame class whose only layer is a 100 by 40 text. The dump takes the label's
    // text, width and height from this layer.
    static std::shared_ptr<ClipClass> textClass(const std::string& text) {
        auto c = std::make_shared<ClipClass>();
        c->frames.resize(1);
        Layer l;
        l.kind = Layer::Kind::Text;
        l.text = text;
        l.w = 100;
        l.h = 40;
        c->frames[0].layers.push_back(l);
        return c;
    }
    ClipPtr add(const ClipPtr& parent, const std::string& name, double x, double y,
                std::shared_ptr<const ClipClass> cls = nullptr) {
        auto c = std::make_shared<Clip>(&env, std::move(cls), name);
        c->setX(x);
        c->setY(y);
        parent->addChild(c);
        return c;
    }
    Tree() {
        // root
        //   hiddenA (hidden) -> option3 at (5, 5)
        //   swipedragA at (100, 50), scale 2 -> option3 at (10, 20) -> textDifficulty
        hidden = add(env.root(), "hiddenA", 0, 0);
        hidden->setVisible(false);
        inHidden = add(hidden, "option3", 5, 5);
        menu = add(env.root(), "swipedragA", 100, 50);
        // The scale makes local and stage coordinates differ, so a mix-up of the two shows in the
        // expected numbers.
        menu->setScaleX(2);
        menu->setScaleY(2);
        option3 = add(menu, "option3", 10, 20);
        label = add(option3, "textDifficulty", 0, 0, textClass("Hard Mode"));
    }
};

TEST(Dump, ListsEveryClipDepthFirstWithHiddenOnesAndText) {
    Tree t;
    const nlohmann::json clips = dumpClips(*t.env.root());
    // The root is not listed itself: five clips were added, five come back.
    ASSERT_EQ(clips.size(), 5u);
    std::vector<std::string> paths;
    for (const auto& c : clips) paths.push_back(c["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"hiddenA", "hiddenA.option3", "swipedragA", "swipedragA.option3",
                                               "swipedragA.option3.textDifficulty"}));
    EXPECT_EQ(clips[0]["visible"], false);
    EXPECT_EQ(clips[1]["visible"], true);  // its own flag, even under a hidden parent
    const auto& o = clips[3];
    EXPECT_EQ(o["name"], "option3");
    EXPECT_EQ(o["x"], 10);  // in its parent's space
    EXPECT_EQ(o["y"], 20);
    EXPECT_EQ(o["frame"], 1);
    EXPECT_EQ(o["alpha"], 1);
    EXPECT_EQ(o["rotation"], 0);
    EXPECT_FALSE(o.contains("text"));
    EXPECT_EQ(clips[4]["text"], "Hard Mode");
    // Still the layer's 100, although the menu above it doubles it on the stage.
    EXPECT_EQ(clips[4]["width"], 100);
    EXPECT_EQ(clips[4]["height"], 40);
}

TEST(Dump, NamesFindTheFirstVisibleInstanceAtItsStagePosition) {
    Tree t;
    // The hidden one comes first depth-first, but only the visible one counts.
    EXPECT_EQ(findVisible(*t.env.root(), "option3"), t.option3);
    // The menu's offset plus the doubled local place: 100 + 2 * 10 = 120 and 50 + 2 * 20 = 90.
    const Point p = t.option3->stagePosition();
    EXPECT_DOUBLE_EQ(p.x, 120);
    EXPECT_DOUBLE_EQ(p.y, 90);

    t.hidden->setVisible(true);
    EXPECT_EQ(findVisible(*t.env.root(), "option3"), t.inHidden);
    t.menu->setVisible(false);
    EXPECT_EQ(findVisible(*t.env.root(), "textDifficulty"), nullptr);  // a hidden parent hides it
    EXPECT_EQ(findVisible(*t.env.root(), "nothing"), nullptr);
}

}  // namespace
}  // namespace lp
