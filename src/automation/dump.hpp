// The clip tree as dump records see it, and name look-up for scripts (`tap NAME`).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "engine/clip.hpp"

namespace lp {

// The dump record's clip list: every clip under `root` (hidden ones too), depth-first.
nlohmann::json dumpClips(const Clip& root);
// The first visible instance named `name` under `root`, depth-first; visible means it and all its parents are.
ClipPtr findVisible(const Clip& root, const std::string& name);

}  // namespace lp
