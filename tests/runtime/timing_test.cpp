// Timing records for the benchmarks: with timing on, each frame the session
// presents adds a frame record (CPU, draw time, position, fingers down, and the
// time since an input when one came before it); with timing off the trace
// holds none of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "runtime/session.hpp"
#include "automation/trace_writer.hpp"
#include "platform/sdl/offscreen_backend.hpp"

namespace lp {
namespace {

std::vector<nlohmann::json> run(bool timing) {
    const std::string store = testing::TempDir() + "/lp-timing-" + std::to_string(getpid()) + (timing ? "-on" : "-off");
    std::filesystem::remove_all(store);
    BackendOptions bo;
    bo.dataRoot = LP_DATA_DIR;
    bo.storeDir = store;
    bo.seed = 3;
    SessionOptions so{LP_DATA_DIR, ""};
    so.timing = timing;
    Session s(makeOffscreenBackend(bo), so);
    std::vector<nlohmann::json> records;
    s.traceWriter().setSink([&](const std::string& l) { records.push_back(nlohmann::json::parse(l)); });
    s.start();
    s.present(true);
    for (int i = 0; i < 5; ++i) s.tick(), s.present();
    s.present();  // nothing changed: no frame
    const Point tile = *s.locate("option1");
    s.touch(TouchInput{TouchInput::Phase::Down, 0, tile.x, tile.y});
    s.touch(TouchInput{TouchInput::Phase::Up, 0, tile.x, tile.y});
    s.tick();
    s.present();
    std::filesystem::remove_all(store);
    return records;
}

TEST(TimingRecords, OneFrameRecordPerPresentedFrameOnlyWhenAskedFor) {
    for (const auto& r : run(false)) EXPECT_NE(r["ev"], "frame") << r.dump();

    std::vector<nlohmann::json> frames;
    for (const auto& r : run(true))
        if (r["ev"] == "frame") frames.push_back(r);
    ASSERT_GE(frames.size(), 2u);
    const nlohmann::json& last = frames.back();
    for (const auto& f : frames) {
        EXPECT_GE(f["cpu_ms"].get<double>(), 0) << f.dump();
        EXPECT_GE(f["draw_ms"].get<double>(), 0) << f.dump();
        EXPECT_EQ(f["touches"], 0) << f.dump();
        EXPECT_EQ(f.contains("input_ms"), &f == &last) << f.dump();  // only the frame after the tap
    }
    EXPECT_EQ(frames.front()["position"], 1);
    EXPECT_EQ(last["position"], 2);  // the tap opened the first board
    EXPECT_GE(last["input_ms"].get<double>(), 0);
}

}  // namespace
}  // namespace lp
