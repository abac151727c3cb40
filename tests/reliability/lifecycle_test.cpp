// Lifecycle: the game deactivated and activated at every point of a play-through of every
// screen goes on as before, and the music comes back only on the menu; without an audio
// device the real binary runs silent with one log line.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "monkey.hpp"
#include "play.hpp"
#include "proc.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lp::rel {
namespace {

// The positions a whole play-through (all eight puzzles) enters, with `between` run after
// every line of it; music starts are checked against the screen they happen on.
struct Through {
    std::vector<int> positions;
    size_t lines = 0, musicStarts = 0, offMenuStarts = 0;
    size_t menuPauses = 0;  // pauses made while the menu was on screen
    std::string stopped;
};

Through playThrough(bool lifecycleAfterEveryLine) {
    Through t;
    Session* session = nullptr;
    Game g(dataDir(), 21, [&](const std::string& line) {
        if (!session) return;
        const json r = json::parse(line, nullptr, false);
        const std::string ev = r.value("ev", "");
        if (ev == "position") t.positions.push_back(r.value("position", 0));
        if (ev == "music" && r.value("action", "") == "play") {
            ++t.musicStarts;
            if (session->app().context().position() != 1) ++t.offMenuStarts;
        }
    });
    session = g.session.get();
    Session& s = *session;
    GameContext& st = s.app().context();
    const LineRunner plain = runOn(s);
    const LineRunner run = [&](const std::string& line) {
        plain(line);
        ++t.lines;
        if (!lifecycleAfterEveryLine) return;
        s.deactivate();
        EXPECT_FALSE(st.fields.musicPlaying) << "after line " << t.lines;
        s.activate();
        if (st.position() == 1) ++t.menuPauses;
        // Back on the menu the music plays again; elsewhere it stays off.
        EXPECT_EQ(st.fields.musicPlaying, st.position() == 1) << "after line " << t.lines << " on position " << st.position();
    };
    for (int tile = 1; tile <= 8; ++tile)
        if (!playPuzzle(s, tile, run, &t.stopped)) break;
    return t;
}

TEST(Lifecycle, DeactivateAndActivateAfterEveryLineOfAPlayThroughChangeNothingButTheMusic) {
    const Through plain = playThrough(false);
    ASSERT_TRUE(plain.stopped.empty()) << plain.stopped;
    const Through paused = playThrough(true);
    ASSERT_TRUE(paused.stopped.empty()) << paused.stopped;
    // Every screen, in the same order, with and without the pauses.
    std::set<int> seen(paused.positions.begin(), paused.positions.end());
    EXPECT_EQ(seen.size(), 18u);
    EXPECT_EQ(paused.positions, plain.positions);
    EXPECT_EQ(paused.offMenuStarts, 0u) << "the music started on a puzzle or celebration screen";
    // Each entry to the menu starts the music, and so does each activation on the menu: never
    // more (two copies), never fewer (silence on the menu).
    const size_t menuEntries = static_cast<size_t>(std::count(paused.positions.begin(), paused.positions.end(), 1));
    EXPECT_EQ(paused.musicStarts, menuEntries + paused.menuPauses);
    EXPECT_GT(paused.menuPauses, 0u);
    std::cout << paused.lines << " lines, each followed by deactivate and activate; " << paused.musicStarts
              << " music starts, all on the menu\n";
}

// The real binary in a window (SDL's offscreen video) with an audio driver that does not
// exist: it says so in one line, plays on silent to the end of its script, exits 0, and the
// trace still records the sounds the game asked for.
TEST(Lifecycle, MissingAudioDeviceRunsSilentWithOneLogLine) {
    Scratch dir("lifecycle-audio");
    writeText(dir / "play.lps",
              "#seed 7\nwait 200\ntap @option1\nwait 300\ndown 1 @startMC\nmove 1 @drop001_4 300\nup 1\n"
              "wait 200\ntap @Home_btn\nwait 200\n");
    const ProcResult p = runProcess({gameBinary(), "--replay", (dir / "play.lps").string(), "--trace",
                                     (dir / "trace.jsonl").string(), "--data-dir", (dir / "store").string()},
                                    {{"LITTLE_PUZZLES_DATA", dataDir()},
                                     {"SDL_VIDEODRIVER", "offscreen"},
                                     {"SDL_AUDIODRIVER", "no-such-audio-driver"}});
    ASSERT_EQ(p.signal, 0);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    std::vector<std::string> audio;  // the audio's own lines
    for (const std::string& l : linesWith(p.err, "audio"))
        if (l.rfind("audio", 0) == 0) audio.push_back(l);
    ASSERT_EQ(audio.size(), 1u) << p.err;
    EXPECT_NE(audio[0].find("silent"), std::string::npos) << audio[0];
    const std::string trace = readText(dir / "trace.jsonl");
    EXPECT_EQ(linesWith(trace, "\"asset\":\"Lemon\"").size(), 1u);
    EXPECT_EQ(linesWith(trace, "\"ev\":\"music\"").size(), 2u);  // at launch and back on the menu
    EXPECT_EQ(linesWith(trace, "\"position\":1").size(), 2u);
}

}  // namespace
}  // namespace lp::rel
