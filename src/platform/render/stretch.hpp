// A window of a picture's scaled copy, computed without the rest of the copy: a large
// picture can then be drawn scaled a changed box at a time, holding only its own pixels.
#pragma once
#include "platform/render/raster.hpp"

namespace lp::render {

// The pixels (wx, wy) .. (wx + out.w, wy + out.h) of `src` scaled to dw x dh, into `out`,
// exactly as the software renderer's own scalers give them for the whole copy: bilinear
// (`linear`, each channel on its own, the edges clamped) or nearest. The window must lie
// inside the copy, and `src` be at least 2 x 2 for bilinear.
void stretchPart(PixelView src, int dw, int dh, int wx, int wy, PixelView out, bool linear);

}  // namespace lp::render
