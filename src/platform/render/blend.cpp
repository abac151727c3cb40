#include "platform/render/blend.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lp::render {

namespace {
constexpr uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }  // x / 255 for x <= 255 * 255
}  // namespace

void blendFill(PixelView dst, uint32_t rgb, uint8_t a, bool keepAlpha) {
    const uint32_t inva = 255u - a;
    const uint32_t pr = div255(((rgb >> 16) & 0xff) * a), pg = div255(((rgb >> 8) & 0xff) * a), pb = div255((rgb & 0xff) * a);
    const uint32_t alphaMask = keepAlpha ? 0xffffffffu : 0x00ffffffu;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes; x / 255 = (x * 0x8081) >> 23 for any 16-bit x.
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(static_cast<short>(inva));
    const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i add = _mm_set_epi16(static_cast<short>(a), static_cast<short>(pr), static_cast<short>(pg),
                                      static_cast<short>(pb), static_cast<short>(a), static_cast<short>(pr),
                                      static_cast<short>(pg), static_cast<short>(pb));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(alphaMask));
    auto lanes = [&](__m128i v) { return _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, weight), magic), 7), add); };
#endif
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* row = dst.row(y);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= dst.w; x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i out = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, zero)), lanes(_mm_unpackhi_epi8(d, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(out, mask));
        }
#endif
        for (; x < dst.w; ++x) {
            const uint32_t d = row[x];
            const uint32_t r = div255(((d >> 16) & 0xff) * inva) + pr, g = div255(((d >> 8) & 0xff) * inva) + pg,
                           b = div255((d & 0xff) * inva) + pb, al = div255((d >> 24) * inva) + a;
            row[x] = ((al << 24) | (r << 16) | (g << 8) | b) & alphaMask;
        }
    }
}

void blendPixel(PixelView dst, uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0) return;
    if (a == 255) {
        for (int y = 0; y < dst.h; ++y)
            for (uint32_t *p = dst.row(y), *end = p + dst.w; p != end; ++p) *p = argb;
        return;
    }
    const uint32_t inva = 255u - a;
    // The source's part of each channel is the same for every pixel.
    const uint32_t sa = (a * 255) >> 8, sr = (((argb >> 16) & 0xff) * a) >> 8, sg = (((argb >> 8) & 0xff) * a) >> 8,
                   sb = ((argb & 0xff) * a) >> 8;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(static_cast<short>(inva));
    const __m128i add = _mm_set_epi16(static_cast<short>(sa), static_cast<short>(sr), static_cast<short>(sg),
                                      static_cast<short>(sb), static_cast<short>(sa), static_cast<short>(sr),
                                      static_cast<short>(sg), static_cast<short>(sb));
    auto lanes = [&](__m128i v) { return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, weight), 8), add); };
#endif
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* row = dst.row(y);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= dst.w; x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                             _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, zero)), lanes(_mm_unpackhi_epi8(d, zero))));
        }
#endif
        for (; x < dst.w; ++x) {
            const uint32_t d = row[x];
            const uint32_t al = (((d >> 24) * inva) >> 8) + sa, r = ((((d >> 16) & 0xff) * inva) >> 8) + sr,
                           g = ((((d >> 8) & 0xff) * inva) >> 8) + sg, b = (((d & 0xff) * inva) >> 8) + sb;
            row[x] = (al << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

}  // namespace lp::render
