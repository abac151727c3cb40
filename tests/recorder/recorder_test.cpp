// Record our voices: a take from the capture is cleaned, heard back, kept into
// the pack "Our voices" and spoken at once; silence, the 3 s limit and Home.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/common/media_checks.hpp"
#include "platform/null/null_platform.hpp"
#include "platform/recording.hpp"
#include "recorder/recorder.hpp"
#include "support/game_fixture.hpp"

namespace fs = std::filesystem;

namespace lp::test {
namespace {

// Hands out a tone (or silence) for every take and counts starts and stops.
class FakeCapture : public Capture {
public:
    bool available() override { return present; }
    bool start() override { ++starts; return true; }
    // The take is kVoiceRate / 2 samples however long the button was held, and maxMs is only
    // noted, not applied, so the tests read the limit from lastMax.
    std::vector<float> stop(int maxMs) override {
        ++stops;
        lastMax = maxMs;
        std::vector<float> s(kVoiceRate / 2, 0.0f);
        // A sine at 0.3 of full scale, about 126 samples to a cycle (2 pi / 0.05); silent leaves
        // the zeros.
        if (!silent)
            for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
        return s;
    }
    bool present = true, silent = false;
    int starts = 0, stops = 0, lastMax = 0;
};

class Recording : public GameFixture {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lp-recorder-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        platform.userDataDir = dir.string();
        platform.capture = &capture;
        VoiceDef en;
        en.id = en.language = "en";
        en.name = "English";
        platform.voices = {en};
        platform.voices.insert(platform.voices.end(), moreVoices.begin(), moreVoices.end());
        GameFixture::SetUp();
        G().goToPosition(G().recorderPosition());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string status() { return clip("recordStatus")->text(); }
    void record(int ms) {
        const Point p = at("recordBtn");
        down(1, p.x, p.y);
        waitMs(ms);
        up(1, p.x, p.y);
    }
    fs::path dir;
    FakeCapture capture;
    std::vector<VoiceDef> moreVoices;  // beside English
};

// The rows of tools/voices/voices.tsv, the table every clip is made from: all of them,
// or the spoken ones only (not the effects).
size_t voiceTableRows(bool spokenOnly) {
    std::ifstream in(std::string(LP_SOURCE_DIR) + "/tools/voices/voices.tsv");
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos)
            n += !spokenOnly || line.find("\t(effect)") == std::string::npos;
    return n;
}

TEST_F(Recording, EveryCardHasItsPictureAndStartsAtTheFirstSpokenName) {
    size_t spoken = 0;
    for (const auto& d : soundAssets()) spoken += isSpoken(d.asset);
    EXPECT_EQ(spoken, voiceTableRows(true));
    EXPECT_EQ(clip("recordPicture")->totalFrames(), static_cast<int>(spoken));
    EXPECT_EQ(clip("recordPicture")->currentFrame(), 1);
    EXPECT_EQ(app->context().fields.musicPlaying, false);
    EXPECT_EQ(audio.calls.back(), "stopall");  // no music on the takes
}

TEST_F(Recording, KeptTakeIsSavedIntoThePackAndSpokenAtOnce) {
    for (int i = 0; i < 8; ++i) tap("skipBtn");  // to Apple
    EXPECT_EQ(clip("recordPicture")->currentFrame(), 9);
    clearCalls();
    record(800);
    ASSERT_EQ(capture.stops, 1);
    // The take is heard before it is kept, and the sound already carries the pack's id although
    // the take is not yet in the pack.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Apple@our-voices"}));  // heard back
    ASSERT_TRUE(clip("keepBtn"));
    tap("keepBtn");
    const fs::path pack = dir / "voices" / "our-voices";
    EXPECT_EQ(checkVoiceFile((pack / "Apple.ogg").string()), "");
    // Searches the folders afresh rather than asking the running game, so it shows that the pack
    // can be found from its files.
    const auto found = findVoices(LP_DATA_DIR, dir.string(), nullptr);
    ASSERT_EQ(found.back().id, "our-voices");
    EXPECT_EQ(found.back().name, "Our voices");
    EXPECT_EQ(found.back().assets, (std::set<std::string>{"Apple"}));
    EXPECT_TRUE(fs::is_empty(dir / "voices" / ".takes"));  // the take became the pack's file
    EXPECT_EQ(storage.stores.at("Voice")->flushed.at("VoiceName"), "our-voices");
    EXPECT_EQ(G().sounds.asset("Apple")->voice(), "our-voices");
    // Lion has no take, so choosing the pack must not make it the voice here.
    EXPECT_EQ(G().sounds.asset("Lion")->voice(), "");
    EXPECT_EQ(clip("recordPicture")->currentFrame(), 10);  // on to the next name
    EXPECT_FALSE(clip("keepBtn"));
}

// Keep writes only inside the data folder. What stands at the names a save once wrote through
// (voices/our-voices/pack.json.tmp, voices/.takes/take-N.ogg.tmp) is never opened: a link there
// to a file outside leaves that file as it was, a FIFO there hangs nothing.
TEST_F(Recording, KeepNeverOpensWhatIsPlantedAtATemporaryName) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        fs::remove_all(dir);
        const fs::path outside = dir / "outside";
        fs::create_directories(outside);
        std::ofstream(outside / "precious") << "precious";
        // (the takes of a run are numbered on: the second round's is take-2)
        for (const fs::path& planted : {dir / "voices/our-voices/pack.json.tmp", dir / "voices/.takes/take-1.ogg.tmp",
                                       dir / "voices/.takes/take-2.ogg.tmp"}) {
            fs::create_directories(planted.parent_path());
            if (fifo)
                ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
            else
                fs::create_symlink(outside / "precious", planted);
        }
        G().home();
        G().goToPosition(G().recorderPosition());
        record(800);
        ASSERT_TRUE(clip("keepBtn"));
        tap("keepBtn");
        std::ifstream in(outside / "precious");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
        const fs::path pack = dir / "voices" / "our-voices";
        const auto found = findVoices(LP_DATA_DIR, dir.string(), nullptr);
        ASSERT_EQ(found.back().id, "our-voices");
        EXPECT_EQ(found.back().assets.size(), 1u);
        EXPECT_EQ(checkVoiceFile((pack / (*found.back().assets.begin() + ".ogg")).string()), "");
    }
}

// voices/our-voices a link to a folder outside: Keep refuses, writes nothing there and says so.
TEST_F(Recording, KeepDoesNotFollowALinkForThePackFolder) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(dir / "voices");
    fs::create_directory_symlink(outside, dir / "voices" / "our-voices");
    record(800);
    ASSERT_TRUE(clip("keepBtn"));
    tap("keepBtn");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(status(), "The recording could not be saved.");
}

TEST_F(Recording, TryAgainSilenceAndHomeKeepNothing) {
    record(500);
    tap("againBtn");
    EXPECT_FALSE(clip("keepBtn"));
    EXPECT_FALSE(fs::exists(dir / "voices" / "our-voices"));
    // is_empty throws on a missing path, so the .takes folder must stay when its take is dropped.
    EXPECT_TRUE(fs::is_empty(dir / "voices" / ".takes"));
    capture.silent = true;
    // Clears the playback of the first take, which would otherwise fail the check for no sounds.
    clearCalls();
    record(500);
    EXPECT_EQ(status(), "Nothing was heard. Hold the button and speak.");
    EXPECT_FALSE(clip("keepBtn"));
    EXPECT_TRUE(sounds().empty());
    // A take left waiting by Home is dropped too.
    capture.silent = false;
    record(500);
    ASSERT_TRUE(clip("keepBtn"));
    // The take is still on disk here, so it is Home that removes it.
    EXPECT_FALSE(fs::is_empty(dir / "voices" / ".takes"));
    G().home();
    EXPECT_TRUE(fs::is_empty(dir / "voices" / ".takes"));
    EXPECT_FALSE(fs::exists(dir / "voices" / "our-voices"));
}

TEST_F(Recording, TakeEndsByItselfAfterThreeSeconds) {
    const Point p = at("recordBtn");
    down(1, p.x, p.y);
    waitMs(2900);
    EXPECT_EQ(capture.stops, 0);
    EXPECT_EQ(clip("recordBtn")->currentFrame(), 2);
    waitMs(200);
    EXPECT_EQ(capture.stops, 1);
    EXPECT_EQ(capture.lastMax, 3000);
    up(1, p.x, p.y);  // letting go later starts nothing and stops nothing
    EXPECT_EQ(capture.stops, 1);
    EXPECT_TRUE(clip("keepBtn"));
}

// Home must end the take itself, as the finger never lifts; a second stop from the 3 s limit would
// show as 2.
TEST_F(Recording, HomeDuringATakeStopsTheCapture) {
    const Point p = at("recordBtn");
    down(1, p.x, p.y);
    waitMs(300);
    G().home();
    EXPECT_EQ(app->currentPosition(), 1);
    EXPECT_EQ(capture.stops, 1);
    waitMs(3000);  // the 3 s end of that take finds nothing to do
    EXPECT_EQ(capture.stops, 1);
}

// With a microphone the button is red and says what to do; without one it is greyed (its
// third frame) and says why, on every name.
TEST_F(Recording, TheRecordButtonIsGreyedWithoutAMicrophone) {
    for (const bool present : {true, false, true}) {
        SCOPED_TRACE(present ? "a microphone" : "none");
        capture.present = present;
        G().home();
        G().goToPosition(G().recorderPosition());
        for (int name = 0; name < 2; ++name, tap("skipBtn")) {
            EXPECT_EQ(clip("recordBtn")->currentFrame(), present ? 1 : 3);
            EXPECT_EQ(clip("recordHint")->text(), present ? "Hold to record" : "No microphone");
        }
    }
}

TEST_F(Recording, WithoutAMicrophoneTheScreenSaysSoAndNothingHappens) {
    capture.present = false;
    G().home();
    G().goToPosition(G().recorderPosition());
    EXPECT_EQ(status(), "No microphone here: nothing can be recorded.");
    const Point p = at("recordBtn");
    down(1, p.x, p.y);
    waitMs(500);
    up(1, p.x, p.y);
    EXPECT_EQ(capture.starts, 0);
    EXPECT_EQ(clip("recordBtn")->currentFrame(), 3);
    EXPECT_FALSE(clip("keepBtn"));
    // Skip shows the next name; the screen still says why Record does nothing, and a press says it again.
    tap("skipBtn");
    EXPECT_EQ(status(), "No microphone here: nothing can be recorded.");
    clip("recordStatus")->setText("");
    down(1, p.x, p.y);
    up(1, p.x, p.y);
    EXPECT_EQ(status(), "No microphone here: nothing can be recorded.");
    EXPECT_EQ(capture.starts, 0);
}

// In the screens' language each card says its words in it (content/voices/LANG.tsv).
class RecordingInItalian : public Recording {
public:
    void SetUp() override {
        VoiceDef it;
        it.id = it.language = "it";
        it.name = "Italiano";
        moreVoices = {it};
        platform.voicePrefs.locale = "it_IT.UTF-8";
        platform.dataRoot = LP_DATA_DIR;
        Recording::SetUp();
    }
};

TEST_F(RecordingInItalian, CardsSayTheirWordsInTheScreensLanguage) {
    auto words = [&] {
        std::string out;
        for (const DrawItem& d : env.drawListOf(*clip("recordPicture")))
            if (d.layer->kind == Layer::Kind::Text) out = d.layer->text;
        return out;
    };
    EXPECT_EQ(words(), "Scegli un puzzle!");
    EXPECT_EQ(clip("recordTitle")->text(), "Record our voices (for grown-ups)");
    for (int i = 0; i < 2; ++i) tap("skipBtn");
    EXPECT_EQ(words(), "Frutta!");
    EXPECT_EQ(status(), "Tieni premuto il pulsante rosso e di' la parola.");
}

}  // namespace
}  // namespace lp::test
