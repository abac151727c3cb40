// One frame of 40 textured 256 px pictures on the 1024 x 768 stage, drawn by the
// game's renderer: into an offscreen surface (screenshots, headless runs) and,
// when a display is there (run under `xvfb-run -a`), into a window through the
// software renderer and through SDL's default pick (OpenGL, on a software
// rasteriser when there is no GPU). Each case is drawn 1:1, scaled (pictures
// drawn at 200 px) and rotated. Run with repetitions and read the medians:
//   xvfb-run -a build/bench/bench_render --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "engine/env.hpp"
#include "platform/sdl/sdl_internal.hpp"

namespace fs = std::filesystem;
using namespace lp;

namespace {

class QuietLog : public Log {
public:
    void line(const std::string& text) override { std::cerr << text << '\n'; }
};

// A data folder with one 256 px picture: a shaded disc on a transparent ground.
const std::string& dataDir() {
    static const std::string dir = [] {
        const fs::path d = fs::temp_directory_path() / ("lp-bench-render-" + std::to_string(::getpid()));
        fs::create_directories(d / "art" / "bench");
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < 256; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < 256; ++x) {
                const double r = std::hypot(x - 127.5, y - 127.5);
                const uint32_t a = r < 120 ? 255 : r < 127 ? static_cast<uint32_t>(255 * (127 - r) / 7) : 0;
                row[x] = (a << 24) | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) | 0x60;
            }
        }
        IMG_SavePNG(s, (d / "art" / "bench" / "disc.png").c_str());
        SDL_FreeSurface(s);
        return d.string();
    }();
    return dir;
}

enum Look { OneToOne = 0, Scaled = 1, Rotated = 2 };

// 40 pictures spread over the stage, each its own clip.
std::unique_ptr<Env> scene(Look look) {
    auto env = std::make_unique<Env>(1024, 768);
    auto cls = std::make_shared<ClipClass>();
    cls->name = "Disc";
    cls->frames.resize(1);
    Layer l;
    l.kind = Layer::Kind::Image;
    l.image = "bench/disc";
    l.w = l.h = look == Scaled ? 200 : 256;
    l.x = l.y = -l.w / 2;
    cls->frames[0].layers.push_back(l);
    env->addClass(cls);
    for (int i = 0; i < 40; ++i) {
        ClipPtr c = env->create("Disc");
        c->setX(128 + (i % 8) * 110);
        c->setY(128 + (i / 8) * 128);
        if (look == Rotated) c->setRotation(10 + i * 7);
        env->root()->addChild(c);
    }
    return env;
}

// CPU time of the whole process (every thread: a rasteriser's workers too), in ms.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Resident memory in MB.
double rssMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void label(benchmark::State& state, const char* renderer) {
    static const char* looks[] = {"1:1", "scaled 256->200", "rotated"};
    state.SetLabel(std::string(renderer) + ", " + looks[state.range(0)]);
}

void BM_OffscreenFrame(benchmark::State& state) {
    QuietLog log;
    auto env = scene(static_cast<Look>(state.range(0)));
    SurfaceRenderer out(makeRenderResources(dataDir(), log), 1024, 768);
    if (!out.ok()) return state.SkipWithError(out.error().c_str());
    out.draw(*env);  // warm the texture caches
    for (auto _ : state) out.draw(*env);
    label(state, "offscreen surface");
}
BENCHMARK(BM_OffscreenFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A window with either renderer, drawn through the game's window renderer and presented: the
// whole frame each time (as after an expose), or, with `oneMoves`, a frame in which one of the
// 40 pictures moved (the window renderer draws again only that part).
void windowFrame(benchmark::State& state, bool software, bool oneMoves = false) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, software ? "0" : "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no display (run under xvfb-run -a)");
    SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 1024, 768, 0);
    SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, software ? SDL_RENDERER_SOFTWARE : 0) : nullptr;
    if (!ren) {
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return state.SkipWithError(SDL_GetError());
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(ren, &info);
    {
        QuietLog log;
        auto env = scene(static_cast<Look>(state.range(0)));
        auto settings = std::make_shared<RenderSettings>();
        auto redraw = std::make_shared<bool>(true);
        auto r = makeWindowRenderer(win, ren, dataDir(), 1024, 768, log, settings, redraw);
        r->present(*env);
        const ClipPtr mover = env->root()->children().front();
        int step = 0;
        const double cpu0 = processCpuMs();
        for (auto _ : state) {
            if (oneMoves) mover->setX(128 + (++step % 2) * 3);
            else *redraw = true;  // the whole frame
            r->present(*env);
            SDL_PumpEvents();
        }
        state.counters["process_cpu_ms"] = (processCpuMs() - cpu0) / static_cast<double>(state.iterations());
        label(state, (std::string("window ") + info.name + (oneMoves ? ", one moves" : "")).c_str());
    }
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_WindowSoftware(benchmark::State& state) { windowFrame(state, true); }
void BM_WindowDefault(benchmark::State& state) { windowFrame(state, false); }
BENCHMARK(BM_WindowSoftware)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowDefault)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WindowSoftwareOneMoves(benchmark::State& state) { windowFrame(state, true, true); }
BENCHMARK(BM_WindowSoftwareOneMoves)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: video, window, renderer and the first frame, with the memory it added. Only the
// first run in a process counts (libraries stay loaded), so run each in its own process:
//   xvfb-run -a bench_render --benchmark_filter=Startup/0   (software)   and   Startup/1   (default)
void BM_Startup(benchmark::State& state) {
    const bool software = state.range(0) == 0;
    for (auto _ : state) {
        const double rss0 = rssMb();
        const auto t0 = std::chrono::steady_clock::now();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, software ? "0" : "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no display (run under xvfb-run -a)");
        SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 1024, 768, 0);
        SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, software ? SDL_RENDERER_SOFTWARE : 0) : nullptr;
        if (!ren) return state.SkipWithError(SDL_GetError());
        {
            QuietLog log;
            auto env = scene(OneToOne);
            auto r = makeWindowRenderer(win, ren, dataDir(), 1024, 768, log, std::make_shared<RenderSettings>(),
                                        std::make_shared<bool>(true));
            r->present(*env);
            const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
            state.SetIterationTime(ms.count() / 1e3);
            state.counters["added_rss_mb"] = rssMb() - rss0;
        }
        SDL_DestroyRenderer(ren);
        SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    state.SetLabel(software ? "software" : "default");
}
BENCHMARK(BM_Startup)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(dataDir(), ec);
    return 0;
}
