// The audio that opens its device on a worker thread: what is asked before the
// device is open happens once it is, in the order asked, and each sound is
// decoded (and a broken one reported) exactly once, whichever thread gets to it.
#include <SDL_mixer.h>

#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

using test::KeptLog;
using test::TempDir;
using test::writeFile;

// `seconds` of 16-bit mono silence as a WAV file (the mixer decodes by content, so it serves
// for an .ogg asset). Long enough to be still playing when the test looks.
std::string silentWav(double seconds) {
    const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds), bytes = samples * 2;
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 255); };
    auto u16 = [&](uint16_t v) { w += static_cast<char>(v & 255); w += static_cast<char>(v >> 8); };
    w += "RIFF"; u32(36 + bytes); w += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    w += "data"; u32(bytes);
    w += std::string(bytes, '\0');
    return w;
}

class BackgroundAudio : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(data.path / "content" / "sounds" / "Apple.ogg", silentWav(3));
        writeFile(data.path / "content" / "sounds" / "Broken.ogg", "not a sound at all");
    }
    TempDir data;
    KeptLog log;
};

TEST_F(BackgroundAudio, RequestsMadeBeforeTheDeviceIsOpenAreCarriedOutInOrder) {
    struct Case {
        const char* name;
        bool stopFirst;  // stopAll, then play; else play, then stopAll
        int playing;     // channels playing once the requests have been carried out
    };
    for (const Case& c : {Case{"play then stop", false, 0}, Case{"stop then play", true, 1}}) {
        SCOPED_TRACE(c.name);
        auto audio = makeSdlAudio(data.path.string(), log, true);
        auto apple = audio->sound("Apple");
        if (c.stopFirst) audio->stopAll();
        audio->play(apple);
        if (!c.stopFirst) audio->stopAll();
        EXPECT_GT(sdlAudioReadyAtMs(*audio), 0);
        EXPECT_EQ(Mix_Playing(-1), c.playing);
        // From now on requests are carried out at once.
        audio->play(apple);
        EXPECT_EQ(Mix_Playing(-1), c.playing + 1);
        audio->stopAll();
        EXPECT_EQ(Mix_Playing(-1), 0);
    }
}

TEST_F(BackgroundAudio, EachSoundIsDecodedOnceAndABrokenOneReportedOnce) {
    {
        auto audio = makeSdlAudio(data.path.string(), log, true);
        auto apple = audio->sound("Apple");
        auto broken = audio->sound("Broken");
        EXPECT_EQ(apple, audio->sound("Apple"));
        audio->play(broken);  // before the device is open: decoded by whichever thread comes first
        sdlAudioReadyAtMs(*audio);
        EXPECT_TRUE(apple->loaded());
        EXPECT_FALSE(broken->loaded());
        for (int i = 0; i < 3; ++i) audio->play(broken);
        audio->stopAll();
    }
    size_t broken = 0;
    for (const auto& l : log.lines) broken += l.find("Broken") != std::string::npos;
    EXPECT_EQ(broken, 1u);
}

}  // namespace
}  // namespace lp
