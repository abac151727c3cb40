// Files handed to SDL's libraries as streams the game opened itself (engine/file_access.hpp):
// a regular file only, read by the mixer, the font library or the image writer as it goes.
#pragma once
#include <SDL.h>

#include <string>

namespace lp {

// A stream over the regular file at `path`, closed with it; nullptr and `why` when it is none.
SDL_RWops* openFileForSdl(const std::string& path, std::string& why);
// A stream writing `path` (created or emptied), closed with it; nullptr and `why` on failure.
SDL_RWops* createFileForSdl(const std::string& path, std::string& why);

}  // namespace lp
