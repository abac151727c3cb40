// The audio that opens its device on a worker thread: what is asked before the
// device is open happens once it is, in the order asked, and each sound is
// decoded (and a broken one reported) exactly once, whichever thread gets to it;
// only the sounds played last stay decoded, and never is one freed while it plays;
// music looping for ever is taken over by its decoded tune; in the quiet the device closes
// and the next sound opens it again.
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/sdl/sdl_internal.hpp"
#include "test_support.hpp"

namespace lp {
namespace {

using test::KeptLog;
using test::TempDir;
using test::silentWav;
using test::writeFile;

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
        sdlAudioSettle(*audio);  // (a sound played for the first time starts once decoded)
        EXPECT_EQ(Mix_Playing(-1), c.playing);
        // From now on requests are carried out at once (a first play once its sound is
        // decoded: the stopped play of "play then stop" may not have decoded it).
        audio->play(apple);
        sdlAudioSettle(*audio);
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

// Played more than a dozen sounds ago, a sound gives its chunk back and is decoded again
// when played again (here its file is gone by then, so it is reported and stays silent);
// one played last still plays from its chunk, and so does one that was playing all along.
TEST_F(BackgroundAudio, OnlyTheSoundsPlayedLastStayDecodedAndNoneIsFreedWhilePlaying) {
    constexpr int kSounds = 14;
    auto file = [&](int i) { return data.path / "content" / "sounds" / ("S" + std::to_string(i) + ".ogg"); };
    for (int i = 0; i < kSounds; ++i) writeFile(file(i), silentWav(i == 1 ? 20 : 3));
    {
        auto audio = makeSdlAudio(data.path.string(), log);
        std::vector<SoundRef> s;
        for (int i = 0; i < kSounds; ++i) s.push_back(audio->sound("S" + std::to_string(i)));
        audio->play(s[0]);
        audio->stopAll();
        audio->play(s[1]);  // 20 s long: still playing when the dozen after it have played
        sdlAudioSettle(*audio);
        ASSERT_EQ(Mix_Playing(-1), 1);
        int held = -1;
        for (int ch = 0; ch < 32; ++ch)
            if (Mix_Playing(ch)) held = ch;
        for (int i = 2; i < kSounds; ++i) {
            audio->play(s[i]);
            sdlAudioSettle(*audio);
            for (int ch = 0; ch < 32; ++ch)
                if (ch != held) Mix_HaltChannel(ch);
        }
        for (int i = 0; i < kSounds; ++i) std::filesystem::remove(file(i));

        audio->play(s[kSounds - 1]);  // played last: still decoded
        EXPECT_EQ(Mix_Playing(-1), 2);
        Mix_HaltChannel(held);
        audio->play(s[1]);  // was playing when it fell out of the dozen: kept
        EXPECT_EQ(Mix_Playing(-1), 2);
        audio->stopAll();
        audio->play(s[0]);  // long ago: decoded again, from a file that is gone
        sdlAudioSettle(*audio);
        EXPECT_EQ(Mix_Playing(-1), 0);
        audio->stopAll();
    }
    EXPECT_TRUE(log.mentions("sound broken: S0"));
    EXPECT_FALSE(log.mentions("sound broken: S1"));
    EXPECT_FALSE(log.mentions("sound broken: S13"));
}

// A sound played for the first time is decoded aside and then starts; one played and stopped
// at once never starts, however far its decoding had come.
TEST_F(BackgroundAudio, AFirstPlayStartsOnceDecodedAndAStopMeanwhileKeepsItSilent) {
    writeFile(data.path / "content" / "sounds" / "Pear.ogg", silentWav(3));
    auto audio = makeSdlAudio(data.path.string(), log, true);
    sdlAudioReadyAtMs(*audio);
    audio->play(audio->sound("Apple"));
    sdlAudioSettle(*audio);
    EXPECT_EQ(Mix_Playing(-1), 1);
    audio->stopAll();
    EXPECT_EQ(Mix_Playing(-1), 0);
    auto pear = audio->sound("Pear");
    audio->play(pear);
    audio->stopAll();
    sdlAudioSettle(*audio);
    EXPECT_EQ(Mix_Playing(-1), 0);
    audio->play(pear);  // decoded now: it starts at once
    EXPECT_EQ(Mix_Playing(-1), 1);
    audio->stopAll();
}

// Music looping for ever starts streamed; the worker decodes it and the tune loops on its
// own channel instead. Stopped and started again, it plays decoded from the start at once;
// music with a count of plays stays streamed. Sounds never take the tune's channel.
TEST_F(BackgroundAudio, MusicForEverIsTakenOverByItsDecodedTune) {
    std::filesystem::copy_file(std::filesystem::path(LP_SOURCE_DIR) / "content" / "music.mp3",
                               data.path / "content" / "music.mp3");
    auto audio = makeSdlAudio(data.path.string(), log);
    const bool loaded = audio->loadMusic("music.mp3");
    audio->sound("Apple");  // the worker's messages reach the log on the next call
    ASSERT_TRUE(loaded) << (log.lines.empty() ? "" : log.lines.back());
    audio->playMusic("music.mp3", INT_MAX);
    for (int i = 0; i < 500 && !Mix_Playing(0); ++i) SDL_Delay(10);
    EXPECT_EQ(Mix_Playing(0), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    auto apple = audio->sound("Apple");
    for (int i = 0; i < 40; ++i) audio->play(apple);  // more than the channels: the oldest make way
    sdlAudioSettle(*audio);
    EXPECT_EQ(Mix_Playing(0), 1);
    EXPECT_EQ(Mix_Playing(-1), 32);
    audio->stopAll();
    EXPECT_EQ(Mix_Playing(-1), 0);
    audio->playMusic("music.mp3", INT_MAX);
    EXPECT_EQ(Mix_Playing(0), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    audio->stopAll();
    audio->playMusic("music.mp3", 2);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_Playing(0), 0);
    audio->stopAll();
    EXPECT_FALSE(log.mentions("music"));
}


// Quiet for its time with no music, the device closes; what is asked meanwhile waits for it to
// open again and is carried out once (the level set while closed included), and a stop alone
// does not open it. Music looping for ever keeps it open.
TEST_F(BackgroundAudio, TheDeviceClosesInTheQuietAndTheNextSoundOpensItOnce) {
    constexpr double kQuietMs = 150;
    const auto isOpen = [] {
        int rate = 0, channels = 0;
        Uint16 format = 0;
        return Mix_QuerySpec(&rate, &format, &channels) != 0;
    };
    const auto waitFor = [](const auto& done) {
        for (int i = 0; i < 300 && !done(); ++i) SDL_Delay(10);
        return done();
    };
    std::filesystem::copy_file(std::filesystem::path(LP_SOURCE_DIR) / "content" / "music.mp3",
                               data.path / "content" / "music.mp3");
    auto audio = makeSdlAudio(data.path.string(), log, false, kQuietMs);
    auto apple = audio->sound("Apple");
    EXPECT_TRUE(audio->loadMusic("music.mp3"));
    audio->playMusic("music.mp3", INT_MAX);
    SDL_Delay(static_cast<Uint32>(3 * kQuietMs));
    EXPECT_TRUE(isOpen());
    audio->stopAll();
    ASSERT_TRUE(waitFor([&] { return !isOpen(); }));

    audio->stopAll();  // nothing plays: nothing to open for
    SDL_Delay(static_cast<Uint32>(2 * kQuietMs));
    EXPECT_FALSE(isOpen());

    audio->setVolume(50);
    audio->play(apple);
    audio->play(apple);
    ASSERT_TRUE(waitFor([&] { return isOpen() && Mix_Playing(-1) >= 2; }));
    SDL_Delay(50);
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_EQ(Mix_Volume(1, -1), MIX_MAX_VOLUME / 2);
    EXPECT_TRUE(audio->loadMusic("music.mp3"));  // loaded again on the device opened again
    audio->stopAll();
    EXPECT_FALSE(log.mentions("music"));
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.rfind("audio: ", 0) == 0; }),
              1);  // the driver said once, not at each opening
}

}  // namespace
}  // namespace lp
