#include "platform/sdl/picture_store.hpp"

#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <libdeflate.h>
#define LP_WHOLE_PNG 1
#endif

#include "platform/common/png_header.hpp"


namespace fs = std::filesystem;

namespace lp::render {

namespace {
constexpr uint64_t kKeepPictureFrames = 1;
constexpr unsigned kDecodeThreads = 4;

// Reading a PNG straight into an ARGB8888 surface with libpng. Its errors end in a longjmp,
// which skips destructors: the functions that call setjmp (readHeader, readRows) hold
// nothing that has one, and everything else lives in their callers.
struct PngFile {
    FILE* file;
    explicit PngFile(const fs::path& p) : file(std::fopen(p.c_str(), "rb")) {}
    ~PngFile() {
        if (file) std::fclose(file);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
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

// Rows `from` to `to` (excluded) into `s` (as wide and high as the header says); each looked
// at as it is read when `look` is given and the picture is not interlaced. An interlaced
// picture is read whole, whatever the rows asked.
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

// Where pictures decode on the drawing thread (no threads), a large one is decoded a slice
// of rows at a time, so that the frame it is decoded in keeps its time.
constexpr int kRowsAStep = 64;

#ifdef LP_WHOLE_PNG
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

std::vector<uint8_t> readAll(const fs::path& path) {
    std::vector<uint8_t> bytes;
    PngFile f(path);
    if (!f.file || std::fseek(f.file, 0, SEEK_END) != 0) return bytes;
    const long size = std::ftell(f.file);
    if (size <= 0 || std::fseek(f.file, 0, SEEK_SET) != 0) return bytes;
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), f.file) != bytes.size()) bytes.clear();
    return bytes;
}

// The pixels of a packed file at `path`, with its opacity and mask into `look`; nullptr when
// the file is not of that form or anything in it is doubtful.
SDL_Surface* readPacked(const fs::path& path, std::unique_ptr<RowLook>& look, bool wantLook) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::vector<uint8_t> file = readAll(path);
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
}  // namespace

// One picture's decoding, resumable between slices of rows.
class PictureStore::Decoding {
public:
    Decoding(const std::string& dataRoot, const std::string& key, bool look)
        : path_(fs::path(dataRoot) / ("art/" + key + ".png")), look_(look) {}

    // Decodes up to `rows` more rows (the header first); true when the decoding is over,
    // with the picture or with why there is none.
    bool step(int rows) {
        if (over_) return true;
        if (!file_) {  // the header, then the first rows
            begin();
            if (over_) return true;
        }
        const int to = interlaced_ ? h_ : std::min(h_, next_ + rows);
        if (!readRows(*read_, d_.pixels.get(), interlaced_, next_, to, look_rows_.get()))
            return fail(read_->error), true;
        next_ = to;
        if (next_ < h_) return false;
        finish();
        return true;
    }
    Decoded take() { return std::move(d_); }

private:
    void begin() {
        // The decoder allocates what the header claims before it reads a row: look first.
        if (const auto size = readPngSize(path_.string())) {
            if (std::string why = pictureSizeProblem(*size); !why.empty()) {
                d_.error = why;
                d_.what = "too large";
                over_ = true;
                return;
            }
        }
#ifdef LP_WHOLE_PNG
        if (SDL_Surface* s = readPacked(path_, look_rows_, look_)) {
            d_.pixels.reset(s);
            d_.whole = true;
            h_ = s->h;
            finish();
            return;
        }
#endif
        file_ = std::make_unique<PngFile>(path_);
        if (!file_->file) {
            d_.error = "cannot be opened";
            std::error_code ec;
            if (fs::exists(path_, ec)) d_.what = "broken";
            over_ = true;
            return;
        }
        read_ = std::make_unique<PngRead>();
        if (!read_->png) return fail("out of memory");
        if (!readHeader(*read_, file_->file, w_, h_, interlaced_)) return fail(read_->error);
        // Every byte is written by the rows: the memory is not cleared first.
        void* mem = SDL_SIMDAlloc(static_cast<size_t>(w_) * h_ * 4);
        SDL_Surface* s = mem ? SDL_CreateRGBSurfaceWithFormatFrom(mem, w_, h_, 32, w_ * 4, kPixelFormat) : nullptr;
        if (!s) {
            SDL_SIMDFree(mem);
            return fail("out of memory");
        }
        s->flags = (s->flags & ~SDL_PREALLOC) | SDL_SIMD_ALIGNED;  // the surface frees it
        d_.pixels.reset(s);
        if (look_) look_rows_ = std::make_unique<RowLook>(w_, h_);
    }
    void fail(const std::string& why) {
        d_.pixels.reset();
        d_.error = why;
        d_.what = "broken";
        over_ = true;
    }
    void finish() {
        over_ = true;
        read_.reset();
        file_.reset();
        if (!look_) return;
        SDL_Surface* s = d_.pixels.get();
        if (interlaced_)  // the rows were complete only after the last pass
            for (int y = 0; y < h_; ++y) look_rows_->add(y, static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        d_.looked = true;
        d_.opaque = look_rows_->opaque;
        d_.mask = look_rows_->mask.take();
    }

    fs::path path_;
    bool look_;
    Decoded d_;
    std::unique_ptr<PngFile> file_;
    std::unique_ptr<PngRead> read_;
    std::unique_ptr<RowLook> look_rows_;
    int w_ = 0, h_ = 0, next_ = 0;
    bool interlaced_ = false, over_ = false;
};

PictureStore::PictureStore(std::string dataRoot, Log& log, std::shared_ptr<PictureMasks> masks,
                           std::unique_ptr<Background> bg)
    : root_(std::move(dataRoot)), log_(log), masks_(std::move(masks)), bg_(std::move(bg)) {
    IMG_Init(IMG_INIT_PNG);  // once, for the screenshots' writer
    // SDL's per-thread error text, which only its own threads free.
    if (!bg_) bg_ = makeBackground(kDecodeThreads, [] { SDL_TLSCleanup(); });
}

size_t PictureStore::decodeLater(const std::vector<std::string>& keys) {
    bg_->collect();
    size_t busy = 0;
    for (const std::string& k : keys) {
        if (wanted(k)) startDecode(k);
        busy += decoding_.count(k);
    }
    return busy;
}

Picture* PictureStore::pixels(const std::string& key) {
    settle(key);
    Picture* p = entry(key);
    if (p && !p->pixels) {
        Decoded d = decode(key, false);
        if (!d.pixels) {
            report(key, d);
            return nullptr;
        }
        p->pixels = std::move(d.pixels);
    }
    if (p) p->used = frames_;
    return p;
}

const Picture* PictureStore::known(const std::string& key) const {
    auto it = pictures_.find(key);
    return it == pictures_.end() ? nullptr : it->second.get();
}

void PictureStore::prefetch(const std::vector<std::string>& keys) {
#ifdef __EMSCRIPTEN__
    (void)keys;
    return;  // no threads in the browser: each picture is decoded when it is first drawn
#endif
    std::vector<std::string> todo;
    for (const std::string& k : keys)
        if (wanted(k) || decoding_.count(k)) todo.push_back(k);
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    if (todo.size() < 2 && !(todo.size() == 1 && decoding_.count(todo[0]))) return;  // one: decoded when drawn
    for (const std::string& k : todo) startDecode(k);
    for (const std::string& k : todo) settle(k);  // in key order: the masks and the log see the same order every run
}

void PictureStore::warm(const std::vector<std::string>& keys, uint64_t budget) {
    bg_->collect();
    std::set<std::string> next;
    uint64_t bytes = 0;
    for (const std::string& k : keys) {
        if (next.count(k) || failed(k)) continue;
        uint64_t size = 0;
        if (const Picture* p = known(k)) size = uint64_t(p->w) * p->h * 4;
        else if (const auto s = readPngSize((fs::path(root_) / ("art/" + k + ".png")).string()))
            size = uint64_t(s->w) * s->h * 4;
        if (bytes + size > budget) continue;  // (a smaller one, less wanted, may still fit)
        bytes += size;
        next.insert(k);
    }
    for (const std::string& k : next)
        if (wanted(k)) startDecode(k);
    warm_ = std::move(next);  // those no longer named go at the end of the next frame
}

void PictureStore::keepOnly(const std::vector<std::string>& keys) {
    const std::set<std::string> keep(keys.begin(), keys.end());
    for (const std::string& k : warm_)
        if (!keep.count(k)) release(k);
    warm_.clear();
}

uint64_t PictureStore::heldBytes() const {
    uint64_t n = 0;
    for (const auto& [key, p] : pictures_)
        if (p && !warm_.count(key)) n += uint64_t(p->w) * p->h * 4 * ((p->pixels ? 1 : 0) + (p->premultiplied ? 1 : 0));
    return n;
}

void PictureStore::frameDone() {
    ++frames_;
    for (auto& [key, p] : pictures_) {
        if (p && p->pixels && p->used + kKeepPictureFrames < frames_ && !warm_.count(key)) {
            p->pixels.reset();
            p->premultiplied.reset();
        }
    }
}

void PictureStore::release(const std::string& key) {
    auto it = pictures_.find(key);
    if (it == pictures_.end() || !it->second) return;
    it->second->pixels.reset();
    it->second->premultiplied.reset();
}

void PictureStore::adoptDecoded(std::vector<std::pair<std::string, Decoded>> decoded) {
    for (auto& [key, d] : decoded) {
        if (decoding_.count(key) || pictures_.count(key)) continue;
        adopt(key, std::move(d));
    }
}

Picture* PictureStore::entry(const std::string& key) {
    settle(key);
    auto it = pictures_.find(key);
    if (it != pictures_.end()) return it->second.get();
    Decoded d = decode(key, true);
    return adopt(key, std::move(d));
}

bool PictureStore::failed(const std::string& key) const {
    auto it = pictures_.find(key);
    return it != pictures_.end() && !it->second;
}

bool PictureStore::ready(const std::string& key) const {
    if (decoding_.count(key)) return false;
    auto it = pictures_.find(key);
    return it != pictures_.end() && (!it->second || it->second->pixels);
}

bool PictureStore::wanted(const std::string& key) const {
    if (decoding_.count(key)) return false;
    auto it = pictures_.find(key);
    return it == pictures_.end() || (it->second && !it->second->pixels);
}

void PictureStore::startDecode(const std::string& key) {
    if (decoding_.count(key)) return;
    auto d = std::make_shared<Decoding>(root_, key, !pictures_.count(key));
    // (a pool's worker runs every step at once; without threads, a pump may stop between them)
    decoding_[key] = bg_->postSteps([d] { return d->step(kRowsAStep); },
                                    [this, key, d] {
                                        decoding_.erase(key);
                                        adopt(key, d->take());
                                    });
}

void PictureStore::settle(const std::string& key) {
    auto it = decoding_.find(key);
    if (it != decoding_.end()) bg_->wait(it->second);
}

PictureStore::Decoded PictureStore::decode(const std::string& key, bool look) const {
    return decodeFile(root_, key, look);
}

PictureStore::Decoded PictureStore::decodeFile(const std::string& dataRoot, const std::string& key, bool look) {
    Decoding d(dataRoot, key, look);
    while (!d.step(INT_MAX)) {}
    return d.take();
}

Picture* PictureStore::adopt(const std::string& key, Decoded d) {
    auto& slot = pictures_[key];
    if (!d.pixels) {
        if (!slot) report(key, d);
        return slot.get();
    }
    if (!slot) {
        slot = std::make_unique<Picture>();
        SDL_Surface* s = d.pixels.get();
        slot->w = s->w, slot->h = s->h;
        if (d.looked) {
            slot->opaque = d.opaque;
            if (masks_) masks_->adopt(key, std::move(d.mask));
        } else {
            onPixels(s, [&](PixelView v) {
                slot->opaque = allOpaque(v);
                if (masks_) masks_->adopt(key, s->w, s->h, v.px, s->pitch);
            });
        }
    }
    slot->pixels = std::move(d.pixels);
    slot->used = frames_;
    return slot.get();
}

void PictureStore::report(const std::string& key, const Decoded& d) {
    const std::string rel = "art/" + key + ".png";
    log_.once("picture:" + key, std::string("picture ") + d.what + ": " + key + " (" + rel + "): " + d.error);
}

}  // namespace lp::render
