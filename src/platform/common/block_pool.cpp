/*
 * Keeps large freed blocks for later requests instead of returning them to the system at once.
 * release() stores a block, allocate() and allocateZeroed() look for a fitting one through take(),
 * and when none fits they free some kept blocks before asking the system. One mutex guards the
 * list and its counters, and keptBytes_ must change with every change to the list.
 */
#include "platform/common/block_pool.hpp"

#include <algorithm>
#include <cstring>

namespace lp {

BlockPool::BlockPool(System system, size_t minBytes, size_t capBytes) : sys_(system), min_(minBytes), cap_(capBytes) {}

BlockPool::~BlockPool() { releaseAll(); }

// Returns null when nothing kept will do, and the caller then allocates afresh.
void* BlockPool::take(size_t n) {
    if (n < min_) return nullptr;
    std::lock_guard<std::mutex> lock(m_);
    // Best fit with at most a quarter of the block to spare: a request for 900 takes a block of
    // 1200 (300 spare, limit 300) but not one of 1300 (400 spare, limit 325).
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->bytes >= n && it->bytes - n <= it->bytes / 4 && (best == kept_.end() || it->bytes < best->bytes)) best = it;
    if (best != kept_.end()) {
        void* p = best->p;
        keptBytes_ -= best->bytes;
        kept_.erase(best);
        ++reused_;
        return p;
    }
    if (!sys_.split) return nullptr;
    // None fits whole: the smallest that the system cuts, its rest kept in its place.
    std::vector<size_t> larger;
    // Only blocks whose rest would still be about min_ or more are worth cutting.
    for (size_t i = 0; i < kept_.size(); ++i)
        if (kept_[i].bytes >= n + min_) larger.push_back(i);
    std::sort(larger.begin(), larger.end(), [&](size_t a, size_t b) { return kept_[a].bytes < kept_[b].bytes; });
    for (size_t i : larger) {
        Kept& k = kept_[i];
        void* rest = sys_.split(k.p, n);
        if (!rest) continue;  // (a block the system cannot cut)
        void* p = k.p;
        keptBytes_ -= k.bytes;
        k.p = rest;
        // The size is asked of the system again, not computed. The rest keeps the order number of
        // the block it came from, and so its age.
        k.bytes = sys_.usableSize(rest);
        keptBytes_ += k.bytes;
        ++reused_;
        return p;
    }
    return nullptr;
}

// Frees kept blocks until at least n bytes are gone or none are left: from 10, 20 and 40, a
// request for 25 frees 10 and 20.
void BlockPool::makeRoom(size_t n) {
    if (n < min_) return;
    std::vector<void*> out;  // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(m_);
        // The smallest first (the oldest of a size): a large kept block is what the next screen's
        // texture of the same size (a background) takes again, a small one costs little afresh.
        std::sort(kept_.begin(), kept_.end(),
                  [](const Kept& a, const Kept& b) { return a.bytes != b.bytes ? a.bytes < b.bytes : a.order < b.order; });
        size_t freed = 0, i = 0;
        for (; i < kept_.size() && freed < n; ++i) freed += kept_[i].bytes, out.push_back(kept_[i].p);
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i));
        keptBytes_ -= freed;
    }
    for (void* q : out) sys_.release(q);
}

void* BlockPool::allocate(size_t n) {
    if (void* p = take(n)) return p;
    makeRoom(n);
    return sys_.allocate(n);
}

void* BlockPool::allocateZeroed(size_t n) {
    void* p = take(n);
    if (!p) {
        makeRoom(n);
        p = sys_.allocate(n);
        if (!p) return nullptr;
    }
    // A reused block still holds its former contents, so it is cleared just like a new one.
    std::memset(p, 0, n);
    return p;
}

void BlockPool::release(void* p) {
    if (!p) return;
    const size_t bytes = sys_.usableSize(p);
    // Turning away blocks above the cap also ensures that the loop below ends: an emptied list
    // always has room.
    if (bytes < min_ || bytes > cap_) return sys_.release(p);
    std::vector<void*> out;  // freed outside the lock
    {
        std::lock_guard<std::mutex> lock(m_);
        while (keptBytes_ + bytes > cap_) {  // the oldest make room
            auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                           [](const Kept& a, const Kept& b) { return a.order < b.order; });
            keptBytes_ -= oldest->bytes;
            out.push_back(oldest->p);
            kept_.erase(oldest);
        }
        kept_.push_back(Kept{p, bytes, order_++});
        keptBytes_ += bytes;
    }
    for (void* q : out) sys_.release(q);
}

// The number the next kept block will get, so every block kept so far lies below it.
uint64_t BlockPool::mark() const {
    std::lock_guard<std::mutex> lock(m_);
    return order_;
}

// Removes the blocks kept before the mark and hands them to the caller, who owns them until
// giveBack() frees them.
std::vector<void*> BlockPool::takeKeptBefore(uint64_t mark) {
    std::vector<void*> blocks;
    std::lock_guard<std::mutex> lock(m_);
    const auto older = std::partition(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.order >= mark; });
    for (auto it = older; it != kept_.end(); ++it) {
        keptBytes_ -= it->bytes;
        blocks.push_back(it->p);
    }
    kept_.erase(older, kept_.end());
    return blocks;
}

// Takes no lock, because these blocks have already left the list.
void BlockPool::giveBack(const std::vector<void*>& blocks) {
    for (void* p : blocks) sys_.release(p);
}

size_t BlockPool::keptBytes() const {
    std::lock_guard<std::mutex> lock(m_);
    return keptBytes_;
}

uint64_t BlockPool::reused() const {
    std::lock_guard<std::mutex> lock(m_);
    return reused_;
}

}  // namespace lp
