/*
 * Pulls a picture's width and height out of its first 24 bytes, and words the refusal when either
 * side is over the limit.
 */
#include "platform/common/png_header.hpp"

#include <cstring>

#include "engine/file_access.hpp"

namespace lp {

namespace {
uint32_t bigEndian(const uint8_t* p) {
    // Each byte is widened before its shift, since a plain uint8_t would promote to signed int and
    // a high byte could overflow it. Bytes 00 00 04 00 give 1024.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
}  // namespace

std::optional<PngSize> parsePngHeader(const uint8_t* bytes, size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // signature, chunk length, "IHDR", width, height
    if (n < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return std::nullopt;
    return PngSize{bigEndian(bytes + 16), bigEndian(bytes + 20)};
}

std::optional<PngSize> readPngSize(const std::string& path) {
    const FileBytes head = readFileHead(path, 24);
    if (!head.ok() || head.bytes.size() < 24) return std::nullopt;
    return parsePngHeader(reinterpret_cast<const uint8_t*>(head.bytes.data()), head.bytes.size());
}

std::string pictureSizeProblem(const PngSize& s) {
    // The limit is cast, not the size, so a side above INT_MAX cannot turn negative and pass.
    if (s.w <= static_cast<uint32_t>(kMaxPictureSide) && s.h <= static_cast<uint32_t>(kMaxPictureSide)) return "";
    return std::to_string(s.w) + " x " + std::to_string(s.h) + " px, at most " + std::to_string(kMaxPictureSide) +
           " px a side";
}

}  // namespace lp
