// Integrity checks of the sound and music files, made before they are handed to a
// decoder: a decoder plays a truncated file up to the cut without a word, and the
// null audio decodes nothing at all.
#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <iterator>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/platform.hpp"

namespace lp {

namespace {

// The bytes of `path`; `why` says why there are none.
std::vector<uint8_t> readAll(const std::string& path, std::string& why) {
    const FileBytes f = readFileCapped(path, file_caps::kMedia);
    // Callers test `why`, not the vector: an empty file that reads well gives no bytes and no
    // reason.
    why = f.ok() ? "" : "cannot be read (" + f.reason + ")";
    return std::vector<uint8_t>(f.bytes.begin(), f.bytes.end());
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting at 0.
uint32_t oggCrc(const uint8_t* p, size_t n) {
    // Built on the first call and shared by later ones; a static local is initialised once even
    // when several workers arrive together.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            // Entry i is what byte i leaves after eight shifts. For i = 1, seven shifts bring the
            // bit to the top and the eighth drops it and XORs the polynomial in, so t[1] is
            // 0x04c11db7.
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xff];
    return crc;
}

}  // namespace

// Walks the file page by page, each page's own header giving the distance to the next. A page must
// fit in the bytes left before its fields or body are used, and the walk must end exactly on a
// page marked as the last.
std::string checkOggFile(const std::string& path) {
    std::string why;
    std::vector<uint8_t> d = readAll(path, why);
    if (!why.empty()) return why;
    if (d.size() < 27 || d[0] != 'O' || d[1] != 'g' || d[2] != 'g' || d[3] != 'S') return "not an Ogg file";
    size_t pos = 0;
    bool last = false;
    for (int page = 0; pos < d.size(); ++page) {
        if (last) return "data after the last page";
        if (d.size() - pos < 27) return "truncated";
        const uint8_t* h = d.data() + pos;
        if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S' || h[4] != 0) return "corrupt (page " + std::to_string(page) + ")";
        const size_t segments = h[26];
        if (d.size() - pos < 27 + segments) return "truncated";
        size_t body = 0;
        // The segment table holds one length byte per segment. Lengths 255, 255 and 10 make a body
        // of 520 bytes, and a page of 27 + 3 + 520 = 550.
        for (size_t i = 0; i < segments; ++i) body += h[27 + i];
        const size_t size = 27 + segments + body;
        if (d.size() - pos < size) return "truncated";
        const uint32_t stored = h[22] | (h[23] << 8) | (h[24] << 16) | (static_cast<uint32_t>(h[25]) << 24);
        // The checksum was computed with its own four bytes as zero, so they are cleared, in a
        // copy because `d` is still being walked.
        std::vector<uint8_t> copy(h, h + size);
        copy[22] = copy[23] = copy[24] = copy[25] = 0;
        if (oggCrc(copy.data(), copy.size()) != stored) return "corrupt (page " + std::to_string(page) + ")";
        // The end-of-stream flag. A file cut exactly between two pages holds only whole pages, and
        // the missing flag is what tells it from a complete one.
        last = (h[5] & 0x04) != 0;
        pos += size;
    }
    return last ? "" : "truncated";
}

double oggLengthMs(const std::string& path) {
    std::string why;
    std::vector<uint8_t> d = readAll(path, why);
    // The identification header: "OggS" page, then "\x01vorbis", version (4 bytes), channels (1), rate (4).
    if (!why.empty() || d.size() < 27) return 0;
    // The first page's body starts after its 27-byte header and its segment table: with one
    // segment, at byte 28.
    const size_t id = 27 + d[26];
    if (d.size() < id + 16 || d[id] != 1 || std::string(d.begin() + id + 1, d.begin() + id + 7) != "vorbis") return 0;
    const uint32_t rate = d[id + 12] | (d[id + 13] << 8) | (d[id + 14] << 16) | (static_cast<uint32_t>(d[id + 15]) << 24);
    if (rate == 0) return 0;
    // The last page's granule position: the number of samples of the whole stream.
    uint64_t granule = 0;
    for (size_t pos = 0; pos + 27 <= d.size();) {
        const uint8_t* h = d.data() + pos;
        if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S') break;
        uint64_t g = 0;
        // The position is stored low byte first at bytes 6 to 13, so it is put together from the
        // top byte down.
        for (int i = 7; i >= 0; --i) g = (g << 8) | h[6 + i];
        // All bits set means that no packet ends on this page; the position found before it stays.
        if (g != ~uint64_t{0}) granule = g;
        const size_t segments = h[26];
        if (pos + 27 + segments > d.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += h[27 + i];
        pos += 27 + segments + body;
    }
    // 441000 samples at 44100 per second give 10000 ms.
    return static_cast<double>(granule) * 1000.0 / rate;
}

// Decodes a whole Ogg Vorbis stream with libvorbis, the decoder the game plays it with; the
// samples it gives are counted, not kept. Empty when every packet decodes.
std::string decodeVorbis(const std::vector<uint8_t>& d, double& lengthMs) {
    ogg_sync_state oy;
    ogg_stream_state os;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_sync_init(&oy);
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    bool stream = false, synthesis = false;
    int headers = 0;
    uint64_t samples = 0;
    std::string why;
    // The whole file goes into libogg's buffer in one piece, so the page loop below never has to
    // feed it more.
    char* buffer = ogg_sync_buffer(&oy, static_cast<long>(d.size()));
    if (buffer && !d.empty()) std::copy(d.begin(), d.end(), buffer);
    ogg_sync_wrote(&oy, static_cast<long>(d.size()));
    ogg_page og;
    ogg_packet op;
    while (why.empty() && ogg_sync_pageout(&oy, &og) == 1) {
        if (!stream) {
            // The first page's serial number names the stream; a page with another number ends the
            // check.
            ogg_stream_init(&os, ogg_page_serialno(&og));
            stream = true;
        } else if (ogg_page_serialno(&og) != os.serialno) {
            why = "more than one stream";
            break;
        }
        if (ogg_stream_pagein(&os, &og) != 0) {
            why = "corrupt page";
            break;
        }
        // Takes out the packets completed so far: 0 means the next one needs another page, a
        // negative result that data between packets is missing.
        for (int r; why.empty() && (r = ogg_stream_packetout(&os, &op)) != 0;) {
            if (r < 0) {
                why = "a gap in the stream";
            } else if (headers < 3) {
                if (vorbis_synthesis_headerin(&vi, &vc, &op) != 0) {
                    why = "damaged Vorbis header " + std::to_string(headers + 1);
                } else if (++headers == 3) {
                    // The decoder can be set up only after all three headers. If the block cannot
                    // be made, the comma expression clears `vd` at once and leaves `synthesis`
                    // false, so the cleanup at the end does not clear it again.
                    if (vi.rate <= 0 || vi.channels <= 0 || vorbis_synthesis_init(&vd, &vi) != 0)
                        why = "damaged Vorbis headers";
                    else
                        synthesis = vorbis_block_init(&vd, &vb) == 0 || (vorbis_dsp_clear(&vd), false);
                    if (why.empty() && !synthesis) why = "damaged Vorbis headers";
                }
            } else if (vorbis_synthesis(&vb, &op) != 0 || vorbis_synthesis_blockin(&vd, &vb) != 0) {
                why = "damaged audio";
            } else {
                float** pcm;
                // One packet's samples may come in several portions. vorbis_synthesis_read() marks
                // them as taken; without it pcmout would return the same ones forever.
                for (int n; (n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0;) {
                    samples += static_cast<uint64_t>(n);
                    vorbis_synthesis_read(&vd, n);
                }
            }
        }
    }
    if (why.empty() && headers < 3) why = "no Vorbis headers";
    // Vorbis blocks overlap, so the first audio packet gives no samples by itself; a stream with
    // just that one ends here.
    if (why.empty() && samples == 0) why = "no sound in it";
    if (why.empty()) lengthMs = static_cast<double>(samples) * 1000.0 / static_cast<double>(vi.rate);
    // Every way out of the loop comes through here, and the flags tell which states were set up.
    // The block goes before the decoder state it belongs to, and `vi`, which that state refers to,
    // after both.
    if (synthesis) {
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    if (stream) ogg_stream_clear(&os);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ogg_sync_clear(&oy);
    return why;
}

// Goes from the cheapest test to the dearest: size, page structure, codec, full decode. The first
// one that fails gives the reason, and `lengthMs` is written only when all pass.
std::string checkVoiceFile(const std::string& path, double* lengthMs) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot be read";
    // Asked of the file system before any byte is read, so an oversized file is never loaded.
    if (size > kMaxVoiceFileBytes) return "too large (" + std::to_string(size) + " bytes)";
    if (std::string why = checkOggFile(path); !why.empty()) return why;
    // The first packet is Vorbis's identification header: 0x01 "vorbis".
    std::string why;
    const std::vector<uint8_t> d = readAll(path, why);
    if (!why.empty()) return why;
    const size_t body = 27 + d[26];
    static const uint8_t kId[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    if (d.size() < body + sizeof kId || !std::equal(kId, kId + sizeof kId, d.begin() + body)) return "not Ogg Vorbis";
    // Whole pages can still hold a damaged header or packet: the clip is decoded to its end
    // before it is ever played, and its length is what it really holds.
    double ms = 0;
    if (std::string why = decodeVorbis(d, ms); !why.empty()) return why;
    if (lengthMs) *lengthMs = ms;
    return "";
}

// When the time cannot be read, as for a missing file, both numbers are 0 and the key is
// "path|0|0".
std::string voiceFileKey(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    const auto when = std::filesystem::last_write_time(path, ec);
    // (the clock's count is __int128 in the browser's library: made a long long first)
    return path + "|" + std::to_string(ec ? 0 : size) + "|" +
           std::to_string(ec ? 0 : static_cast<long long>(when.time_since_epoch().count()));
}

// Steps from frame header to frame header, computing each frame's size from its header, until the
// frames end exactly where the file, or its closing tag, does.
std::string checkMp3File(const std::string& path) {
    std::string why;
    std::vector<uint8_t> d = readAll(path, why);
    if (!why.empty()) return why;
    size_t pos = 0, end = d.size();
    // Each size byte carries seven bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, so the frames start
    // at 267. A tag said to reach past the end leaves no frames, and the answer is "not an MP3
    // file".
    if (end >= 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3')  // ID3v2 tag: a syncsafe size
        pos = 10 + ((d[6] & 0x7f) << 21 | (d[7] & 0x7f) << 14 | (d[8] & 0x7f) << 7 | (d[9] & 0x7f));
    // This tag is not a frame; left in, it would be reported as a corrupt one.
    if (end >= 128 && d[end - 128] == 'T' && d[end - 127] == 'A' && d[end - 126] == 'G') end -= 128;  // ID3v1
    static const int kRates[3] = {44100, 48000, 32000};
    // In kbit/s for layer III: the first row for MPEG 1, the second for MPEG 2 and 2.5. Indexes 0
    // and 15 are turned away below, so the 15 columns are enough.
    static const int kBitrates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    int frames = 0;
    while (pos < end) {
        if (end - pos < 4) return "truncated";
        const uint8_t* h = d.data() + pos;
        const int version = (h[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        const int layer = (h[1] >> 1) & 3;    // 1: layer III
        const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
        // The number reported counts the good frames before this one, so the first frame is 0; a
        // failure there means it never was an MP3.
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 ||
            rate == 3)
            return frames == 0 ? "not an MP3 file" : "corrupt (frame " + std::to_string(frames) + ")";
        const bool mpeg1 = version == 3;
        // MPEG 2 halves the rate and MPEG 2.5 quarters it: 44100 becomes 22050 or 11025.
        const int hz = kRates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        // MPEG 1 at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 rounds down to 417 bytes,
        // 418 with padding. The multiplications come first, so only the final division rounds.
        const size_t size = (mpeg1 ? 144 : 72) * kBitrates[mpeg1 ? 0 : 1][bitrate] * 1000 / hz + padding;
        if (end - pos < size) return "truncated";
        pos += size;
        ++frames;
    }
    return frames > 0 ? "" : "not an MP3 file";
}

std::string checkFontFile(const std::string& path) {
    std::string why;
    std::vector<uint8_t> d = readAll(path, why);
    if (!why.empty()) return why;
    // Font numbers are stored high byte first. The caller sees to it that four bytes exist at
    // `at`.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
    };
    if (d.size() < 12) return "truncated";
    const uint32_t version = u32(0);
    if (version != 0x00010000u && version != 0x4f54544fu && version != 0x74727565u) return "not a TrueType or OpenType font";
    const size_t tables = static_cast<size_t>(d[4]) << 8 | d[5];
    // A 12-byte header, then 16 bytes per table: ten tables need 172 bytes before any entry is
    // read.
    if (d.size() < 12 + 16 * tables) return "truncated";
    for (size_t i = 0; i < tables; ++i) {
        const size_t off = u32(12 + 16 * i + 8), len = u32(12 + 16 * i + 12);
        // Compared by subtraction, since off + len could wrap where size_t has 32 bits; the first
        // test keeps the subtraction from going below zero.
        if (off > d.size() || len > d.size() - off) return "truncated";
    }
    // The whole file sums to this magic number through the head table's checkSumAdjustment.
    d.resize((d.size() + 3) / 4 * 4, 0);
    // The sum is meant to wrap at 32 bits. The padding above lets the last u32() read four bytes,
    // and comes after the table tests so that they measure the real file.
    uint32_t sum = 0;
    for (size_t at = 0; at < d.size(); at += 4) sum += u32(at);
    return sum == 0xb1b0afbau ? "" : "corrupt (checksum)";
}

// With `check` false `lengthMs` is left untouched, as it is when the file is refused.
std::string voiceFileRefusal(const std::string& file, const std::string& asset, bool check, double* lengthMs) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return "voice file missing: " + escapePathForMessage(file);
    if (const std::string why = check ? checkVoiceFile(file, lengthMs) : ""; !why.empty())
        return "voice file broken: " + escapePathForMessage(file) + ": " + why + "; another voice says " + asset;
    return "";
}

}  // namespace lp
