// Touch: hit testing, bubbling, removal during dispatch, capture, taps, out and roll-out, drags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env.hpp"
#include "helpers.hpp"

namespace lp {
namespace {

using test::addBox;
using test::addGroup;
using Phase = TouchInput::Phase;

void down(Env& env, int id, double x, double y) { env.deliver({Phase::Down, id, x, y}); }
void move(Env& env, int id, double x, double y) { env.deliver({Phase::Move, id, x, y}); }
void up(Env& env, int id, double x, double y) { env.deliver({Phase::Up, id, x, y}); }

// Records "type:clip" for every touch event reaching the listened clips, as their listeners see it.
struct Log {
    std::vector<std::string> lines;
    void listen(const ClipPtr& c, std::initializer_list<const char*> types) {
        for (const char* t : types) {
            c->on(t, "log", [this, t](Event& e) { lines.push_back(std::string(t) + ":" + e.currentTarget->name()); });
        }
    }
};

const std::initializer_list<const char*> kAll = {"touchBegin", "touchMove", "touchEnd", "touchTap",
                                                 "touchOut", "touchRollOut", "click"};

TEST(Touch, BeginBubblesToTheRootAndStops) {
    Env env;
    auto g = addGroup(env, env.root(), "group", 100, 100);
    auto a = addBox(env, g, "a", 0, 0);
    Log log;
    log.listen(a, {"touchBegin"});
    log.listen(g, {"touchBegin"});
    log.listen(env.root(), {"touchBegin"});
    Event seen;
    a->on("touchBegin", "copy", [&](Event& e) { seen = e; });
    down(env, 3, 120, 90);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchBegin:a", "touchBegin:group", "touchBegin:root"}));
    EXPECT_EQ(seen.target, a);
    EXPECT_EQ(seen.touchId, 3);
    EXPECT_EQ(seen.stageX, 120);
    EXPECT_EQ(seen.stageY, 90);

    // stopPropagation ends the bubbling after the clip whose listener called it.
    g->on("touchEnd", "stop", [](Event& e) { e.stopPropagation(); });
    log.listen(env.root(), {"touchEnd"});
    log.lines.clear();
    up(env, 3, 120, 90);
    EXPECT_TRUE(log.lines.empty());

    // A touch on nothing reaches no one: the root is never a target.
    down(env, 4, 900, 700);
    EXPECT_EQ(env.hitTest(900, 700), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Touch, RemovalDuringDispatch) {
    struct Case {
        const char* name;
        // Runs inside the target's first listener; gets target, parent and grandparent.
        std::function<void(const ClipPtr&, const ClipPtr&, const ClipPtr&)> act;
        std::vector<std::string> expect;
    };
    const std::vector<Case> cases = {
        {"target removes itself: its later listener is skipped, the parents still hear",
         [](const ClipPtr& t, const ClipPtr&, const ClipPtr&) { t->removeFromParent(); },
         {"first:a", "touchBegin:p", "touchBegin:g"}},
        {"target removes its parent: the parent is off stage, the grandparent hears",
         [](const ClipPtr&, const ClipPtr& p, const ClipPtr&) { p->removeFromParent(); },
         {"first:a", "touchBegin:g"}},
        {"a listener removes a later listener of the same clip and one of the parent",
         [](const ClipPtr& t, const ClipPtr& p, const ClipPtr&) {
             t->off("touchBegin", "log");
             p->off("touchBegin", "log");
         },
         {"first:a", "touchBegin:g"}},
        {"a listener added during dispatch waits for the next event",
         [](const ClipPtr& t, const ClipPtr&, const ClipPtr&) { t->on("touchBegin", "late", [](Event&) { FAIL(); }); },
         {"first:a", "touchBegin:a", "touchBegin:p", "touchBegin:g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        auto g = addGroup(env, env.root(), "g");
        auto p = addGroup(env, g, "p");
        ClipPtr a = addBox(env, p, "a", 50, 50);
        ClipWeak aw = a, pw = p;
        Log log;
        a->on("touchBegin", "first", [&](Event& e) {
            log.lines.push_back("first:" + e.currentTarget->name());
            ClipPtr t = aw.lock(), pp = pw.lock();
            c.act(t, pp, g);
        });
        log.listen(a, {"touchBegin"});
        log.listen(p, {"touchBegin"});
        log.listen(g, {"touchBegin"});
        a.reset();  // only the tree holds the target: removal may free it mid-dispatch
        p.reset();
        down(env, 1, 50, 50);
        EXPECT_EQ(log.lines, c.expect);
        up(env, 1, 50, 50);  // the touch ends cleanly whatever was removed
        EXPECT_EQ(env.activeTouches(), 0u);
    }
}

TEST(Touch, ADraggedClipKeepsItsTouch) {
    Env env;
    auto a = addBox(env, env.root(), "a", 100, 100);
    auto b = addBox(env, env.root(), "b", 400, 100);
    Log log;
    log.listen(a, kAll);
    log.listen(b, kAll);
    // Pinned in place: the finger slides off the clip while dragging it.
    a->on("touchBegin", "drag", [&](Event& e) { env.startTouchDrag(a, e.touchId, Rect{100, 100, 0, 0}); });
    down(env, 2, 100, 100);
    EXPECT_TRUE(env.isDragged(a.get()));
    move(env, 2, 400, 100);  // over b now
    move(env, 2, 410, 110);
    up(env, 2, 410, 110);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchBegin:a", "touchMove:a", "touchOut:a", "touchRollOut:a",
                                                   "touchMove:a", "touchEnd:a"}));
    EXPECT_EQ(a->x(), 100);
    EXPECT_FALSE(env.isDragged(a.get()));  // the drag ended with its touch

    // Without capture the moves and the end go to the clip under the finger.
    log.lines.clear();
    a->off("touchBegin", "drag");
    down(env, 2, 100, 100);
    move(env, 2, 400, 100);
    up(env, 2, 400, 100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchBegin:a", "touchMove:b", "touchOut:a", "touchRollOut:a",
                                                   "touchEnd:b"}));
}

TEST(Touch, StopTouchDragReleasesTheCapture) {
    Env env;
    auto a = addBox(env, env.root(), "a", 100, 100);
    auto b = addBox(env, env.root(), "b", 400, 100);
    Log log;
    log.listen(a, {"touchMove", "touchEnd"});
    log.listen(b, {"touchMove", "touchEnd"});
    down(env, 0, 100, 100);
    env.startTouchDrag(a, 0, Rect{0, 0, 1024, 768});
    move(env, 0, 120, 100);
    EXPECT_EQ(a->x(), 120);
    env.stopTouchDrag(a);
    EXPECT_FALSE(env.isDragged(a.get()));
    move(env, 0, 400, 100);
    EXPECT_EQ(a->x(), 120);
    up(env, 0, 400, 100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchMove:a", "touchMove:b", "touchEnd:b"}));
}

TEST(Touch, TapRules) {
    // Stage: parent box p (200 wide at 200,200) holding a small box c at its right edge; a box o elsewhere.
    struct Case {
        const char* name;
        int id;
        Point from, to;
        std::vector<std::string> expect;
    };
    const std::vector<Case> cases = {
        {"ends on the clip it began on", 1, {150, 200}, {160, 210},
         {"touchBegin:p", "touchEnd:p", "touchTap:p", "click:p"}},
        {"ends elsewhere: no tap", 1, {150, 200}, {600, 200}, {"touchBegin:p", "touchEnd:o"}},
        {"ends inside the clip it began on: tap on the outer one", 1, {150, 200}, {280, 200},
         {"touchBegin:p", "touchEnd:c", "touchEnd:p", "touchTap:p", "click:p"}},
        {"began on the inner clip, ends on its parent: no tap", 1, {280, 200}, {150, 200},
         {"touchBegin:c", "touchBegin:p", "touchEnd:p"}},
        {"a touch id past 9 taps without a click", 12, {150, 200}, {150, 200},
         {"touchBegin:p", "touchEnd:p", "touchTap:p"}},
        {"ends on nothing", 1, {150, 200}, {900, 700}, {"touchBegin:p"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Env env;
        auto p = addBox(env, env.root(), "p", 200, 200, 200);
        auto c = addBox(env, p, "c", 80, 0, 40);
        auto o = addBox(env, env.root(), "o", 600, 200);
        Log log;
        for (const auto& clip : {p, c, o}) log.listen(clip, {"touchBegin", "touchEnd", "touchTap", "click"});
        down(env, k.id, k.from.x, k.from.y);
        up(env, k.id, k.to.x, k.to.y);
        EXPECT_EQ(log.lines, k.expect);
    }
}

TEST(Touch, DownOnABusyIdEndsTheOldTouchFirst) {
    Env env;
    auto a = addBox(env, env.root(), "a", 100, 100);
    auto b = addBox(env, env.root(), "b", 400, 100);
    Log log;
    log.listen(a, {"touchBegin", "touchEnd", "touchTap"});
    log.listen(b, {"touchBegin", "touchEnd", "touchTap"});
    down(env, 0, 100, 100);
    down(env, 0, 400, 100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchBegin:a", "touchEnd:a", "touchTap:a", "touchBegin:b"}));
    EXPECT_EQ(env.activeTouches(), 1u);
}

TEST(Touch, OutAndRollOut) {
    Env env;
    auto g = addGroup(env, env.root(), "g");
    auto a = addBox(env, g, "a", 100, 100);
    auto b = addBox(env, g, "b", 300, 100);
    auto c = addBox(env, env.root(), "c", 600, 100);
    Log log;
    for (const auto& clip : {g, a, b, c}) log.listen(clip, {"touchOut", "touchRollOut"});
    down(env, 5, 100, 100);
    move(env, 5, 110, 100);  // still on a: nothing
    EXPECT_TRUE(log.lines.empty());
    move(env, 5, 300, 100);  // a -> b: the group is still under the finger
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchOut:a", "touchOut:g", "touchRollOut:a"}));
    log.lines.clear();
    move(env, 5, 600, 100);  // b -> c: leaves the group too
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchOut:b", "touchOut:g", "touchRollOut:b", "touchRollOut:g"}));
    log.lines.clear();
    move(env, 5, 900, 700);  // c -> nothing
    EXPECT_EQ(log.lines, (std::vector<std::string>{"touchOut:c", "touchRollOut:c"}));
}

// Opaque except the top-left quarter triangle of every picture (u + v < 0.5).
struct CornerMasks : HitMasks {
    mutable int asked = 0;
    bool opaqueAt(const std::string& image, double u, double v) const override {
        ++asked;
        EXPECT_EQ(image, "noto/red-apple");
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1);
        return u + v >= 0.5;
    }
};

TEST(HitTest, TransparentCornerReachesTheClipBelow) {
    Env env;
    auto below = addBox(env, env.root(), "below", 100, 100, 200);
    auto pic = std::make_shared<ClipClass>();
    pic->frames.resize(1);
    Layer img;
    img.kind = Layer::Kind::Image;
    img.image = "noto/red-apple";
    img.x = -50;
    img.y = -50;
    img.w = 100;
    img.h = 100;
    pic->frames[0].layers.push_back(img);
    auto apple = std::make_shared<Clip>(&env, pic, "apple");
    apple->setX(100);
    apple->setY(100);
    env.root()->addChild(apple);

    EXPECT_EQ(env.hitTest(55, 55), apple);  // without masks the whole rect counts
    CornerMasks masks;
    env.setHitMasks(&masks);
    EXPECT_EQ(env.hitTest(55, 55), below);  // transparent corner
    EXPECT_EQ(env.hitTest(100, 100), apple);
    EXPECT_GT(masks.asked, 0);
    // The mask is looked up in the picture's own coordinates, whatever the clip's transform.
    apple->setRotation(180);  // the transparent corner is now bottom-right
    EXPECT_EQ(env.hitTest(55, 55), apple);
    EXPECT_EQ(env.hitTest(145, 145), below);
    // Rect layers ignore the masks.
    EXPECT_EQ(env.hitTest(195, 195), below);
}

TEST(HitTest, HiddenAndTouchTransparentClipsLetTouchesThrough) {
    Env env;
    auto below = addBox(env, env.root(), "below", 100, 100);
    auto cover = addGroup(env, env.root(), "cover");
    auto top = addBox(env, cover, "top", 100, 100);
    EXPECT_EQ(env.hitTest(100, 100), top);
    cover->setTouchable(false);  // the group and everything in it
    EXPECT_EQ(env.hitTest(100, 100), below);
    cover->setTouchable(true);
    cover->setVisible(false);
    EXPECT_EQ(env.hitTest(100, 100), below);
    cover->setVisible(true);
    top->setAlpha(0);  // faded out still takes touches
    EXPECT_EQ(env.hitTest(100, 100), top);
    below->setTouchable(false);
    top->setTouchable(false);
    EXPECT_EQ(env.hitTest(100, 100), nullptr);
}

TEST(Drag, KeepsTheOffsetAndStaysInBounds) {
    Env env;
    // The parent is moved and scaled: bounds and positions are in its space.
    auto board = addGroup(env, env.root(), "board", 100, 50);
    board->setScaleX(2);
    board->setScaleY(2);
    auto piece = addBox(env, board, "piece", 50, 50, 40);  // stage (200, 150)
    piece->on("touchBegin", "drag", [&](Event& e) { env.startTouchDrag(piece, e.touchId, Rect{0, 0, 200, 100}); });
    down(env, 7, 210, 160);  // 5 right and 5 below the registration point, in board space
    struct Step {
        double fx, fy, x, y;
    };
    const Step steps[] = {
        {230, 170, 60, 55},   // plain follow
        {1000, 170, 200, 55}, // clamped right
        {0, 0, 0, 0},         // clamped left and top (finger at board -50, -25)
        {520, 500, 200, 100}, // clamped bottom-right
    };
    for (const Step& s : steps) {
        move(env, 7, s.fx, s.fy);
        EXPECT_NEAR(piece->x(), s.x, 1e-9) << s.fx << "," << s.fy;
        EXPECT_NEAR(piece->y(), s.y, 1e-9) << s.fx << "," << s.fy;
    }
    up(env, 7, 230, 170);  // the end position is applied too
    EXPECT_NEAR(piece->x(), 60, 1e-9);
    EXPECT_FALSE(env.isDragged(piece.get()));
    move(env, 7, 400, 170);  // the touch is over: nothing moves
    EXPECT_NEAR(piece->x(), 60, 1e-9);
}

TEST(Touch, CancelForgetsTouchesWithoutEnding) {
    Env env;
    auto a = addBox(env, env.root(), "a", 100, 100);
    Log log;
    log.listen(a, {"touchEnd", "touchTap"});
    down(env, 1, 100, 100);
    env.startTouchDrag(a, 1, Rect{0, 0, 500, 500});
    EXPECT_TRUE(env.moving());  // a finger is down: its drag may move on any tick
    env.cancelTouches();
    EXPECT_EQ(env.activeTouches(), 0u);
    EXPECT_FALSE(env.moving());
    EXPECT_FALSE(env.isDragged(a.get()));
    up(env, 1, 100, 100);
    EXPECT_TRUE(log.lines.empty());
}

TEST(AppListeners, KeyedLikeClipListeners) {
    Env env;
    std::vector<std::string> got;
    env.onApp("keyDown", "menu", [&](const std::string& d) { got.push_back("old:" + d); });
    env.onApp("keyDown", "menu", [&](const std::string& d) { got.push_back("menu:" + d); });
    env.onApp("keyDown", "board", [&](const std::string& d) {
        got.push_back("board:" + d);
        env.offApp("keyDown", "later");
    });
    env.onApp("keyDown", "later", [&](const std::string&) { got.push_back("later"); });
    EXPECT_EQ(env.appListenerCount(), 3u);
    env.dispatchApp("keyDown", "back");
    env.dispatchApp("activate");
    EXPECT_EQ(got, (std::vector<std::string>{"menu:back", "board:back"}));
}

}  // namespace
}  // namespace lp
