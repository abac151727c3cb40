#include "platform/sdl/picture_store.hpp"

#include <SDL_image.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/common/png_header.hpp"


namespace fs = std::filesystem;

namespace lp::render {

namespace {
constexpr uint64_t kKeepPictureFrames = 1;
constexpr unsigned kDecodeThreads = 4;
}  // namespace

PictureStore::PictureStore(std::string dataRoot, Log& log, std::shared_ptr<PictureMasks> masks)
    : root_(std::move(dataRoot)), log_(log), masks_(std::move(masks)) {
    IMG_Init(IMG_INIT_PNG);  // once here, before any decoding thread asks for it
}

Picture* PictureStore::pixels(const std::string& key) {
    Picture* p = entry(key);
    if (p && !p->pixels) {
        Decoded d = decode(key);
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
    for (const std::string& k : keys) {
        auto it = pictures_.find(k);
        if (it == pictures_.end() ? !failed(k) : it->second && !it->second->pixels) todo.push_back(k);
    }
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    if (todo.size() < 2) return;  // one picture: no thread needed
    std::vector<Decoded> out(todo.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < todo.size();) out[i] = decode(todo[i]);
    };
    const unsigned n = std::min<unsigned>(kDecodeThreads, static_cast<unsigned>(todo.size()));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t)
        threads.emplace_back([&] {
            work();
            SDL_TLSCleanup();  // SDL's per-thread error text, which only its own threads free
        });
    work();
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < todo.size(); ++i) adopt(todo[i], std::move(out[i]));
}

void PictureStore::frameDone() {
    ++frames_;
    for (auto& [key, p] : pictures_) {
        if (p && p->pixels && p->used + kKeepPictureFrames < frames_) {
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

Picture* PictureStore::entry(const std::string& key) {
    auto it = pictures_.find(key);
    if (it != pictures_.end()) return it->second.get();
    Decoded d = decode(key);
    return adopt(key, std::move(d));
}

bool PictureStore::failed(const std::string& key) const {
    auto it = pictures_.find(key);
    return it != pictures_.end() && !it->second;
}

PictureStore::Decoded PictureStore::decode(const std::string& key) const {
    Decoded d;
    const fs::path path = fs::path(root_) / ("art/" + key + ".png");
    // The decoder allocates what the header claims before it reads a row: look first.
    if (const auto size = readPngSize(path.string())) {
        if (std::string why = pictureSizeProblem(*size); !why.empty()) {
            d.error = why;
            d.what = "too large";
            return d;
        }
    }
    SurfacePtr raw(IMG_Load(path.c_str()));
    if (!raw) {
        d.error = SDL_GetError();
        std::error_code ec;
        if (fs::exists(path, ec)) d.what = "broken";
        return d;
    }
    d.pixels.reset(SDL_ConvertSurfaceFormat(raw.get(), kPixelFormat, 0));
    if (!d.pixels) {
        d.error = SDL_GetError();
        d.what = "broken";
    }
    return d;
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
        onPixels(s, [&](PixelView v) { slot->opaque = allOpaque(v); });
        if (masks_) {
            SDL_LockSurface(s);
            masks_->adopt(key, s->w, s->h, s->pixels, s->pitch);
            SDL_UnlockSurface(s);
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
