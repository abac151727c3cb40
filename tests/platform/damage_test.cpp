// What changed between two frames, on plain rectangles.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/damage.hpp"

namespace lp::render {
namespace {

const Box kStage{0, 0, 1000, 800};

}  // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not look inside an unnamed
// namespace, so this stands between two of them.
void PrintTo(const Box& b, std::ostream* os) { *os << "{" << b.x << "," << b.y << " " << b.w << "x" << b.h << "}"; }

namespace {

// Gives boxes one fixed order, so the comparisons do not depend on the order changedBoxes returns
// them in.
std::vector<Box> sorted(std::vector<Box> b) {
    std::sort(b.begin(), b.end(), [](const Box& l, const Box& r) { return std::tie(l.x, l.y, l.w, l.h) < std::tie(r.x, r.y, r.w, r.h); });
    return b;
}

TEST(Damage, BoxesOfWhatCameWentChangedOrMoved) {
    // A Shown pairs a number for the look with a box; the number 0 marks an item that draws
    // nothing.
    const Shown a{11, {0, 0, 100, 100}}, b{22, {300, 0, 100, 100}}, c{33, {600, 0, 100, 100}};
    struct Case {
        const char* what;
        std::vector<Shown> before, now;
        std::vector<Box> boxes;
    };
    // The expected boxes are worked out by hand: {0,0,100,100} and {10,20,100,100} reach to 110
    // and 120, so they merge into 110x120; a 100x100 box at 950,780 keeps 1000-950=50 by
    // 800-780=20.
    const Case cases[] = {
        {"nothing changed", {a, b, c}, {a, b, c}, {}},
        {"one came", {a, b}, {a, b, c}, {c.box}},
        {"one went", {a, b, c}, {a, c}, {b.box}},
        {"one changed its look in place", {a, b, c}, {a, Shown{23, b.box}, c}, {b.box}},
        // A look holds the item's place, so a move is a new look.
        {"one moved: where it was and where it is",
         {a, b, c}, {a, Shown{24, {300, 500, 100, 100}}, c}, {{300, 0, 100, 100}, {300, 500, 100, 100}}},
        {"moved a little: the two boxes merge", {a}, {Shown{12, {10, 20, 100, 100}}}, {{0, 0, 110, 120}}},
        {"one came to the top: only it is drawn again", {a, b, c}, {b, c, a}, {a.box}},
        {"two alike, one went", {a, a}, {a}, {a.box}},
        {"items that draw nothing count for nothing", {a, Shown{0, {500, 500, 10, 10}}}, {a}, {}},
        {"clipped to the stage; off it, nothing", {}, {Shown{44, {950, 780, 100, 100}}, Shown{55, {-300, 0, 100, 100}}},
         {{950, 780, 50, 20}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(sorted(changedBoxes(k.before, k.now, kStage)), sorted(k.boxes));
    }
}

TEST(Damage, MergedBoxesNeverOverlap) {
    // A chain of boxes that only overlap through the ones merged before them.
    std::vector<Shown> now;
    // Neighbours share only a 10x10 corner (the first ends at 100, the second starts at 90) and
    // boxes two apart share nothing, so joining all six means comparing merged boxes again. The
    // union ends at 5*90+100=550 and 90+100=190.
    for (int i = 0; i < 6; ++i) now.push_back(Shown{static_cast<uint64_t>(100 + i), {i * 90, (i % 2) * 90, 100, 100}});
    now.push_back(Shown{7, {800, 700, 50, 50}});
    const std::vector<Box> out = changedBoxes({}, now, kStage);
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j) EXPECT_FALSE(overlaps(out[i], out[j]));
    EXPECT_EQ(sorted(out), sorted({{0, 0, 550, 190}, {800, 700, 50, 50}}));
}

TEST(Damage, BoxArithmetic) {
    EXPECT_FALSE(overlaps({0, 0, 10, 10}, {10, 0, 10, 10}));  // touching edges do not overlap
    EXPECT_FALSE(overlaps({0, 0, 0, 10}, {0, 0, 10, 10}));    // an empty box overlaps nothing
    EXPECT_EQ(intersection({0, 0, 10, 10}, {5, 5, 10, 10}), (Box{5, 5, 5, 5}));
    EXPECT_TRUE(intersection({0, 0, 10, 10}, {20, 20, 5, 5}).empty());
    EXPECT_EQ(unite({0, 0, 10, 10}, {20, 5, 5, 10}), (Box{0, 0, 25, 15}));
    // An empty box adds nothing to a union: counting its 0,0 corner would give {0,0,8,10}.
    EXPECT_EQ(unite({}, {3, 4, 5, 6}), (Box{3, 4, 5, 6}));
    // More than 60% of the stage is drawn whole.
    EXPECT_FALSE(mostOf({{0, 0, 1000, 480}}, kStage));
    // 60% of 1000x800 is 480000 pixels, exactly 480 full rows, which is not yet enough; one more
    // row is.
    EXPECT_TRUE(mostOf({{0, 0, 1000, 481}}, kStage));
}

}  // namespace
}  // namespace lp::render
