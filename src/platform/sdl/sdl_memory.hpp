// SDL's large blocks (pictures' pixels, textures) kept for reuse across a screen change
// (platform/common/block_pool.hpp). On Linux those of a MiB and more are page ranges mapped by
// the game, so that a kept one can be cut for a smaller request. Where the C library cannot
// tell a block's size, nothing is kept and SDL allocates as it always does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace lp {

// What counts as a large block: setUpLargeBlocks() keeps blocks this large out of the heap,
// and the pool keeps them for reuse.
constexpr size_t kLargeBlockBytes = 256 * 1024;

// The process's memory set up for screens that make and free large blocks (the C library's
// thresholds, then keepLargeBlocks()). Before SDL allocates anything (the start of main).
void setUpLargeBlocks();
// Before SDL allocates anything (the start of main).
void keepLargeBlocks();
// Where the blocks kept from now on begin (the start of a frame).
uint64_t keptBlocksMark();
// A screen change that began at `mark` has been drawn: the blocks kept before it and not
// taken by it go back to the system (on a thread of their own where there are threads).
// What it freed stays kept for the next change (platform/common/block_pool.hpp).
void releaseBlocksKeptBefore(uint64_t mark);
// The bytes of the blocks kept now: memory the process holds, resident and unused.
size_t keptLargeBytes();
// How far the process's resident memory is below the most it has had so far (0 where the
// system does not tell).
size_t bytesBelowPeak();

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
