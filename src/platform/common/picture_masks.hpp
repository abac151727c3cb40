// Which parts of each picture take touches: its alpha, decoded once per picture and
// kept as at most 64 x 64 cells. The game's hit tests ask this service, whatever
// draws the pictures (the window, an offscreen renderer or nothing at all).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/env.hpp"
#include "platform/platform.hpp"

namespace lp {

constexpr int kMaskCells = 64;          // a mask has at most this many cells a side
constexpr uint8_t kOpaqueAlpha = 32;    // alpha above this takes touches

// The cells of one picture, row by row. A cell is opaque when any of its pixels is, so
// thin parts of a picture still take touches.
struct PictureMask {
    int w = 0, h = 0;  // cells
    std::vector<bool> cells;
    // (u, v) in [0, 1) across the picture; outside it nothing is opaque.
    bool opaqueAt(double u, double v) const;
};

// Builds a mask row by row from the alpha of a w x h picture.
class MaskBuilder {
public:
    MaskBuilder(int w, int h);
    // Row y's alpha: the first pixel's at `alpha`, the next `stride` bytes further on.
    void addRow(int y, const uint8_t* alpha, int stride);
    PictureMask take() { return std::move(mask_); }

private:
    int pw_, ph_;
    PictureMask mask_;
};

// The mask of a decoded picture (ARGB8888 rows of `pitch` bytes); any thread.
PictureMask maskOf(int w, int h, const void* argb, int pitch);

class PictureMasks : public HitMasks {
public:
    // Pictures are DATA/art/KEY.png; a missing, broken or oversized one is logged once by name.
    PictureMasks(std::string dataRoot, Log& log);
    // A picture that cannot be had takes touches over its whole box.
    bool opaqueAt(const std::string& image, double u, double v) const override;
    // Takes the mask of a picture someone else decoded (ARGB8888 rows of `pitch` bytes), so it
    // is not decoded again; a mask already known stays.
    void adopt(const std::string& key, int w, int h, const void* argb, int pitch);
    // Takes a mask built elsewhere (maskOf, on the thread that decoded the picture).
    void adopt(const std::string& key, PictureMask mask);
    // The mask of a picture, decoding it on first use; nullptr when it cannot be had.
    const PictureMask* mask(const std::string& key) const;

private:
    std::string root_;
    Log& log_;
    mutable std::mutex lock_;
    mutable std::map<std::string, std::unique_ptr<PictureMask>> masks_;  // null: cannot be had
};

}  // namespace lp
