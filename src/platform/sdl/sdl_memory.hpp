// SDL's large blocks (pictures' pixels, textures) kept for reuse across a screen change
// (platform/common/block_pool.hpp). Where the C library cannot tell a block's size, nothing
// is kept and SDL allocates as it always does.
#pragma once

#include <cstddef>

namespace lp {

// What counts as a large block: main.cpp keeps blocks this large out of the heap, and the
// pool keeps them for reuse.
constexpr size_t kLargeBlockBytes = 256 * 1024;

// Before SDL allocates anything (the start of main).
void keepLargeBlocks();
// A frame is drawn: the blocks it freed and did not take again go back to the system (on a
// thread of their own where there are threads).
void releaseLargeBlocks();

}  // namespace lp
