// The monkey on the real headless game, the checks it relies on, its shrinker, and the
// scripts it writes replaying the same in the real binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/app_root.hpp"
#include "app/context/game_context.hpp"
#include "puzzle/catalogue/catalogue.hpp"
#include "monkey.hpp"
#include "proc.hpp"

namespace fs = std::filesystem;

namespace lp::rel {
namespace {

uint64_t envNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// LP_MONKEY_EVENTS and LP_MONKEY_SEED choose the run (a million events locally:
// LP_MONKEY_EVENTS=1000000); the build sets a count that fits a CI run.
TEST(Monkey, RandomPlayNeverCrashesOrLeavesTheChildStuck) {
    const uint64_t seed = envNumber("LP_MONKEY_SEED", 20240611);
    const size_t events = envNumber("LP_MONKEY_EVENTS", LP_MONKEY_DEFAULT_EVENTS);
    const std::string out = std::getenv("LP_MONKEY_OUT") ? std::getenv("LP_MONKEY_OUT") : LP_OUT_DIR;
    std::cout << "monkey: seed " << seed << ", " << events << " events; a crash leaves the episode's script in "
              << out << "/monkey-current.lps\n";
    const RunReport r = runMonkey(dataDir(), seed, events, 2000, out);
    std::cout << "monkey: " << r.cover.events << " events, " << r.cover.ticks << " ticks (" << r.cover.ticks / 3600
              << " min of play) in " << r.episodes << " episodes; " << r.cover.boardsDone << " boards finished, "
              << r.cover.homes << " times Home; positions entered:";
    for (int p : r.cover.positions) std::cout << " " << p;
    std::cout << "\nmonkey: settled checks: " << r.cover.settledBoard << " on boards, " << r.cover.settledMenu
              << " on the menu, " << r.cover.settledHome << " of Home\n";
    if (r.failure) {
        ADD_FAILURE() << "seed " << r.failedSeed << " (run seed " << seed << "): " << r.failure->kind << ": "
                      << r.failure->message << "\nshrunk to " << r.shrunk.size() << " lines in " << r.scriptFile
                      << "\n" << readText(r.scriptFile);
        return;
    }
    EXPECT_GE(r.cover.events, events);
    const int recorder = Game(dataDir(), seed).session->app().context().recorderPosition();
    for (int p = 1; p <= recorder; ++p) EXPECT_TRUE(r.cover.positions.count(p)) << "the monkey never reached position " << p;
    EXPECT_GT(r.cover.settledBoard, 0u);
    EXPECT_GT(r.cover.settledMenu, 0u);
    EXPECT_GT(r.cover.settledHome, 0u);
    // Every input mode came round: the keys, tap to move, the voice page and the recorder.
    EXPECT_GT(r.cover.keys, 0u);
    EXPECT_GT(r.cover.lifts, 0u);
    EXPECT_GT(r.cover.voicePages, 0u);
}

// Each check is shown failing on a game with the fault planted, so a quiet run means something.
TEST(Monkey, ChecksCatchPlantedFaults) {
    struct Case {
        const char* what;
        int position;
        std::function<void(Session&)> plant;
        const char* kind;
    };
    auto st = [](Session& s) -> GameContext& { return s.app().context(); };
    constexpr int kRecorder = -1;  // the recorder's screen, wherever the layout puts it
    // The screen's background brought to the top and made to take touches: it covers everything.
    auto cover = [&](Session& s) {
        ClipPtr bg = st(s).named("background");
        bg->setTouchable(true);
        s.env().root()->addChild(bg);
    };
    const std::vector<Case> cases = {
        {"a piece twice in the deck", 2, [&](Session& s) { st(s).fields.shuffledDeck.push_back(st(s).fields.shuffledDeck.front()); }, "deck"},
        {"a piece missing from the deck", 4, [&](Session& s) { st(s).fields.shuffledDeck.pop_back(); }, "deck"},
        {"a waiting piece shown", 6, [&](Session& s) { st(s).fields.shuffledDeck.back()->setVisible(true); }, "deck"},
        {"dragging left true", 8, [&](Session& s) { st(s).fields.dragging = true; }, "stuck"},
        {"the shield left up", 16, [&](Session& s) { st(s).named("notouch")->setVisible(true); }, "stuck"},
        {"the front piece covered", 17,
         cover, "stuck"},
        {"Home hidden on a board", 10, [&](Session& s) { st(s).named("Home_btn")->setVisible(false); }, "home"},
        {"Home covered on a celebration", 3,
         cover, "home"},
        {"two pieces dragged", 12,
         [&](Session& s) {
             GameContext& a = st(s);
             s.touch({TouchInput::Phase::Down, 3, 10, 10});
             s.touch({TouchInput::Phase::Down, 4, 20, 20});
             s.env().startTouchDrag(a.fields.shuffledDeck[0], 3, {0, 0, 1024, 768});
             s.env().startTouchDrag(a.fields.shuffledDeck[1], 4, {0, 0, 1024, 768});
         },
         "drags"},
        {"an arrow update left on the menu", 1,
         [&](Session& s) { s.env().ticker().add("updateArrow004", [] {}); }, "arrow"},
        {"the settings panel without its OK", 1,
         [&](Session& s) {
             st(s).named("settings")->setVisible(true);
             st(s).named("settings")->find("okbtn")->setVisible(false);
         },
         "menu"},
        {"the puzzle tiles covered", 1, cover, "menu"},
        {"the voice page without its Back", 1,
         [&](Session& s) {
             ClipPtr settings = st(s).named("settings");
             settings->setVisible(true);
             settings->find("voicePage")->setVisible(true);
             settings->find("voicePage")->find("voiceBackBtn")->setVisible(false);
         },
         "menu"},
        {"the recorder without its Skip", kRecorder, [&](Session& s) { st(s).named("skipBtn")->setVisible(false); }, "stuck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g(dataDir(), 5);
        Session& s = *g.session;
        GameContext& a = st(s);
        if (c.position == 17 || c.position == 3) {
            a.goToPosition(c.position - 1);
            a.goToNextPosition();
        } else if (c.position == kRecorder) {
            a.goToPosition(a.recorderPosition());
        } else if (c.position != 1) {
            a.goToPosition(c.position);
        }
        Checker checker(s);
        s.tick();
        for (int i = 0; i < 70; ++i) {
            s.tick();
            ASSERT_FALSE(checker.afterTick()) << "before the fault was planted";
        }
        ASSERT_FALSE(checker.afterLine());
        c.plant(s);
        std::optional<Failure> f = checker.afterLine();
        for (int i = 0; i < 70 && !f; ++i) {
            s.tick();
            f = checker.afterTick();
        }
        if (!f) f = checker.afterLine();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->kind, c.kind) << f->message;
        std::cout << "  " << c.what << ": " << f->kind << ": " << f->message << "\n";
    }
}

// A key is input as a touch is: the board a key chose a target on is busy for a moment (the
// glide, or the failed drop's return), and the checks that wait for a quiet second wait for it.
TEST(Monkey, AKeyStartsTheQuietTimeAgain) {
    std::vector<std::string> lines = {"wait 1500", "key Tab", "key Return", "wait 1500"};
    for (int i = 0; i < 6; ++i)
        for (const char* l : {"key Tab", "key Return", "tick 3", "wait 1200"}) lines.push_back(l);
    Coverage cover;
    const std::optional<Failure> f = replay(dataDir(), 5, lines, &cover);
    EXPECT_FALSE(f) << f->kind << ": " << f->message << " after line " << f->line;
    EXPECT_TRUE(cover.positions.count(2)) << "the keys opened the first board";
    EXPECT_GT(cover.settledBoard, 0u);
}

// The whole way of a fault: a planted one (board 002 stops clearing `dragging` once only
// five of its pieces are left) is found, shrunk to a short script, written, and that file
// replays to the same failure.
TEST(Monkey, PlantedFaultIsFoundShrunkAndWrittenAsAReplayableScript) {
    Scratch dir("monkey-planted");
    const Sabotage stuckOnBoard2 = [](Session& s) {
        GameContext& st = s.app().context();
        if (st.position() == 4 && st.fields.shuffledDeck.size() <= 5) st.fields.dragging = true;
    };
    const RunReport r = runMonkey(dataDir(), 31, 20000, 600, dir.path().string(), stuckOnBoard2);
    ASSERT_TRUE(r.failure.has_value()) << "the planted fault was not found";
    EXPECT_EQ(r.failure->kind, "stuck") << r.failure->message;
    std::cout << "found after " << r.failure->line << " lines of episode seed " << r.failedSeed << ", shrunk to "
              << r.shrunk.size() << " lines in " << r.shrinkTries << " replays\n" << readText(r.scriptFile);
    EXPECT_LT(r.shrunk.size(), r.failure->line);
    EXPECT_LT(r.shrunk.size(), 200u);
    // The file is a script of its own: its seed and lines give the failure again.
    Script sc;
    std::vector<std::string> errors;
    ASSERT_TRUE(loadScript(r.scriptFile, sc, errors)) << errors.front();
    ASSERT_EQ(sc.seed, r.failedSeed);
    EXPECT_EQ(sc.lines.size(), r.shrunk.size());
    const auto again = replay(dataDir(), *sc.seed, r.shrunk, nullptr, stuckOnBoard2);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind, "stuck");
    EXPECT_FALSE(replay(dataDir(), *sc.seed, r.shrunk)) << "without the planted fault the script passes";
}

TEST(Monkey, ShrinkKeepsOnlyTheLinesThatMakeTheSameFailure) {
    // A made-up fault: "key back" and later "deactivate" fail with kind "x" at the deactivate;
    // without "activate" between them the failure would be another kind, so it stays.
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("wait " + std::to_string(i));
    lines[40] = "key back";
    lines[130] = "activate";
    lines[210] = "deactivate";
    size_t calls = 0;
    auto fails = [&](const std::vector<std::string>& c) -> std::optional<Failure> {
        ++calls;
        bool back = false, act = false;
        for (size_t i = 0; i < c.size(); ++i) {
            back = back || c[i] == "key back";
            act = act || (back && c[i] == "activate");
            if (back && c[i] == "deactivate") return Failure{act ? "x" : "y", "", i + 1};
        }
        return std::nullopt;
    };
    const auto shrunk = shrink(lines, fails, "x");
    EXPECT_EQ(shrunk, (std::vector<std::string>{"key back", "activate", "deactivate"}));
    EXPECT_LT(calls, 400u);
    // A script that does not fail comes back as it was.
    const std::vector<std::string> fine = {"wait 1", "tick 2"};
    EXPECT_EQ(shrink(fine, fails, "x"), fine);
}

// The scripts the monkey writes are replay scripts: the real binary plays them to the same
// trace as the in-process game that made them.
TEST(Monkey, WrittenScriptsReplayTheSameInTheBinary) {
    Scratch dir("monkey-replay");
    const uint64_t seed = 4242;
    const Episode ep = runEpisode(dataDir(), seed, 1500);
    ASSERT_FALSE(ep.failure) << ep.failure->message;
    ASSERT_GE(ep.cover.positions.size(), 3u);  // it went somewhere
    const fs::path script = dir / "ep.lps";
    writeText(script, scriptText(seed, ep.lines, "an episode"));

    std::vector<std::string> inProcess;
    {
        Game g(dataDir(), seed, [&](const std::string& l) { inProcess.push_back(l); });
        Script sc;
        std::vector<std::string> errors;
        ASSERT_TRUE(loadScript(script.string(), sc, errors));
        const RunResult rr = runScript(sc, *g.session);
        ASSERT_TRUE(rr.ok) << rr.error;
    }
    const ProcResult p = runProcess({gameBinary(), "--headless", "--replay", script.string(), "--trace",
                                     (dir / "trace.jsonl").string(), "--data-dir", (dir / "store").string()},
                                    {{"LITTLE_PUZZLES_DATA", dataDir()}});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    std::vector<std::string> binary;
    std::istringstream in(readText(dir / "trace.jsonl"));
    for (std::string l; std::getline(in, l);) binary.push_back(l);
    ASSERT_GT(inProcess.size(), 20u);
    EXPECT_EQ(binary, inProcess);
}

}  // namespace
}  // namespace lp::rel
