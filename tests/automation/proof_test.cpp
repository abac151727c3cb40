// The base proves itself on a tiny content set of its own, without the game:
// a two-frame clip toggled by a tap, a drag held inside its bounds, a tween
// that brings the dragged clip home, all driven by a replay script and seen
// in the trace.
#include <gtest/gtest.h>

#include "automation/script.hpp"
#include "automation/dump.hpp"
#include "automation/trace_writer.hpp"
#include "engine/content.hpp"
#include "engine/env.hpp"

namespace lp {
namespace {

// Drives the engine directly; listeners wired by the test play the game's part.
class ProofTarget : public ScriptTarget {
public:
    ProofTarget(Env& env, TraceWriter& trace) : env_(env), trace_(trace) {}
    void tick() override { env_.tick(); }
    void touch(const TouchInput& in) override { env_.deliver(in); }
    void key(const std::string&) override {}
    void activate() override {}
    void deactivate() override {}
    void dump() override { trace_.record("dump", {{"clips", dumpClips(*env_.root())}}); }
    bool screenshot(const std::string&) override { return false; }
    std::optional<Point> locate(const std::string& name) override {
        ClipPtr c = findVisible(*env_.root(), name);
        return c ? std::optional<Point>(c->stagePosition()) : std::nullopt;
    }
private:
    Env& env_;
    TraceWriter& trace_;
};

TEST(Proof, TwoFrameClipBoundedDragTweenAndTapFromAReplay) {
    Env env(400, 300);
    Layout layout;
    LoadReport report = loadContent(std::string(LP_SOURCE_DIR) + "/tests/automation/fixtures/proof", env, layout);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    for (const auto& i : layout.instances) env.root()->addChild(env.instantiate(i.def));
    ClipPtr lamp = env.root()->childByName("lamp"), box = env.root()->childByName("box");
    ASSERT_TRUE(lamp && box);

    TraceWriter trace;
    std::vector<nlohmann::json> lines;
    trace.setClock([&] { return env.nowMs(); });
    trace.setSink([&](const std::string& l) { lines.push_back(nlohmann::json::parse(l)); });
    lamp->on("touchTap", "toggle", [&](Event&) {
        lamp->gotoAndStop(lamp->currentFrame() == 1 ? 2 : 1);
        trace.record("tap", {{"frame", lamp->currentFrame()}});
    });
    box->on("touchBegin", "grab", [&](Event& e) { env.startTouchDrag(box, e.touchId, Rect{100, 150, 200, 0}); });
    box->on("touchEnd", "home", [&](Event&) {
        env.stopTouchDrag(box);
        trace.record("dropped", {{"x", box->x()}, {"y", box->y()}});
        TweenSpec t;
        t.x = 200;
        t.y = 150;
        t.seconds = 0.5;
        t.onComplete = [&] { trace.record("home", {{"x", box->x()}}); };
        env.tweens().start(box, t);
    });

    const char* text =
        "tap @lamp\n"
        "down 1 @box\n"
        "move 1 390 20 500\n"  // far past the bounds: x stops at 300, y stays at 150
        "up 1\n"
        "wait 500\n"
        "dump\n"
        "tap @lamp\n";
    Script script;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript("proof.lps", text, script, errors)) << errors.front();
    ProofTarget target(env, trace);
    RunResult r = runScript(script, target);
    ASSERT_TRUE(r.ok) << r.error;

    std::vector<std::string> evs;
    for (auto& l : lines) evs.push_back(l["ev"]);
    ASSERT_EQ(evs, (std::vector<std::string>{"tap", "dropped", "home", "dump", "tap"}));
    EXPECT_EQ(lines[0]["frame"], 2);
    EXPECT_EQ(lines[1]["x"], 300.0);
    EXPECT_EQ(lines[1]["y"], 150.0);
    EXPECT_EQ(lines[2]["x"], 200.0);
    EXPECT_EQ(lines[2]["t"], lines[1]["t"].get<int>() + 500);
    bool sawBox = false;
    for (auto& c : lines[3]["clips"])
        if (c["path"] == "box") {
            sawBox = true;
            EXPECT_EQ(c["x"], 200.0);
        }
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(lines[4]["frame"], 1);
}

}  // namespace
}  // namespace lp
