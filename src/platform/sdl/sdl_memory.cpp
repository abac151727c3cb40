#include "platform/sdl/sdl_memory.hpp"

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#include <malloc.h>

#include "engine/file_access.hpp"
#include "platform/common/block_pool.hpp"
#define LP_KEEP_BLOCKS 1
#endif

namespace lp {

#ifdef LP_KEEP_BLOCKS
namespace {
// What the pool may keep from one screen change to the next: two screens' pictures and
// textures at 1920 x 1080.
constexpr size_t kKeptCap = 48 * 1024 * 1024;

BlockPool* pool = nullptr;  // never destroyed: SDL may free blocks until the process ends

#ifdef __linux__
// SDL's blocks of a MiB and more are page ranges mapped here rather than by the C library, so
// that a kept block larger than a request can be cut in two: the request takes its first pages
// and the rest stays kept, already resident. (A screen change frees a 6 MiB texture and asks
// for a 3 MiB picture and a few of a megabyte; with whole blocks only, none of them fitted and
// every page of the new ones was faulted in afresh.)
//
// (Huge pages for the largest blocks were tried: 3 faults for a fresh 6 MiB texture instead of
// 1,536. But a huge page is mostly memory the machine has not touched in a while, and on a
// virtual machine its first use cost more than the small pages it saved: with 15 cores at
// 1920x1080 the tile tap's p99 went from 17-19 ms to 28 ms.)
size_t kPage = 4096;  // the system's page size (keepLargeBlocks)
constexpr size_t kMappedBytes = size_t(1) << 20;  // blocks this large are the game's mappings

struct Mapped {
    std::mutex m;
    std::unordered_map<void*, size_t> bytes;  // block -> its length (whole pages)
};
Mapped* mapped = nullptr;  // never destroyed, as the pool

// n bytes rounded up to whole pages; false when that overflows.
bool wholePages(size_t n, size_t& len) {
    len = (n + kPage - 1) & ~(kPage - 1);
    return len >= n;
}

// The length of the mapped block p, 0 when p is the C library's. `forget`: p is unmapped next.
size_t mappedLength(void* p, bool forget = false) {
    if (reinterpret_cast<uintptr_t>(p) % kPage != 0) return 0;  // (the C library's almost never are)
    std::lock_guard<std::mutex> lock(mapped->m);
    const auto it = mapped->bytes.find(p);
    if (it == mapped->bytes.end()) return 0;
    const size_t len = it->second;
    if (forget) mapped->bytes.erase(it);
    return len;
}

void* systemAllocate(size_t n) {
    // Below a MiB the C library's: it serves such a block from its heap when it has room there,
    // already resident, where a mapping would be faulted in afresh (with these mapped too, the
    // screen changes at 1024x768 were 1-2 ms slower).
    if (n < kMappedBytes) return std::malloc(n);
    size_t len = 0;
    if (!wholePages(n, len)) return nullptr;
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(mapped->m);
        mapped->bytes[p] = len;
    } catch (const std::bad_alloc&) {
        munmap(p, len);
        return nullptr;
    }
    return p;
}
void systemRelease(void* p) {
    if (const size_t len = mappedLength(p, true)) munmap(p, len);
    else std::free(p);
}
size_t systemUsableSize(void* p) {
    const size_t len = mappedLength(p);
    return len ? len : malloc_usable_size(p);
}
void* systemSplit(void* p, size_t n) {
    size_t keep = 0;
    if (!wholePages(n, keep)) return nullptr;
    std::lock_guard<std::mutex> lock(mapped->m);
    const auto it = mapped->bytes.find(p);
    if (it == mapped->bytes.end() || keep >= it->second) return nullptr;
    void* rest = static_cast<char*>(p) + keep;
    try {
        mapped->bytes.emplace(rest, it->second - keep);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    it->second = keep;
    return rest;
}
void* poolRealloc(void* p, size_t n) {
    const size_t len = p ? mappedLength(p) : 0;
    if (!len) return std::realloc(p, n);
    if (n <= len) return p;
    // Moved as the C library moves its own large blocks: the pages go to the new place, none
    // is copied.
    size_t grown = 0;
    if (!wholePages(n, grown)) return nullptr;
    std::lock_guard<std::mutex> lock(mapped->m);
    auto node = mapped->bytes.extract(p);  // (its entry moves with it: nothing to allocate)
    void* q = mremap(p, len, grown, MREMAP_MAYMOVE);
    if (q != MAP_FAILED) node.key() = q, node.mapped() = grown;
    mapped->bytes.insert(std::move(node));
    return q == MAP_FAILED ? nullptr : q;  // (failed: p stays, as realloc leaves it)
}
constexpr BlockPool::System kSystem{systemAllocate, systemRelease, systemUsableSize, systemSplit};
#else
void* poolRealloc(void* p, size_t n) { return std::realloc(p, n); }
constexpr BlockPool::System kSystem{std::malloc, std::free, malloc_usable_size, nullptr};
#endif

void* poolMalloc(size_t n) { return pool->allocate(n); }
void* poolCalloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    const size_t n = count * size;
    return n >= kLargeBlockBytes ? pool->allocateZeroed(n) : std::calloc(count, size);
}
void poolFree(void* p) { pool->release(p); }

// Giving a screen's blocks back takes the system about a millisecond: a thread of its own
// does it, so that the frame that freed them is not the longer for it.
struct Releaser {
    std::mutex m;
    std::condition_variable wake;
    std::vector<void*> todo;
    void run() {
        for (;;) {
            std::vector<void*> blocks;
            {
                std::unique_lock<std::mutex> lock(m);
                wake.wait(lock, [this] { return !todo.empty(); });
                blocks.swap(todo);
            }
            pool->giveBack(blocks);
        }
    }
};
Releaser* releaser = nullptr;  // never destroyed either: its thread waits until the process ends
}  // namespace

void keepLargeBlocks() {
    if (pool) return;
#ifdef __linux__
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) kPage = static_cast<size_t>(page);
    mapped = new Mapped;
#endif
    pool = new BlockPool(kSystem, kLargeBlockBytes, kKeptCap);
    if (SDL_SetMemoryFunctions(poolMalloc, poolCalloc, poolRealloc, poolFree) != 0) {
        delete pool;
        pool = nullptr;
        return;
    }
    try {
        auto* r = new Releaser;
        std::thread([r] { r->run(); }).detach();
        releaser = r;
    } catch (const std::system_error&) {  // no thread: given back on the drawing thread
    }
}

uint64_t keptBlocksMark() { return pool ? pool->mark() : 0; }
size_t keptLargeBytes() { return pool ? pool->keptBytes() : 0; }

void releaseBlocksKeptBefore(uint64_t mark) {
    if (!pool) return;
    std::vector<void*> blocks = pool->takeKeptBefore(mark);
    if (!releaser) return pool->giveBack(blocks);
    if (blocks.empty()) return;
    {
        std::lock_guard<std::mutex> lock(releaser->m);
        releaser->todo.insert(releaser->todo.end(), blocks.begin(), blocks.end());
    }
    releaser->wake.notify_one();
}
void setUpLargeBlocks() {
    // Pictures and textures are large blocks made and freed as screens change: keep them out of
    // the heap (glibc would raise this threshold after the first free), so freeing one gives its
    // memory back at once and a screen change does not leave the process larger.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
    // The decoding and scaling threads make only small blocks beside the large ones: one heap
    // for all of them, not one each, whose freed pages the process would keep (1.5-2 MiB in a
    // window at 1024 x 768).
    mallopt(M_ARENA_MAX, 2);
    // ... and keep the ones a frame frees for the ones it makes, so that a new screen's pictures
    // are not written into fresh pages (released again at the end of the frame).
    keepLargeBlocks();
}
#else
void setUpLargeBlocks() {}
void keepLargeBlocks() {}
uint64_t keptBlocksMark() { return 0; }
void releaseBlocksKeptBefore(uint64_t) {}
size_t keptLargeBytes() { return 0; }
#endif

size_t bytesBelowPeak() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
    const FileBytes statm = readFileHead("/proc/self/statm", 256);
    unsigned long size = 0, resident = 0;
    const bool read = statm.ok() && std::sscanf(statm.bytes.c_str(), "%lu %lu", &size, &resident) == 2;
    const long page = sysconf(_SC_PAGESIZE);
    if (!read || page <= 0) return 0;
    const uint64_t peak = uint64_t(use.ru_maxrss) * 1024, now = uint64_t(resident) * uint64_t(page);  // (KiB, pages)
    return peak > now ? static_cast<size_t>(peak - now) : 0;
#else
    return 0;
#endif
}

PagesAhead::PagesAhead(void* p, size_t n) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    constexpr int kThreads = 4;  // (the faults of one range scale to about four threads)
    cpu_set_t cpus;  // on one core the threads would only take the drawing thread's time
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (to <= from) return;
    const uintptr_t pages = (to - from) / page;
    for (uintptr_t i = 0; i < kThreads; ++i) {
        const uintptr_t a = from + pages * i / kThreads * page, b = from + pages * (i + 1) / kThreads * page;
        if (b <= a) continue;
        try {
            threads_.emplace_back([a, b, page] {
                for (uintptr_t q = a; q < b; q += page) {  // a write fault per page, of the byte already there
                    volatile unsigned char* c = reinterpret_cast<unsigned char*>(q);
                    *c = *c;
                }
            });
        } catch (const std::system_error&) {
            break;  // no thread to spare: the first frame faults in the rest
        }
    }
#else
    (void)p, (void)n;
#endif
}

void PagesAhead::wait() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

}  // namespace lp
