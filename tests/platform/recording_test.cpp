// The grown-ups' recordings: WAV input, the cleaning, the Vorbis file and its atomic write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "engine/file_access.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/null/null_platform.hpp"
#include "platform/recording.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

// Level of an amplitude relative to full scale: 1.0 gives 0 dB, 0.5 about -6 dB.
double db(double v) { return 20 * std::log10(v); }

// 0.4 s of near silence, `ms` of a 300 Hz tone at `amp` on a DC offset, 0.3 s of near silence.
std::vector<float> take(double amp, int ms = 500) {
    std::vector<float> s;
    // The sign alternates, so the hiss has no offset of its own; 1e-5 is -100 dB.
    auto hiss = [&](int n) { for (int i = 0; i < n; ++i) s.push_back(static_cast<float>((i % 2 ? 1 : -1) * 1e-5)); };
    hiss(kVoiceRate * 4 / 10);
    for (int i = 0; i < kVoiceRate * ms / 1000; ++i)
        s.push_back(static_cast<float>(0.05 + amp * std::sin(2 * M_PI * 300 * i / kVoiceRate)));
    hiss(kVoiceRate * 3 / 10);
    return s;
}

TEST(Recording, CleaningTrimsPadsFadesAndMatchesLoudness) {
    for (double amp : {0.01, 0.2, 0.9}) {
        const std::vector<float> out = cleanVoice(take(amp));
        const size_t lead = kVoiceRate * 40 / 1000, tail = kVoiceRate * 120 / 1000, voiced = kVoiceRate / 2;
        const size_t before = kVoiceRate * 50 / 1000, after = kVoiceRate * 150 / 1000;  // kept around the word
        // the DC offset steps at the tone's ends ring in the high-pass, and the word is found in
        // 10 ms frames: some ms more or less at most
        ASSERT_NEAR(static_cast<double>(out.size()), lead + before + voiced + after + tail, kVoiceRate * 0.02)
            << amp;
        for (size_t i = 0; i < lead; ++i) ASSERT_EQ(out[i], 0.0f) << "lead " << i;
        for (size_t i = out.size() - tail; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "tail " << i;
        EXPECT_LT(std::fabs(out[lead]), 0.01) << "faded in";
        EXPECT_LT(std::fabs(out[out.size() - tail - 1]), 0.01) << "faded out";
        double sq = 0, peak = 0;
        for (size_t i = lead; i < out.size() - tail; ++i) {
            sq += out[i] * out[i];
            peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
        }
        const double rms = std::sqrt(sq / (out.size() - lead - tail));
        EXPECT_NEAR(db(rms), -16, 1.0) << amp;  // whatever the input's level
        EXPECT_LE(db(peak), -1 + 0.01) << amp;
    }
}

TEST(Recording, LoudSquareIsHeldUnderTheLimiterAndSilenceGivesNothing) {
    // One second at full scale, changing sign every 50 samples. A square's RMS equals its peak, so
    // it starts far above the target loudness.
    std::vector<float> square(kVoiceRate, 0);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    const std::vector<float> out = cleanVoice(square);
    double peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(static_cast<double>(v)));
    EXPECT_LE(db(peak), -1 + 0.01);
    // A clip with no voice gives an empty result, not one made of padding alone.
    EXPECT_TRUE(cleanVoice(std::vector<float>(kVoiceRate, 1e-5f)).empty());
    EXPECT_TRUE(cleanVoice({}).empty());
}

class RecordingFiles : public ::testing::Test {
protected:
    // The process id keeps parallel runs apart. The directory is only cleared here, not created: a
    // test that writes into it directly must create it first.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lp-recording-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(RecordingFiles, VorbisIsWholeReproducibleAndKeepsEverySample) {
    const std::vector<float> clip = cleanVoice(take(0.2));
    const std::vector<uint8_t> a = encodeVorbis(clip, 4242), b = encodeVorbis(clip, 4242);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, encodeVorbis(clip, 4243));
    const std::string file = (dir / "pack" / "Apple.ogg").string();
    ASSERT_EQ(writeFileAtomic(dir.string(), "pack/Apple.ogg", a), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pack"), fs::directory_iterator()), 1);  // no temporary file left
    EXPECT_EQ(checkVoiceFile(file), "");
    // The last page's granule position is the number of samples in the stream.
    size_t last = 0;
    for (size_t p = 0; p + 4 <= a.size(); ++p)
        if (std::memcmp(a.data() + p, "OggS", 4) == 0) last = p;
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | a[last + 6 + i];
    EXPECT_EQ(granule, clip.size());
}

// A take as a microphone in a room gives it, written as a 16-bit WAV file: 1 s of room noise at
// -50 dBFS RMS (white, a fixed seed), then a word (0.6 s of a voice-like tone rising and falling,
// about -20 dBFS RMS) over the same noise, then 0.5 s more noise.
TEST_F(RecordingFiles, CleaningKeepsOnlyTheWordOfATakeInRoomNoise) {
    fs::create_directories(dir);
    const size_t before = kVoiceRate, word = kVoiceRate * 6 / 10, after = kVoiceRate / 2;
    std::vector<double> s(before + word + after);
    uint32_t seed = 12345;
    const double noise = std::pow(10.0, -50.0 / 20) * std::sqrt(3.0);  // uniform: RMS = amplitude / sqrt(3)
    for (double& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = noise * (2.0 * (seed >> 8) / 16777216.0 - 1);
    }
    for (size_t i = 0; i < word; ++i) {
        const double t = static_cast<double>(i) / kVoiceRate, env = std::sin(M_PI * i / word);
        double tone = 0;
        for (int h = 1; h <= 5; ++h) tone += std::sin(2 * M_PI * 220 * h * t) / h;
        s[before + i] += 0.12 * env * tone;
    }
    std::vector<uint8_t> d;
    auto u16 = [&](uint32_t v) { d.push_back(v & 0xff); d.push_back(v >> 8 & 0xff); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(t[i])); };
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    tag("RIFF"); u32(36 + bytes); tag("WAVE");
    tag("fmt "); u32(16); u16(1); u16(1); u32(kVoiceRate); u32(kVoiceRate * 2); u16(2); u16(16);
    tag("data"); u32(bytes);
    for (double v : s) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    const std::string file = (dir / "room.wav").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());

    std::vector<float> in;
    ASSERT_EQ(readWav(file, in), "");
    const std::vector<float> out = cleanVoice(in);
    const size_t lead = kVoiceRate * 40 / 1000, tail = kVoiceRate * 120 / 1000;
    ASSERT_GT(out.size(), lead + tail);
    const size_t kept = out.size() - lead - tail;
    EXPECT_GE(kept, word * 9 / 10) << "the word itself is kept: " << kept;
    EXPECT_LE(kept, word + kVoiceRate * 3 / 10) << "at most 0.3 s more than the word: " << kept;
    // Where the word starts in the output: its loudest 10 ms, and back from there to the first
    // 10 ms within 20 dB of it. Before that only gated, faded noise remains, far under the word.
    auto level = [&](size_t from, size_t n) {
        double sq = 0;
        for (size_t i = from; i < from + n && i < out.size(); ++i) sq += out[i] * out[i];
        return db(std::sqrt(sq / n) + 1e-12);
    };
    const size_t frame = kVoiceRate / 100;
    size_t loudest = lead;
    for (size_t i = lead; i + frame <= out.size(); i += frame)
        if (level(i, frame) > level(loudest, frame)) loudest = i;
    size_t start = loudest;
    while (start >= lead + frame && level(start - frame, frame) > level(loudest, frame) - 20) start -= frame;
    const double word_rms = level(start, loudest - start + frame);
    if (start > lead + frame) {
        EXPECT_LT(level(lead, start - lead - frame), word_rms - 40) << "the hiss before the word is gone";
    }
}

TEST_F(RecordingFiles, WavOfAnyCommonFormatReadsAsMonoAt44k) {
    fs::create_directories(dir);
    auto wav = [&](const std::string& name, int format, int channels, int rate, int bits,
                   const std::vector<uint8_t>& data, bool cut = false) {
        std::vector<uint8_t> d;
        auto u16 = [&](uint32_t v) { d.push_back(v & 0xff); d.push_back(v >> 8 & 0xff); };
        auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
        auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(t[i])); };
        d.reserve(44 + data.size());
        tag("RIFF"); u32(36 + static_cast<uint32_t>(data.size())); tag("WAVE");
        tag("fmt "); u32(16); u16(format); u16(channels); u32(rate);
        u32(rate * channels * bits / 8); u16(channels * bits / 8); u16(bits);
        tag("data"); u32(static_cast<uint32_t>(data.size()));
        d.insert(d.end(), data.begin(), data.end());
        if (cut) d.resize(30);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
        return (dir / name).string();
    };
    std::vector<float> out;
    // 16-bit stereo at 22050 Hz: the channels averaged, twice as many samples.
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 100; ++i)
        for (uint8_t byte : {0x00, 0x40, 0x00, 0x00}) pcm.push_back(byte);  // left 16384, right 0
    ASSERT_EQ(readWav(wav("s16.wav", 1, 2, 22050, 16, pcm), out), "");
    EXPECT_NEAR(static_cast<double>(out.size()), 199, 1);
    EXPECT_NEAR(out[50], 0.25, 1e-4);
    // 32-bit float mono at 44.1 kHz: as is.
    std::vector<uint8_t> fl(4 * 10);
    const float half = -0.5f;
    for (int i = 0; i < 10; ++i) std::memcpy(fl.data() + 4 * i, &half, 4);
    ASSERT_EQ(readWav(wav("f32.wav", 3, 1, 44100, 32, fl), out), "");
    EXPECT_EQ(out, std::vector<float>(10, -0.5f));
    // 8-bit: unsigned, 128 is silence.
    ASSERT_EQ(readWav(wav("u8.wav", 1, 1, 44100, 8, {128, 192, 64}), out), "");
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, -0.5f}));
    EXPECT_EQ(readWav(wav("cut.wav", 1, 1, 44100, 16, pcm, true), out), "truncated");
    EXPECT_EQ(readWav(wav("alaw.wav", 6, 1, 8000, 8, {1, 2}), out), "not PCM");
    std::ofstream(dir / "text.wav") << "hello, this is no sound";
    EXPECT_EQ(readWav((dir / "text.wav").string(), out), "not a WAV file");
    EXPECT_EQ(readWav((dir / "none.wav").string(), out), "cannot be read (No such file or directory)");
}

// Whatever `--capture-from` names: a folder, a device that never ends and a FIFO nobody writes
// to are refused at once (no hang, no 2 GB of zeros), and a WAV cut inside the extended part
// of its fmt chunk (WAVE_FORMAT_EXTENSIBLE) is truncated, never read past its end.
TEST_F(RecordingFiles, WavInputThatIsNoFileOrIsCutIsRefused) {
    fs::create_directories(dir / "folder.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    std::vector<uint8_t> ext = {'R', 'I', 'F', 'F', 60, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
                                0xfe, 0xff, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 22, 0, 16, 0};
    std::ofstream(dir / "ext.wav", std::ios::binary).write(reinterpret_cast<const char*>(ext.data()), ext.size());
    const struct { std::string file, reason; } cases[] = {
        {(dir / "folder.wav").string(), "cannot be read (is a directory)"},
        {(dir / "fifo.wav").string(), "cannot be read (not a regular file)"},
        {"/dev/zero", "cannot be read (not a regular file)"},
        {(dir / "none.wav").string(), "cannot be read (No such file or directory)"},
        {(dir / "ext.wav").string(), "truncated"},
    };
    for (const auto& c : cases) {
        std::vector<float> out;
        std::string why;
        EXPECT_NO_THROW(why = readWav(c.file, out)) << c.file;
        EXPECT_EQ(why, c.reason) << c.file;
        EXPECT_TRUE(out.empty()) << c.file;
    }
    // The bytes alone, in a buffer of exactly their size: a read past the cut is an overflow
    // the sanitizer reports.
    for (size_t cut = 36; cut <= ext.size(); ++cut) {
        const std::vector<uint8_t> part(ext.begin(), ext.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<float> out;
        EXPECT_EQ(parseWav(part.data(), part.size(), out), "truncated") << cut;
    }
}

}  // namespace
}  // namespace lp
