// Large blocks of memory kept for reuse across a screen change.
//
// A screen change frees the old screen's pictures and textures (megabytes each) and, in the
// same frame, asks for the new screen's. Blocks that large come straight from the system
// (setUpLargeBlocks() keeps them out of the heap), and every fresh 4 KiB page of one costs a page fault
// when first written: a 1024 x 768 picture takes ~770 of them, about 2 ms, more than decoding
// it. The pool keeps the large blocks freed and hands them to the next requests of about their
// size, whose pages are then already there. What a screen change frees (the old screen's
// blocks, its new pictures' decoded pixels once their textures are made, and what the frames
// after it drop) stays kept until the next screen change has been drawn, for that change
// to take; then the blocks still kept from before it go back to the system (takeKeptBefore()
// and giveBack(), on another thread). A fresh block first gives back as many kept bytes as
// it has, so the system never holds more than the blocks in use came to at the most.
//
// Thread safe: pictures are decoded and textures made on several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace lp {

class BlockPool {
public:
    // Where blocks really come from and go to, and the usable size of one of them. `split`,
    // where the system can cut a block in two (nullptr where not): the block keeps its first
    // n bytes (or a little more) and the rest, returned, is a block of its own; nullptr when
    // nothing is left over or it cannot be cut.
    struct System {
        void* (*allocate)(size_t);
        void (*release)(void*);
        size_t (*usableSize)(void*);
        void* (*split)(void*, size_t) = nullptr;
    };
    // Blocks of at least `minBytes` are kept, `capBytes` of them at most (the oldest go first).
    BlockPool(System system, size_t minBytes, size_t capBytes);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A block of at least n bytes: a kept one when one fits (wasting at most a quarter of it),
    // else the front of the smallest kept one the system cuts (its rest stays kept), else a
    // new one, for which kept blocks (n bytes of them, the smallest first) go back
    // first: so the system never holds more than the blocks in use came to at the most.
    // nullptr when the system has none.
    void* allocate(size_t n);
    // The same, cleared.
    void* allocateZeroed(size_t n);
    // Frees p (nullptr: nothing), or keeps it for a later request when it is large.
    void release(void* p);
    // Where the blocks kept from now on begin; takeKeptBefore(mark) takes out those kept before
    // it (the rest of a cut block counts as kept when the whole block was), and giveBack(),
    // on any thread, hands them to the system.
    uint64_t mark() const;
    std::vector<void*> takeKeptBefore(uint64_t mark);
    void giveBack(const std::vector<void*>& blocks);
    // Every kept block back to the system.
    void releaseAll() { giveBack(takeKeptBefore(UINT64_MAX)); }

    size_t keptBytes() const;
    uint64_t reused() const;  // requests served by a kept block

private:
    struct Kept {
        void* p;
        size_t bytes;
        uint64_t order;  // when it was kept: the oldest go first when the pool is full
    };
    void* take(size_t n);
    void makeRoom(size_t n);

    System sys_;
    size_t min_, cap_;
    mutable std::mutex m_;
    std::vector<Kept> kept_;
    size_t keptBytes_ = 0;
    uint64_t order_ = 0, reused_ = 0;
};

}  // namespace lp
