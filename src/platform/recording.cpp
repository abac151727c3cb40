/*
 * Turns a take into a clip ready to store: WAV bytes become mono floats at kVoiceRate, those are
 * filtered, trimmed, gated and levelled, and the result is encoded to Ogg Vorbis in memory. Two
 * Capture classes supply takes, one with no device behind it and one that reads a WAV file.
 * Reading reports failure as text, with an empty string for success, while cleaning and encoding
 * return an empty vector. Capture, cleaning and encoding do not call one another: each hands on a
 * plain vector of samples, and only the WAV capture keeps state between calls.
 */
#include "platform/recording.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>

#include "engine/file_access.hpp"
#include "engine/text_escape.hpp"

namespace fs = std::filesystem;

namespace lp {

namespace {

// Reads n little-endian bytes, n at most 4, from the last to the first: 34 12 gives 0x1234. The
// caller checks that the bytes exist.
uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Linear interpolation to kVoiceRate (recordings are speech: nothing above a few kHz matters).
std::vector<float> resample(const std::vector<float>& in, int rate) {
    // The empty case must leave here, because in.size() - 1 below would wrap round.
    if (rate == kVoiceRate || in.empty()) return in;
    const double step = static_cast<double>(rate) / kVoiceRate;
    // Counts the output positions that fall on or before the last input sample: 5 samples at twice
    // kVoiceRate give step 2 and floor(4 / 2) + 1 = 3 outputs, at 0, 2 and 4.
    const size_t n = static_cast<size_t>(std::floor((in.size() - 1) / step)) + 1;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double at = i * step;
        const size_t k = static_cast<size_t>(at);
        const double f = at - k;
        // The last input sample has no right neighbour, so it is taken alone.
        out[i] = static_cast<float>(k + 1 < in.size() ? in[k] * (1 - f) + in[k + 1] * f : in[k]);
    }
    return out;
}

class NoCapture : public Capture {
public:
    bool available() override { return false; }
    bool start() override { return false; }
    std::vector<float> stop(int) override { return {}; }
};

class WavCapture : public Capture {
public:
    WavCapture(std::string file, Log& log) : file_(std::move(file)), log_(log) {}
    bool available() override { return true; }
    // Reads the file again for each take, since stop() moves the samples out. On failure samples_
    // is left empty and the reason goes to the log.
    bool start() override {
        const std::string why = readWav(file_, samples_);
        if (!why.empty()) log_.once("capture:" + file_, "capture: " + escapePathForMessage(file_) + ": " + why);
        return why.empty();
    }
    std::vector<float> stop(int maxMs) override {
        // Multiplying before dividing keeps limits under a second: 500 ms gives half of
        // kVoiceRate, where dividing first would give 0.
        const size_t cap = static_cast<size_t>(maxMs) * kVoiceRate / 1000;
        if (samples_.size() > cap) samples_.resize(cap);
        return std::move(samples_);
    }

private:
    std::string file_;
    Log& log_;
    std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<Capture> makeNoCapture() { return std::make_unique<NoCapture>(); }
std::unique_ptr<Capture> makeWavCapture(const std::string& file, Log& log) {
    return std::make_unique<WavCapture>(file, log);
}

std::string readWav(const std::string& file, std::vector<float>& out) {
    out.clear();
    const FileBytes f = readFileCapped(file, file_caps::kWav);
    if (!f.ok()) return "cannot be read (" + f.reason + ")";
    return parseWav(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size(), out);
}

std::string parseWav(const uint8_t* bytes, size_t n, std::vector<float>& out) {
    out.clear();
    const std::span<const uint8_t> d(bytes, n);
    // Four bytes of tag, four of length and four of type. The length is not compared with the real
    // size; the walk below relies on n alone.
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return "not a WAV file";
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    // Steps from chunk to chunk, passing over unknown ones. The condition guarantees a whole
    // 8-byte chunk header, so body never exceeds d.size() and the subtractions from it cannot
    // wrap.
    for (size_t pos = 12; pos + 8 <= d.size();) {
        const uint8_t* c = d.data() + pos;
        const size_t size = le(c + 4, 4);
        const size_t body = pos + 8;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (size < 16 || size > d.size() - body) return "truncated";  // the whole chunk, its extension too
            format = static_cast<int>(le(d.data() + body, 2));
            channels = static_cast<int>(le(d.data() + body + 2, 2));
            rate = le(d.data() + body + 4, 4);
            bits = static_cast<int>(le(d.data() + body + 14, 2));
            // 0xfffe is the extensible format, whose real format code is the first two bytes of
            // the sub-format at offset 24; hence at least 26 bytes.
            if (format == 0xfffe && size >= 26) format = static_cast<int>(le(d.data() + body + 24, 2));
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!channels || !rate || !bits) return "no format before the data";
            if (format != 1 && format != 3) return "not PCM";
            if ((format == 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32) || (format == 3 && bits != 32))
                return "unsupported sample size";
            if (rate < 8000 || rate > 192000 || channels > 8) return "unsupported format";
            const size_t width = static_cast<size_t>(bits / 8) * channels;
            // A data size larger than what is left is cut to what is left, so a file that ends
            // early still gives its sound. An incomplete last frame is dropped: 10 bytes of 16-bit
            // stereo, 4 bytes a frame, give 2 frames. The checks above keep width above 0.
            const size_t frames = std::min(size, d.size() - body) / width;
            std::vector<float> mono(frames);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (int ch = 0; ch < channels; ++ch) {
                    const uint8_t* s = d.data() + body + f * width + ch * (bits / 8);
                    double v;
                    if (format == 3) {
                        float x;
                        // Copied because the sample may lie at an address not aligned for a float.
                        std::memcpy(&x, s, 4);
                        v = std::isfinite(x) ? x : 0.0;  // a NaN or an infinity would spoil the whole take
                    } else if (bits == 8) {
                        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1 and 255
                        // about 0.992.
                        v = (s[0] - 128) / 128.0;
                    } else {
                        // Moves the sample to the top of 32 bits so its sign bit becomes bit 31
                        // and one divisor serves 16, 24 and 32 bits: 16-bit 0x8000 becomes
                        // 0x80000000, which is -1.
                        const uint32_t u = le(s, bits / 8) << (32 - bits);
                        v = static_cast<int32_t>(u) / 2147483648.0;
                    }
                    sum += v;
                }
                mono[f] = static_cast<float>(sum / channels);
            }
            out = resample(mono, static_cast<int>(rate));
            return "";
        }
        // Chunks are padded to an even length and the padding is not counted in size: a body at 20
        // with size 5 puts the next chunk at 26.
        pos = body + size + (size & 1);
    }
    // Also the answer when the walk ends without having met a data chunk.
    return "truncated";
}

std::vector<float> cleanVoice(const std::vector<float>& in) {
    // High-pass at 60 Hz: a second-order Butterworth section.
    const double w = 2 * M_PI * 60.0 / kVoiceRate, cw = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1 + alpha;
    // All coefficients are divided by a0, so the loop needs no division. b0 + b1 + b2 is 0, which
    // is what removes a constant offset.
    const double b0 = (1 + cw) / 2 / a0, b1 = -(1 + cw) / a0, b2 = b0, a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
    std::vector<double> x(in.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double y = b0 * in[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must be moved on before the newer ones overwrite them.
        x2 = x1, x1 = in[i], y2 = y1, y1 = y;
        x[i] = y;
    }
    // The take's own noise floor: the quieter of its first 100 ms and its quietest 200 ms, in
    // 10 ms frames. The word runs from the first to the last frame 12 dB above it (never below
    // -60 dB, and never more than 12 dB under the loudest frame: a take with no quiet part is
    // all word); 50 ms before and 150 ms after it are kept.
    const size_t frame = kVoiceRate / 100;
    // Rounds down: a tail shorter than 10 ms has no power of its own, and a take shorter than one
    // frame returns empty.
    const size_t frames = x.size() / frame;
    if (frames == 0) return {};
    std::vector<double> power(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sq = 0;
        for (size_t i = f * frame; i < (f + 1) * frame; ++i) sq += x[i] * x[i];
        power[f] = sq / frame;
    }
    auto mean = [&](size_t from, size_t n) {
        double sum = 0;
        for (size_t f = from; f < from + n; ++f) sum += power[f];
        return sum / n;
    };
    const size_t opening = std::min<size_t>(10, frames), window = std::min<size_t>(20, frames);
    double floor = mean(0, opening);
    for (size_t f = 0; f + window <= frames; ++f) floor = std::min(floor, mean(f, window));
    const double loudest = *std::max_element(power.begin(), power.end());
    // These are powers, so decibels are divided by 10. With a floor of 1e-4 and a loudest frame of
    // 1e-2, 12 dB up gives about 1.6e-3 and 12 dB down about 6.3e-4; the lower wins and is above
    // the 1e-6 minimum. As the threshold stays under the loudest frame unless that minimum
    // applies, the result is empty only when no frame exceeds -60 dB.
    const double threshold = std::max(std::pow(10.0, -60.0 / 10), std::min(floor * std::pow(10.0, 12.0 / 10),
                                                                          loudest * std::pow(10.0, -12.0 / 10)));
    // The word is the half-open range [first, last), so last * frame below is already the end of
    // its final frame.
    size_t first = 0, last = frames;
    while (first < last && power[first] <= threshold) ++first;
    while (last > first && power[last - 1] <= threshold) --last;
    if (first == last) return {};
    // Compared before subtracting because the values are unsigned: a word starting at frame 3 (30
    // ms) keeps everything from 0, one at frame 8 starts at 30 ms.
    const size_t from = first * frame > kVoiceRate * 50 / 1000 ? first * frame - kVoiceRate * 50 / 1000 : 0;
    const size_t to = std::min(x.size(), last * frame + kVoiceRate * 150 / 1000);
    std::vector<double> v(x.begin() + from, x.begin() + to);
    // A noise gate under the word: frames within 6 dB of the floor are turned down by 20 dB, the
    // gain eased over 5 ms opening and 40 ms closing so that it never clicks.
    const double open = floor * std::pow(10.0, 6.0 / 10), shut = std::pow(10.0, -20.0 / 20);
    const double attack = std::exp(-1.0 / (0.005 * kVoiceRate)), decay = std::exp(-1.0 / (0.040 * kVoiceRate));
    // Starts at its target, so the clip does not open with the gate still moving.
    double gate = power[from / frame] > open ? 1 : shut;
    for (size_t i = 0; i < v.size(); ++i) {
        // v starts at sample `from` of the take, hence the offset. The limit gives samples after
        // the last whole frame that frame's power.
        const size_t f = std::min(frames - 1, (from + i) / frame);
        const double want = power[f] > open ? 1 : shut;
        const double k = want > gate ? attack : decay;
        gate = want + (gate - want) * k;
        v[i] *= gate;
    }
    // Loudness: -16 dBFS RMS, then a limiter holding peaks at -1 dBFS (instant attack, 50 ms release).
    double sq = 0;
    for (double s : v) sq += s * s;
    // Cannot be 0: v holds at least one frame above -60 dB, and the gate never goes below 0.1.
    const double rms = std::sqrt(sq / v.size());
    // Amplitudes this time, so decibels are divided by 20: an RMS of 0.05 against a target of
    // about 0.158 gives a gain near 3.2.
    const double gain = std::pow(10.0, -16.0 / 20) / rms, ceiling = std::pow(10.0, -1.0 / 20);
    const double release = std::exp(-1.0 / (0.050 * kVoiceRate));
    double g = 1;
    for (double& s : v) {
        s *= gain;
        const double need = std::fabs(s) > ceiling ? ceiling / std::fabs(s) : 1;
        // Drops at once to the gain a peak needs, then climbs back towards need without passing
        // it, so no sample exceeds the ceiling. A sample at twice the ceiling sets g to 0.5.
        g = need < g ? need : need - (need - g) * release;
        s *= g;
    }
    // 10 ms fades; 40 ms lead and 120 ms tail.
    const size_t fade = std::min(v.size() / 2, static_cast<size_t>(kVoiceRate * 10 / 1000));
    for (size_t i = 0; i < fade; ++i) {
        const double k = static_cast<double>(i) / fade;
        v[i] *= k;
        v[v.size() - 1 - i] *= k;
    }
    const size_t lead = kVoiceRate * 40 / 1000, tail = kVoiceRate * 120 / 1000;
    std::vector<float> out(lead + v.size() + tail, 0.0f);
    for (size_t i = 0; i < v.size(); ++i) out[lead + i] = static_cast<float>(std::clamp(v[i], -1.0, 1.0));
    return out;
}

std::vector<uint8_t> encodeVorbis(const std::vector<float>& samples, int serial) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // On failure only vi exists yet, so it alone is cleared.
    if (vorbis_encode_init_vbr(&vi, 1, kVoiceRate, 0.3f) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "little-puzzles");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_page og;
    ogg_packet op, comm, code;
    auto put = [&](const ogg_page& p) {
        // The page points into memory owned by the stream, which later calls reuse, so its bytes
        // are copied at once.
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // A Vorbis stream must open with these three packets in this order: identification, comment,
    // codebooks.
    vorbis_analysis_headerout(&vd, &vc, &op, &comm, &code);
    ogg_stream_packetin(&os, &op);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &og)) put(og);  // the headers on pages of their own
    constexpr size_t kChunk = 1024;
    // Runs one pass beyond the samples, with n = 0, to mark the end and drain the last blocks.
    // 1500 samples go as 1024, 476 and 0; an empty input still gives a complete stream.
    for (size_t at = 0;; at += kChunk) {
        const size_t n = at < samples.size() ? std::min(kChunk, samples.size() - at) : 0;
        if (n) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(samples.begin() + at, samples.begin() + at + n, buf[0]);
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0: the end of the stream
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is asked for here because the bitrate calls that follow deliver it.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) put(og);
            }
        }
        if (!n) break;
    }
    while (ogg_stream_flush(&os, &og)) put(og);
    ogg_stream_clear(&os);
    // The block and the analysis state refer to vi, so it is cleared last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace lp
