// The session on the real game and content, headless: a recording of a live
// session replays to the same trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "runtime/session.hpp"
#include "automation/trace_writer.hpp"
#include "platform/sdl/offscreen_backend.hpp"

namespace lp {
namespace {

struct GameRun {
    std::vector<std::string> trace;
    std::unique_ptr<Session> session;

    explicit GameRun(const std::string& storeDir) {
        std::filesystem::remove_all(storeDir);
        std::filesystem::create_directories(storeDir);
        BackendOptions bo;
        bo.dataRoot = LP_DATA_DIR;
        bo.storeDir = storeDir;
        bo.seed = 42;
        session = std::make_unique<Session>(makeOffscreenBackend(bo), SessionOptions{LP_DATA_DIR, ""});
        session->traceWriter().setSink([this](const std::string& l) { trace.push_back(l); });
    }
};

TEST(SessionRecording, ReplayOfARecordedSessionGivesTheSameTrace) {
    const std::string tmp = testing::TempDir() + "/lp-session-" + std::to_string(getpid());
    GameRun live(tmp + "/lp-rec-live");
    ScriptRecorder rec;
    rec.begin(42);
    Session& s = *live.session;
    s.setRecorder(&rec);
    s.start();
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) s.tick();
    };
    auto touch = [&](TouchInput::Phase ph, int id, double x, double y) { s.touch(TouchInput{ph, id, x, y}); };
    using Ph = TouchInput::Phase;

    // A swipe of the strip with uneven steps, a tap on the first tile, a wander
    // on the board, Back, and a trip to the background and back.
    ticks(20);
    touch(Ph::Down, 1, 800.25, 492);
    for (int i = 1; i <= 9; ++i) {
        touch(Ph::Move, 1, 800.25 - i * 33.3, 492 + i / 7.0);
        ticks(1);
    }
    touch(Ph::Up, 1, 500.55, 493.2);
    ticks(300);
    const Point tile = *s.locate("option1");
    touch(Ph::Down, 0, tile.x, tile.y);
    touch(Ph::Up, 0, tile.x, tile.y);
    ticks(90);
    touch(Ph::Down, 0, 300, 600);
    for (int i = 0; i < 20; ++i) {
        touch(Ph::Move, 0, 300 + i * 17.7, 600 - i * 11.1);
        ticks(1);
    }
    touch(Ph::Up, 0, 640.3, 380.1);
    ticks(30);
    s.key("back");
    s.deactivate();
    ticks(10);
    s.activate();
    ticks(120);
    s.dump();
    rec.finish();

    bool leftTheMenu = false;
    for (const auto& l : live.trace) leftTheMenu |= l.find(R"("ev":"position","label":"F001","position":2)") != std::string::npos;
    ASSERT_TRUE(leftTheMenu) << "the tap on the first tile should open its board";

    Script script;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript("recorded.lps", rec.text(), script, errors)) << errors[0];
    GameRun replay(tmp + "/lp-rec-replay");
    replay.session->start();
    ASSERT_TRUE(runScript(script, *replay.session).ok);
    replay.session->dump();
    EXPECT_EQ(replay.trace, live.trace);
}

}  // namespace
}  // namespace lp
