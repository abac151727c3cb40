// Owned SDL surfaces and textures, and the pixel kernels run on a surface.
#pragma once
#include <SDL.h>

#include <algorithm>
#include <memory>

#include "platform/render/raster.hpp"

namespace lp::render {

constexpr uint32_t kPixelFormat = SDL_PIXELFORMAT_ARGB8888;

inline SDL_Color rgb(uint32_t c, uint8_t a = 255) {
    return SDL_Color{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), a};
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

inline SurfacePtr newSurface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, kPixelFormat));
}

// Runs `kernel` on the pixels of an ARGB8888 surface, locked meanwhile.
template <class Kernel>
void onPixels(SDL_Surface* s, Kernel&& kernel) {
    SDL_LockSurface(s);
    kernel(PixelView{static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4});
    SDL_UnlockSurface(s);
}

}  // namespace lp::render
