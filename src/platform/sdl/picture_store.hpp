// Pictures decoded once and shared by every drawer of a renderer. Each picture's mask
// goes to the picture-mask service as it is decoded, so it is not decoded again there.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
// (a board being entered) are decoded in parallel. A picture larger than kMaxPictureSide on
// a side is refused before it is decoded, as a broken one.
class PictureStore {
public:
    PictureStore(std::string dataRoot, Log& log, std::shared_ptr<PictureMasks> masks);

    // nullptr when the picture is missing or broken (logged once by name). The pixels are there.
    Picture* pixels(const std::string& key);
    // Size and opacity (maybe without pixels): decodes the picture the first time only.
    Picture* info(const std::string& key) { return entry(key); }
    // What the store knows of a picture, without decoding; nullptr when never seen or missing.
    const Picture* known(const std::string& key) const;
    // Decodes, several at once, those of `keys` that are not decoded now.
    void prefetch(const std::vector<std::string>& keys);
    // One more frame drawn; pictures no texture was made from for a while give their pixels back.
    void frameDone();
    // The picture's pixels go now (no more textures are to be made from them soon).
    void release(const std::string& key);

private:
    struct Decoded {
        SurfacePtr pixels;
        std::string error;  // why there are no pixels
        const char* what = "missing";
    };

    Picture* entry(const std::string& key);
    bool failed(const std::string& key) const;
    Decoded decode(const std::string& key) const;  // safe on any thread: touches nothing of the store
    Picture* adopt(const std::string& key, Decoded d);
    void report(const std::string& key, const Decoded& d);

    std::string root_;
    Log& log_;
    std::shared_ptr<PictureMasks> masks_;
    uint64_t frames_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;  // null: missing or broken
};

}  // namespace lp::render
