// The first screen's pictures decoded while the window opens. The content thread names them
// (start) as soon as it knows the layout; a few threads of their own decode them, and the
// window's renderer takes them for its first frame, which then decodes nothing of its own.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace lp {

namespace render {
class PictureStore;
}

class EarlyPictures {
public:
    // On the main thread, before any other thread uses SDL: settles what decoding needs.
    explicit EarlyPictures(std::string dataRoot);
    ~EarlyPictures();  // waits for the decoding still running
    EarlyPictures(const EarlyPictures&) = delete;
    EarlyPictures& operator=(const EarlyPictures&) = delete;

    // Starts decoding `keys` (any thread; the first call only). A build without threads, or
    // a process with one core, decodes nothing here: each picture is decoded when first drawn.
    void start(std::vector<std::string> keys);
    // Waits for the decoding and hands every picture to `store` in key order (main thread).
    // Once: later calls, or a call before start(), hand over nothing.
    void handTo(render::PictureStore& store);
    // When the last picture was decoded (ms of the steady clock), -1 while it is not; and how
    // long handTo() waited for it (ms). For the start-up's timing.
    double decodedAtMs() const;
    double waitedMs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lp
