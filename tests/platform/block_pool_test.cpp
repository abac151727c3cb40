#include "platform/common/block_pool.hpp"
#include "platform/sdl/sdl_memory.hpp"

#include <SDL.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lp {
namespace {

// The system's side, counted: every block it handed out and not yet got back, by its usable
// size (rounded up to whole 4 KiB pages, as large blocks are).
struct FakeSystem {
    static inline std::mutex m;
    static inline std::map<void*, size_t> live;
    static inline std::map<void*, void*> pieceOf;  // a piece cut off -> the block it came from
    static inline std::map<void*, int> pieces;     // a block -> its pieces not given back
    static inline int allocations = 0, releases = 0;
    static void* allocate(size_t n) {
        const size_t bytes = (n + 4095) / 4096 * 4096;
        void* p = std::malloc(bytes);
        std::lock_guard<std::mutex> l(m);
        live[p] = bytes;
        pieces[p] = 1;
        ++allocations;
        return p;
    }
    static void release(void* p) {
        void* whole = nullptr;
        {
            std::lock_guard<std::mutex> l(m);
            EXPECT_EQ(live.erase(p), 1u) << "a block given back twice, or never handed out";
            ++releases;
            // A block cut from another is one piece of it: its memory goes with the last piece.
            auto it = pieceOf.find(p);
            whole = it == pieceOf.end() ? p : it->second;
            if (it != pieceOf.end()) pieceOf.erase(it);
            if (--pieces[whole] > 0) whole = nullptr;
            else pieces.erase(whole);
        }
        std::free(whole);
    }
    // Cuts a block after n bytes (whole pages), as the game's own mapped blocks are.
    static void* split(void* p, size_t n) {
        std::lock_guard<std::mutex> l(m);
        const size_t keep = (n + 4095) / 4096 * 4096, bytes = live.at(p);
        if (keep >= bytes) return nullptr;
        void* rest = static_cast<char*>(p) + keep;
        live[p] = keep, live[rest] = bytes - keep;
        void* whole = pieceOf.count(p) ? pieceOf[p] : p;
        pieceOf[rest] = whole;
        ++pieces[whole];
        return rest;
    }
    static size_t usable(void* p) {
        std::lock_guard<std::mutex> l(m);
        return live.at(p);
    }
    static void reset() { live.clear(), pieceOf.clear(), pieces.clear(), allocations = releases = 0; }
};

constexpr size_t kMiB = 1024 * 1024;

class BlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override { FakeSystem::reset(); }
    void TearDown() override { EXPECT_TRUE(FakeSystem::live.empty()) << FakeSystem::live.size() << " blocks never given back"; }
    static BlockPool::System system() { return {FakeSystem::allocate, FakeSystem::release, FakeSystem::usable}; }
    static BlockPool::System cutting() {
        return {FakeSystem::allocate, FakeSystem::release, FakeSystem::usable, FakeSystem::split};
    }
};

TEST_F(BlockPoolTest, AFreedLargeBlockServesTheNextRequestOfAboutItsSize) {
    BlockPool pool(system(), 256 * 1024, 16 * kMiB);
    void* picture = pool.allocate(3 * kMiB);
    pool.release(picture);
    EXPECT_EQ(pool.keptBytes(), 3 * kMiB);
    struct Case {
        size_t bytes;
        bool reused;
    };
    const Case cases[] = {
        {3 * kMiB, true},               // the same size again
        {3 * kMiB - 100 * 1024, true},  // a little smaller: a few pages to spare
        {2 * kMiB, false},              // a third of the block would go unused
        {3 * kMiB + 1, false},          // larger than any kept block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const int before = FakeSystem::allocations;
        void* p = pool.allocate(c.bytes);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xab, c.bytes);  // (the block holds what was asked for)
        if (c.reused) {
            EXPECT_EQ(p, picture);  // (a new block may come at a freed one's address: only a kept one is checked)
        }
        EXPECT_EQ(FakeSystem::allocations - before, c.reused ? 0 : 1);
        EXPECT_EQ(pool.keptBytes(), 0u);  // (a new block: the kept one went back first)
        pool.release(p);
        picture = p;
    }
    EXPECT_EQ(pool.reused(), 2u);
    // Small blocks are never kept; releaseAll gives every kept one back.
    const int released = FakeSystem::releases;
    pool.release(pool.allocate(4096));
    EXPECT_EQ(FakeSystem::releases, released + 1);
    pool.releaseAll();
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_TRUE(FakeSystem::live.empty());
}

TEST_F(BlockPoolTest, TheOldestGoWhenTheCapIsReachedAndNoneIsKeptPastIt) {
    BlockPool pool(system(), 256 * 1024, 8 * kMiB);
    void* a = pool.allocate(3 * kMiB);
    void* b = pool.allocate(3 * kMiB);
    void* c = pool.allocate(3 * kMiB);
    void* huge = pool.allocate(9 * kMiB);
    pool.release(a);
    pool.release(b);
    pool.release(c);  // 9 MiB kept would pass the cap: a, the oldest, goes
    EXPECT_EQ(pool.keptBytes(), 6 * kMiB);
    EXPECT_EQ(FakeSystem::live.count(a), 0u);
    pool.release(huge);  // larger than the whole pool: given back at once
    EXPECT_EQ(FakeSystem::live.count(huge), 0u);
    EXPECT_EQ(pool.keptBytes(), 6 * kMiB);
    // The two kept are handed out again, and then fresh ones.
    std::vector<void*> got{pool.allocate(3 * kMiB), pool.allocate(3 * kMiB)};
    EXPECT_TRUE((got[0] == b && got[1] == c) || (got[0] == c && got[1] == b));
    const int before = FakeSystem::allocations;
    got.push_back(pool.allocate(3 * kMiB));
    EXPECT_EQ(FakeSystem::allocations, before + 1);
    for (void* p : got) pool.release(p);
}  // (the pool's end gives back what it kept)

// A request no kept block fits gives back the smallest kept ones first (the oldest of a size),
// as many bytes as it asks for: the system never holds more than the blocks in use and the
// kept ones did before it, and a large kept block stays for a large request to come.
TEST_F(BlockPoolTest, ARequestNoKeptBlockFitsGivesBackTheSmallestFirst) {
    BlockPool pool(system(), 256 * 1024, 16 * kMiB);
    void* kept[4] = {pool.allocate(kMiB), pool.allocate(4 * kMiB), pool.allocate(kMiB), pool.allocate(kMiB)};
    for (void* p : kept) pool.release(p);
    const int released = FakeSystem::releases;
    void* mid = pool.allocate(kMiB + kMiB / 2);  // fits none: two 1 MiB ones go, the oldest two
    EXPECT_EQ(pool.keptBytes(), 5 * kMiB);
    EXPECT_EQ(FakeSystem::releases, released + 2);
    EXPECT_EQ(FakeSystem::live.count(kept[0]), 0u);
    EXPECT_EQ(FakeSystem::live.count(kept[2]), 0u);
    EXPECT_EQ(pool.allocate(4 * kMiB - kMiB / 2), kept[1]);  // the large one stayed for this
    EXPECT_EQ(pool.allocate(kMiB), kept[3]);
    pool.release(kept[1]);
    pool.release(kept[3]);
    void* big = pool.allocateZeroed(6 * kMiB);  // more than all kept: every one goes
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_EQ(FakeSystem::live.size(), 2u);  // mid and big alone
    pool.release(mid);
    pool.release(big);
}

// Where the system cuts blocks, a screen change's freed texture serves the next screen's
// smaller pictures one after another: each takes the front of what is kept, the rest stays.
TEST_F(BlockPoolTest, AKeptBlockLargerThanARequestIsCutAndItsRestKept) {
    BlockPool pool(cutting(), 256 * 1024, 16 * kMiB);
    auto* texture = static_cast<char*>(pool.allocate(6 * kMiB));
    pool.release(texture);
    const int fresh = FakeSystem::allocations;
    struct Case {
        size_t bytes;
        ptrdiff_t at;  // where in the kept texture it is served
        size_t keptAfter;
    };
    const Case cases[] = {
        {3 * kMiB, 0, 3 * kMiB},                           // the front half; the back half stays
        {2 * kMiB - 100, ptrdiff_t(3 * kMiB), kMiB},       // whole pages: the next 2 MiB
        {kMiB - 200 * 1024, ptrdiff_t(5 * kMiB), 0},       // a rest too small to keep: all of it
    };
    std::vector<void*> got;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto* p = static_cast<char*>(pool.allocate(c.bytes));
        EXPECT_EQ(p - texture, c.at);
        EXPECT_EQ(pool.keptBytes(), c.keptAfter);
        std::memset(p, 0x5a, c.bytes);
        got.push_back(p);
    }
    EXPECT_EQ(FakeSystem::allocations, fresh);
    EXPECT_EQ(pool.reused(), 3u);
    got.push_back(pool.allocate(kMiB));  // nothing kept: a fresh block
    EXPECT_EQ(FakeSystem::allocations, fresh + 1);
    for (void* p : got) pool.release(p);
    EXPECT_EQ(pool.keptBytes(), 6 * kMiB + kMiB);  // the pieces are kept as blocks of their own
    pool.releaseAll();
    EXPECT_TRUE(FakeSystem::live.empty());
}

// What a screen change frees stays for the next change; what the last change left and this
// one did not take goes back once it is drawn. A cut block's rest is as old as the block.
TEST_F(BlockPoolTest, TheBlocksKeptBeforeAMarkGoBackAndTheLaterOnesStay) {
    BlockPool pool(cutting(), 256 * 1024, 32 * kMiB);
    void* leftover = pool.allocate(kMiB);          // left by the change before
    auto* texture = static_cast<char*>(pool.allocate(6 * kMiB));
    void* tile = pool.allocate(512 * 1024);
    pool.release(leftover);
    pool.release(texture);
    const uint64_t change = pool.mark();  // a change begins
    void* picture = pool.allocate(3 * kMiB);  // the front of the texture; its rest stays old
    EXPECT_EQ(picture, texture);
    pool.release(tile);  // the old screen's tile, dropped during the change
    const std::vector<void*> back = pool.takeKeptBefore(change);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_NE(std::find(back.begin(), back.end(), leftover), back.end());
    EXPECT_NE(std::find(back.begin(), back.end(), texture + 3 * kMiB), back.end());
    EXPECT_EQ(pool.keptBytes(), 512 * 1024u);
    pool.giveBack(back);
    EXPECT_EQ(pool.allocate(512 * 1024), tile);  // the next change takes it again
    EXPECT_TRUE(pool.takeKeptBefore(pool.mark()).empty());
    pool.release(tile);
    pool.release(picture);
    EXPECT_EQ(pool.takeKeptBefore(change).size(), 0u);  // both kept after the mark
    pool.releaseAll();
}

// However long blocks stay kept, the system never holds more than the blocks in use came to
// at the most: a fresh block gives back as many kept bytes first. A seeded run of screens' worth of
// requests and frees, the old blocks going back only at some marks.
TEST_F(BlockPoolTest, TheSystemNeverHoldsMoreThanTheMostInUseAtOnce) {
    for (bool cuts : {false, true}) {
        SCOPED_TRACE(cuts ? "cutting" : "whole blocks");
        FakeSystem::reset();
        BlockPool pool(cuts ? cutting() : system(), 256 * 1024, 48 * kMiB);
        std::vector<std::pair<void*, size_t>> used;
        size_t inUse = 0, most = 0, worst = 0;
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        uint64_t change = pool.mark();
        for (int i = 0; i < 3000; ++i) {
            const uint32_t r = next();
            if (used.empty() || r % 3 != 0) {
                const size_t pages = 65 + next() % (1 + (r % 5 == 0 ? 1536 : 256));  // 256 KiB to 6 MiB
                const size_t n = pages * 4096 - next() % 4096;
                void* p = pool.allocate(n);
                used.emplace_back(p, FakeSystem::usable(p));  // (a kept block may be larger than asked)
                inUse += used.back().second;
            } else {
                const size_t k = next() % used.size();
                pool.release(used[k].first);
                inUse -= used[k].second;
                used.erase(used.begin() + static_cast<ptrdiff_t>(k));
            }
            if (r % 97 == 0) {
                pool.giveBack(pool.takeKeptBefore(change));
                change = pool.mark();
            }
            most = std::max(most, inUse);
            size_t held = 0;
            for (const auto& [p, bytes] : FakeSystem::live) held += bytes;
            worst = std::max(worst, held > most ? held - most : 0);
        }
        EXPECT_EQ(worst, 0u) << "the system held more than the most in use";
        EXPECT_GT(pool.reused(), 100u) << "the run hardly reused a kept block";
        for (const auto& [p, bytes] : used) pool.release(p);
        pool.releaseAll();
    }
}

TEST_F(BlockPoolTest, AZeroedRequestServedByAKeptBlockIsCleared) {
    BlockPool pool(system(), 256 * 1024, 8 * kMiB);
    auto* p = static_cast<unsigned char*>(pool.allocate(kMiB));
    std::memset(p, 0x5a, kMiB);
    pool.release(p);
    auto* q = static_cast<unsigned char*>(pool.allocateZeroed(kMiB - 4096));
    ASSERT_EQ(q, p);
    size_t nonZero = 0;
    for (size_t i = 0; i < kMiB - 4096; ++i) nonZero += q[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    pool.release(q);
}

// Pictures are decoded and textures made on several threads: no block is ever handed to two
// of them at once, and none is lost.
TEST_F(BlockPoolTest, ThreadsNeverShareABlock) {
    BlockPool pool(system(), 256 * 1024, 16 * kMiB);
    std::vector<std::thread> threads;
    std::vector<int> spoiled(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const size_t n = (1 + (i + t) % 2) * 300 * 1024;  // (threads hand blocks of each size on)
                auto* p = static_cast<unsigned char*>(pool.allocate(n));
                std::memset(p, t + 1, n);
                std::this_thread::yield();
                for (size_t k = 0; k < n; k += 4096) spoiled[t] += p[k] != t + 1;
                pool.release(p);
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(spoiled[t], 0) << "thread " << t;
    pool.releaseAll();  // (and TearDown finds every block given back)
}

#if defined(__linux__) && defined(__GLIBC__)
// SDL's own allocations, once the game keeps its large blocks: a freed block serves smaller
// requests piece by piece, and growing or clearing one keeps what SDL expects of realloc and
// calloc.
TEST(SdlLargeBlocks, AFreedBlockIsCutForTheNextRequestsAndReallocKeepsTheBytes) {
    keepLargeBlocks();
    auto* big = static_cast<unsigned char*>(SDL_malloc(6 * kMiB));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0x77, 6 * kMiB);
    SDL_free(big);
    auto* picture = static_cast<unsigned char*>(SDL_malloc(3 * kMiB));
    auto* cleared = static_cast<unsigned char*>(SDL_calloc(1, 2 * kMiB));
    EXPECT_EQ(picture, big);
    EXPECT_EQ(cleared, big + 3 * kMiB);
    size_t nonZero = 0;
    for (size_t i = 0; i < 2 * kMiB; ++i) nonZero += cleared[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    for (size_t i = 0; i < 3 * kMiB; i += 4096) picture[i] = static_cast<unsigned char>(i / 4096);
    auto* grown = static_cast<unsigned char*>(SDL_realloc(picture, 5 * kMiB));
    ASSERT_NE(grown, nullptr);
    size_t lost = 0;
    for (size_t i = 0; i < 3 * kMiB; i += 4096) lost += grown[i] != static_cast<unsigned char>(i / 4096);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(SDL_realloc(grown, 4 * kMiB), grown);  // (smaller: the same block)
    SDL_free(grown);
    SDL_free(cleared);
    void* small = SDL_malloc(100);  // small ones are the C library's, as before
    ASSERT_NE(small, nullptr);
    SDL_free(small);
    releaseBlocksKeptBefore(keptBlocksMark());  // (every kept block back)
}

// How far the process is below its largest: a range made resident and given back leaves that
// much room; made resident again, the room is taken.
TEST(SdlLargeBlocks, TheRoomBelowThePeakIsWhatWasHeldAndGivenBack) {
    constexpr size_t n = 32 * kMiB;
    auto touch = [] {
        void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        std::memset(p, 1, n);
        return p;
    };
    const size_t before = bytesBelowPeak();
    munmap(touch(), n);
    const size_t room = bytesBelowPeak();
    EXPECT_GE(room, n - 2 * kMiB) << "before: " << before;
    void* again = touch();
    EXPECT_LE(bytesBelowPeak(), room - (n - 2 * kMiB));
    munmap(again, n);
}
#endif

// Making a range resident ahead writes nothing into it: every byte stays, whether the range
// starts on a page or not, spans many pages or lies within one; waiting twice is harmless.
TEST(PagesAhead, MakingARangeResidentKeepsEveryByte) {
    for (size_t offset : {size_t(0), size_t(123)})
        for (size_t n : {size_t(100), 5 * kMiB + 77}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << n << " bytes");
            std::vector<unsigned char> buf(offset + n + 8192);
            for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 131 + 7);
            {
                PagesAhead ahead(buf.data() + offset, n);
                ahead.wait();
                ahead.wait();
            }
            size_t changed = 0;
            for (size_t i = 0; i < buf.size(); ++i) changed += buf[i] != static_cast<unsigned char>(i * 131 + 7);
            EXPECT_EQ(changed, 0u);
        }
}

}  // namespace
}  // namespace lp
