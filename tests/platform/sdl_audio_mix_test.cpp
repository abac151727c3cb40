// The music under the voices, heard in what the mixer really plays: SDL's disk driver mixes
// into /dev/null a few times faster than real time, a post-mix hook keeps the whole mix and
// a tap on the sound channels keeps what the voices add, so the music is the mix minus them.
#include <SDL_mixer.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

using test::EnvVar;
using test::KeptLog;
using test::TempDir;
using test::writeFile;

constexpr int kRate = 44100;

// The disk driver, at 1024-frame buffers as a sound card gets, 2 ms apart.
struct DiskDriver {
    EnvVar driver{"SDL_AUDIODRIVER", "disk"};
    EnvVar file{"SDL_DISKAUDIOFILE", "/dev/null"};
    EnvVar delay{"SDL_DISKAUDIODELAY", "2"};
};

// What the device is given, and apart from it what the sound channels (1 to 31) add to it.
class MixTap {
public:
    MixTap() { Mix_SetPostMix(&MixTap::post, this); }
    ~MixTap() {
        Mix_SetPostMix(nullptr, nullptr);
        for (int ch = 1; ch < 32; ++ch) Mix_UnregisterEffect(ch, &MixTap::tap);
    }
    // Taps every sound channel (a channel's effects end with what it played: call it before each sound).
    void tapSounds() {
        for (int ch = 1; ch < 32; ++ch) {
            Mix_UnregisterEffect(ch, &MixTap::tap);
            Mix_RegisterEffect(ch, &MixTap::tap, nullptr, this);
        }
    }
    // Frames mixed so far.
    size_t frames() {
        std::lock_guard<std::mutex> l(m_);
        return mix_.size() / 2;
    }
    // Waits until `n` frames were mixed (a device that stopped mixing fails the test after a minute).
    void waitFrames(size_t n) {
        for (int tries = 0; frames() < n; ++tries) {
            if (tries > 30000) FAIL() << "the mixer stopped at frame " << frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Mono, full scale 1: the whole mix and the sounds' part of it.
    void take(std::vector<double>& mix, std::vector<double>& sounds) {
        std::lock_guard<std::mutex> l(m_);
        sounds_.resize(mix_.size());
        mix.assign(mix_.size() / 2, 0), sounds.assign(mix_.size() / 2, 0);
        for (size_t i = 0; i < mix.size(); ++i) {
            mix[i] = (mix_[2 * i] + mix_[2 * i + 1]) / 65536.0;
            sounds[i] = (sounds_[2 * i] + sounds_[2 * i + 1]) / 65536.0;
        }
    }

private:
    static void SDLCALL post(void* self, Uint8* stream, int len) {
        auto* t = static_cast<MixTap*>(self);
        std::lock_guard<std::mutex> l(t->m_);
        const auto* s = reinterpret_cast<const int16_t*>(stream);
        t->mix_.insert(t->mix_.end(), s, s + len / 2);
        for (auto& at : t->at_) at = 0;
    }
    static void SDLCALL tap(int ch, void* stream, int len, void* self) {
        auto* t = static_cast<MixTap*>(self);
        std::lock_guard<std::mutex> l(t->m_);
        const auto* s = static_cast<const int16_t*>(stream);
        const size_t base = t->mix_.size() + t->at_[static_cast<size_t>(ch)];
        if (t->sounds_.size() < base + static_cast<size_t>(len / 2)) t->sounds_.resize(base + static_cast<size_t>(len / 2));
        for (int i = 0; i < len / 2; ++i) t->sounds_[base + static_cast<size_t>(i)] += s[i];
        t->at_[static_cast<size_t>(ch)] += static_cast<size_t>(len / 2);
    }

    std::mutex m_;
    std::vector<int16_t> mix_;
    std::vector<int32_t> sounds_;
    size_t at_[32] = {};  // how far into this buffer each channel has been tapped
};

// 16-bit mono WAV at 44.1 kHz of `f(t)` for `seconds` (the mixer decodes by content).
template <class F>
std::string wav(double seconds, F f) {
    const uint32_t samples = static_cast<uint32_t>(kRate * seconds), bytes = samples * 2;
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 255); };
    auto u16 = [&](uint16_t v) { w += static_cast<char>(v & 255); w += static_cast<char>(v >> 8); };
    w += "RIFF"; u32(36 + bytes); w += "WAVEfmt "; u32(16); u16(1); u16(1); u32(kRate); u32(kRate * 2); u16(2); u16(16);
    w += "data"; u32(bytes);
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * f(i / double(kRate))))));
    return w;
}

double db(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

double power(const std::vector<double>& x, size_t from, size_t to) {
    double e = 0;
    to = std::min(to, x.size());
    for (size_t i = from; i < to; ++i) e += x[i] * x[i];
    return to > from ? e / double(to - from) : 0;
}

// The first and one past the last frame where `x` is not silent.
std::pair<size_t, size_t> span(const std::vector<double>& x) {
    size_t a = 0, b = x.size();
    while (a < b && x[a] == 0) ++a;
    while (b > a && x[b - 1] == 0) --b;
    return {a, b};
}

// The 300-4000 Hz speech band: second-order high-pass then low-pass.
std::vector<double> speechBand(std::vector<double> x) {
    auto biquad = [&](double f0, bool high) {
        const double w = 2 * M_PI * f0 / kRate, c = std::cos(w), a = std::sin(w) / std::sqrt(2.0);
        const double b0 = high ? (1 + c) / 2 : (1 - c) / 2, b1 = high ? -(1 + c) : 1 - c, a0 = 1 + a;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = (b0 * v + b1 * x1 + b0 * x2 - (-2 * c) * y1 - (1 - a) * y2) / a0;
            x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
        }
    };
    biquad(300, true);
    biquad(4000, false);
    return x;
}

// Over a steady tone as the music, streamed or decoded: a voice lowers it by 10 dB over
// 100 ms and it comes back over 300 ms once the voice ended; an effect leaves it alone.
TEST(SdlAudioMix, TheMusicMakesWayForAVoiceAndComesBack) {
    TempDir data;
    writeFile(data.path / "content" / "tune.wav", wav(4.0, [](double t) { return 0.25 * std::sin(2 * M_PI * 1000 * t); }));
    writeFile(data.path / "content" / "sounds" / "Apple.ogg",
              wav(1.0, [](double t) { return 0.1 * std::sin(2 * M_PI * 441 * t); }));
    writeFile(data.path / "content" / "sounds" / "button.ogg",
              wav(0.3, [](double t) { return 0.1 * std::sin(2 * M_PI * 441 * t); }));
    DiskDriver disk;
    KeptLog log;
    auto audio = makeSdlAudio(data.path.string(), log);
    SoundRef apple = audio->sound("Apple"), button = audio->effect("button");
    ASSERT_TRUE(apple->loaded() && button->loaded());
    const struct {
        const char* how;
        int loops;
    } cases[] = {{"streamed", 1}, {"decoded", INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        audio->playMusic("tune.wav", c.loops);
        // Started again once the worker decoded it, the tune plays on the music's own channel.
        for (int tries = 0; c.loops == INT_MAX && !Mix_Playing(0); ++tries) {
            ASSERT_LT(tries, 1000) << "the tune was never decoded";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            audio->playMusic("tune.wav", c.loops);
        }
        MixTap tap;
        const size_t ms = kRate / 1000;
        tap.waitFrames(200 * ms);
        tap.tapSounds();
        audio->play(button);
        tap.waitFrames(tap.frames() + 500 * ms);
        tap.tapSounds();
        audio->play(apple);
        tap.waitFrames(tap.frames() + 1600 * ms);
        std::vector<double> mix, sounds, music;
        tap.take(mix, sounds);
        for (size_t i = 0; i < mix.size(); ++i) music.push_back(mix[i] - sounds[i]);
        // The button's 300 ms, then Apple's second.
        size_t voiceAt = 0, voiceEnd = 0, buttonAt = sounds.size();
        for (size_t i = 0; i < sounds.size(); ++i)
            if (sounds[i] != 0) {
                buttonAt = std::min(buttonAt, i);
                if (i > buttonAt + 400 * ms && !voiceAt) voiceAt = i;
                voiceEnd = i + 1;
            }
        ASSERT_GT(voiceAt, buttonAt);
        const double full = power(music, 0, buttonAt);
        // The level in 10 ms around `at`, against the music before anything played.
        auto level = [&](size_t at) { return db(power(music, at - 5 * ms, at + 5 * ms) / full); };
        EXPECT_NEAR(level(buttonAt + 150 * ms), 0, 0.3) << "under an effect";
        EXPECT_NEAR(level(voiceAt - 20 * ms), 0, 0.3);
        // A buffer (23 ms) may pass before the mixer hears of the voice.
        EXPECT_LT(level(voiceAt + 50 * ms), -1.5) << "on its way down";
        EXPECT_GT(level(voiceAt + 50 * ms), -9) << "not at once";
        for (size_t at = voiceAt + 140 * ms; at < voiceEnd - 10 * ms; at += 100 * ms)
            EXPECT_NEAR(level(at), -10, 0.5) << (at - voiceAt) / ms << " ms into the voice";
        EXPECT_LT(level(voiceEnd + 100 * ms), -3) << "on its way up";
        EXPECT_GT(level(voiceEnd + 100 * ms), -9.5) << "on its way up";
        EXPECT_NEAR(level(voiceEnd + 360 * ms), 0, 0.3) << "back";
        audio->stopAll();
    }
}

// The volume is the voices' and effects': at 50 a voice and an effect come out 6 dB lower,
// and the music, streamed or decoded, as loud as at 100.
TEST(SdlAudioMix, TheVolumeLowersVoicesAndEffectsAndLeavesTheMusic) {
    TempDir data;
    writeFile(data.path / "content" / "tune.wav", wav(4.0, [](double t) { return 0.25 * std::sin(2 * M_PI * 1000 * t); }));
    writeFile(data.path / "content" / "sounds" / "Apple.ogg",
              wav(0.6, [](double t) { return 0.2 * std::sin(2 * M_PI * 441 * t); }));
    writeFile(data.path / "content" / "sounds" / "button.ogg",
              wav(0.3, [](double t) { return 0.2 * std::sin(2 * M_PI * 441 * t); }));
    DiskDriver disk;
    KeptLog log;
    auto audio = makeSdlAudio(data.path.string(), log);
    SoundRef apple = audio->sound("Apple"), button = audio->effect("button");
    ASSERT_TRUE(apple->loaded() && button->loaded());
    const size_t ms = kRate / 1000;
    // The mix's power over 400 ms of the music alone, 100 ms after it started.
    auto music = [&](int loops) {
        audio->playMusic("tune.wav", loops);
        for (int tries = 0; loops == INT_MAX && !Mix_Playing(0); ++tries) {  // the decoded tune takes over
            if (tries > 1000) ADD_FAILURE() << "the tune was never decoded";
            if (tries > 1000) return 0.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            audio->playMusic("tune.wav", loops);
        }
        MixTap tap;
        tap.waitFrames(500 * ms);
        std::vector<double> mix, sounds;
        tap.take(mix, sounds);
        audio->stopAll();
        return power(mix, 100 * ms, 500 * ms);
    };
    // The mix's power over a sound played alone (each sound is at most 600 ms long).
    auto alone = [&](const SoundRef& s) {
        MixTap tap;
        audio->play(s);
        tap.waitFrames(900 * ms);
        for (int tries = 0; Mix_Playing(-1) && tries < 1000; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<double> mix, sounds;
        tap.take(mix, sounds);
        const auto [from, to] = span(mix);
        return power(mix, from, to);
    };
    const struct {
        const char* how;
        int loops;
    } cases[] = {{"streamed", 1}, {"decoded", INT_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        audio->setVolume(100);
        const double full = music(c.loops);
        audio->setVolume(50);
        const double half = music(c.loops);
        ASSERT_GT(full, 0);
        EXPECT_NEAR(db(half / full), 0, 0.5) << "the music at --volume 50 against 100";
    }
    for (const SoundRef& s : {apple, button}) {
        audio->setVolume(100);
        const double full = alone(s);
        audio->setVolume(50);
        const double half = alone(s);
        ASSERT_GT(full, 0);
        EXPECT_NEAR(db(half / full), 20 * std::log10(64.0 / 128), 0.5) << (s == apple ? "a voice" : "an effect");
    }
}

// The shipped tune and the menu's intro voices of every language: each voice stands at least
// 10 dB above the music in the speech band, over the whole clip. Each starts half a second
// into the tune, decoded (the menu starts the tune with its intro voice).
TEST(SdlAudioMix, EveryIntroVoiceStandsAboveTheMusic) {
    const std::string root = LP_DATA_DIR;
    DiskDriver disk;
    KeptLog log;
    auto audio = makeSdlAudio(root, log);
    ASSERT_TRUE(audio->loadMusic("music.mp3"));
    audio->playMusic("music.mp3", INT_MAX);
    for (int tries = 0; !Mix_Playing(0); ++tries) {  // the decoded tune takes over from the stream
        ASSERT_LT(tries, 1000) << "the tune was never decoded";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const char* lang : {"en", "ca", "cs", "fi", "it"})
        for (const char* asset : {"Chooseapuzzle", "Chooseapuzzle2"}) {
            SCOPED_TRACE(std::string(lang) + " " + asset);
            const std::string folder = root + "/content/sounds" + (lang == std::string("en") ? "" : "/voices/" + std::string(lang));
            SoundRef voice = lang == std::string("en") ? audio->sound(asset)
                                                        : audio->voiceSound(asset, lang, folder + "/" + asset + ".ogg", false);
            ASSERT_TRUE(voice && voice->loaded());
            audio->playMusic("music.mp3", INT_MAX);  // from its start
            MixTap tap;
            tap.waitFrames(kRate / 2);
            tap.tapSounds();
            audio->play(voice);
            tap.waitFrames(tap.frames() + static_cast<size_t>(voice->lengthMs() * kRate / 1000) + kRate / 10);
            std::vector<double> mix, sounds, music;
            tap.take(mix, sounds);
            for (size_t i = 0; i < mix.size(); ++i) music.push_back(mix[i] - sounds[i]);
            const auto [from, to] = span(sounds);
            ASSERT_LT(from, to);
            const double margin = db(power(speechBand(sounds), from, to) / power(speechBand(music), from, to));
            EXPECT_GE(margin, 10.0);
            std::printf("%s %-14s %5.1f dB above the music\n", lang, asset, margin);
        }
}

}  // namespace
}  // namespace lp
