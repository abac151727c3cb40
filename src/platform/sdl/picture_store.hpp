// Pictures decoded once and shared by every drawer of a renderer. Each picture's mask
// goes to the picture-mask service as it is decoded, so it is not decoded again there.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/common/background.hpp"
#include "platform/common/picture_masks.hpp"
#include "platform/sdl/sdl_pixels.hpp"

namespace lp::render {

struct Picture {
    int w = 0, h = 0;                   // kept
    SurfacePtr pixels;                  // ARGB8888, straight alpha; only while textures are made from it
    SurfacePtr premultiplied;           // made on first linear downscale; dropped with pixels
    bool opaque = false;                // every pixel has alpha 255 (drawn without blending)
    uint64_t used = 0;                  // the store's frame count when last drawn
};

// Decoded pictures take memory (a 1024 x 768 background: 3 MB) and a drawer keeps what it
// draws as textures anyway: the pixels only serve to make those, and a picture whose pixels
// no texture was made from for kKeepPictureFrames frames gives them back (decoded again when
// a new size or alpha is needed). Size and opacity stay. The pictures a frame needs afresh
// (a board being entered) are decoded in parallel, on the store's background workers.
// A picture larger than kMaxPictureSide on a side is refused before it is decoded, as a broken one.
//
// Decoding ahead: warm() decodes, in the background, the pictures of the screens that may come
// next, and keeps their pixels (as many as a budget of bytes allows) until the next warm() or a
// screen change (keepOnly), so entering one of those screens finds its pictures decoded.
class PictureStore {
public:
    // One picture decoded (or why it could not be).
    struct Decoded {
        SurfacePtr pixels;
        std::string error;  // why there are no pixels
        const char* what = "missing";
        // Worked out where it was decoded when `looked` (decodeFile), so the store takes a
        // picture it has not seen at no cost.
        bool looked = false;
        bool opaque = false;
        PictureMask mask;
        // Read in one piece, as packed by the art build (see picture_store.cpp), not by libpng.
        bool whole = false;
    };
    // DATA/art/KEY.png decoded into kPixelFormat (with its opacity and hit mask when `look`).
    // Safe on any thread once the CPU's features are settled (settleCpuFeatures()).
    static Decoded decodeFile(const std::string& dataRoot, const std::string& key, bool look = true);

    // `bg`: where pictures are decoded (default: the build's kind, makeBackground).
    PictureStore(std::string dataRoot, Log& log, std::shared_ptr<PictureMasks> masks,
                 std::unique_ptr<Background> bg = nullptr);

    // nullptr when the picture is missing or broken (logged once by name). The pixels are there.
    Picture* pixels(const std::string& key);
    // Size and opacity (maybe without pixels): decodes the picture the first time only.
    Picture* info(const std::string& key) { return entry(key); }
    // What the store knows of a picture, without decoding; nullptr when never seen or missing.
    const Picture* known(const std::string& key) const;
    // Decoded and not decoding now: its pixels are there, or it is missing or broken.
    bool ready(const std::string& key) const;
    // Missing or broken (known so).
    bool failed(const std::string& key) const;
    // Decodes, several at once, those of `keys` that are not decoded now; returns when they are.
    void prefetch(const std::vector<std::string>& keys);
    // Decodes in the background those of `keys` (most wanted first) whose pixels fit in
    // `budget` bytes, in that order, passing over one too large for what is left, and keeps
    // their pixels until the next warm() or keepOnly(). Returns at once.
    void warm(const std::vector<std::string>& keys, uint64_t budget);
    // Bytes of decoded pixels held now, those kept for warm() left out.
    uint64_t heldBytes() const;
    // A screen change: pixels kept for warm() that `keys` do not name go now.
    void keepOnly(const std::vector<std::string>& keys);
    // Hands over the pictures decoded in the background since the last call (main thread).
    void collect() { bg_->collect(); }
    // Starts decoding, in the background, those of `keys` not decoded now; how many of them
    // are still being decoded (0: all are decoded, or missing).
    size_t decodeLater(const std::vector<std::string>& keys);
    // Pictures are decoded on this thread only, a job at a time in pump() (no threads).
    bool decodesInSlices() const { return bg_->cooperative(); }
    // Background work waits for pump() (a build without threads): the loop must not sleep.
    bool needsPump() const { return bg_->needsPump(); }
    void pump(double budgetMs) { bg_->pump(budgetMs); }
    // The workers, for other work on pictures (scaling them for a frame).
    Background& background() { return *bg_; }
    // One more frame drawn; pictures no texture was made from for a while give their pixels back.
    void frameDone();
    // The picture's pixels go now (no more textures are to be made from them soon).
    void release(const std::string& key);
    // Takes pictures decoded elsewhere (before the store existed), in the order given; those
    // the store already holds are left as they are. Kept like decoded pictures: until a frame
    // has passed without a texture made from them.
    void adoptDecoded(std::vector<std::pair<std::string, Decoded>> decoded);

private:
    class Decoding;  // one picture's decoding, a slice of rows at a time
    Picture* entry(const std::string& key);
    bool wanted(const std::string& key) const;  // not decoded now, nor being decoded, nor missing
    void startDecode(const std::string& key);   // in the background
    void settle(const std::string& key);        // a background decode of it is over and adopted
    // Safe on any thread: touches nothing of the store. `look`: the picture is new to the store.
    Decoded decode(const std::string& key, bool look) const;
    Picture* adopt(const std::string& key, Decoded d);
    void report(const std::string& key, const Decoded& d);

    std::string root_;
    Log& log_;
    std::shared_ptr<PictureMasks> masks_;
    uint64_t frames_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;  // null: missing or broken
    std::unordered_map<std::string, uint64_t> decoding_;  // key -> its background job
    std::set<std::string> warm_;                          // pixels kept for warm()
    std::unique_ptr<Background> bg_;  // last: its workers end before what they decode into goes
};

}  // namespace lp::render
