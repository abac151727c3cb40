// The view: what of stage space the output shows. Corner controls keep to its corners and
// grow with the controls' scale; a background continues past its edges up to the view's.
#include <gtest/gtest.h>

#include "engine/content.hpp"
#include "engine/env.hpp"

namespace lp {
namespace {

ClipPtr placed(Env& env, Layout& layout, const std::string& json) {
    const LoadReport r = parseLayout("layouts/test.json", json, layout, env);
    EXPECT_TRUE(r.ok());
    ClipPtr c = env.instantiate(layout.instances.at(0).def);
    env.root()->addChild(c);
    return c;
}

constexpr const char* kBox = R"("frames": [{"layers": [{"type": "rect", "x": -48, "y": -48, "w": 96, "h": 96}]}])";

TEST(View, CornerControlsKeepToTheViewsCornersAndGrow) {
    struct Case { const char* anchor; double x, y; Rect view; double k; double wantX, wantY; };
    const Rect stage{0, 0, 1024, 768}, wide{-128, 0, 1280, 768}, tall{0, -300, 1024, 1368};
    const Case cases[] = {
        {"top-left", 64, 64, stage, 1, 64, 64},
        {"top-left", 64, 64, wide, 1, -64, 64},
        {"top-left", 64, 64, tall, 1, 64, -236},
        {"top-right", 952, 72, wide, 1, 1080, 72},
        {"bottom-right", 952, 696, tall, 1, 952, 996},
        {"bottom-left", 212, 696, stage, 1.5, 318, 660},  // grown about its corner: as far in, larger
        {"top-right", 952, 72, tall, 2, 880, -156},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << " in " << c.view.x << "," << c.view.y << " k " << c.k);
        Env env;
        Layout layout;
        const std::string json = std::string(R"({"instances": [{"name": "b", "position": 1, "anchor": ")") + c.anchor +
                                 R"(", "x": )" + std::to_string(c.x) + R"(, "y": )" + std::to_string(c.y) + ", " + kBox + "}]}";
        ClipPtr b = placed(env, layout, json);
        env.setView(c.view, c.k);
        EXPECT_NEAR(b->x(), c.wantX, 1e-9);
        EXPECT_NEAR(b->y(), c.wantY, 1e-9);
        EXPECT_NEAR(b->width(), 96 * c.k, 1e-9);
        // Made while the view is so: placed there at once. Back to the stage: where it was authored.
        ClipPtr again = env.instantiate(layout.instances[0].def);
        EXPECT_NEAR(again->x(), c.wantX, 1e-9);
        EXPECT_NEAR(again->y(), c.wantY, 1e-9);
        env.setView(stage, 1);
        EXPECT_NEAR(b->x(), c.x, 1e-9);
        EXPECT_NEAR(b->y(), c.y, 1e-9);
        EXPECT_NEAR(b->width(), 96, 1e-9);
    }
    Env env;  // an unanchored clip stays put, and a change of view redraws
    Layout layout;
    ClipPtr still = placed(env, layout, std::string(R"({"instances": [{"name": "s", "position": 1, "x": 64, "y": 64, )") + kBox + "}]}");
    const uint64_t gen = env.generation();
    env.setView(wide, 1.5);
    EXPECT_EQ(still->x(), 64);
    EXPECT_GT(env.generation(), gen);
}

// The stage rects each piece of the draw list covers: the picture, then its continuations.
std::vector<Rect> drawn(const Env& env) {
    std::vector<Rect> out;
    for (const DrawItem& d : env.drawList()) out.push_back(d.transform.mapRect({0, 0, d.layer->w, d.layer->h}));
    return out;
}

void expectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.w, want.w, 1e-9);
    EXPECT_NEAR(got.h, want.h, 1e-9);
}

TEST(View, ABackgroundContinuesFromEachEdgeToTheViewsEdge) {
    Env env;
    Layout layout;
    placed(env, layout, R"({"instances": [{"name": "background", "position": 1, "x": 512, "y": 384, "frames": [{"layers": [
        {"type": "image", "image": "art/bg", "x": -512, "y": -384, "w": 1024, "h": 768, "extend": {
            "left": [{"image": "derived/l-mirror", "depth": 256}, {"image": "derived/l-far"}],
            "right": [{"image": "derived/r-edge"}],
            "top": [{"image": "derived/t-edge"}], "bottom": [{"image": "derived/b-edge"}]}}]}]}]})");
    ASSERT_EQ(drawn(env).size(), 1u);  // the stage itself: nothing past it
    env.setView({-300, 0, 1624, 768});   // (wider on the left than its mirror is deep)
    std::vector<Rect> r = drawn(env);
    std::vector<std::string> images;
    for (const DrawItem& d : env.drawList()) images.push_back(d.layer->image);
    ASSERT_EQ(images, (std::vector<std::string>{"art/bg", "derived/l-mirror", "derived/l-far", "derived/r-edge"}));
    expectRect(r[0], {0, 0, 1024, 768});
    expectRect(r[1], {-256, 0, 257, 768});  // each piece reaches a pixel into the one before: no seam
    expectRect(r[2], {-300, 0, 45, 768});
    expectRect(r[3], {1023, 0, 301, 768});
    env.setView({0, -200, 1024, 1168});  // portrait: above and below, the view's width across
    r = drawn(env);
    ASSERT_EQ(r.size(), 3u);
    expectRect(r[1], {0, -200, 1024, 201});
    expectRect(r[2], {0, 767, 1024, 201});
}

TEST(View, ABandReachesPastTheViewsSidesWhereverItStands) {
    Env env;
    Layout layout;
    ClipPtr strip = placed(env, layout, R"({"instances": [{"name": "strip", "position": 1, "x": 1024, "y": 492,
        "frames": [{"layers": [{"type": "rect", "x": -1024, "y": -82, "w": 2857, "h": 164, "radius": 40, "reach": "sides"}]}]}]})");
    const double width = strip->width();
    env.setView({-200, 0, 1424, 768});
    expectRect(drawn(env)[0], {-242, 410, 1024 + 1833 + 242, 164});  // from past the left side, its own right end
    strip->setX(-809);
    expectRect(drawn(env)[0], {-1833, 410, 1833 + 1224 + 42, 164});  // its own left end, past the right side
    EXPECT_EQ(strip->width(), width);  // (what it is, as the dump says, stays as authored)
}

TEST(View, ADimmerReachesEveryEdgeOfTheView) {
    Env env;
    Layout layout;
    placed(env, layout, R"({"instances": [{"name": "dim", "position": 1, "x": 512, "y": 384,
        "frames": [{"layers": [{"type": "rect", "x": -512, "y": -384, "w": 1024, "h": 768, "reach": "all"}]}]}]})");
    expectRect(drawn(env)[0], {-2, -2, 1028, 772});  // (a little past the stage itself too)
    env.setView({0, -300, 1024, 1368});
    expectRect(drawn(env)[0], {-2, -302, 1028, 1372});
}

}  // namespace
}  // namespace lp
