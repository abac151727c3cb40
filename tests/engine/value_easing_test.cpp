// Untyped values, integer stores, easing curves and transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/easing.hpp"
#include "engine/geometry.hpp"
#include "engine/value.hpp"

namespace lp {
namespace {

// The tests check small value types and pure functions against tables or hand-worked numbers, with
// no Env or other shared state beyond these two constants. Table rows pair an input with its
// expected results, and a trace names the row when a check fails. Much of the weight is on edges:
// unset values, NaN, infinities, numbers outside an integer's range and transforms that cannot be
// undone.
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

TEST(Var, ComparisonsTable) {
    struct Case {
        Var v;
        double o;
        bool lt, gt, eq;
    };
    const Case cases[] = {
        {Var(), 0, false, false, false},       // unset compares false both ways
        {Var(), -1e9, false, false, false},
        {Var(true), 0, false, false, false},   // a Boolean is not a number
        {Var(false), 1, false, false, false},
        {Var(kNaN), 0, false, false, false},
        {Var(1.5), 2, true, false, false},
        {Var(2), 2, false, false, true},
        {Var(3), 2, false, true, false},
        {Var(-0.0), 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.toJson() + " vs " + std::to_string(c.o));
        EXPECT_EQ(c.v.lt(c.o), c.lt);
        EXPECT_EQ(c.v.gt(c.o), c.gt);
        EXPECT_EQ(c.v.eq(c.o), c.eq);
    }
    // Var against Var: unset on either side is never ordered.
    EXPECT_FALSE(Var().lt(Var(1)));
    // Both orders are tried, since treating unset as zero would make one of them true.
    EXPECT_FALSE(Var(1).lt(Var()));
    EXPECT_FALSE(Var(1).gt(Var()));
    EXPECT_TRUE(Var(1).lt(Var(2)));
    EXPECT_TRUE(Var(2).gt(Var(1)));
}

TEST(Var, StateAndJson) {
    Var v;
    EXPECT_FALSE(v.isSet());
    EXPECT_TRUE(std::isnan(v.num()));
    EXPECT_EQ(v.toJson(), "null");
    v = Var(true);
    EXPECT_TRUE(v.isTrue());
    EXPECT_FALSE(v.isFalse());
    // A Boolean has no numeric value. NaN compares false with any number, which agrees with the
    // Boolean rows of the comparison table.
    EXPECT_TRUE(std::isnan(v.num()));
    EXPECT_EQ(v.toJson(), "true");
    EXPECT_EQ(Var(false).toJson(), "false");
    EXPECT_EQ(Var(3).toJson(), "3");
    EXPECT_EQ(Var(-2.5).toJson(), "-2.5");
    // The text is the short form that reads back as the same double, not the long run of digits
    // 0.1 has in binary.
    EXPECT_EQ(Var(0.1).toJson(), "0.1");
    // JSON has no NaN literal, so it is written as a quoted string to keep the output parseable.
    EXPECT_EQ(Var(kNaN).toJson(), "\"NaN\"");
    v.reset();
    EXPECT_FALSE(v.isSet());
}

TEST(IntegerStores, DropTheFractionAndClamp) {
    struct Case {
        double in;
        int32_t i32;
        uint32_t u32;
    };
    // The fraction is cut toward zero, so -2.9 gives -2, not -3. Converting an out-of-range double
    // with a plain cast is undefined in C++, so such values stop at the nearest limit and NaN
    // becomes 0. The row with 3000000000 separates the two types: it fits unsigned but is over the
    // signed maximum.
    const Case cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, 0},
        {-0.5, 0, 0},
        {kNaN, 0, 0},
        {1e20, INT32_MAX, UINT32_MAX},
        {-1e20, INT32_MIN, 0},
        {kInf, INT32_MAX, UINT32_MAX},
        {-kInf, INT32_MIN, 0},
        {2147483647.9, INT32_MAX, 2147483647u},
        {4294967295.5, INT32_MAX, UINT32_MAX},
        {3000000000.0, INT32_MAX, 3000000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(toInt32(c.in), c.i32);
        EXPECT_EQ(toUint32(c.in), c.u32);
    }
}

TEST(Easing, ValuesTable) {
    struct Case {
        Ease e;
        double t, v;
    };
    // Default follows 1 - (1 - t)², so t = 0.25 gives 1 - 0.5625 = 0.4375. BackOut passes 1 on the
    // way and comes back, so results above 1 inside the range are right and must not be clamped.
    const Case cases[] = {
        {Ease::Default, 0, 0},       {Ease::Default, 0.25, 0.4375},   {Ease::Default, 0.5, 0.75},
        {Ease::Default, 1, 1},       {Ease::BackOut, 0, 0},           {Ease::BackOut, 0.25, 0.8174096875},
        {Ease::BackOut, 0.5, 1.0876975}, {Ease::BackOut, 0.75, 1.0641365625}, {Ease::BackOut, 1, 1},
        {Ease::SineInOut, 0, 0},     {Ease::SineInOut, 0.25, 0.1464466094067262}, {Ease::SineInOut, 0.5, 0.5},
        {Ease::SineInOut, 0.75, 0.8535533905932737}, {Ease::SineInOut, 1, 1},
        {Ease::Linear, 0.3, 0.3},
        // Outside [0, 1] the curves hold their ends.
        {Ease::BackOut, -0.5, 0},    {Ease::Default, 1.5, 1},         {Ease::SineInOut, kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ease " << static_cast<int>(c.e) << " t=" << c.t);
        // Compared within a tolerance because the curves are computed in floating point and may
        // differ in the last digits.
        EXPECT_NEAR(ease(c.e, c.t), c.v, 1e-12);
    }
}

TEST(Geometry, TransformsComposeAndInvert) {
    // Clockwise on screen: +x turns toward +y.
    const Affine r = Affine::make(10, 20, 2, 3, 90);
    // Scale comes first, then rotation, then the move: (1, 0) becomes (2, 0), turns to (0, 2) and
    // lands on (10, 22).
    const Point p = r.apply({1, 0});
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 22, 1e-12);
    const Affine both = Affine::make(5, 0, 1, 1, 0) * r;  // r first, then the shift
    // (0, 1) scales to (0, 3), turns to (-3, 0), moves to (7, 20) and is shifted to (12, 20).
    // Swapping the product would scale and turn the shift as well.
    const Point q = both.apply({0, 1});
    EXPECT_NEAR(q.x, 10 - 3 + 5, 1e-12);
    EXPECT_NEAR(q.y, 20, 1e-12);
    const Point back = both.inverse().apply(q);
    EXPECT_NEAR(back.x, 0, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // The mapped rect is the upright box around the turned square, so its width is the diagonal of
    // a square of side 2, about 2.83.
    const Rect m = Affine::make(0, 0, 1, 1, 45).mapRect({-1, -1, 2, 2});
    EXPECT_NEAR(m.w, 2 * std::sqrt(2.0), 1e-12);
    // A collapsed transform maps nothing back onto the stage.
    const Point lost = Affine::make(0, 0, 0, 1, 0).inverse().apply({0, 0});
    // A zero x scale cannot be divided out, so the result is not finite and fails any range test
    // made on it.
    EXPECT_FALSE(std::isfinite(lost.x));
}

TEST(Geometry, UniteSkipsEmptyRects) {
    const Rect a{0, 0, 10, 10}, b{20, -5, 5, 5}, none{100, 100, 0, 0};
    // The x range is 0 to 25 and the y range -5 to 10, so the size is 25 by 15.
    const Rect u = a.unite(b);
    EXPECT_EQ(u.x, 0);
    EXPECT_EQ(u.y, -5);
    EXPECT_EQ(u.w, 25);
    EXPECT_EQ(u.h, 15);
    // The empty rect is tried on both sides. Counting its corner at 100 would stretch the width
    // from 10 to 100.
    const Rect v = none.unite(a).unite(none);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.w, 10);
}

}  // namespace
}  // namespace lp
