#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>

#include "engine/file_access.hpp"
#include "platform/recording.hpp"

#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

using test::EnvVar;
using test::KeptLog;
using test::TempDir;
using test::silentWav;
using test::writeFile;

TEST(SdlAudio, FallsBackToTheDummyDriverAndStillLoads) {
    TempDir data;
    writeFile(data.path / "content" / "sounds" / "Apple.ogg", silentWav(0.1));
    writeFile(data.path / "content" / "sounds" / "Broken.ogg", "not a sound at all");
    EnvVar driver("SDL_AUDIODRIVER", "no-such-driver");  // opening the device fails
    KeptLog log;
    {
        auto audio = makeSdlAudio(data.path.string(), log);
        EXPECT_TRUE(log.mentions("dummy"));
        auto apple = audio->sound("Apple");
        EXPECT_TRUE(apple->loaded());
        EXPECT_EQ(apple, audio->sound("Apple"));
        for (int i = 0; i < 40; ++i) audio->play(apple);  // more than there are channels
        auto broken = audio->sound("Broken");
        audio->sound("Broken");
        EXPECT_FALSE(broken->loaded());
        audio->play(broken);
        EXPECT_FALSE(audio->sound("Missing")->loaded());
        EXPECT_FALSE(audio->loadMusic("music.mp3"));
        audio->playMusic("music.mp3", 2147483647);
        audio->stopAll();
    }
    size_t broken = 0, missing = 0;
    for (const auto& l : log.lines) {
        broken += l.find("Broken") != std::string::npos;
        missing += l == "sound missing: Missing (content/sounds/Missing.ogg)";
    }
    EXPECT_EQ(broken, 1u);
    EXPECT_EQ(missing, 1u);
}

// A file missing at the first ask and written since (a package that came) is found at the
// next; one found stays the same sound.
TEST(SdlAudio, AFileThatCameLaterIsFoundAtTheNextAsk) {
    TempDir data;
    KeptLog log;
    auto audio = makeSdlAudio(data.path.string(), log);
    auto before = audio->sound("Apple");
    EXPECT_FALSE(before->loaded());
    EXPECT_EQ(audio->sound("Apple"), before) << "still missing: the same sound";
    writeFile(data.path / "content" / "sounds" / "Apple.ogg", silentWav(0.1));
    auto after = audio->sound("Apple");
    EXPECT_TRUE(after->loaded());
    EXPECT_EQ(audio->sound("Apple"), after);
    size_t missing = 0;
    for (const auto& l : log.lines) missing += l.find("sound missing: Apple") != std::string::npos;
    EXPECT_EQ(missing, 1u);
}

// One line says what plays: the driver and its buffer when the asked one opened, or that the
// game runs silent when it fell back (never both).
TEST(SdlAudio, TheDriverThatPlaysIsLoggedOnce) {
    TempDir data;
    const struct {
        const char* asked;
        const char* want;
    } cases[] = {{"dummy", "audio: dummy, 44100 Hz, 4096-frame buffer"},
                 {"no-such-driver", "running silent on the dummy driver"}};
    for (const auto& c : cases) {
        EnvVar driver("SDL_AUDIODRIVER", c.asked);
        KeptLog log;
        { auto audio = makeSdlAudio(data.path.string(), log); }
        std::vector<std::string> audio;
        for (const auto& l : log.lines)
            if (l.rfind("audio:", 0) == 0) audio.push_back(l);
        ASSERT_EQ(audio.size(), 1u) << c.asked;
        EXPECT_NE(audio[0].find(c.want), std::string::npos) << audio[0];
    }
}

// The volume reaches every sound's channel, asked before the device is open or after; the
// music's channel (0, the decoded tune's) and the streamed music keep their level.
TEST(SdlAudio, VolumeScalesEverySoundChannelAndNotTheMusic) {
    TempDir data;
    KeptLog log;
    auto audio = makeSdlAudio(data.path.string(), log, /*openInBackground=*/true);
    audio->setVolume(40);  // likely before the device is open: carried out in turn
    sdlAudioReadyAtMs(*audio);
    for (int c = 1; c < 32; ++c) EXPECT_EQ(Mix_Volume(c, -1), (40 * MIX_MAX_VOLUME + 50) / 100) << c;
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
    for (const int percent : {0, 100}) {
        audio->setVolume(percent);
        for (int c = 1; c < 32; ++c) EXPECT_EQ(Mix_Volume(c, -1), percent * MIX_MAX_VOLUME / 100) << c;
        EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
    }
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
}

// A pack's files through the mixer: a whole recording decodes and names its voice; a cut one
// is refused before the mixer sees it (logged once); recording a file again gives a new sound.
TEST(SdlAudio, PackFilesAreCheckedWholeAndAFileWrittenAgainIsANewSound) {
    TempDir data;
    std::vector<float> tone(kVoiceRate / 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
    const std::vector<uint8_t> ogg = encodeVorbis(cleanVoice(tone), 7);
    const std::string root = data.path.string(), good = root + "/voices/gran/Apple.ogg";
    const std::string cut = root + "/voices/gran/Lion.ogg";
    ASSERT_EQ(writeFileAtomic(root, "voices/gran/Apple.ogg", ogg), "");
    ASSERT_EQ(writeFileAtomic(root, "voices/gran/Lion.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + ogg.size() / 2)), "");
    KeptLog log;
    auto audio = makeSdlAudio(data.path.string(), log);
    SoundRef apple = audio->voiceSound("Apple", "gran", good, true);
    ASSERT_TRUE(apple);
    EXPECT_TRUE(apple->loaded());
    EXPECT_EQ(apple->voice(), "gran");
    EXPECT_EQ(audio->voiceSound("Apple", "gran", good, true), apple);
    EXPECT_FALSE(audio->voiceSound("Lion", "gran", cut, true));
    EXPECT_FALSE(audio->voiceSound("Lion", "gran", cut, true));
    size_t lines = 0;
    for (const auto& l : log.lines) lines += l.find("Lion.ogg") != std::string::npos && l.find("truncated") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    // Recorded again (another length): another sound, while the first one stays whole for whoever plays it.
    ASSERT_EQ(writeFileAtomic(root, "voices/gran/Apple.ogg", encodeVorbis(cleanVoice(std::vector<float>(tone.begin(), tone.begin() + 9000)), 7)), "");
    SoundRef again = audio->voiceSound("Apple", "gran", good, true);
    ASSERT_TRUE(again);
    EXPECT_NE(again, apple);
    EXPECT_TRUE(apple->loaded());
}

// Without a sound card ALSA is not tried (it would load, fail to open, and cost ~100 ms to
// leave); what the user names is tried as named; with a card SDL keeps its own order.
TEST(SdlAudio, DriversToTry) {
    const std::vector<std::string> all = {"pulseaudio", "alsa", "sndio", "pipewire", "dsp", "disk", "dummy"};
    struct Case {
        const char* asked;
        bool card;
        std::vector<std::string> compiled;
        std::string want;
    } cases[] = {
        {nullptr, false, all, "pulseaudio,sndio,pipewire,dsp"},
        {nullptr, true, all, ""},
        {"alsa", false, all, "alsa"},
        {"", false, all, ""},
        {nullptr, false, {"alsa", "disk", "dummy"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audioDriversToTry(c.asked, c.card, c.compiled), c.want) << (c.asked ? c.asked : "(unset)") << " " << c.card;
}

}  // namespace
}  // namespace lp
