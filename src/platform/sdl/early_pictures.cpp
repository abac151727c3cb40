#include "platform/sdl/early_pictures.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/common/background.hpp"
#include "platform/sdl/picture_store.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace lp {

namespace {
[[maybe_unused]] constexpr unsigned kThreads = 4;  // as many as the picture store decodes with (none in the browser)
}  // namespace

struct EarlyPictures::Impl {
    std::string root;
    std::mutex m;
    bool started = false;
    std::vector<std::string> keys;
    std::vector<render::PictureStore::Decoded> out;  // by the index of its key
    std::atomic<size_t> next{0};
    std::vector<std::future<void>> workers;
    std::atomic<double> decodedAt{-1};
    std::atomic<size_t> left{0};  // workers still decoding
    double waited = 0;

    static double nowMs() {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void work() {
        for (size_t i; (i = next.fetch_add(1)) < keys.size();) out[i] = render::PictureStore::decodeFile(root, keys[i]);
        if (left.fetch_sub(1) == 1) decodedAt = nowMs();
        SDL_TLSCleanup();  // SDL's per-thread error text, which only its own threads free
    }
    void join() {
        for (auto& w : workers) w.wait();
        workers.clear();
    }
};

EarlyPictures::EarlyPictures(std::string dataRoot) : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(dataRoot);
    settleCpuFeatures();
    IMG_Init(IMG_INIT_PNG);
}

EarlyPictures::~EarlyPictures() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->join();
}

void EarlyPictures::start(std::vector<std::string> keys) {
#ifdef __EMSCRIPTEN__
    (void)keys;
#else
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.m);
    if (m.started) return;
    m.started = true;
    const unsigned cores = usableCores();
    // On one core the decoding would only take turns with the window's opening and the
    // audio's, and end later than the first frame's own decoding does (measured): leave it.
    if (cores < 2) return;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    m.keys = std::move(keys);
    m.out.resize(m.keys.size());
    const size_t n = std::min<size_t>({kThreads, cores, m.keys.size()});
    m.left = n;
    for (size_t i = 0; i < n; ++i) m.workers.push_back(std::async(std::launch::async, [&m] { m.work(); }));
#endif
}

void EarlyPictures::handTo(render::PictureStore& store) {
    Impl& m = *impl_;
    std::vector<std::pair<std::string, render::PictureStore::Decoded>> decoded;
    {
        std::lock_guard<std::mutex> lock(m.m);
        const double from = Impl::nowMs();
        m.join();
        m.waited = Impl::nowMs() - from;
        for (size_t i = 0; i < m.keys.size(); ++i) decoded.emplace_back(std::move(m.keys[i]), std::move(m.out[i]));
        m.keys.clear();
        m.out.clear();
    }
    store.adoptDecoded(std::move(decoded));
}

double EarlyPictures::decodedAtMs() const { return impl_->decodedAt; }
double EarlyPictures::waitedMs() const { return impl_->waited; }

}  // namespace lp
