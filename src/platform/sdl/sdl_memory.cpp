#include "platform/sdl/sdl_memory.hpp"

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#include <malloc.h>

#include "platform/common/block_pool.hpp"
#define LP_KEEP_BLOCKS 1
#endif

namespace lp {

#ifdef LP_KEEP_BLOCKS
namespace {
// What one frame may keep of what it frees (the pool is emptied at the end of each frame):
// two screens' pictures and textures at 1920 x 1080.
constexpr size_t kKeptCap = 48 * 1024 * 1024;

BlockPool* pool = nullptr;  // never destroyed: SDL may free blocks until the process ends

void* poolMalloc(size_t n) { return pool->allocate(n); }
void* poolCalloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    const size_t n = count * size;
    return n >= kLargeBlockBytes ? pool->allocateZeroed(n) : std::calloc(count, size);
}
void* poolRealloc(void* p, size_t n) { return std::realloc(p, n); }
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
    pool = new BlockPool(BlockPool::System{std::malloc, std::free, malloc_usable_size}, kLargeBlockBytes, kKeptCap);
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

void releaseLargeBlocks() {
    if (!pool) return;
    if (!releaser) return pool->releaseAll();
    std::vector<void*> blocks = pool->takeAll();
    if (blocks.empty()) return;
    {
        std::lock_guard<std::mutex> lock(releaser->m);
        releaser->todo.insert(releaser->todo.end(), blocks.begin(), blocks.end());
    }
    releaser->wake.notify_one();
}
#else
void keepLargeBlocks() {}
void releaseLargeBlocks() {}
#endif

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
