// The game's font, opened once per pixel size; a missing or damaged font file is logged
// once and text is then left out.
#pragma once
#include <SDL_ttf.h>

#include <map>
#include <string>

#include "platform/platform.hpp"

namespace lp::render {

class Fonts {
public:
    explicit Fonts(Log& log);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    // nullptr when text cannot be drawn.
    TTF_Font* get(int px);

private:
    Log& log_;
    bool ttf_;
    bool checked_ = false;
    std::string broken_;
    std::map<int, TTF_Font*> fonts_;
};

}  // namespace lp::render
