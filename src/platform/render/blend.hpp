// One colour blended over a box of pixels, exactly as the software renderer blends it, but
// several pixels at a time: its own translucent fill goes one pixel at a time, which at
// 3840x2160 made the settings' dimming of the stage cost 15 ms.
#pragma once
#include "platform/render/raster.hpp"

namespace lp::render {

// A translucent fill of colour `rgb` (0xRRGGBB) at alpha `a`, as the renderer fills a
// rectangle with blending: the colour premultiplied, each channel divided by 255 rounding
// down. With `keepAlpha` false (a window's surface, which has no alpha) the alpha byte is
// written as 0, as the renderer writes it; otherwise it is blended too.
void blendFill(PixelView dst, uint32_t rgb, uint8_t a, bool keepAlpha);

// Every pixel of `dst` with one straight-alpha pixel (0xAARRGGBB) blended over it, as the
// renderer copies a texture of that pixel where its blitter works a pixel per MMX register:
// each channel (s * a >> 8) + (d * (255 - a) >> 8), the alpha's own weight 255.
void blendPixel(PixelView dst, uint32_t argb);

// The renderer blits as blendPixel does (an x86 build); elsewhere it rounds otherwise, and
// copies of a texture are left to it.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
inline constexpr bool kBlitsAsBlendPixel = true;
#else
inline constexpr bool kBlitsAsBlendPixel = false;
#endif

}  // namespace lp::render
