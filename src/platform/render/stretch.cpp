#include "platform/render/stretch.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lp::render {

namespace {

// Where each output pixel samples its source along one axis, in 16.16 fixed point: pixel
// centres mapped onto pixel centres, as the renderer's bilinear scaler places them, with a
// fraction of 7 bits.
struct LinearAxis {
    int src, step, start;
    LinearAxis(int src, int dst) : src(src), step(static_cast<int>((static_cast<uint32_t>(src) << 16) / static_cast<uint32_t>(dst))) {
        start = static_cast<int>((int64_t(step) * 32768 + 0x8000) >> 16) - 32768;  // half a step, less half a pixel
    }
    // The first of the two source pixels output pixel `i` mixes and the weight (of 128) of
    // the second; past either edge, the edge pixel alone.
    void at(int i, int& index, int& frac) const {
        const int fp = start + i * step;
        if (fp < 0) index = 0, frac = 0;
        else if ((fp >> 16) > src - 2) index = src - 2, frac = 128;
        else index = fp >> 16, frac = (fp >> 9) & 127;
    }
};

void stretchLinear(PixelView src, int dw, int dh, int wx, int wy, PixelView out) {
    const LinearAxis ax(src.w, dw), ay(src.h, dh);
    std::vector<int> first(static_cast<size_t>(out.w));
    std::vector<uint32_t> weights(static_cast<size_t>(out.w));  // (second << 16) | first
    for (int i = 0; i < out.w; ++i) {
        int index = 0, frac = 0;
        ax.at(wx + i, index, frac);
        first[i] = index;
        weights[i] = uint32_t(frac) << 16 | uint32_t(128 - frac);
    }
    const int lo = first.front(), hi = first.back() + 1;  // (the samples move right with the output)
    for (int& f : first) f -= lo;
    // One output row: the two source rows mixed first, over the columns the window reads (16
    // bits a channel, nothing rounded yet), then each pair of columns; one rounding at the end.
    std::vector<uint16_t> mixed(static_cast<size_t>(hi - lo + 1) * 4 + 8);
    for (int j = 0; j < out.h; ++j) {
        int row = 0, frac = 0;
        ay.at(wy + j, row, frac);
        const auto* top = reinterpret_cast<const uint8_t*>(src.row(row) + lo);
        const auto* bottom = reinterpret_cast<const uint8_t*>(src.row(row + 1) + lo);
        const uint16_t wt = uint16_t(128 - frac), wb = uint16_t(frac);
        const size_t n = static_cast<size_t>(hi - lo + 1) * 4;
        for (size_t k = 0; k < n; ++k) mixed[k] = uint16_t(wt * top[k] + wb * bottom[k]);
        uint32_t* dst = out.row(j);
#if defined(__SSE2__)
        for (int i = 0; i < out.w; ++i) {
            const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed.data() + size_t(first[i]) * 4));
            const __m128i channels = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
            __m128i sum = _mm_srli_epi32(_mm_madd_epi16(channels, _mm_set1_epi32(static_cast<int>(weights[i]))), 14);
            sum = _mm_packs_epi32(sum, sum);
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
        }
#else
        for (int i = 0; i < out.w; ++i) {
            const uint16_t* p = mixed.data() + size_t(first[i]) * 4;
            const uint32_t w0 = weights[i] & 0xffff, w1 = weights[i] >> 16;
            uint8_t px[4];
            for (int c = 0; c < 4; ++c) px[c] = uint8_t((w0 * p[c] + w1 * p[c + 4]) >> 14);
            std::memcpy(dst + i, px, 4);
        }
#endif
    }
}

void stretchNearest(PixelView src, int dw, int dh, int wx, int wy, PixelView out) {
    const uint32_t incx = (uint32_t(src.w) << 16) / uint32_t(dw), incy = (uint32_t(src.h) << 16) / uint32_t(dh);
    std::vector<int> column(static_cast<size_t>(out.w));
    for (int i = 0; i < out.w; ++i) column[i] = static_cast<int>((incx / 2 + uint32_t(wx + i) * incx) >> 16);
    for (int j = 0; j < out.h; ++j) {
        const uint32_t* from = src.row(static_cast<int>((incy / 2 + uint32_t(wy + j) * incy) >> 16));
        uint32_t* dst = out.row(j);
        for (int i = 0; i < out.w; ++i) dst[i] = from[column[i]];
    }
}

}  // namespace

void stretchPart(PixelView src, int dw, int dh, int wx, int wy, PixelView out, bool linear) {
    if (out.w <= 0 || out.h <= 0 || dw <= 0 || dh <= 0 || src.w <= 0 || src.h <= 0) return;
    if (linear && src.w >= 2 && src.h >= 2) stretchLinear(src, dw, dh, wx, wy, out);
    else stretchNearest(src, dw, dh, wx, wy, out);
}

}  // namespace lp::render
