#include "platform/render/raster.hpp"

#include <algorithm>
#include <cmath>

namespace lp::render {

uint8_t alpha255(double a) { return static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255)); }

void rasteriseRect(const RectLook& k, PixelView out) {
    const double r = std::clamp(k.radius, 0.0, std::min(k.w, k.h) / 2.0);
    const double hw = k.w / 2.0, hh = k.h / 2.0;
    const uint8_t fr = k.fill >> 16 & 255, fg = k.fill >> 8 & 255, fb = k.fill & 255;
    const uint8_t sr = k.strokeColour >> 16 & 255, sg = k.strokeColour >> 8 & 255, sb = k.strokeColour & 255;
    const double a = k.alpha / 255.0;
    // Pixels deeper inside than the stroke and the edge's half pixel of coverage are plain fill.
    const double depth = 0.5 + std::max(k.stroke, 0.0);
    const uint32_t inside = (static_cast<uint32_t>(k.alpha) << 24) | (k.fill & 0xffffff);
    for (int y = 0; y < k.h; ++y) {
        uint32_t* row = out.row(y);
        const double qy = std::abs(y + 0.5 - hh) - (hh - r);
        // The row's run of plain fill: |x + 0.5 - hw| <= reach (none when reach < 0).
        double reach = -1;
        if (qy <= 0 && qy - r <= -depth) reach = hw - depth;          // beside the corners
        else if (qy - r <= -depth) reach = hw - r;                    // between two corners
        int x0 = k.w, x1 = k.w;
        if (reach >= 0) {
            x0 = std::max(0, static_cast<int>(std::ceil(hw - reach - 0.5)));
            x1 = std::min(k.w, static_cast<int>(std::floor(hw + reach - 0.5)) + 1);
            if (x1 <= x0) x0 = x1 = k.w;
        }
        for (int x = 0; x < k.w; ++x) {
            if (x == x0) {
                std::fill(row + x0, row + x1, inside);
                x = x1 - 1;
                continue;
            }
            // Signed distance from the pixel centre to the rounded outline (negative inside).
            const double qx = std::abs(x + 0.5 - hw) - (hw - r);
            const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
            const double outer = std::clamp(0.5 - d, 0.0, 1.0);
            const double inner = k.stroke > 0 ? std::clamp(0.5 - (d + k.stroke), 0.0, 1.0) : outer;
            if (outer <= 0) {
                row[x] = 0;
                continue;
            }
            const double band = outer - inner;
            auto mix = [&](uint8_t c0, uint8_t c1) { return static_cast<uint32_t>(std::lround((c0 * inner + c1 * band) / outer)); };
            row[x] = (static_cast<uint32_t>(std::lround(outer * a * 255)) << 24) | (mix(fr, sr) << 16) |
                     (mix(fg, sg) << 8) | mix(fb, sb);
        }
    }
}

RectSlices sliceRect(const RectLook& k) {
    constexpr int kMiddle = 64;  // the small texture's middle run
    // Past the corner's radius and the outline (and the edge's half pixel), with a pixel to
    // spare, a column's pixels no longer depend on its distance to the vertical edges.
    const double r = std::clamp(k.radius, 0.0, std::min(k.w, k.h) / 2.0);  // (as drawn)
    const int corner = static_cast<int>(std::ceil(std::max(r, k.stroke + 0.5))) + 1;
    const int side = 2 * corner + kMiddle;
    RectSlices s{k, 0};
    // Along each axis only when at least two runs of the middle are saved.
    if (k.w >= side + kMiddle) s.small.w = side;
    if (k.h >= side + kMiddle) s.small.h = side;
    if (s.small.w != k.w || s.small.h != k.h) s.corner = corner;
    return s;
}

int sliceSource(int large, int small, int corner, int i) {
    if (large == small || i < corner) return i;
    if (i >= large - corner) return small - (large - i);
    return corner + (i - corner) % (small - 2 * corner);
}

void bakeAlpha(PixelView p, uint8_t a) {
    if (a == 255) return;
    for (int y = 0; y < p.h; ++y) {
        uint32_t* row = p.row(y);
        for (int x = 0; x < p.w; ++x) {
            const uint32_t v = row[x];
            row[x] = ((((v >> 24) * a + 127) / 255) << 24) | (v & 0xffffff);
        }
    }
}

void premultiply(PixelView p, bool forward) {
    for (int y = 0; y < p.h; ++y) {
        uint32_t* row = p.row(y);
        for (int x = 0; x < p.w; ++x) {
            const uint32_t v = row[x];
            const uint32_t a = v >> 24;
            if (a == 255) continue;
            uint32_t r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
            if (forward) {
                r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
            } else if (a > 0) {
                r = std::min(255u, (r * 255 + a / 2) / a), g = std::min(255u, (g * 255 + a / 2) / a),
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

void tint(PixelView p, uint32_t rgb) {
    for (int y = 0; y < p.h; ++y) {
        uint32_t* row = p.row(y);
        for (int x = 0; x < p.w; ++x) row[x] = (row[x] & 0xff000000u) | (rgb & 0xffffff);
    }
}

bool allOpaque(PixelView p) {
    for (int y = 0; y < p.h; ++y) {
        const uint32_t* row = p.row(y);
        uint32_t all = 0xffffffffu;  // the row's pixels and-ed: a loop without a branch
        for (int x = 0; x < p.w; ++x) all &= row[x];
        if ((all >> 24) != 255) return false;
    }
    return true;
}

}  // namespace lp::render
