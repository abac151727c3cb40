// Reading a PNG file into an ARGB8888 surface for the picture store: with libpng, a slice
// of rows at a time, or, for the art build's packed files, in one piece with libdeflate.
#pragma once
#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/common/picture_masks.hpp"
#include "platform/sdl/sdl_pixels.hpp"

#ifndef __EMSCRIPTEN__
#define LP_WHOLE_PNG 1  // packed files are read whole (libdeflate)
#endif

namespace lp::render {

// Reading a PNG straight into an ARGB8888 surface with libpng. Its errors end in a longjmp,
// which skips destructors: the functions that call setjmp (readHeader, readRows) hold
// nothing that has one, and everything else lives in their callers.
struct PngFile {
    FILE* file;
    explicit PngFile(const std::filesystem::path& p) : file(openPng(p)) {}
    ~PngFile() {
        if (file) std::fclose(file);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // A regular file only (opened as every outside file is), read by libpng as it goes.
    static FILE* openPng(const std::filesystem::path& p);
};

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[160] = "";
    PngRead() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png) info = png_create_info_struct(png);
        if (!info) png_destroy_read_struct(&png, nullptr, nullptr);
    }
    ~PngRead() {
        if (png) png_destroy_read_struct(&png, &info, nullptr);
    }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngRead*>(png_get_error_ptr(png));
        std::snprintf(self->error, sizeof self->error, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}  // a damaged side chunk is left out, the picture stays
};

// The opacity and hit mask of a picture, a row at a time while the row is fresh in cache.
struct RowLook {
    int w;
    bool opaque = true;
    MaskBuilder mask;
    RowLook(int w, int h) : w(w), mask(w, h) {}
    void add(int y, uint8_t* argb) {
        if (opaque) opaque = allOpaque(PixelView{reinterpret_cast<uint32_t*>(argb), w, 1, w});
        mask.addRow(y, argb + 3, 4);
    }
};

// The header read and the rows asked for as 8-bit B, G, R, A bytes (ARGB8888 words on a
// little-endian machine): palettes and grey expanded, transparency keys made alpha, 16-bit
// samples cut to their high byte, an opaque alpha added where there is none.
bool readHeader(PngRead& r, FILE* file, int& w, int& h, bool& interlaced);
// Rows `from` to `to` (excluded) into `s` (as wide and high as the header says); each looked
// at as it is read when `look` is given and the picture is not interlaced. An interlaced
// picture is read whole, whatever the rows asked.
bool readRows(PngRead& r, SDL_Surface* s, bool interlaced, int from, int to, RowLook* look);

#ifdef LP_WHOLE_PNG
// The pixels of a packed file at `path`, with its opacity and mask into `look`; nullptr when
// the file is not of that form or anything in it is doubtful (libpng reads it then).
SDL_Surface* readPacked(const std::filesystem::path& path, std::unique_ptr<RowLook>& look, bool wantLook);
#endif

}  // namespace lp::render
