// SDL's large blocks (pictures' pixels, textures) kept for reuse across a screen change
// (platform/common/block_pool.hpp). On Linux those of a MiB and more are page ranges mapped by
// the game, so that a kept one can be cut for a smaller request. Where the C library cannot
// tell a block's size, nothing is kept and SDL allocates as it always does.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace lp {

// What counts as a large block: main.cpp keeps blocks this large out of the heap, and the
// pool keeps them for reuse.
constexpr size_t kLargeBlockBytes = 256 * 1024;

// Before SDL allocates anything (the start of main).
void keepLargeBlocks();
// A frame is drawn: the blocks it freed and did not take again go back to the system (on a
// thread of their own where there are threads).
void releaseLargeBlocks();

// Makes the pages of [p, p + n) resident before their first write, on a few threads in the
// background: a 3840x2160 window's surface is 32 MiB of fresh shared memory, and faulting it
// in took 20 ms of the first frame on the drawing thread. Nothing is written; where the system
// cannot do this (or there are no threads) nothing happens.
class PagesAhead {
public:
    PagesAhead(void* p, size_t n);
    ~PagesAhead() { wait(); }
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    void wait();  // the pages are resident (or the system could not make them so)

private:
    std::vector<std::thread> threads_;
};

}  // namespace lp
