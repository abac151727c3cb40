// Engine hot paths: one touch through a tree of 200 clips, one tick of 50 tweens.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/env.hpp"

namespace {

using namespace lp;

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string numbered(const char* stem, int i) {
    std::string s(stem);
    s += std::to_string(i);
    return s;
}

std::shared_ptr<ClipClass> box(double size) {
    auto c = std::make_shared<ClipClass>();
    c->frames.resize(1);
    Layer l;
    l.kind = Layer::Kind::Rect;
    l.x = l.y = -size / 2;
    l.w = l.h = size;
    c->frames[0].layers.push_back(l);
    return c;
}

// 20 rows of a group holding 9 boxes, and 20 loose boxes on top: 200 clips besides the root,
// every one listening to every touch event.
void buildBoard(Env& env, int& heard) {
    auto cls = box(40);
    auto listen = [&heard](const ClipPtr& c) {
        for (const char* t : {"touchBegin", "touchMove", "touchEnd", "touchTap", "touchOut", "touchRollOut", "click"})
            c->on(t, "count", [&heard](Event&) { ++heard; });
    };
    for (int r = 0; r < 20; ++r) {
        auto row = std::make_shared<Clip>(&env, nullptr, numbered("row", r));
        row->setY(20 + r * 36);
        env.root()->addChild(row);
        listen(row);
        for (int i = 0; i < 9; ++i) {
            auto c = std::make_shared<Clip>(&env, cls, numbered("tile", i));
            c->setX(40 + i * 100);
            row->addChild(c);
            listen(c);
        }
    }
    for (int i = 0; i < 20; ++i) {
        auto c = std::make_shared<Clip>(&env, cls, numbered("loose", i));
        c->setX(1000);
        c->setY(20 + i * 36);
        env.root()->addChild(c);
        listen(c);
    }
}

void BM_TouchDownMoveUp(benchmark::State& state) {
    Env env;
    int heard = 0;
    buildBoard(env, heard);
    for (auto _ : state) {
        // Down on a tile low in the stack, slide to its neighbour, lift there.
        env.deliver({TouchInput::Phase::Down, 1, 440, 20});
        env.deliver({TouchInput::Phase::Move, 1, 540, 20});
        env.deliver({TouchInput::Phase::Up, 1, 540, 20});
    }
    benchmark::DoNotOptimize(heard);
    state.counters["events/iter"] = static_cast<double>(heard) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TouchDownMoveUp);

void BM_TickFiftyTweens(benchmark::State& state) {
    Env env;
    auto cls = box(40);
    std::vector<ClipPtr> clips;
    for (int i = 0; i < 50; ++i) {
        auto c = std::make_shared<Clip>(&env, cls, numbered("c", i));
        env.root()->addChild(c);
        clips.push_back(c);
    }
    auto restart = [&] {
        for (const ClipPtr& c : clips) {
            TweenSpec s;
            s.x = 500;
            s.y = 300;
            s.width = 80;
            s.seconds = 1e6;  // never completes during the run
            s.ease = Ease::BackOut;
            env.tweens().start(c, s);
        }
    };
    restart();
    for (auto _ : state) env.tick();
    if (env.tweens().active() != 50) state.SkipWithError("tweens finished early");
}
BENCHMARK(BM_TickFiftyTweens);

}  // namespace

BENCHMARK_MAIN();
