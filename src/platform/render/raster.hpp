// Pixel kernels on ARGB8888 buffers (straight alpha, 0xAARRGGBB per pixel): no SDL, so
// they are tested on plain buffers. The renderer runs them on its surfaces' pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

namespace lp::render {

// Rows of w pixels, `pitch` pixels apart.
struct PixelView {
    uint32_t* px = nullptr;
    int w = 0, h = 0, pitch = 0;
    uint32_t* row(int y) const { return px + static_cast<std::size_t>(y) * pitch; }
};

// An owned buffer of w x h pixels.
struct PixelBuffer {
    PixelBuffer(int w, int h) : w(w), h(h), px(static_cast<std::size_t>(w) * h, 0) {}
    PixelView view() { return PixelView{px.data(), w, h, w}; }
    uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    int w, h;
    std::vector<uint32_t> px;
};

uint8_t alpha255(double a);  // [0, 1] -> 0..255, rounded

// A rounded rectangle as it is drawn: its pixel size, corner radius and outline width in pixels
// (the outline lies inside the edge), its colours (0xRRGGBB) and the alpha baked into it.
struct RectLook {
    int w, h;
    double radius, stroke;
    uint32_t fill, strokeColour;
    uint8_t alpha;
    auto tie() const { return std::tie(w, h, radius, stroke, fill, strokeColour, alpha); }
    bool operator<(const RectLook& o) const { return tie() < o.tie(); }
};

// Fills `out` (k.w x k.h) with the rectangle, anti-aliased at its edges; outside it transparent.
void rasteriseRect(const RectLook& k, PixelView out);
// A large rectangle is drawn from a small texture of its kind: each of its pixels depends only
// on how far the pixel lies from the nearest vertical and from the nearest horizontal edge, so
// the small one's corners are the large one's, and runs of the small one's middle give its
// edges and its inside. `small` is the texture to make (`k` itself when slicing would not pay).
struct RectSlices {
    RectLook small;
    int corner = 0;  // the side of a corner in pixels (0: not sliced)
    bool sliced() const { return corner > 0; }
};
RectSlices sliceRect(const RectLook& k);
// The column (or row) of the small texture, `small` wide, that holds column `i` of the large
// rectangle, `large` wide: corners as they are, the middle in runs of `small - 2 * corner`.
int sliceSource(int large, int small, int corner, int i);
// Multiplies the alpha of every pixel by a / 255; the colours stay.
void bakeAlpha(PixelView p, uint8_t a);
// Straight alpha -> premultiplied (forward) and back, so linear filtering does not pull the
// colour of transparent pixels into the edges of a picture.
void premultiply(PixelView p, bool forward);
// Every pixel in one flat colour (0xRRGGBB), keeping its alpha (silhouettes).
void tint(PixelView p, uint32_t rgb);
// Every pixel has alpha 255.
bool allOpaque(PixelView p);

}  // namespace lp::render
