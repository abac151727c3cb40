// The display tree: structure, transforms and sizes, lookup, drawing and the env's bookkeeping.
#include <gtest/gtest.h>

#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

using test::addBox;
using test::addGroup;
using test::boxClass;

// Every test builds its own Env, hangs clips under env.root(), changes them and then checks what
// the tree reports, so no state passes from one test to the next. Child order is read through
// names(), where the first entry is the bottom of the stack and the last is the top. Size and
// drawing checks work outward from a clip's layers: its own position, scale and alpha combine with
// those of its parents. The Env tests cover building clips from classes, and the order of
// destruction when a clip is held longer than its env.
std::vector<std::string> names(const ClipPtr& c) {
    std::vector<std::string> out;
    for (const ClipPtr& k : c->children()) out.push_back(k->name());
    return out;
}

TEST(Tree, AddMovesRemoveOfAStrangerIsANoOp) {
    Env env;
    auto root = env.root();
    auto a = addBox(env, root, "a", 0, 0);
    auto b = addBox(env, root, "b", 0, 0);
    auto c = addBox(env, root, "c", 0, 0);
    root->addChild(a);  // already a child: to the top
    EXPECT_EQ(names(root), (std::vector<std::string>{"b", "c", "a"}));
    root->addChildAt(a, 0);
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b", "c"}));

    auto other = addGroup(env, root, "other");
    auto stranger = std::make_shared<Clip>(&env, nullptr, "stranger");
    other->addChild(stranger);
    // Root is not the stranger's parent, so the call must leave the link to other untouched;
    // removing by pointer without checking the parent would orphan it.
    root->removeChild(stranger);  // a child of someone else
    root->removeChild(nullptr);
    EXPECT_EQ(stranger->parent(), other.get());
    auto loose = std::make_shared<Clip>(&env, nullptr, "loose");
    loose->removeFromParent();
    root->removeChild(loose);
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b", "c", "other"}));

    b->addChild(stranger);  // moves between parents
    EXPECT_TRUE(other->children().empty());
    EXPECT_EQ(stranger->parent(), b.get());
    // Refused, so b keeps root as its parent. Accepting it would close a loop that a walk up the
    // parents or down the children could not leave.
    stranger->addChild(b);  // b holds stranger: no cycles
    EXPECT_EQ(b->parent(), root.get());
    EXPECT_EQ(stranger->path(), "b.stranger");
    EXPECT_TRUE(stranger->onStage());
    // Only the link from b to root is cut. The path is built from the links that remain, so it
    // reads the same, while being on stage depends on reaching root.
    b->removeFromParent();
    EXPECT_FALSE(stranger->onStage());
    EXPECT_EQ(stranger->path(), "b.stranger");
}

TEST(Tree, FindWalksPathsAndSearchesDepthFirst) {
    Env env;
    auto menu = addGroup(env, env.root(), "menu");
    auto tiles = addGroup(env, menu, "tiles");
    auto t1 = addGroup(env, tiles, "tile");
    auto deep = addGroup(env, t1, "label");
    auto shallow = addGroup(env, menu, "label");
    EXPECT_EQ(env.root()->find("menu.tiles.tile"), t1);
    EXPECT_EQ(env.root()->find("menu.label"), shallow);
    // No child of root is called label, so the search goes down: menu, tiles, tile and its label
    // come before menu's second child, the shallower label.
    EXPECT_EQ(env.root()->find("label"), deep);  // depth first, bottom of the stack first
    // A dotted path is followed step by step, so a missing middle step gives null even though a
    // clip named tile exists further down.
    EXPECT_EQ(env.root()->find("menu.nope.tile"), nullptr);
    EXPECT_EQ(env.root()->find("nope"), nullptr);
    EXPECT_EQ(deep->path(), "menu.tiles.tile.label");
}

TEST(Clip, RotationIsNormalised) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0);
    // Results lie above -180 and up to 180 inclusive, which is why -180 comes back as 180. Whole
    // turns are taken off: 725 - 720 = 5 and 190 - 360 = -170.
    const std::pair<double, double> cases[] = {{360, 0},   {-180, 180}, {180, 180}, {540, 180}, {190, -170},
                                               {-190, 170}, {725, 5},    {-360, 0},  {90, 90}};
    for (auto [in, out] : cases) {
        c->setRotation(in);
        EXPECT_DOUBLE_EQ(c->rotation(), out) << in;
    }
}

TEST(Clip, SizeComesFromLayersAndChildren) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0, 100);  // -50..50
    auto kid = addBox(env, c, "kid", 100, 0, 20);       // 90..110
    kid->setScaleY(3);                                   // -30..30
    // The union runs from -50 to the kid's right edge at 110, so it is 160 wide. The kid's scaled
    // height of 60 fits inside the box's own 100.
    Rect b = c->localBounds();
    EXPECT_DOUBLE_EQ(b.x, -50);
    EXPECT_DOUBLE_EQ(b.w, 160);
    EXPECT_DOUBLE_EQ(b.h, 100);
    // The scale is the wanted width over the unscaled bounds: 320 / 160 = 2.
    c->setWidth(320);
    EXPECT_DOUBLE_EQ(c->scaleX(), 2);
    EXPECT_DOUBLE_EQ(c->width(), 320);
    c->setRotation(90);  // rotation does not change the size
    EXPECT_DOUBLE_EQ(c->width(), 320);
    c->setScaleX(-1);  // mirrored: the size is positive and a new width keeps the mirror
    EXPECT_DOUBLE_EQ(c->width(), 160);
    // 80 / 160 gives 0.5, and the sign of the current scale is carried over, hence -0.5.
    c->setWidth(80);
    EXPECT_DOUBLE_EQ(c->scaleX(), -0.5);
    c->setHeight(50);
    EXPECT_DOUBLE_EQ(c->scaleY(), 0.5);

    auto empty = addGroup(env, env.root(), "empty");
    // Dividing by a width of zero would give an infinite scale, so the request is dropped and the
    // scale stays 1.
    empty->setWidth(100);  // no bounds: nothing to scale
    EXPECT_DOUBLE_EQ(empty->scaleX(), 1);
    EXPECT_DOUBLE_EQ(empty->width(), 0);
}

TEST(Clip, ChangesBumpTheGeneration) {
    Env env;
    auto c = addBox(env, env.root(), "c", 0, 0);
    uint64_t g = env.generation();
    c->setX(0);  // the same value: nothing to redraw
    c->setVisible(true);
    // NaN differs from everything, itself included, so a plain "has it changed" test would let it
    // through and spoil x.
    c->setX(std::nan(""));
    EXPECT_EQ(env.generation(), g);
    EXPECT_EQ(c->x(), 0);
    c->setX(4);
    EXPECT_GT(env.generation(), g);
    // The baseline is read again before the next change, so that change has to raise the counter
    // by itself.
    g = env.generation();
    c->setText("hello");
    EXPECT_GT(env.generation(), g);
    g = env.generation();
    c->removeFromParent();
    EXPECT_GT(env.generation(), g);
}

TEST(DrawList, ChainsAlphaTransformsAndCaching) {
    Env env;
    auto g = addGroup(env, env.root(), "g", 100, 100);
    g->setAlpha(0.5);
    g->setCacheAsBitmap(true);
    auto a = addBox(env, g, "a", 10, 0, 20);
    a->setAlpha(0.5);
    auto hidden = addBox(env, g, "hidden", 0, 0);
    hidden->setVisible(false);
    // Visible in its own right, but left out because the walk stops at its hidden parent. The clip
    // under faded is left out in the same way.
    addBox(env, hidden, "under", 0, 0);
    auto faded = addBox(env, env.root(), "faded", 0, 0);
    faded->setAlpha(0);
    addBox(env, faded, "underFaded", 0, 0);
    auto plain = addBox(env, env.root(), "plain", 500, 0, 10);

    // The groups have no layers and so add no items: a and plain are all that remains, in stacking
    // order.
    const auto items = env.drawList();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].clip, a.get());
    // Alpha multiplies down the chain: 0.5 of the group times 0.5 of the box.
    EXPECT_DOUBLE_EQ(items[0].alpha, 0.25);
    EXPECT_TRUE(items[0].cached);
    const Point corner = items[0].transform.apply({0, 0});  // the layer rect's origin
    EXPECT_DOUBLE_EQ(corner.x, 100 + 10 - 10);
    EXPECT_DOUBLE_EQ(corner.y, 100 - 10);
    EXPECT_EQ(items[1].clip, plain.get());
    EXPECT_FALSE(items[1].cached);
    EXPECT_DOUBLE_EQ(items[1].alpha, 1);

    // A hidden clip's own items, as they will draw once it is shown: the chain above it gives
    // its transform, alpha and caching; a hidden clip below it stays out.
    auto shut = addBox(env, hidden, "shut", 0, 0);
    shut->setVisible(false);
    const auto panel = env.drawListOf(*hidden);
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_EQ(panel[0].clip, hidden.get());
    // Lookup ignores visibility, so find reaches a clip inside a hidden branch.
    EXPECT_EQ(panel[1].clip, env.root()->find("under").get());
    EXPECT_DOUBLE_EQ(panel[0].alpha, 0.5);
    EXPECT_TRUE(panel[0].cached);
    EXPECT_DOUBLE_EQ(panel[0].transform.apply({0, 0}).x, 100 - 50);  // (in the group at 100; a box of 100)
    EXPECT_EQ(env.drawList().size(), 2u);  // (still hidden)
    EXPECT_TRUE(env.drawListOf(*faded).empty());  // alpha 0 shows nothing
}

TEST(DrawList, SweptAndRetextedLayersSurviveCopies) {
    Env env;
    auto cls = std::make_shared<ClipClass>();
    cls->frames.resize(3);
    for (int i = 0; i < 3; ++i) {
        Layer t;
        t.kind = Layer::Kind::Text;
        t.text = "authored";
        t.w = 10;
        t.h = 10;
        // The sweep moves x from 0 to 100 as the frame's t goes from 0 to 1; the three frames get
        // t = 0, 0.5 and 1.
        t.sweeps["x"] = Sweep{0, 100};
        cls->frames[static_cast<size_t>(i)].layers.push_back(t);
        cls->frames[static_cast<size_t>(i)].t = i / 2.0;
    }
    auto c = std::make_shared<Clip>(&env, cls, "label");
    env.root()->addChild(c);
    // Frames count from 1, so this is the entry at index 1 with t = 0.5, which puts x at 50.
    c->gotoAndStop(2);
    c->setText("Easy Mode");
    std::vector<DrawItem> copy;
    {
        auto items = env.drawList();
        copy = items;  // the original goes away: the copy must not point into it
    }
    ASSERT_EQ(copy.size(), 1u);
    // The layer pointer must aim at the altered layer that the item itself keeps alive through
    // swept, not at anything owned by the destroyed list.
    EXPECT_EQ(copy[0].layer, copy[0].swept.get());
    EXPECT_DOUBLE_EQ(copy[0].layer->x, 50);
    EXPECT_EQ(copy[0].layer->text, "Easy Mode");
    EXPECT_EQ(c->text(), "Easy Mode");
    EXPECT_TRUE(c->hasText());
    // Bounds follow the swept position too, not the authored x.
    EXPECT_DOUBLE_EQ(c->localBounds().x, 50);
}

TEST(Env, CreateNamesByClassAndInstantiateAppliesTheAuthoredState) {
    Env env;
    auto balloon = boxClass("Balloon", 100, 12);
    balloon->labels = {{"explode", 11}};
    env.addClass(balloon);
    // The number is a running count per class, so two clips of one class get different names.
    EXPECT_EQ(env.create("Balloon")->name(), "Balloon1");
    EXPECT_EQ(env.create("Balloon")->name(), "Balloon2");
    EXPECT_EQ(env.create("Nope"), nullptr);

    // A class whose size comes from its children only.
    auto pair = std::make_shared<ClipClass>();
    pair->name = "Pair";
    pair->frames.resize(1);
    ChildDef left;
    left.name = "left";
    left.cls = "Balloon";
    left.x = -50;
    ChildDef right = left;
    right.name = "right";
    right.x = 50;
    pair->children = {left, right};
    env.addClass(pair);

    ChildDef d;
    d.name = "twins";
    d.cls = "Pair";
    d.x = 300;
    d.width = 400;  // bounds 200 wide once the children exist
    d.visible = false;
    d.touchable = false;
    d.frame = 1;
    // The children reach from -100 to 100, so the width of 400 gives a scale of 2. Applied before
    // they exist, it would meet empty bounds and leave the scale at 1.
    ClipPtr c = env.instantiate(d);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(names(c), (std::vector<std::string>{"left", "right"}));
    EXPECT_DOUBLE_EQ(c->scaleX(), 2);
    EXPECT_DOUBLE_EQ(c->x(), 300);
    EXPECT_FALSE(c->visible());
    EXPECT_FALSE(c->touchable());
    EXPECT_EQ(c->find("right")->x(), 50);

    ChildDef bad;
    bad.cls = "Missing";
    EXPECT_EQ(env.instantiate(bad), nullptr);

    ChildDef started;
    started.cls = "Balloon";
    started.frame = 11;
    started.playing = true;
    ClipPtr s = env.instantiate(started);
    // No tick has run yet, so a playing clip still stands on its starting frame.
    EXPECT_EQ(s->currentFrame(), 11);
    EXPECT_TRUE(s->isPlaying());
}

TEST(Env, ClassThatContainsItselfStopsGrowing) {
    Env env;
    auto cls = boxClass("Russian", 10);
    ChildDef self;
    self.name = "inner";
    self.cls = "Russian";
    cls->children = {self};
    env.addClass(cls);
    ClipPtr c = env.create("Russian");
    ASSERT_NE(c, nullptr);
    // The class lists itself as a child, so building must stop at some depth. The test asks for a
    // modest total, not an exact depth.
    EXPECT_LT(env.liveClips(), 100u);
}

TEST(Env, ClipsMayOutliveTheEnv) {
    // Declared outside the block so that this pointer still holds the clip after the env is
    // destroyed.
    ClipPtr kept;
    {
        Env env;
        kept = addBox(env, env.root(), "kept", 0, 0);
        addBox(env, kept, "child", 0, 0);
        kept->play();
        // The callback holds a reference to the clip from inside the env's own ticker, so teardown
        // also has to cope with an owner that is going away itself.
        env.ticker().add("holder", [kept] {});
        EXPECT_EQ(env.liveClips(), 3u);  // the root, kept and its child
    }
    kept->setX(5);  // nothing to tell: the env is gone
    kept->gotoAndStop(1);
    // The parent link is cleared with the env, as it would otherwise dangle, while the clip keeps
    // its own child.
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_FALSE(kept->onStage());
    EXPECT_EQ(kept->children().size(), 1u);
}

TEST(Env, RootTimelineIsTheScreenSequence) {
    Env env;
    auto seq = std::make_shared<ClipClass>();
    seq->frames.resize(18);
    seq->labels = {{"F001", 2}};
    ClipPtr root = env.root();
    env.setRootClass(seq);
    // The class is set on the existing root, so pointers taken earlier stay valid.
    EXPECT_EQ(env.root(), root);
    EXPECT_EQ(root->totalFrames(), 18);
    root->gotoAndStop("F001");
    EXPECT_EQ(root->currentFrame(), 2);
    // Root adds nothing to a path, which is why other paths begin with its child's name.
    EXPECT_EQ(root->path(), "");
}

}  // namespace
}  // namespace lp
