// The browser build's smoke program: shows a picture of the game's art and a
// line of text in the game's font, plays a voice (OGG) and the tune (MP3), and
// loads the game's content through the engine's loader. Every check writes one
// console line "smoke: ..."; the last is "smoke: done ok" or
// "smoke: done FAILED N"; each ends in "[T ms]", the time since navigation
// (tests/web/run-smoke reads them).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>
#include <sys/stat.h>

#include "engine/content.hpp"
#include "engine/env.hpp"
#include "engine/number_format.hpp"

namespace {

const char* const kData = "/data";  // where the page's preloaded files are mounted

struct Smoke {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;
    SDL_Texture* text = nullptr;
    SDL_Rect textRect{};
    int failures = 0;
    int frames = 0;
};

Smoke smoke;
const SDL_Color kBackground{0xf4, 0xf0, 0xe0, 0xff};
const SDL_Rect kPictureRect{448, 200, 128, 128};

// One console line, with the time since navigation at its end.
void say(const std::string& line) {
    std::printf("smoke: %s [%s ms]\n", line.c_str(), lp::shortestNumber(std::round(emscripten_get_now())).c_str());
}

void check(bool ok, const std::string& what) {
    if (!ok) ++smoke.failures;
    say(std::string(ok ? "ok " : "FAILED ") + what);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Pixels of the background colour in `r` of the frame being drawn, and all of them.
std::pair<int, int> backgroundPixels(const SDL_Rect& r) {
    std::vector<Uint32> px(static_cast<size_t>(r.w) * r.h);
    if (SDL_RenderReadPixels(smoke.renderer, &r, SDL_PIXELFORMAT_RGBA32, px.data(), r.w * 4) != 0) return {-1, 0};
    const Uint8 bg[4] = {kBackground.r, kBackground.g, kBackground.b, 0xff};
    Uint32 bgPixel;
    std::memcpy(&bgPixel, bg, 4);
    int n = 0;
    for (Uint32 p : px) n += p == bgPixel;
    return {n, static_cast<int>(px.size())};
}

// The picture and the text really reach the frame: their boxes are not all background.
void checkDrawn() {
    const auto [picBg, picAll] = backgroundPixels(kPictureRect);
    check(picBg >= 0 && picBg < picAll * 9 / 10,
          "picture drawn (" + std::to_string(picAll - picBg) + " of " + std::to_string(picAll) + " pixels not background)");
    const auto [textBg, textAll] = backgroundPixels(smoke.textRect);
    check(textBg >= 0 && textBg < textAll * 9 / 10 && textBg > 0,
          "text drawn (" + std::to_string(textAll - textBg) + " of " + std::to_string(textAll) + " pixels not background)");
}

void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(smoke.renderer, kBackground.r, kBackground.g, kBackground.b, 0xff);
    SDL_RenderClear(smoke.renderer);
    if (smoke.picture) {
        SDL_RenderCopy(smoke.renderer, smoke.picture, nullptr, &kPictureRect);
    }
    if (smoke.text) SDL_RenderCopy(smoke.renderer, smoke.text, nullptr, &smoke.textRect);
    if (smoke.frames == 0) checkDrawn();
    SDL_RenderPresent(smoke.renderer);
    if (++smoke.frames == 1) say("first frame");
    if (smoke.frames == 30) {
        check(Mix_PlayingMusic() == 1, "the tune still plays after 30 frames");
        say(smoke.failures == 0 ? "done ok" : "done FAILED " + std::to_string(smoke.failures));
    }
}

}  // namespace

int main() {
    say("start");
    check(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0, std::string("SDL_Init ") + SDL_GetError());
    smoke.window = SDL_CreateWindow("Little Puzzles", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024, 768, 0);
    smoke.renderer = SDL_CreateRenderer(smoke.window, -1, 0);
    if (!smoke.renderer) smoke.renderer = SDL_CreateRenderer(smoke.window, -1, SDL_RENDERER_SOFTWARE);
    SDL_RendererInfo info{};
    if (smoke.renderer) SDL_GetRendererInfo(smoke.renderer, &info);
    check(smoke.renderer != nullptr, std::string("renderer ") + (smoke.renderer ? info.name : SDL_GetError()));

    // A picture of the game's art, decoded by SDL_image (stb_image).
    const std::string png = std::string(kData) + "/art/noto/cherries.png";
    SDL_Surface* pic = IMG_Load(png.c_str());
    check(pic != nullptr, "picture " + png + (pic ? " " + std::to_string(pic->w) + "x" + std::to_string(pic->h) : std::string(" ") + IMG_GetError()));
    if (pic) {
        smoke.picture = SDL_CreateTextureFromSurface(smoke.renderer, pic);
        SDL_FreeSurface(pic);
    }

    // A text in Andika, through SDL_ttf and freetype.
    check(TTF_Init() == 0, "TTF_Init");
    const std::string fontPath = std::string(kData) + "/fonts/Andika-Bold.ttf";
    TTF_Font* font = TTF_OpenFont(fontPath.c_str(), 40);
    check(font != nullptr, "font " + fontPath + (font ? "" : std::string(" ") + TTF_GetError()));
    if (font) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, "Little Puzzles: Easy Mode", SDL_Color{0x30, 0x30, 0x40, 0xff});
        check(s != nullptr && s->w > 100, "text " + (s ? std::to_string(s->w) + "x" + std::to_string(s->h) : std::string(TTF_GetError())));
        if (s) {
            smoke.text = SDL_CreateTextureFromSurface(smoke.renderer, s);
            smoke.textRect = SDL_Rect{(1024 - s->w) / 2, 360, s->w, s->h};
            SDL_FreeSurface(s);
        }
    }

    // A voice (OGG, stb_vorbis) and the tune (MP3, dr_mp3) through SDL_mixer.
    const int formats = Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    check((formats & (MIX_INIT_OGG | MIX_INIT_MP3)) == (MIX_INIT_OGG | MIX_INIT_MP3), "Mix_Init ogg+mp3");
    check(Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0, std::string("audio ") + Mix_GetError());
    const std::string ogg = std::string(kData) + "/content/sounds/Apple.ogg";
    Mix_Chunk* voice = Mix_LoadWAV(ogg.c_str());
    check(voice != nullptr && voice->alen > 0,
          "voice " + ogg + (voice ? " " + std::to_string(voice->alen) + " bytes decoded" : std::string(" ") + Mix_GetError()));
    if (voice) check(Mix_PlayChannel(-1, voice, 0) >= 0, "voice plays");
    const std::string mp3 = std::string(kData) + "/content/music.mp3";
    Mix_Music* tune = Mix_LoadMUS(mp3.c_str());
    check(tune != nullptr, "tune " + mp3 + (tune ? "" : std::string(" ") + Mix_GetError()));
    if (tune) check(Mix_PlayMusic(tune, -1) == 0, "tune plays");

    // Exceptions cross from the standard library and from header code into
    // ours, in whichever way the build handles them.
    bool caughtLibrary = false, caughtJson = false;
    try {
        (void)std::stoi("not a number");
    } catch (const std::invalid_argument&) {
        caughtLibrary = true;
    }
    try {
        (void)nlohmann::json::parse("{\"x\": ");
    } catch (const nlohmann::json::exception&) {
        caughtJson = true;
    }
    check(caughtLibrary && caughtJson, "exceptions caught (standard library " + std::to_string(caughtLibrary) +
                                            ", json " + std::to_string(caughtJson) + ")");

    // Numbers as text: the same bytes as the desktop build writes (its tests
    // compare these forms with its standard library's).
    struct Number {
        double v;
        const char* text;
    };
    const Number numbers[] = {{0.1, "0.1"}, {-0.0, "-0"}, {1e5, "1e+05"}, {1e21, "1e+21"}, {1024.05, "1024.05"},
                              {5e-324, "5e-324"}, {123456789.125, "123456789.125"}, {1e-7, "1e-07"},
                              {std::ldexp(1.0, -1017), "7.120236347223045e-307"},
                              {1742267765724840960.0, "1742267765724840960"}};
    int wrong = 0;
    for (const Number& n : numbers) {
        double back = 0;
        if (lp::shortestNumber(n.v) != n.text || !lp::parseNumber(n.text, back) || back != n.v) {
            ++wrong;
            say("number " + lp::shortestNumber(n.v) + ", expected " + n.text);
        }
    }
    double unused = 0;
    wrong += lp::parseNumber("1e400", unused) + lp::parseNumber("0x10", unused) + lp::parseNumber("+1", unused);
    check(wrong == 0, "numbers as text (" + std::to_string(wrong) + " wrong)");

    // The game's content through the engine's validated loader.
    lp::Env env;
    lp::Layout layout;
    const double loadStart = emscripten_get_now();
    const lp::LoadReport report = lp::loadContent(std::string(kData) + "/content", env, layout);
    const double loadMs = emscripten_get_now() - loadStart;
    for (const std::string& e : report.errors) say("content error: " + e);
    int missing = 0;
    for (const std::string& key : layout.images)
        if (!exists(std::string(kData) + "/art/" + key + ".png")) ++missing;
    check(report.ok() && !layout.instances.empty() && missing == 0,
          "content " + std::to_string(layout.instances.size()) + " instances, " + std::to_string(layout.images.size()) +
              " images (" + std::to_string(missing) + " missing), " + std::to_string(report.errors.size()) + " errors, in " +
              lp::shortestNumber(std::round(loadMs)) + " ms");

    // The store survives a reload: a visit count in /store (IndexedDB).
    int visits = 0;
    if (FILE* f = std::fopen("/store/smoke-visits", "r")) {
        if (std::fscanf(f, "%d", &visits) != 1) visits = 0;
        std::fclose(f);
    }
    ++visits;
    FILE* f = std::fopen("/store/smoke-visits", "w");
    check(f != nullptr, "store writable");
    if (f) {
        std::fprintf(f, "%d\n", visits);
        std::fclose(f);
    }
    say("store visit " + std::to_string(visits));
    EM_ASM({
        Module.onStoreSynced = function() { console.log("smoke: store saved"); };
        Module.lpStoreSaved();
    });

    say("main done");
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
