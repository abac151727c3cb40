#include "platform/sdl/png_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#ifdef LP_WHOLE_PNG
#include <libdeflate.h>
#endif

#include "engine/file_access.hpp"

namespace fs = std::filesystem;

namespace lp::render {

FILE* PngFile::openPng(const fs::path& p) {
    std::string why;
    const int fd = openFileToRead(p.string(), why);
    FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f && fd >= 0) ::close(fd);
    return f;
}

// ---- libpng, a slice of rows at a time

bool readHeader(PngRead& r, FILE* file, int& w, int& h, bool& interlaced) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, file);
#ifdef PNG_IGNORE_ADLER32
    // The chunks' CRCs and the deflate stream's own checks still catch a damaged file.
    png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(r.png, r.info);
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    if constexpr (std::endian::native == std::endian::little) png_set_bgr(r.png);
    else png_set_swap_alpha(r.png);
    png_set_add_alpha(r.png, 0xff, std::endian::native == std::endian::little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    interlaced = png_set_interlace_handling(r.png) > 1;
    png_read_update_info(r.png, r.info);
    w = static_cast<int>(png_get_image_width(r.png, r.info));
    h = static_cast<int>(png_get_image_height(r.png, r.info));
    if (png_get_rowbytes(r.png, r.info) != static_cast<size_t>(w) * 4) png_error(r.png, "unexpected row format");
    return true;
}

bool readRows(PngRead& r, SDL_Surface* s, bool interlaced, int from, int to, RowLook* look) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    auto* px = static_cast<uint8_t*>(s->pixels);
    if (interlaced) {
        // Each pass fills in more of every row: whole rows only after the last.
        const int passes = png_set_interlace_handling(r.png);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < s->h; ++y) png_read_row(r.png, px + static_cast<size_t>(y) * s->pitch, nullptr);
        return true;
    }
    for (int y = from; y < to; ++y) {
        uint8_t* row = px + static_cast<size_t>(y) * s->pitch;
        png_read_row(r.png, row, nullptr);
        if (look) look->add(y, row);
    }
    return true;
}

#ifdef LP_WHOLE_PNG
// ---- packed files, whole

namespace {
// The art build packs every picture as 8-bit RGB or RGBA, not interlaced, with every row
// unfiltered (tools/art/png-pack.cpp). A file of that form is read here in one piece:
// libdeflate inflates its image data three to five times faster than zlib does through
// libpng, and the rows need no unfiltering, only their bytes put in ARGB8888 order. Any
// other file, and any doubt on this one (a chunk's CRC, a row filter, a stream that does not
// give exactly the rows), goes to libpng, whose verdict and reasons stand.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

libdeflate_decompressor* decompressor() {
    struct Owner {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Owner() { libdeflate_free_decompressor(d); }
    };
    thread_local Owner owner;  // one per decoding thread, kept for its next pictures
    return owner.d;
}

// A row of 8-bit RGBA or RGB samples as ARGB8888 words.
void putRgba(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t w) {
    for (uint32_t x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, src + x * 4, 4);
        if constexpr (std::endian::native == std::endian::little) v = (v & 0xff00ff00u) | (v >> 16 & 0xffu) | (v & 0xffu) << 16;
        else v = v >> 8 | v << 24;  // R G B A -> A R G B
        std::memcpy(dst + x * 4, &v, 4);
    }
}
void putRgb(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        for (uint32_t x = 0; x < w; ++x) {  // (bytes B G R A: a form the compiler vectorises)
            dst[x * 4] = src[x * 3 + 2];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3];
            dst[x * 4 + 3] = 0xff;
        }
    } else {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = src + x * 3;
            const uint32_t v = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(dst + x * 4, &v, 4);
        }
    }
}

std::string readAll(const fs::path& path) { return readFileCapped(path.string(), file_caps::kPicture).bytes; }
}  // namespace

SDL_Surface* readPacked(const fs::path& path, std::unique_ptr<RowLook>& look, bool wantLook) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::string bytes = readAll(path);
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (file.size() < 8 + 25 || std::memcmp(file.data(), kSignature, 8) != 0) return nullptr;
    uint32_t w = 0, h = 0;
    int channels = 0;
    std::vector<uint8_t> stream;  // the image data's zlib stream, its chunks joined
    bool inData = false;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t n = be32(&file[at]);
        if (n > file.size() - at - 12) return nullptr;  // cut short
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = type + 4;
        const bool critical = !(type[0] & 0x20);
        if (critical && libdeflate_crc32(0, type, n + 4) != be32(data + n)) return nullptr;
        const bool isData = std::memcmp(type, "IDAT", 4) == 0;
        if (inData && !isData) break;  // the image data is over: the rest is not read
        if (at == 8) {  // the header comes first
            if (std::memcmp(type, "IHDR", 4) != 0 || n != 13) return nullptr;
            w = be32(data), h = be32(data + 4);
            const uint8_t depth = data[8], colour = data[9];
            if (depth != 8 || (colour != 2 && colour != 6) || data[10] || data[11] || data[12]) return nullptr;
            channels = colour == 6 ? 4 : 3;
        } else if (isData) {
            inData = true;
            stream.insert(stream.end(), data, data + n);
        } else if (std::memcmp(type, "tRNS", 4) == 0 || (critical && std::memcmp(type, "PLTE", 4) != 0)) {
            return nullptr;  // a transparency key, or a chunk only libpng knows
        }
        at += 12 + size_t(n);
    }
    if (!inData || w == 0 || h == 0) return nullptr;
    // The rows are inflated into the pixels' own memory and then put in place, top down: RGBA
    // rows (one filter byte longer) from its start, RGB ones (shorter) at its end, so that no
    // row is overwritten before it has been read.
    const size_t rowIn = 1 + size_t(w) * channels, in = rowIn * h, out = size_t(w) * h * 4;
    const size_t total = std::max(out, in), from = channels == 4 ? 0 : out - in;
    auto* mem = static_cast<uint8_t*>(SDL_SIMDAlloc(total));
    if (!mem) return nullptr;
    const bool inflated = libdeflate_zlib_decompress(decompressor(), stream.data(), stream.size(), mem + from, in,
                                                     nullptr) == LIBDEFLATE_SUCCESS;
    bool unfiltered = inflated;
    for (size_t y = 0; unfiltered && y < h; ++y) unfiltered = mem[from + y * rowIn] == 0;
    if (!unfiltered) {
        SDL_SIMDFree(mem);
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(mem, int(w), int(h), 32, int(w) * 4, kPixelFormat);
    if (!s) {
        SDL_SIMDFree(mem);
        return nullptr;
    }
    s->flags = (s->flags & ~SDL_PREALLOC) | SDL_SIMD_ALIGNED;  // the surface frees it
    if (wantLook) look = std::make_unique<RowLook>(int(w), int(h));
    std::vector<uint8_t> row(rowIn);  // (one byte more: an RGB pixel is read as a word)
    for (size_t y = 0; y < h; ++y) {
        std::memcpy(row.data(), mem + from + y * rowIn + 1, rowIn - 1);  // (the row's output may cover it)
        uint8_t* dst = mem + y * w * 4;
        if (channels == 4) putRgba(row.data(), dst, w);
        else putRgb(row.data(), dst, w);
        if (look) look->add(int(y), dst);
    }
    return s;
}
#endif

}  // namespace lp::render
