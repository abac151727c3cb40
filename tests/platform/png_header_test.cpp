// The size a PNG says it has, read from its first bytes.
#include <gtest/gtest.h>

#include "platform/common/png_header.hpp"

namespace lp {
namespace {

// Builds the first 24 bytes of a PNG and no more: the signature, the chunk length 13, the type
// IHDR, then width and height.
std::vector<uint8_t> header(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers go highest byte first: 60000 becomes 00 00 ea 60.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    return b;
}

TEST(PngHeader, SizeComesFromTheHeaderAlone) {
    const auto huge = parsePngHeader(header(60000, 60000).data(), 24);  // no pixel data at all
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->w, 60000u);
    EXPECT_EQ(huge->h, 60000u);
    EXPECT_NE(pictureSizeProblem(*huge).find("60000 x 60000"), std::string::npos);
    struct Case { uint32_t w, h; bool ok; };
    // 4096 is the longest side accepted, and each side is checked by itself, so 4097 x 10 fails
    // despite its few pixels.
    for (const Case c : {Case{4096, 4096, true}, Case{1, 1, true}, Case{4097, 10, false}, Case{10, 4097, false}})
        EXPECT_EQ(pictureSizeProblem(PngSize{c.w, c.h}).empty(), c.ok) << c.w << "x" << c.h;

    auto notPng = header(10, 10);
    notPng[1] = 'J';
    EXPECT_FALSE(parsePngHeader(notPng.data(), 24));
    auto otherChunk = header(10, 10);
    otherChunk[12] = 'X';
    EXPECT_FALSE(parsePngHeader(otherChunk.data(), 24));
    // One byte short of 24, so the height lacks its last byte.
    EXPECT_FALSE(parsePngHeader(header(10, 10).data(), 23));  // cut short
    EXPECT_FALSE(readPngSize("/nonexistent/picture.png"));
}

}  // namespace
}  // namespace lp
