#include "platform/sdl/picture_store.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

#include "platform/common/png_header.hpp"
#include "platform/sdl/png_reader.hpp"

namespace fs = std::filesystem;

namespace lp::render {

namespace {
constexpr uint64_t kKeepPictureFrames = 1;
constexpr unsigned kDecodeThreads = 4;

// Where pictures decode on the drawing thread (no threads), a large one is decoded a slice
// of rows at a time, so that the frame it is decoded in keeps its time.
constexpr int kRowsAStep = 64;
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
