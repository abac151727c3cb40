#include "platform/render/blend.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lp::render {

namespace {
constexpr uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }  // x / 255 for x <= 255 * 255

// Each channel of every pixel becomes its share of the destination, d * inva divided by 255
// rounding down (`By255`) or shifted right by 8, plus the same channel of `add` (0xAARRGGBB,
// the colour's share); then `mask` keeps the channels written. Four pixels at a time where
// there is SSE2, in 16-bit lanes, where x / 255 = (x * 0x8081) >> 23 for any 16-bit x.
template <bool By255>
void blendRows(PixelView dst, uint32_t inva, uint32_t add, uint32_t mask) {
    auto part = [inva](uint32_t c) { return By255 ? div255(c * inva) : (c * inva) >> 8; };
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(static_cast<short>(inva));
    const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i adds = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(add)), zero);  // (as a pixel unpacks)
    const __m128i masks = _mm_set1_epi32(static_cast<int>(mask));
    auto lanes = [&](__m128i v) {
        const __m128i m = _mm_mullo_epi16(v, weight);
        return _mm_add_epi16(By255 ? _mm_srli_epi16(_mm_mulhi_epu16(m, magic), 7) : _mm_srli_epi16(m, 8), adds);
    };
#endif
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* row = dst.row(y);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= dst.w; x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i out = _mm_packus_epi16(lanes(_mm_unpacklo_epi8(d, zero)), lanes(_mm_unpackhi_epi8(d, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_and_si128(out, masks));
        }
#endif
        for (; x < dst.w; ++x) {
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= (part((row[x] >> shift) & 0xff) + ((add >> shift) & 0xff)) << shift;
            row[x] = out & mask;
        }
    }
}
}  // namespace

void blendFill(PixelView dst, uint32_t rgb, uint8_t a, bool keepAlpha) {
    const uint32_t add = uint32_t(a) << 24 | div255(((rgb >> 16) & 0xff) * a) << 16 | div255(((rgb >> 8) & 0xff) * a) << 8 |
                         div255((rgb & 0xff) * a);
    blendRows<true>(dst, 255u - a, add, keepAlpha ? 0xffffffffu : 0x00ffffffu);
}

void blendPixel(PixelView dst, uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0) return;
    if (a == 255) {
        for (int y = 0; y < dst.h; ++y)
            for (uint32_t *p = dst.row(y), *end = p + dst.w; p != end; ++p) *p = argb;
        return;
    }
    // The source's share of each channel (its alpha's own weight is 255), the same for every pixel.
    const uint32_t add = ((a * 255) >> 8) << 24 | ((((argb >> 16) & 0xff) * a) >> 8) << 16 |
                         ((((argb >> 8) & 0xff) * a) >> 8) << 8 | (((argb & 0xff) * a) >> 8);
    blendRows<false>(dst, 255u - a, add, 0xffffffffu);
}

}  // namespace lp::render
