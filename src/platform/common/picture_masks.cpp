/*
 * Tells whether a point of a picture takes touches, using a coarse grid of opaque cells made from
 * its alpha. Pixels reach the grid through MaskBuilder, a row at a time, either from a PNG decoded
 * when its mask is first asked for or from a picture already decoded elsewhere. PictureMasks keeps
 * the grids by key under one lock, with null for a picture that could not be had, and a grid once
 * stored is not replaced.
 */
#include "platform/common/picture_masks.hpp"

#include <png.h>

#include <algorithm>
#include <filesystem>

#include "platform/common/png_header.hpp"


namespace fs = std::filesystem;

namespace lp {

bool PictureMask::opaqueAt(double u, double v) const {
    // Written as a negated test so that NaN, which fails each comparison, is outside as well.
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1) || w <= 0 || h <= 0) return false;
    // The product can round up to w when u is just below 1; min keeps it in the last cell.
    const int x = std::min(w - 1, static_cast<int>(u * w));
    const int y = std::min(h - 1, static_cast<int>(v * h));
    return cells[static_cast<size_t>(y) * w + x];
}

MaskBuilder::MaskBuilder(int w, int h) : pw_(w), ph_(h) {
    mask_.w = std::min(kMaskCells, w);
    mask_.h = std::min(kMaskCells, h);
    mask_.cells.assign(static_cast<size_t>(std::max(mask_.w, 0)) * std::max(mask_.h, 0), false);
}

// Rows may come in any order, since cells are only ever set. With 256 rows and 64 cells, rows 0 to
// 3 share the first row of cells.
void MaskBuilder::addRow(int y, const uint8_t* alpha, int stride) {
    if (y < 0 || y >= ph_) return;
    const size_t row = static_cast<size_t>(y * mask_.h / ph_) * mask_.w;
    // Cell c takes pixels x with x * w / pw == c: from the end of the cell before it up to
    // ceil((c + 1) * pw / w). A cell already opaque is not looked at again.
    int x = 0;
    for (int c = 0; c < mask_.w; ++c) {
        // For 100 pixels in 64 cells, cell 0 ends at 2 and cell 1 at 4, so cells cover one or two
        // pixels with no gap or overlap.
        const int end = static_cast<int>((static_cast<int64_t>(c + 1) * pw_ + mask_.w - 1) / mask_.w);
        if (!mask_.cells[row + c])
            for (int i = x; i < end; ++i)
                if (alpha[static_cast<size_t>(i) * stride] > kOpaqueAlpha) {
                    mask_.cells[row + c] = true;
                    break;
                }
        x = end;
    }
}

namespace {

// The picture's mask decoded from its file, or why there is none ("missing: ...", "broken: ...").
std::unique_ptr<PictureMask> decodeMask(const fs::path& path, std::string& why) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        why = "missing: cannot be opened";
        return nullptr;
    }
    // The header is checked before the pixel buffer is allocated. If it gives no size, libpng
    // below finds the reason.
    if (auto size = readPngSize(path.string())) {
        if (std::string p = pictureSizeProblem(*size); !p.empty()) {
            why = "too large: " + p;
            return nullptr;
        }
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        why = std::string("broken: ") + img.message;
        png_image_free(&img);
        return nullptr;
    }
    img.format = PNG_FORMAT_BGRA;  // the bytes of ARGB8888 on a little-endian machine
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        why = std::string("broken: ") + img.message;
        png_image_free(&img);
        return nullptr;
    }
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    MaskBuilder b(w, h);
    // Alpha is the last of the four bytes of a pixel, hence the 3. The rows are packed without
    // padding, as the row stride of 0 above asked for.
    for (int y = 0; y < h; ++y) b.addRow(y, pixels.data() + static_cast<size_t>(y) * w * 4 + 3, 4);
    return std::make_unique<PictureMask>(b.take());
}

}  // namespace

PictureMasks::PictureMasks(std::string dataRoot, Log& log) : root_(std::move(dataRoot)), log_(log) {}

// The lock is held through the decoding, so two threads asking for one picture decode it once. The
// pointer stays valid while this object lives, as stored masks are neither replaced nor erased.
const PictureMask* PictureMasks::mask(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = masks_.find(key);
    if (it != masks_.end()) return it->second.get();
    const std::string rel = "art/" + key + ".png";
    std::string why;
    auto m = decodeMask(fs::path(root_) / rel, why);
    if (!m) {
        const size_t colon = why.find(':');
        // The reason is split at its first colon to put the name in the middle: "picture missing:
        // KEY (art/KEY.png): cannot be opened".
        log_.once("picture:" + key, "picture " + why.substr(0, colon) + ": " + key + " (" + rel + "):" + why.substr(colon + 1));
    }
    // A failure is stored as null too, so the file is not tried again at each touch.
    return (masks_[key] = std::move(m)).get();
}

bool PictureMasks::opaqueAt(const std::string& image, double u, double v) const {
    const PictureMask* m = mask(image);
    return !m || m->opaqueAt(u, v);
}

PictureMask maskOf(int w, int h, const void* argb, int pitch) {
    MaskBuilder b(w, h);
    for (int y = 0; y < h; ++y) b.addRow(y, static_cast<const uint8_t*>(argb) + static_cast<size_t>(y) * pitch + 3, 4);
    return b.take();
}

void PictureMasks::adopt(const std::string& key, int w, int h, const void* argb, int pitch) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (masks_[key]) return;
    }
    // The mask is built with the lock released, so other threads can ask meanwhile. The overload
    // takes the lock itself and looks at the slot again.
    adopt(key, maskOf(w, h, argb, pitch));
}

void PictureMasks::adopt(const std::string& key, PictureMask mask) {
    std::lock_guard<std::mutex> hold(lock_);
    auto& slot = masks_[key];
    // A null left by a failed decode is filled, but an existing mask stays, because mask() may
    // have handed out a pointer to it.
    if (!slot) slot = std::make_unique<PictureMask>(std::move(mask));
}

}  // namespace lp
