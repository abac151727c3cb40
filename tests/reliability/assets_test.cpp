// Broken assets: a missing, truncated or corrupt sound, picture, font, music file or layout
// in a copy of the data folder. The real binary plays a short replay headless (the menu, a
// board, a placement): it exits 0, names the file once in the log, and the trace shows the
// game went on.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "proc.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lp::rel {
namespace {

// What a file can suffer.
enum class Break { Missing, Truncated, Corrupt };
const char* name(Break b) { return b == Break::Missing ? "missing" : b == Break::Truncated ? "truncated" : "corrupt"; }

void breakFile(const fs::path& f, Break how) {
    ASSERT_TRUE(fs::exists(f)) << f;
    if (how == Break::Missing) {
        fs::remove(f);
    } else if (how == Break::Truncated) {
        fs::resize_file(f, fs::file_size(f) / 2 + 1);
    } else {
        std::string d = readText(f);
        for (size_t i = d.size() / 3; i < d.size() / 3 + 64 && i < d.size(); ++i) d[i] = static_cast<char>(d[i] ^ 0x5a);
        writeText(f, d);
    }
}

// Seed 7 deals the lemon (drag001_4) first on board 001.
const char* kPlay =
    "#seed 7\n"
    "wait 300\n"
    "screenshot SHOTS/menu.png\n"
    "tap @option1\n"
    "wait 300\n"
    "down 1 @startMC\n"
    "move 1 @drop001_4 400\n"
    "up 1\n"
    "wait 600\n"
    "screenshot SHOTS/board.png\n"
    "dump\n";

struct GameRun {
    ProcResult proc;
    std::vector<json> trace;
    bool has(const json& want) const {
        for (const json& r : trace) {
            bool all = true;
            for (auto it = want.begin(); it != want.end(); ++it) all = all && r.contains(it.key()) && r[it.key()] == *it;
            if (all) return true;
        }
        return false;
    }
    // The game's own lines: without its start-up line, indented timing notes, and the picture
    // decoder's own complaint (libpng writes one to stderr before the game's line).
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        std::istringstream in(proc.err);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("little-puzzles ", 0) != 0 && l.rfind("  ", 0) != 0 && l.rfind("libpng ", 0) != 0)
                out.push_back(l);
        return out;
    }
};

// Plays `script` (SHOTS stands for the scratch folder) on the data copy in `dir`/data.
GameRun play(const Scratch& dir, std::string script, const std::vector<std::string>& wrap = {}) {
    for (size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, dir.path().string());
    writeText(dir / "play.lps", script);
    std::vector<std::string> argv = wrap;
    for (const std::string& a : {gameBinary(), std::string("--headless"), std::string("--replay"),
                                 (dir / "play.lps").string(), std::string("--trace"), (dir / "trace.jsonl").string(),
                                 std::string("--data-dir"), (dir / "store").string()})
        argv.push_back(a);
    GameRun r;
    r.proc = runProcess(argv, {{"LITTLE_PUZZLES_DATA", (dir / "data").string()}});
    std::istringstream in(readText(dir / "trace.jsonl"));
    for (std::string l; std::getline(in, l);) r.trace.push_back(json::parse(l, nullptr, false));
    return r;
}

// The run went from the menu to board 001 and placed the lemon.
// The game played on; `status` is 2 when a content file did not load.
void expectPlayed(const GameRun& r, int status = 0) {
    EXPECT_EQ(r.proc.signal, 0);
    EXPECT_EQ(r.proc.exitCode, status) << r.proc.err;
    EXPECT_TRUE(r.has({{"ev", "position"}, {"position", 2}}));
    EXPECT_TRUE(r.has({{"ev", "sound"}, {"asset", "Lemon"}})) << "the lemon was not placed";
}

// Exactly one log line, and it names `what`.
void expectOneLine(const GameRun& r, const std::string& what) {
    const auto lines = r.logLines();
    ASSERT_EQ(lines.size(), 1u) << r.proc.err;
    EXPECT_NE(lines[0].find(what), std::string::npos) << lines[0];
}

uint32_t pixel(const fs::path& png, int x, int y) {
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (!raw) return 0;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return 0;
    const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xffffff;
    SDL_FreeSurface(s);
    return p;
}

TEST(Assets, TheUnbrokenCopyPlaysQuietly) {
    Scratch dir("assets-clean");
    copyData(dir / "data");
    const GameRun r = play(dir, kPlay);
    expectPlayed(r);
    EXPECT_TRUE(r.logLines().empty()) << r.proc.err;
    EXPECT_NE(pixel(dir / "board.png", 512, 433), 0xd9d9d9u);  // the placed lemon, not a placeholder
}

TEST(Assets, BrokenSoundIsReportedOnceAndLeftOut) {
    for (Break how : {Break::Missing, Break::Truncated, Break::Corrupt}) {
        SCOPED_TRACE(name(how));
        Scratch dir(std::string("assets-sound-") + name(how));
        copyData(dir / "data");
        breakFile(dir / "data/content/sounds/Lemon.ogg", how);
        const GameRun r = play(dir, kPlay);
        expectPlayed(r);  // the trace still records the sound the game asked for
        expectOneLine(r, "Lemon");
    }
}

TEST(Assets, BrokenPictureIsReportedOnceAndShownAsAPlaceholder) {
    for (Break how : {Break::Missing, Break::Truncated, Break::Corrupt}) {
        SCOPED_TRACE(name(how));
        Scratch dir(std::string("assets-picture-") + name(how));
        copyData(dir / "data");
        breakFile(dir / "data/art/noto/lemon.png", how);
        const GameRun r = play(dir, kPlay);
        expectPlayed(r);
        expectOneLine(r, "noto/lemon");
        EXPECT_EQ(pixel(dir / "board.png", 512, 433), 0xd9d9d9u) << "no placeholder where the lemon was placed";
    }
}

TEST(Assets, BrokenMusicIsReportedOnceAndTheMenuGoesOnSilent) {
    for (Break how : {Break::Missing, Break::Truncated, Break::Corrupt}) {
        SCOPED_TRACE(name(how));
        Scratch dir(std::string("assets-music-") + name(how));
        copyData(dir / "data");
        breakFile(dir / "data/content/music.mp3", how);
        const GameRun r = play(dir, kPlay);
        expectPlayed(r);
        expectOneLine(r, "music.mp3");
    }
}

TEST(Assets, BrokenLayoutIsReportedOnceAndItsBoardStaysShut) {
    // Board 003's layout: the menu still opens the other boards; tile 3 stays on the menu
    // (a child must never land on a screen without Home).
    const std::string script = std::string("#seed 7\nwait 300\ntap @option3\nwait 300\ndump\n") + (kPlay + 8);
    for (Break how : {Break::Missing, Break::Truncated, Break::Corrupt}) {
        SCOPED_TRACE(name(how));
        Scratch dir(std::string("assets-layout-") + name(how));
        copyData(dir / "data");
        const fs::path f = dir / "data/content/layouts/board003.json";
        if (how == Break::Corrupt) {
            // Valid JSON with a bad field: the loader skips the entry and says which.
            std::string d = readText(f);
            const size_t at = d.find("\"drag003_0\"");
            ASSERT_NE(at, std::string::npos);
            d.replace(at, 11, "42");
            writeText(f, d);
        } else {
            breakFile(f, how);
        }
        const GameRun r = play(dir, script);
        expectPlayed(r, 2);
        EXPECT_FALSE(r.has({{"ev", "position"}, {"position", 6}})) << "board 003 opened without its content";
        const auto lines = r.logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("layouts/board003.json"), std::string::npos) << lines[0];
        // One line for the file, one for the tile that stays shut: nothing else.
        ASSERT_EQ(lines.size(), 2u) << r.proc.err;
        EXPECT_NE(lines[1].find("board 003"), std::string::npos) << lines[1];
    }
}

TEST(Assets, ANumberNoDoubleHoldsIsAContentErrorNotACrash) {
    // 1e400 in a layout once ended the game with an uncaught exception.
    const std::string script = std::string("#seed 7\nwait 300\ntap @option3\nwait 300\n") + (kPlay + 8);
    Scratch dir("assets-layout-1e400");
    copyData(dir / "data");
    const fs::path f = dir / "data/content/layouts/board003.json";
    std::string d = readText(f);
    const size_t at = d.find("\"x\": ");
    ASSERT_NE(at, std::string::npos);
    const size_t num = at + 5, stop = d.find_first_of(",}", num);
    d.replace(num, stop - num, "1e400");
    writeText(f, d);
    const GameRun r = play(dir, script);
    expectPlayed(r, 2);
    const auto lines = r.logLines();
    ASSERT_FALSE(lines.empty()) << r.proc.err;
    EXPECT_NE(lines[0].find("layouts/board003.json"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("out of range"), std::string::npos) << lines[0];
}

// The font is the system's (not in the data folder): it is broken in a mount namespace of
// its own, so the machine's font stays as it is.
TEST(Assets, BrokenFontIsReportedOnceAndTheGameGoesOnWithoutText) {
    const std::string fontDir = "/usr/share/fonts/truetype/andika";
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare") || !fs::exists(fontDir + "/Andika-Bold.ttf"))
        GTEST_SKIP() << "needs root, unshare and the font";
    for (Break how : {Break::Missing, Break::Truncated, Break::Corrupt}) {
        SCOPED_TRACE(name(how));
        Scratch dir(std::string("assets-font-") + name(how));
        copyData(dir / "data");
        const fs::path fonts = dir / "fonts";
        fs::create_directories(fonts);
        fs::copy_file(fontDir + "/Andika-Bold.ttf", fonts / "Andika-Bold.ttf");
        breakFile(fonts / "Andika-Bold.ttf", how);
        const std::string mount = "mount --bind '" + fonts.string() + "' '" + fontDir + "' && exec \"$0\" \"$@\"";
        // A trial first: a sandbox may refuse a mount namespace.
        if (runProcess({"/usr/bin/unshare", "-m", "sh", "-c", mount, "/bin/true"}).exitCode != 0)
            GTEST_SKIP() << "no mount namespace here";
        const GameRun r = play(dir, kPlay, {"/usr/bin/unshare", "-m", "sh", "-c", mount});
        expectPlayed(r);
        expectOneLine(r, "Andika-Bold.ttf");
        EXPECT_TRUE(fs::exists(dir / "menu.png"));
    }
}

}  // namespace
}  // namespace lp::rel
