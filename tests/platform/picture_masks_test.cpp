// The picture masks: the cells of a picture's alpha, the service that decodes them once.
#include <gtest/gtest.h>

#include "platform/common/picture_masks.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

PictureMask maskOf(int w, int h, const std::vector<uint8_t>& alpha) {
    MaskBuilder b(w, h);
    for (int y = 0; y < h; ++y) b.addRow(y, alpha.data() + static_cast<size_t>(y) * w, 1);
    return b.take();
}

TEST(PictureMask, ThinPartsTakeTouchesFaintOnesDoNot) {
    // 256 x 128: each cell is 4 x 2 pixels. One pixel above the threshold makes its cell opaque.
    std::vector<uint8_t> alpha(256 * 128, 0);
    alpha[5 * 256 + 130] = kOpaqueAlpha + 1;  // cell (32, 2)
    alpha[100 * 256 + 10] = kOpaqueAlpha;     // at the threshold: not enough
    const PictureMask m = maskOf(256, 128, alpha);
    ASSERT_EQ(m.w, kMaskCells);
    ASSERT_EQ(m.h, kMaskCells);
    EXPECT_EQ(std::count(m.cells.begin(), m.cells.end(), true), 1);
    EXPECT_TRUE(m.opaqueAt(130.5 / 256, 5.5 / 128));
    EXPECT_FALSE(m.opaqueAt(10.5 / 256, 100.5 / 128));
    EXPECT_FALSE(m.opaqueAt(1.0, 0.5));  // outside
}

TEST(PictureMask, SmallPicturesKeepOneCellPerPixel) {
    const PictureMask m = maskOf(3, 2, {255, 0, 255, 0, 255, 0});
    ASSERT_EQ(m.w, 3);
    ASSERT_EQ(m.h, 2);
    EXPECT_EQ(m.cells, (std::vector<bool>{true, false, true, false, true, false}));
}

// Sizes that do not divide into the cells: each pixel still lands in cell x * cells / width,
// as a pixel-by-pixel count gives it.
TEST(PictureMask, EveryPixelFallsInItsOwnCellWhateverTheSize) {
    struct Size { int w, h; };
    for (const Size s : {Size{150, 70}, Size{65, 65}, Size{1000, 7}, Size{4095, 3}, Size{64, 64}, Size{127, 1}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        std::vector<uint8_t> alpha(static_cast<size_t>(s.w) * s.h, 0);
        for (size_t i = 0; i < alpha.size(); ++i)
            if ((i * 2654435761u >> 7) % 97 == 0) alpha[i] = 255;  // a sprinkle of opaque pixels
        alpha.back() = 255;  // the last pixel, in the last cell
        const int cw = std::min(kMaskCells, s.w), ch = std::min(kMaskCells, s.h);
        std::vector<bool> want(static_cast<size_t>(cw) * ch, false);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (alpha[static_cast<size_t>(y) * s.w + x] > kOpaqueAlpha) want[(y * ch / s.h) * cw + x * cw / s.w] = true;
        EXPECT_EQ(maskOf(s.w, s.h, alpha).cells, want);
    }
}

TEST(PictureMasks, AMaskHandedOverIsNotDecodedAgainAndStays) {
    test::TempDir data;  // no art at all: only what was handed over is known
    test::KeptLog log;
    PictureMasks masks(data.path.string(), log);
    const uint32_t px[2] = {0xff000000u, 0x00ffffffu};
    masks.adopt("a/b", 2, 1, px, 8);
    const uint32_t other[2] = {0x00000000u, 0xff000000u};
    masks.adopt("a/b", 2, 1, other, 8);  // the first one stays
    EXPECT_TRUE(masks.opaqueAt("a/b", 0.25, 0.5));
    EXPECT_FALSE(masks.opaqueAt("a/b", 0.75, 0.5));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(masks.opaqueAt("a/missing", 0.5, 0.5));  // cannot be had: the whole box takes touches
    EXPECT_TRUE(masks.opaqueAt("a/missing", 0.1, 0.1));
    EXPECT_EQ(log.lines.size(), 1u);                     // said once
}

}  // namespace
}  // namespace lp
