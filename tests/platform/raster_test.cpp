// The pixel kernels on plain buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/raster.hpp"

namespace lp::render {
namespace {

uint32_t alphaOf(uint32_t p) { return p >> 24; }

// The rounded rectangle worked out pixel by pixel from its distance to the outline, without
// the plain-fill runs the rasteriser takes inside.
uint32_t reference(const RectLook& k, int x, int y) {
    const double r = std::clamp(k.radius, 0.0, std::min(k.w, k.h) / 2.0);
    const double qx = std::abs(x + 0.5 - k.w / 2.0) - (k.w / 2.0 - r);
    const double qy = std::abs(y + 0.5 - k.h / 2.0) - (k.h / 2.0 - r);
    const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    const double outer = std::clamp(0.5 - d, 0.0, 1.0);
    const double inner = k.stroke > 0 ? std::clamp(0.5 - (d + k.stroke), 0.0, 1.0) : outer;
    if (outer <= 0) return 0;
    auto mix = [&](int shift) {
        const double c0 = k.fill >> shift & 255, c1 = k.strokeColour >> shift & 255;
        return static_cast<uint32_t>(std::lround((c0 * inner + c1 * (outer - inner)) / outer)) << shift;
    };
    return (static_cast<uint32_t>(std::lround(outer * k.alpha / 255.0 * 255)) << 24) | mix(16) | mix(8) | mix(0);
}

TEST(Raster, RoundedRectMatchesItsOutlinePixelByPixel) {
    const RectLook looks[] = {
        {40, 20, 0, 0, 0x3366cc, 0, 255},          // square corners
        {40, 20, 8, 0, 0x3366cc, 0, 255},
        {120, 90, 24, 5, 0xffcc66, 0x996600, 204}, // a panel: outline, alpha
        {31, 17, 100, 2.25, 0x00ff00, 0x000000, 128},  // radius past half the side: a pill
        {9, 9, 4.5, 6, 0x112233, 0x445566, 255},   // outline wider than the rect
        {1, 1, 0, 0, 0xffffff, 0, 255},
    };
    for (const RectLook& k : looks) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " r" << k.radius << " s" << k.stroke);
        PixelBuffer b(k.w, k.h);
        rasteriseRect(k, b.view());
        int wrong = 0;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x)
                if (b.at(x, y) != reference(k, x, y) && ++wrong < 4)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << b.at(x, y) << " not " << reference(k, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Raster, RoundedRectCornersEdgesAndOutline) {
    const RectLook k{100, 60, 20, 4, 0x3366cc, 0x112233, 255};
    PixelBuffer b(100, 60);
    rasteriseRect(k, b.view());
    EXPECT_EQ(b.at(0, 0), 0u);                     // outside the rounded corner
    EXPECT_EQ(b.at(50, 30), 0xff3366ccu);          // plain fill inside
    EXPECT_EQ(b.at(50, 1), 0xff112233u);           // the outline, inside the edge
    const uint32_t edge = alphaOf(b.at(3, 8));     // on the corner's curve: partly covered
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
}

// A sliced rectangle gives every pixel of the whole one: corners, edges and inside from the
// small texture, for outlines wider than the radius, fractional sizes, odd sides, translucent
// fills, a band sliced along one axis only and a radius clamped to half the side.
TEST(Raster, ASlicedRectangleIsTheWholeOnePixelForPixel) {
    const RectLook looks[] = {
        {720, 570, 36, 6, 0xfff8e6, 0xc89b3c, 255},  // the settings' card
        {720, 570, 36, 0, 0x000000, 0, 46},          // its shadow
        {301, 257, 10.25, 2.75, 0x3366cc, 0x112233, 200},
        {400, 300, 0, 6, 0xffffff, 0x000000, 255},   // square corners, a thick outline
        {2857, 60, 30, 0, 0xffffff, 0, 71},          // a long band: sliced along its length only
        {90, 700, 45, 3, 0x00ff00, 0x003300, 255},   // a tall pill, sliced along its height only
        {1600, 1400, 900, 4, 0xabcdef, 0x123456, 255},  // radius past half the side
        {40, 1000, 100, 0, 0xabcdef, 0, 255},        // the same, narrow
    };
    for (const RectLook& k : looks) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " r" << k.radius << " s" << k.stroke);
        const RectSlices s = sliceRect(k);
        ASSERT_TRUE(s.sliced());
        EXPECT_LT(uint64_t(s.small.w) * s.small.h, uint64_t(k.w) * k.h);
        PixelBuffer whole(k.w, k.h), small(s.small.w, s.small.h);
        rasteriseRect(k, whole.view());
        rasteriseRect(s.small, small.view());
        int wrong = 0;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                const uint32_t got = small.at(sliceSource(k.w, s.small.w, s.corner, x), sliceSource(k.h, s.small.h, s.corner, y));
                if (got != whole.at(x, y) && ++wrong < 4)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << whole.at(x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    // Small ones are made whole.
    for (const RectLook& k : {RectLook{120, 90, 24, 5, 0, 0, 255}, RectLook{60, 150, 100, 0, 0, 0, 255}})
        EXPECT_FALSE(sliceRect(k).sliced()) << k.w << "x" << k.h;
}

TEST(Raster, KernelsKeepToTheirRowsAndChannels) {
    // Three pixels per row in a pitch of four: the fourth of each row must stay as it was.
    std::vector<uint32_t> px = {0x80ff0000u, 0x00123456u, 0xff00ff00u, 0xdeadbeefu,
                                0x40204060u, 0xffffffffu, 0x01ffffffu, 0xdeadbeefu};
    const PixelView v{px.data(), 3, 2, 4};
    EXPECT_FALSE(allOpaque(v));
    auto copy = px;
    bakeAlpha(PixelView{copy.data(), 3, 2, 4}, 255);
    EXPECT_EQ(copy, px);  // full alpha changes nothing
    bakeAlpha(v, 128);
    EXPECT_EQ(px[0], 0x40ff0000u);  // (128 * 128 + 127) / 255 = 64; the colour stays
    EXPECT_EQ(px[2], 0x8000ff00u);
    EXPECT_EQ(px[3], 0xdeadbeefu);
    EXPECT_EQ(px[7], 0xdeadbeefu);

    std::vector<uint32_t> q = {0x80ff8040u, 0x00ffffffu, 0xff102030u};
    const PixelView w{q.data(), 3, 1, 3};
    premultiply(w, true);
    EXPECT_EQ(q[0], 0x80804020u);  // each colour times 128 / 255, rounded
    EXPECT_EQ(q[1], 0x00000000u);  // transparent: no colour left to bleed into edges
    EXPECT_EQ(q[2], 0xff102030u);  // opaque: untouched
    premultiply(w, false);
    EXPECT_EQ(q[0], 0x80ff8040u);  // and back
    tint(w, 0x224466);
    EXPECT_EQ(q[0], 0x80224466u);
    EXPECT_EQ(q[1], 0x00224466u);
    EXPECT_TRUE(allOpaque(PixelView{q.data() + 2, 1, 1, 1}));
}

}  // namespace
}  // namespace lp::render
