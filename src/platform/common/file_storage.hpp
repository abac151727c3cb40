// Key-value stores kept as one small JSON file each in one folder, written atomically.
#pragma once
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace lp {

// Stores kept as files in `dir` (created on the first flush).
std::unique_ptr<Storage> makeFileStorage(const std::string& dir, Log& log);

}  // namespace lp
