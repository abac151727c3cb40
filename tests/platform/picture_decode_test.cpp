// Pictures are decoded by the store's own reader: every kind of PNG must give the pixels
// SDL's loader and a conversion to ARGB8888 give, and a damaged file must still be refused.
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/render/raster.hpp"
#include "platform/sdl/picture_store.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

using test::TempDir;

// One kind of PNG file: its colour type, sample depth, transparency and interlacing.
struct Kind {
    const char* name;
    int colour;       // PNG_COLOR_TYPE_*
    int depth;        // bits per sample
    int trns = 0;     // 0: none; 1: a key colour (grey, RGB) or one clear palette entry; 2: palette alphas
    bool interlaced = false;
    int w = 13, h = 11;  // odd sizes, so low-depth rows end inside a byte
    bool packed = false;  // every row unfiltered, as the art build writes its pictures
};

// Read in one piece rather than by libpng: the packed form of 8-bit RGB and RGBA, keyless.
bool readWhole(const Kind& k) {
    return k.packed && k.depth == 8 && !k.interlaced && !k.trns &&
           (k.colour == PNG_COLOR_TYPE_RGB || k.colour == PNG_COLOR_TYPE_RGBA);
}

// A sample of `bits` bits that varies with x, y and the channel (a cheap hash).
uint32_t sample(int x, int y, int c, int bits) {
    uint32_t v = static_cast<uint32_t>(x * 73 + y * 151 + c * 199) * 2654435761u;
    v ^= v >> 13;
    return v & ((1u << bits) - 1);
}

// Sample `c` of pixel (x, y) in `k`'s picture: every fifth pixel repeats pixel (2, 3)'s
// samples, so a transparency key made from that pixel catches several.
uint32_t pixelSample(const Kind& k, int x, int y, int c) {
    if (x % 5 == 2) x = 2, y = 3;
    return sample(x, y, c, k.depth);
}

// Writes the picture of `k` to `file` with libpng; a few pixels take the transparency key.
bool writePng(const fs::path& file, const Kind& k) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_filter(png, 0, k.packed ? PNG_FILTER_NONE : PNG_FILTER_PAETH);  // (never all unfiltered by chance)
    png_set_IHDR(png, info, k.w, k.h, k.depth, k.colour, k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool palette = k.colour == PNG_COLOR_TYPE_PALETTE;
    const int channels = palette ? 1 : png_get_channels(png, info);
    const int entries = palette ? 1 << k.depth : 0;
    if (palette) {
        std::vector<png_color> colours(entries);
        for (int i = 0; i < entries; ++i)
            colours[i] = {static_cast<png_byte>(sample(i, 0, 0, 8)), static_cast<png_byte>(sample(i, 0, 1, 8)),
                          static_cast<png_byte>(sample(i, 0, 2, 8))};
        png_set_PLTE(png, info, colours.data(), entries);
    }
    const uint32_t key = pixelSample(k, 2, 3, 0);  // of a grey or RGB key
    const bool grey = k.colour == PNG_COLOR_TYPE_GRAY;
    if (k.trns == 1 && palette) {
        png_byte alpha[2] = {255, 0};
        png_set_tRNS(png, info, alpha, 2, nullptr);
    } else if (k.trns == 2) {
        const png_byte alpha[] = {0, 128, 255, 7, 200};
        png_set_tRNS(png, info, alpha, std::min(entries, 5), nullptr);
    } else if (k.trns == 1) {
        png_color_16 c{};
        c.gray = static_cast<png_uint_16>(key);
        c.red = static_cast<png_uint_16>(key);
        c.green = static_cast<png_uint_16>(pixelSample(k, 2, 3, 1));
        c.blue = static_cast<png_uint_16>(pixelSample(k, 2, 3, 2));
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    png_write_info(png, info);
    std::vector<std::vector<png_byte>> rows(k.h, std::vector<png_byte>(png_get_rowbytes(png, info)));
    for (int y = 0; y < k.h; ++y) {
        std::vector<png_byte>& row = rows[y];
        int bit = 0;
        for (int x = 0; x < k.w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = pixelSample(k, x, y, c);
                if (grey || palette ? k.depth < 8 : false) {
                    row[bit / 8] |= static_cast<png_byte>(v << (8 - k.depth - bit % 8));
                    bit += k.depth;
                } else if (k.depth == 16) {
                    row[bit / 8] = static_cast<png_byte>(v >> 8), row[bit / 8 + 1] = static_cast<png_byte>(v);
                    bit += 16;
                } else {
                    row[bit / 8] = static_cast<png_byte>(v);
                    bit += 8;
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// What SDL's loader makes of a file, converted to the store's format.
render::SurfacePtr loadedBySdl(const fs::path& file) {
    render::SurfacePtr raw(IMG_Load(file.c_str()));
    if (!raw) return nullptr;
    return render::SurfacePtr(SDL_ConvertSurfaceFormat(raw.get(), render::kPixelFormat, 0));
}

// SDL's loader gets a key wrong on grey pictures (their bytes come out as another format) and
// on 16-bit ones (it compares the key with cut samples): the pixels the file means, worked
// out from its samples (cut to their high byte, grey widened to 8 bits and to R = G = B;
// clear where every full sample equals the key's).
bool sdlMissesTheKey(const Kind& k) {
    return k.trns == 1 && (k.colour == PNG_COLOR_TYPE_GRAY || (k.colour == PNG_COLOR_TYPE_RGB && k.depth == 16));
}
render::SurfacePtr meantByFile(const Kind& k) {
    render::SurfacePtr s = render::newSurface(k.w, k.h);
    const int channels = k.colour == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    auto eight = [&](uint32_t v) { return k.depth == 16 ? v >> 8 : k.depth == 8 ? v : v * 255 / ((1u << k.depth) - 1); };
    for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x) {
            uint32_t argb = 0;
            bool keyed = true;
            for (int c = 0; c < 3; ++c) {
                const int from = std::min(c, channels - 1);
                argb = argb << 8 | eight(pixelSample(k, x, y, from));
                keyed = keyed && pixelSample(k, x, y, from) == pixelSample(k, 2, 3, from);
            }
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                argb | (keyed ? 0u : 0xff000000u);
        }
    return s;
}

uint32_t at(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(PictureDecode, EveryKindOfPngGivesSdlsPixelsOpacityAndMask) {
    const Kind kinds[] = {
        {"rgba8", PNG_COLOR_TYPE_RGBA, 8},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8},
        {"rgb8-key", PNG_COLOR_TYPE_RGB, 8, 1},
        {"rgba16", PNG_COLOR_TYPE_RGBA, 16},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16},
        {"rgb16-key", PNG_COLOR_TYPE_RGB, 16, 1},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey2-key", PNG_COLOR_TYPE_GRAY, 2, 1},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8},
        {"grey8-key", PNG_COLOR_TYPE_GRAY, 8, 1},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16},
        {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette2-alphas", PNG_COLOR_TYPE_PALETTE, 2, 2},
        {"palette4-clear", PNG_COLOR_TYPE_PALETTE, 4, 1},
        {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette8-alphas", PNG_COLOR_TYPE_PALETTE, 8, 2},
        {"interlaced-rgba8", PNG_COLOR_TYPE_RGBA, 8, 0, true, 37, 29},
        {"interlaced-rgb16-key", PNG_COLOR_TYPE_RGB, 16, 1, true},
        {"interlaced-palette4-alphas", PNG_COLOR_TYPE_PALETTE, 4, 2, true},
        {"interlaced-grey2", PNG_COLOR_TYPE_GRAY, 2, 0, true},
        {"one-pixel", PNG_COLOR_TYPE_RGB, 8, 0, true, 1, 1},
        {"wider-than-mask", PNG_COLOR_TYPE_RGBA, 8, 0, false, 150, 3},
        {"packed-rgba8", PNG_COLOR_TYPE_RGBA, 8, 0, false, 13, 11, true},
        {"packed-rgb8", PNG_COLOR_TYPE_RGB, 8, 0, false, 13, 11, true},
        {"packed-rgb8-key", PNG_COLOR_TYPE_RGB, 8, 1, false, 13, 11, true},
        {"packed-grey8", PNG_COLOR_TYPE_GRAY, 8, 0, false, 13, 11, true},
        {"packed-rgba16", PNG_COLOR_TYPE_RGBA, 16, 0, false, 13, 11, true},
        {"packed-interlaced-rgb8", PNG_COLOR_TYPE_RGB, 8, 0, true, 13, 11, true},
        {"packed-one-pixel", PNG_COLOR_TYPE_RGB, 8, 0, false, 1, 1, true},
        {"packed-tall-rgb8", PNG_COLOR_TYPE_RGB, 8, 0, false, 3, 400, true},
        {"packed-wide-rgba8", PNG_COLOR_TYPE_RGBA, 8, 0, false, 300, 2, true},
    };
    TempDir data;
    fs::create_directories(data.path / "art");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path file = data.path / "art" / (std::string(k.name) + ".png");
        ASSERT_TRUE(writePng(file, k));
        const render::SurfacePtr want = sdlMissesTheKey(k) ? meantByFile(k) : loadedBySdl(file);
        ASSERT_TRUE(want) << SDL_GetError();
        for (bool look : {true, false}) {
            const auto d = render::PictureStore::decodeFile(data.path.string(), k.name, look);
            ASSERT_TRUE(d.pixels) << d.what << ": " << d.error;
            const SDL_Surface* got = d.pixels.get();
            ASSERT_EQ(got->format->format, render::kPixelFormat);
            ASSERT_EQ(got->w, want->w);
            ASSERT_EQ(got->h, want->h);
            int wrong = 0;
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x)
                    if (at(got, x, y) != at(want.get(), x, y) && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << at(got, x, y) << " not "
                                      << at(want.get(), x, y);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(d.whole, readWhole(k));
            EXPECT_EQ(d.looked, look);
            if (!look) continue;
            const render::PixelView v{static_cast<uint32_t*>(want->pixels), want->w, want->h, want->pitch / 4};
            EXPECT_EQ(d.opaque, render::allOpaque(v));
            const PictureMask mask = maskOf(want->w, want->h, want->pixels, want->pitch);
            EXPECT_EQ(d.mask.w, mask.w);
            EXPECT_EQ(d.mask.h, mask.h);
            EXPECT_EQ(d.mask.cells, mask.cells);
        }
    }
}

// A file cut short, a damaged chunk, bytes that are no PNG: broken, with libpng's reason,
// whether libpng or the packed form's reader would have read it whole; no file at all: missing.
TEST(PictureDecode, DamagedFilesAreBrokenAndAnAbsentOneMissing) {
    TempDir data;
    fs::create_directories(data.path / "art");
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "filtered");
        const fs::path good = data.path / "art" / "good.png";
        ASSERT_TRUE(writePng(good, {"good", PNG_COLOR_TYPE_RGBA, 8, 0, false, 64, 64, packed}));
        const std::string bytes = test::readFile(good);
        const auto whole = render::PictureStore::decodeFile(data.path.string(), "good");
        ASSERT_TRUE(whole.pixels);
        EXPECT_EQ(whole.whole, packed);
        std::string flipped = bytes;
        flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x5a);  // inside the image data
        struct Case { const char* key; std::string bytes; };
        const Case cases[] = {
            {"cut", bytes.substr(0, bytes.size() / 2)},
            {"header-only", bytes.substr(0, 33)},
            {"flipped", flipped},
            {"not-png", std::string("GIF89a and then some more bytes that are not a picture")},
            {"empty", std::string()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            test::writeFile(data.path / "art" / (std::string(c.key) + ".png"), c.bytes);
            const auto d = render::PictureStore::decodeFile(data.path.string(), c.key);
            EXPECT_FALSE(d.pixels);
            EXPECT_STREQ(d.what, "broken");
            EXPECT_FALSE(d.error.empty());
        }
    }
    const auto none = render::PictureStore::decodeFile(data.path.string(), "absent");
    EXPECT_FALSE(none.pixels);
    EXPECT_STREQ(none.what, "missing");
}

}  // namespace
}  // namespace lp
