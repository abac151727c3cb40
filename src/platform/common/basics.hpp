// The seeded random and the stderr log, the same in every build of the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace lp {

// Uniform numbers in [0, 1) from one generator seeded with `seed`.
std::unique_ptr<Random> makeSeededRandom(uint64_t seed);
// Lines to stderr and, when `file` is given, appended to it.
std::unique_ptr<Log> makeStderrLog(const std::string& file = "");

}  // namespace lp
