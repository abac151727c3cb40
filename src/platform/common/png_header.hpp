// The size a PNG file says it has, read from its header without decoding it, so a
// picture too large to decode is refused before it takes any memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lp {

constexpr int kMaxPictureSide = 4096;  // larger pictures are refused

struct PngSize {
    uint32_t w = 0, h = 0;
};

// The width and height of the header's first chunk (IHDR); nullopt when the bytes are not the
// start of a PNG file.
std::optional<PngSize> parsePngHeader(const uint8_t* bytes, size_t n);
// The same for the first bytes of a file; nullopt also when it cannot be read.
std::optional<PngSize> readPngSize(const std::string& path);
// Empty when a picture of this size may be decoded, else its size and the limit (for the log).
std::string pictureSizeProblem(const PngSize& s);

}  // namespace lp
