#include "platform/sdl/fonts.hpp"

#include <filesystem>

#include "platform/common/media_checks.hpp"
#include "platform/sdl/sdl_files.hpp"

namespace lp::render {

namespace {
// The system's copy (fonts-sil-andika); the browser's page carries its own among its data.
#ifdef __EMSCRIPTEN__
constexpr const char* kFontPath = "/data/fonts/Andika-Bold.ttf";
#else
constexpr const char* kFontPath = "/usr/share/fonts/truetype/andika/Andika-Bold.ttf";
#endif
}  // namespace

Fonts::Fonts(Log& log) : log_(log), ttf_(TTF_Init() == 0) {
    if (!ttf_) log_.once("font:init", std::string("text cannot be drawn: ") + TTF_GetError());
}

Fonts::~Fonts() {
    for (auto& [px, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttf_) TTF_Quit();
}

TTF_Font* Fonts::get(int px) {
    if (!ttf_) return nullptr;
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    // The font opens even with damaged glyph data: its checksum is looked at first, once.
    if (!checked_) {
        checked_ = true;
        broken_ = checkFontFile(kFontPath);
        if (!broken_.empty() && std::filesystem::exists(kFontPath))
            log_.once("font:open", std::string("font broken: ") + kFontPath + ": " + broken_);
    }
    if (!broken_.empty() && std::filesystem::exists(kFontPath)) return fonts_[px] = nullptr;
    std::string why;
    SDL_RWops* in = openFileForSdl(kFontPath, why);
    TTF_Font* f = in ? TTF_OpenFontRW(in, 1, px) : nullptr;  // (the font keeps its stream)
    if (!f) log_.once("font:open", std::string("font missing: ") + kFontPath + ": " + (in ? TTF_GetError() : why));
    return fonts_[px] = f;
}

}  // namespace lp::render
