/*
 * Checks the small platform pieces the rest stands on: seeded random numbers, the choice of data
 * and store folders, audio that plays nothing, the once-only log, the offscreen backend and the
 * reading of a sound's length. Files a test needs are written to a temporary folder, except in the
 * length test, which reads the source tree's own sounds. Environment cases each sit in a block or
 * loop pass with their own EnvVar objects, so the variable holds one case's value while the folder
 * is looked up.
 */
#include <cstdlib>
#include <optional>

#include "platform/common/basics.hpp"
#include "platform/common/media_checks.hpp"
#include "platform/null/null_platform.hpp"
#include "platform/sdl/offscreen_backend.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace lp {
namespace {

using test::EnvVar;
using test::KeptLog;
using test::TempDir;
using test::writeFile;

TEST(SeededRandom, StaysInUnitIntervalAndRepeatsPerSeed) {
    auto a = makeSeededRandom(42), b = makeSeededRandom(42), c = makeSeededRandom(43);
    double sum = 0;
    bool differs = false;
    for (int i = 0; i < 20000; ++i) {
        const double x = a->next();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        ASSERT_EQ(x, b->next());
        // The |= does not short-circuit, so c is drawn from on each pass and stays in step with a
        // even after a difference was found.
        differs |= x != c->next();
        sum += x;
    }
    EXPECT_TRUE(differs);
    // The mean of 20000 even draws has a standard error near 0.002, so 0.01 leaves about five of
    // them. The seed is fixed, so the sum is the same in each run.
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(DataDir, PrefersTheVariableThenBesideTheBinary) {
    TempDir dir;
    // Needs Linux's /proc: the last case expects a path beside the running test binary.
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    writeFile(dir.path / "with" / "content" / "manifest.json", "{}");
    // The content folder exists but holds no manifest, so the folder alone must not count as data.
    fs::create_directories(dir.path / "without" / "content");
    {
        EnvVar v("LITTLE_PUZZLES_DATA", (dir.path / "with").string());
        EXPECT_EQ(findDataDir("ignored"), (dir.path / "with").string());
    }
    {
        // No candidate has content: the first one is the answer.
        EnvVar v("LITTLE_PUZZLES_DATA", (dir.path / "without").string());
        EXPECT_EQ(findDataDir("ignored"), (dir.path / "without").string());
    }
    {
        EnvVar v("LITTLE_PUZZLES_DATA", std::nullopt);
        // A manifest here would make the same path a real match, and the case below would no
        // longer show the fallback.
        ASSERT_FALSE(fs::exists(exeDir / "data" / "content" / "manifest.json"));
        EXPECT_EQ(findDataDir("ignored"), (exeDir / "data").string());
    }
}

TEST(DataDir, StoreFolderFollowsXdgThenHome) {
    {
        EnvVar x("XDG_DATA_HOME", "/tmp/xdg");
        EXPECT_EQ(defaultStoreDir(), "/tmp/xdg/little-puzzles");
    }
    // Unset, empty or relative (which the base-directory rules say to ignore): the home's folder.
    for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("rel/xdg"), std::optional<std::string>("./xdg")}) {
        SCOPED_TRACE(unset.value_or("(unset)"));
        EnvVar x("XDG_DATA_HOME", unset);
        EnvVar h("HOME", "/home/kid");
        EXPECT_EQ(defaultStoreDir(), "/home/kid/.local/share/little-puzzles");
    }
}

TEST(NullAudio, SoundsLoadWhenTheirFileExists) {
    TempDir data;
    KeptLog log;
    // An empty file is enough: a sound here counts as loaded because its file exists, whatever it
    // holds.
    writeFile(data.path / "content" / "sounds" / "Apple.ogg", "");
    writeFile(data.path / "content" / "music.mp3", "");
    auto audio = makeNullAudio(data.path.string(), log);

    auto apple = audio->sound("Apple");
    EXPECT_EQ(apple, audio->sound("Apple"));
    EXPECT_EQ(apple->asset(), "Apple");
    EXPECT_TRUE(apple->loaded());

    auto pear = audio->sound("Pear");
    // Asked for a second time so that the log check below proves a missing sound is reported once,
    // not per request.
    audio->sound("Pear");
    EXPECT_FALSE(pear->loaded());
    audio->play(pear);  // plays nothing, harmlessly
    EXPECT_EQ(log.lines, std::vector<std::string>{"sound missing: Pear (content/sounds/Pear.ogg)"});

    EXPECT_TRUE(audio->loadMusic("music.mp3"));
    EXPECT_FALSE(audio->loadMusic("other.mp3"));

    KeptLog quiet;
    // With no data root there is nothing to look in, so any sound counts as loaded and none is
    // logged as missing.
    EXPECT_TRUE(makeNullAudio("", quiet)->sound("Anything")->loaded());
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(LogOnce, SaysEachKeyOnce) {
    KeptLog log;
    log.once("a", "first");
    log.once("a", "again");
    log.once("b", "other");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"first", "other"}));
}

TEST(OffscreenBackend, StoresInTheFolderOrInMemory) {
    TempDir dir;
    BackendOptions o;
    o.storeDir = dir.path.string();
    o.seed = 7;
    {
        // This backend ends with its block, so the value read back below must come from the folder
        // and not from its memory.
        Backend b = makeOffscreenBackend(o);
        ASSERT_TRUE(b.renderer && b.audio && b.links && b.device && b.random && b.log);
        auto s = b.storage->open("DifficultyChosen");
        s->set("DifficultyText", "Hard");
        ASSERT_TRUE(s->flush());
        EXPECT_TRUE(b.links->open("https://example.org/"));
        // Nothing has drawn from b.random yet, so its first number must equal the first of a fresh
        // generator with seed 7.
        EXPECT_EQ(makeSeededRandom(7)->next(), b.random->next());
    }
    EXPECT_EQ(makeOffscreenBackend(o).storage->open("DifficultyChosen")->get("DifficultyText"), "Hard");
    o.storeDir.clear();
    Backend mem = makeOffscreenBackend(o);
    auto s = mem.storage->open("X");
    s->set("k", "v");
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(mem.storage->open("X")->get("k"), "v");
}

}  // namespace
}  // namespace lp

// A sound's length comes from its file, so scanning waits alike in every run.
TEST(NullAudio, SoundLengthIsReadFromTheOggFile) {
    const std::string sounds = std::string(LP_SOURCE_DIR) + "/content/sounds/";
    struct Case { const char* asset; double ms; };  // lengths as soxi -D gives them
    for (const Case& c : {Case{"Apple", 1060.499}, Case{"b10", 731.429}, Case{"Fruit", 655.692}})
        EXPECT_NEAR(lp::oggLengthMs(sounds + c.asset + ".ogg"), c.ms, 0.5) << c.asset;
    // Zero stands for no length, both for an absent file and for one that exists but is not Ogg.
    EXPECT_EQ(lp::oggLengthMs(sounds + "missing.ogg"), 0);
    EXPECT_EQ(lp::oggLengthMs(std::string(LP_SOURCE_DIR) + "/content/manifest.json"), 0) << "not Ogg";
}
