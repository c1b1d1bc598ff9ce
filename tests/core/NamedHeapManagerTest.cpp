/*
 * Exercises the named heaps through the calls the game uses: a HeapScope pushes a heap on the
 * calling thread's stack, MemAlloc and MemNew take from the heap on top, and MemFree and MemDelete
 * find the owner from the address, on whichever thread they run. The manager is one object for the
 * whole process, so heaps made by one test stay for the next, and tests compare counters with
 * values read beforehand. Freed blocks may wait in a thread's cache or, in a sanitized build, in a
 * quarantine; tests that depend on the exact state of a heap flush them first. Tests that need a
 * process without game heaps or earlier reports run in a child process.
 */
#include "core/NamedHeapManager.h"
#include "core/HeapPoison.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/MemoryArena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

NamedHeapManager& Manager()
{
    return NamedHeapManager::Instance();
}

NamedHeap* Heap(const char* name)
{
    return Manager().FindHeap(name);
}

// Runs f on a fresh thread, whose heap stack starts empty.
template <typename F> void OnNewThread(F f)
{
    // Joined before returning, so f may capture the caller's locals by reference, and whatever the
    // thread kept in its cache has gone back to the heaps by then.
    std::thread thread(f);
    thread.join();
}

TEST(NamedHeapManagerTest, EngineHeapIsBuiltWithItsPoolsAndIsTheMainThreadsBottomHeap)
{
    NamedHeap* engine = Manager().GetHeap(0);
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->GetName(), "Engine");
    EXPECT_EQ(engine->GetId(), 0);
    EXPECT_EQ(engine->GetTotalBytes(), 0x1000000);
    EXPECT_FALSE(engine->IsFirstFit());
    // Pool k hands out blocks of 16 * (k + 1) bytes, 16 to 128. Each pool has one slot more than
    // the blocks configured for it, which is why other tests subtract 1 to get the number that can
    // be allocated.
    const int32_t blocks[8] = {4000, 12000, 6000, 10000, 8000, 1000, 8000, 2400};
    EXPECT_EQ(engine->GetConfiguredPoolCount(), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(engine->GetPool(k).GetBlockSize(), 16 * (k + 1));
        EXPECT_EQ(engine->GetPool(k).GetSlotCount(), blocks[k] + 1);
    }
    // This runs on the main thread, where Engine was pushed without any scope.
    EXPECT_GE(Manager().GetHeapStackDepth(), 1);
    EXPECT_EQ(Manager().GetCurrentHeap(), engine);
}

TEST(NamedHeapManagerTest, GameHeapsFollowTheTableAndOverflowBecomesTheFallback)
{
    // Tests that need the game heaps make this call themselves, so each can also run alone. When
    // the heaps exist already it does nothing.
    Manager().CreateGameHeaps();
    struct Case
    {
        const char* name;
        int32_t size;
        bool firstFit;
        int32_t pools;
    };
    // The order is the order of ids: a heap's id is its place in this table, and HeapScope(4)
    // further down means Lua.
    const Case cases[] = {
        {"Engine", 0x1000000, false, 8}, {"Effects", 0xA00000, true, 1}, {"FMOD", 0x40000, true, 0},
        {"Havok", 0x2C00000, true, 0},   {"Lua", 0xC00000, true, 8},     {"Overflow", 0x800000, true, 0},
        {"Network", 0x40000, true, 0},   {"UI", 0x40000, true, 0},
    };
    ASSERT_EQ(Manager().GetHeapCount(), 8);
    for (int id = 0; id < 8; ++id) {
        NamedHeap* heap = Manager().GetHeap(id);
        EXPECT_STREQ(heap->GetName(), cases[id].name);
        EXPECT_EQ(heap->GetId(), id);
        EXPECT_EQ(heap->GetTotalBytes(), cases[id].size) << cases[id].name;
        EXPECT_EQ(heap->IsFirstFit(), cases[id].firstFit) << cases[id].name;
        EXPECT_EQ(heap->GetConfiguredPoolCount(), cases[id].pools) << cases[id].name;
        EXPECT_EQ(Heap(cases[id].name), heap);
    }
    // Pools keep the index of their block size even when others are not configured: the single
    // pool of Effects is number 7, with blocks of 128 bytes, and not number 0.
    EXPECT_EQ(Heap("Effects")->GetPool(7).GetSlotCount(), 65537);
    EXPECT_EQ(Heap("Lua")->GetPool(1).GetSlotCount(), 40001);
    EXPECT_EQ(Manager().GetFallbackHeap(), Heap("Overflow"));

    Manager().CreateGameHeaps();
    EXPECT_EQ(Manager().GetHeapCount(), 8) << "a second call creates nothing";
    // Slot 8 can be looked up but holds no heap, so GetHeap returning non-null does not mean the
    // heap was created. An id out of range gives null.
    EXPECT_FALSE(Manager().GetHeap(8)->IsCreated());
    EXPECT_EQ(Manager().GetHeap(20), nullptr);
    EXPECT_EQ(Manager().GetHeap(-1), nullptr);
}

TEST(NamedHeapManagerTest, FindHeapIsExactAndCaseSensitive)
{
    Manager().CreateGameHeaps();
    // Names that differ in case, by a trailing space or by one more letter must all miss, so
    // neither a prefix nor a case-blind comparison would do.
    for (const char* missing : {"Debug", "engine", "Engine ", "", "UIX"})
        EXPECT_EQ(Heap(missing), nullptr) << missing;
    EXPECT_EQ(Heap(nullptr), nullptr);
}

TEST(NamedHeapManagerTest, FindHeapByAddressCoversEachHeapsRange)
{
    Manager().CreateGameHeaps();
    for (const char* name : {"Engine", "Havok", "UI"}) {
        HeapScope scope(name);
        // 300 bytes is past the largest pool block of 128, so the address comes from the general
        // part of the heap.
        void* p = MemAlloc(300);
        EXPECT_EQ(Manager().FindHeapByAddress(p), Heap(name)) << name;
        MemFree(p);
    }
    int local = 0;
    EXPECT_EQ(Manager().FindHeapByAddress(&local), nullptr);
}

TEST(NamedHeapManagerTest, SmallAndLargeRequestsInEngine)
{
    // Blocks this thread held back from earlier tests would leave neighbours of other sizes free.
    Manager().FlushThreadFrees();
    HeapScope scope("Engine");
    NamedHeap* engine = Heap("Engine");
    // Pool 1 takes 17 to 32 bytes; 17 is the smallest request that no longer fits pool 0.
    void* small = MemAlloc(17);
    EXPECT_TRUE(engine->GetPool(1).Contains(small));
    const int32_t before = engine->GetUsedBytes();
    // One byte more than the pools serve. General blocks are rounded up to a multiple of 32, so
    // 129 becomes 160, and with the header of 32 the heap counts 192 bytes. The pool block does
    // not enter this count: freeing both brings it back to the value read while the small one was
    // in use.
    void* large = MemAlloc(129);
    EXPECT_EQ(engine->GetBlockSize(large), 160u);
    EXPECT_EQ(engine->GetUsedBytes() - before, 192);
    MemFree(large);
    MemFree(small);
    EXPECT_EQ(engine->GetUsedBytes(), before);
}

TEST(NamedHeapManagerTest, ScopesNestAndRestoreTheOuterHeap)
{
    Manager().CreateGameHeaps();
    NamedHeap* outer = Manager().GetCurrentHeap();
    const int32_t depth = Manager().GetHeapStackDepth();
    {
        HeapScope ui("UI", "VisualText");
        EXPECT_EQ(Manager().GetCurrentHeap(), Heap("UI"));
        {
            // Scopes may be opened by name or by id; 4 is Lua. Each destructor pops one entry, so
            // they have to end in the reverse order of their start, as nested blocks do.
            HeapScope lua(4);
            EXPECT_EQ(Manager().GetCurrentHeap(), Heap("Lua"));
            EXPECT_EQ(lua.GetHeap(), Heap("Lua"));
            void* p = MemAlloc(40);
            EXPECT_EQ(Manager().FindHeapByAddress(p), Heap("Lua"));
            MemFree(p);
        }
        EXPECT_EQ(Manager().GetCurrentHeap(), Heap("UI"));
    }
    EXPECT_EQ(Manager().GetCurrentHeap(), outer);
    EXPECT_EQ(Manager().GetHeapStackDepth(), depth);
}

TEST(NamedHeapManagerTest, ScopeWithAnUnknownNameOrIdChangesNothing)
{
    Manager().CreateGameHeaps();
    NamedHeap* outer = Manager().GetCurrentHeap();
    const int32_t depth = Manager().GetHeapStackDepth();
    {
        // None of these finds a heap, so none pushes. Their destructors must then pop nothing
        // either, or they would take away the outer heap; that is what the checks after the block
        // are for.
        HeapScope byName("Debug");
        HeapScope byNull(static_cast<const char*>(nullptr));
        HeapScope noHeap(255);
        HeapScope negative(-1);
        HeapScope emptySlot(8);
        for (const HeapScope* scope : {&byName, &byNull, &noHeap, &negative, &emptySlot})
            EXPECT_EQ(scope->GetHeap(), nullptr);
        EXPECT_EQ(Manager().GetCurrentHeap(), outer);
        EXPECT_EQ(Manager().GetHeapStackDepth(), depth);
    }
    EXPECT_EQ(Manager().GetCurrentHeap(), outer);
    EXPECT_EQ(Manager().GetHeapStackDepth(), depth);
}

// Takes everything a heap has, largest pieces first (after this thread's held-back frees are
// back in it).
std::vector<void*> Exhaust(NamedHeap* heap)
{
    Manager().FlushThreadFrees();
    std::vector<void*> taken;
    // The heap is asked directly, so no fallback steps in and null means it has no piece of that
    // size left. Going from 1 MiB down, each size fills the gaps the previous one left. The last,
    // 129, is the smallest request past the pools, so the pools of a heap that has them stay
    // untouched.
    for (size_t size : {size_t{1} << 20, size_t{1} << 16, size_t{1} << 12, size_t{256}, size_t{129}}) {
        while (void* p = heap->Allocate(size))
            taken.push_back(p);
    }
    return taken;
}

TEST(NamedHeapManagerTest, FullHeapIsServedByTheGivenFallbackThenOverflow)
{
    Manager().CreateGameHeaps();
    NamedHeap* effects = Heap("Effects");
    std::vector<void*> taken = Exhaust(effects);
    {
        HeapScope scope("Effects");
        // 150 bytes needs the general part, which is now empty, so the request moves on to the
        // fallback heap.
        void* p = MemAlloc(150);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Manager().FindHeapByAddress(p), Heap("Overflow"));
        MemFree(p);

        // The heap passed here replaces Overflow as the fallback for this one request. The current
        // heap, Effects, is still tried first.
        void* q = Manager().Allocate(150, Heap("Network"));
        EXPECT_EQ(Manager().FindHeapByAddress(q), Heap("Network"));
        MemFree(q);

        void* pooled = MemAlloc(120);
        EXPECT_TRUE(effects->GetPool(7).Contains(pooled)) << "its pool still serves";
        MemFree(pooled);
    }
    for (void* p : taken)
        effects->Free(p);
}

TEST(NamedHeapManagerTest, RequestNothingCanServeFailsWithNull)
{
    Manager().CreateGameHeaps();
    HeapScope scope("FMOD");
    // 1 TiB is far more than any heap holds. In the next line four bytes for each of SIZE_MAX / 2
    // entries no longer fits in size_t, so the size has to be checked before it is multiplied.
    EXPECT_EQ(MemAlloc(size_t{1} << 40), nullptr);
    EXPECT_EQ(MemAllocArray(SIZE_MAX / 2), nullptr);
}

TEST(NamedHeapManagerTest, ThreadThatNeverPushedAllocatesFromOverflow)
{
    Manager().CreateGameHeaps();
    // Heap stacks belong to threads: the new one starts at depth 0 whatever the main thread has
    // pushed, and an empty stack means the fallback heap.
    OnNewThread([] {
        EXPECT_EQ(Manager().GetHeapStackDepth(), 0);
        EXPECT_EQ(Manager().GetCurrentHeap(), Heap("Overflow"));
        void* p = MemAlloc(64);
        EXPECT_EQ(Manager().FindHeapByAddress(p), Heap("Overflow"));
        MemFree(p);
    });
}

TEST(NamedHeapManagerDeathTest, WithoutGameHeapsAnEmptyStackOrAFullHeapFails)
{
    // This style starts the test program again for the child instead of only forking, so heaps
    // made by earlier tests are not inherited. Inside, 32 MiB is more than the 16 MiB of Engine,
    // and with no fallback heap it must fail. The result travels back as the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so the game heaps do not exist yet.
    EXPECT_EXIT(
        {
            bool ok = Manager().GetFallbackHeap() == nullptr;
            std::thread thread([&ok] { ok = ok && Manager().GetCurrentHeap() == nullptr && MemAlloc(16) == nullptr; });
            thread.join();
            ok = ok && MemAlloc(size_t{32} << 20) == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NamedHeapManagerTest, StackPastItsDepthIsServedByTheFallbackAndStaysBalanced)
{
    Manager().CreateGameHeaps();
    // On a thread of its own, since the extra pops would also take Engine off the main thread's
    // stack.
    OnNewThread([] {
        NamedHeapManager& manager = Manager();
        // Fills the stack exactly. The last index, 31, is odd, so UI is on top with Lua below it.
        for (int i = 0; i < NamedHeapManager::HeapStackDepth; ++i)
            manager.PushHeap(Heap(i % 2 ? "UI" : "Lua"));
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("UI"));
        manager.PushHeap(Heap("Network"));
        manager.PushHeap(Heap("Network"));
        // Pushes past the limit are counted but not stored: 32 + 2 = 34. The count lets an equal
        // number of pops cancel them before a stored entry is touched.
        EXPECT_EQ(manager.GetHeapStackDepth(), 34);
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("Overflow"));
        manager.PopHeap();
        manager.PopHeap();
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("UI")) << "the refused pushes did not overwrite the stack";
        manager.PopHeap();
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("Lua"));
        // 31 entries are left, so the last nine pops find the stack empty. They must leave the
        // depth at 0; below that, the next push would not be seen as the current heap.
        for (int i = 0; i < 40; ++i)
            manager.PopHeap();
        EXPECT_EQ(manager.GetHeapStackDepth(), 0);
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("Overflow"));
        manager.PushHeap(Heap("Lua"));
        EXPECT_EQ(manager.GetCurrentHeap(), Heap("Lua"));
        manager.PopHeap();
    });
}

TEST(NamedHeapManagerTest, FreeAndReallocIgnoreAddressesNoHeapOwns)
{
    int local[16] = {};
    MemFree(nullptr);
    MemFree(local);
    // A resize of memory no heap owns gives null and neither reads nor changes it, so the array
    // keeps its zeros.
    EXPECT_EQ(MemRealloc(local, 128), nullptr);
    EXPECT_EQ(local[0], 0);
}

TEST(NamedHeapManagerTest, ReallocMovesToOverflowWhenTheOwningHeapIsFull)
{
    Manager().CreateGameHeaps();
    NamedHeap* fmod = Heap("FMOD");
    HeapScope scope("FMOD");
    char* block = static_cast<char*>(MemAlloc(1000));
    ASSERT_EQ(Manager().FindHeapByAddress(block), fmod);
    for (int i = 0; i < 1000; ++i)
        block[i] = static_cast<char>(i);
    // Filled after the block was made, so the block can neither grow in place nor move within
    // FMOD.
    std::vector<void*> taken = Exhaust(fmod);
    const int32_t used = fmod->GetUsedBytes();

    // The new block comes from Overflow although FMOD is the current heap and the owner. The old
    // contents are copied before the old block is freed, and 1000 rounded up to 1024, plus a
    // header of 32, leaves FMOD's count.
    char* moved = static_cast<char*>(MemRealloc(block, 5000));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Manager().FindHeapByAddress(moved), Heap("Overflow"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i));
    EXPECT_EQ(fmod->GetUsedBytes(), used - 1024 - 32) << "the old block was freed in its heap";

    // Shrinking keeps the address. The failed resize after it returns null but leaves the block
    // alive, so it is still freed through the old pointer; storing that null over the only pointer
    // would lose the block.
    char* shrunk = static_cast<char*>(MemRealloc(moved, 100));
    EXPECT_EQ(shrunk, moved);
    EXPECT_EQ(MemRealloc(shrunk, size_t{1} << 40), nullptr);
    MemFree(shrunk);
    for (void* p : taken)
        MemFree(p);
}

TEST(NamedHeapManagerTest, ReallocOfNullAllocatesInTheCurrentHeap)
{
    Manager().CreateGameHeaps();
    HeapScope scope("Network");
    void* p = MemRealloc(nullptr, 300);
    EXPECT_EQ(Manager().FindHeapByAddress(p), Heap("Network"));
    MemFree(p);
}

TEST(NamedHeapManagerTest, AllocArrayTakesFourBytesPerEntry)
{
    // Earlier tests' frees held back by a sanitized build would change which block fits.
    Manager().FlushThreadFrees();
    HeapScope scope("Engine");
    // 10 entries take 40 bytes and get a 48-byte block of pool 2. The 100 entries below take 400
    // bytes, rounded up to 13 * 32 = 416.
    void* p = MemAllocArray(10);
    EXPECT_EQ(Heap("Engine")->GetBlockSize(p), 48u);
    MemFree(p);
    void* q = MemAllocArray(100);
    EXPECT_EQ(Heap("Engine")->GetBlockSize(q), 416u);
    MemFree(q);
}

TEST(NamedHeapManagerTest, BlocksMayBeFreedOnAnotherThread)
{
    Manager().CreateGameHeaps();
    NamedHeap* lua = Heap("Lua");
    const int32_t used = lua->GetUsedBytes();
    std::vector<void*> blocks;
    {
        HeapScope scope("Lua");
        // Two sizes for the pools and two for the general part of the heap.
        for (size_t size : {8, 100, 500, 5000})
            blocks.push_back(MemNew(size));
    }
    // This thread has no scope, so the owner can come only from the address. The pool counts are
    // read after it has ended.
    OnNewThread([&blocks] {
        for (void* p : blocks)
            MemDelete(p);
    });
    EXPECT_EQ(lua->GetUsedBytes(), used);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(lua->GetPool(k).GetUsed(), 0);
}

// The global new of the game: the engine's own code on a thread with a heap scope is served by
// the heaps, other libraries and threads that never entered a scope by the C library; delete
// finds the right one on any thread. ASan reports a block freed by the wrong allocator and LSan
// one never freed.
TEST(NamedHeapManagerTest, NewServesScopedEngineCodeFromTheHeapsAndTheRestFromTheSystem)
{
    Manager().CreateGameHeaps();
    struct Case
    {
        const char* who;
        bool engineCode;
        bool threadWithoutScope;
        size_t alignment;
        bool fromHeaps;
    };
    const Case cases[] = {
        {"engine code", true, false, 16, true},
        {"engine code, wide alignment", true, false, 64, true},
        {"another library", false, false, 16, false},
        {"another library, wide alignment", false, false, 256, false},
        {"a thread without a scope", true, true, 16, false},
        {"a thread without a scope, wide alignment", true, true, 64, false},
    };
    NamedHeap* lua = Heap("Lua");
    const int32_t used = lua->GetUsedBytes();
    for (const Case& c : cases) {
        std::vector<void*> blocks;
        auto allocate = [&] {
            // A size of 0 must still give a pointer that is not null, as operator new promises.
            for (size_t size : {0, 24, 700, 5000}) {
                void* p = MemNew(size, c.alignment, c.engineCode);
                ASSERT_NE(p, nullptr) << c.who;
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.who;
                EXPECT_EQ(Manager().Owns(p), c.fromHeaps) << c.who << ", " << size << " bytes";
                if (c.fromHeaps) {
                    EXPECT_EQ(Manager().FindHeapByAddress(p), lua) << c.who;
                }
                // Writing each requested byte brings out a block shorter than asked for, at least
                // under the sanitizer.
                std::memset(p, 0xAB, size);
                blocks.push_back(p);
            }
        };
        if (c.threadWithoutScope) {
            // The blocks are made on a thread with an empty heap stack, which for MemNew means the
            // system allocator. MemAlloc on such a thread would use Overflow.
            OnNewThread(allocate);
        } else {
            HeapScope scope("Lua");
            allocate();
        }
        // Freed on another thread than the one that made them.
        if (c.threadWithoutScope) {
            for (void* p : blocks)
                MemDelete(p, c.alignment);
        } else {
            OnNewThread([&] {
                for (void* p : blocks)
                    MemDelete(p, c.alignment);
            });
        }
        EXPECT_EQ(lua->GetUsedBytes(), used) << c.who;
    }
    MemDelete(nullptr);
    MemDelete(nullptr, 64);
}

// 64 MiB is more than any heap holds, so each of the three requests goes to the system allocator.
// The pattern runs from the start to the end of the child's stderr, so a second report, for the
// repeated size or for the other alignment, would not match.
TEST(NamedHeapManagerDeathTest, NewTheHeapsCannotServeIsReportedOnceAndServedByTheSystem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that nothing was reported yet.
    EXPECT_EXIT(
        {
            Manager().CreateGameHeaps();
            HeapScope scope("UI");
            const size_t size = size_t{64} << 20;
            bool ok = true;
            for (size_t alignment : {16, 16, 128}) {
                auto* p = static_cast<unsigned char*>(MemNew(size, alignment));
                ok = ok && p != nullptr && !Manager().Owns(p) && reinterpret_cast<uintptr_t>(p) % alignment == 0;
                if (p != nullptr) {
                    // Touching the first and the last byte shows that the block has its full
                    // length.
                    p[0] = 1;
                    p[size - 1] = 1;
                }
                MemDelete(p, alignment);
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^Memory: heap \"UI\" and the fallback heap could not serve a request of 67108864 bytes; such requests "
        "now go to the system allocator\\.\n$");
}

TEST(NamedHeapManagerTest, ConcurrentAllocationKeepsEachHeapsCounts)
{
    Manager().CreateGameHeaps();
    NamedHeap* lua = Heap("Lua");
    const int32_t used = lua->GetUsedBytes();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([t] {
            HeapScope scope("Lua");
            std::vector<unsigned char*> live;
            for (int i = 0; i < 3000; ++i) {
                // Sizes run from 1 to 700, so both the pools and the general part are used. The
                // first byte holds the thread's number; if a block were handed to two threads, one
                // mark would overwrite the other.
                const size_t size = static_cast<size_t>((i * 37 + t * 11) % 700 + 1);
                auto* p = static_cast<unsigned char*>(MemAlloc(size));
                ASSERT_NE(p, nullptr);
                p[0] = static_cast<unsigned char>(t);
                live.push_back(p);
                // Every third round frees a block from the middle of the list, so 2000 of 3000 are
                // still live at the end and frees do not simply follow the order of allocation.
                if (i % 3 == 2) {
                    unsigned char* q = live[live.size() / 2];
                    ASSERT_EQ(q[0], static_cast<unsigned char>(t));
                    MemFree(q);
                    live.erase(live.begin() + static_cast<long>(live.size() / 2));
                }
            }
            for (unsigned char* p : live)
                MemFree(p);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(lua->GetUsedBytes(), used);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(lua->GetPool(k).GetUsed(), 0);
}

TEST(NamedHeapManagerTest, EveryPoolAndGeneralBlockIsFoundAgainWhenFreed)
{
    // All of every "Engine" pool, so blocks at each pool's edges are freed too, and general
    // blocks in between; freed in a scrambled order.
    HeapScope scope("Engine");
    NamedHeap* engine = Heap("Engine");
    const int32_t used = engine->GetUsedBytes();
    int32_t poolUsed[8];
    std::vector<void*> blocks;
    for (int k = 0; k < 8; ++k) {
        // Engine may have blocks in use from before, so each pool is filled from its present count
        // and must return to that count, not to 0.
        poolUsed[k] = engine->GetPool(k).GetUsed();
        const int32_t count = engine->GetPool(k).GetSlotCount() - 1 - engine->GetPool(k).GetUsed();
        for (int32_t i = 0; i < count; ++i) {
            // The sizes go through the whole range of the pool: for k = 1 they are 17 to 32.
            blocks.push_back(MemAlloc(static_cast<size_t>(16 * k + 1 + i % 16)));
            ASSERT_TRUE(engine->GetPool(k).Contains(blocks.back())) << "pool " << k << " block " << i;
        }
        EXPECT_EQ(engine->GetPool(k).GetUsed(), engine->GetPool(k).GetSlotCount() - 1);
        for (size_t size : {size_t{129}, size_t{4000}})
            blocks.push_back(MemAlloc(size));
    }
    // A fixed scramble, the same in each run: block i changes places with block i * 7919 modulo
    // the count.
    for (size_t i = 0; i < blocks.size(); ++i)
        std::swap(blocks[i], blocks[(i * 7919) % blocks.size()]);
    for (void* p : blocks)
        MemFree(p);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(engine->GetPool(k).GetUsed(), poolUsed[k]) << "pool " << k;
    EXPECT_EQ(engine->GetUsedBytes(), used);
}

TEST(NamedHeapManagerTest, BlocksCachedByOneThreadGoBackWhenAnotherFindsThePoolDry)
{
    Manager().CreateGameHeaps();
    NamedHeap* effects = Heap("Effects");
    const SmallBlockPool& pool = effects->GetPool(7);
    HeapScope scope("Effects");
    // This thread's cache holds blocks of the pool after a few allocations and frees.
    std::vector<void*> mine;
    for (int i = 0; i < 8; ++i)
        mine.push_back(MemAlloc(120));
    for (void* p : mine)
        MemFree(p);
    std::vector<void*> theirs;
    bool fellThrough = false;
    OnNewThread([&] {
        HeapScope other("Effects");
        // Everything the pool has left; the next request finds it dry.
        while (pool.GetUsed() < pool.GetSlotCount() - 1 - 64) {
            void* p = MemAlloc(120);
            ASSERT_TRUE(pool.Contains(p));
            theirs.push_back(p);
        }
        // The last 64 are left to this loop, which accepts a block from elsewhere: those kept by
        // the first thread may be out of reach. If the ASSERT above ends the lambda early,
        // fellThrough stays false and the test stops there.
        for (;;) {
            void* p = MemAlloc(120);
            theirs.push_back(p);
            if (!pool.Contains(p)) {
                fellThrough = true;
                break;
            }
        }
    });
    ASSERT_TRUE(fellThrough);
    // The next free here gives back what this thread kept, and the pool serves again.
    void* extra = effects->Allocate(200);
    MemFree(extra);
    void* own = MemAlloc(120);
    MemFree(own);
    // The other thread's blocks are still held in theirs, so a pool block can come only from those
    // the first thread gave back.
    OnNewThread([&] {
        HeapScope other("Effects");
        void* p = MemAlloc(120);
        EXPECT_TRUE(pool.Contains(p)) << "the blocks this thread held were given back";
        MemFree(p);
    });
    for (void* p : theirs)
        MemFree(p);
    EXPECT_EQ(pool.GetUsed(), 0);
}

// Frees that a sanitized build's quarantine holds back reach the thread's cache once as many
// frees have followed as it holds.
void PushOutOfTheQuarantine()
{
    // Each round frees its block at once, so this adds frees without keeping memory.
    for (int i = 0; i < NamedHeapManager::QuarantineLength; ++i)
        MemFree(MemAlloc(16));
}

// A free block of the heap's free list whose payload holds the address.
bool IsInAFreeBlock(const NamedHeap& heap, const void* address)
{
    const char* p = static_cast<const char*>(address);
    // The payload begins a header's length after the block. The test is for lying inside it, not
    // for equal addresses, so a block that has become part of a larger free one is found too. No
    // lock is taken here: other threads must not use the heap during the walk.
    for (const HeapBlockHeader* block = heap.GetFreeListHead(); block; block = heap.GetNextFree(block)) {
        const char* payload = reinterpret_cast<const char*>(block) + NamedHeap::HeaderSize;
        if (p >= payload && p < payload + block->GetPayloadSize())
            return true;
    }
    return false;
}

// Two threads on one heap, each freeing about half of the other's blocks while both allocate:
// every block keeps its owner's mark until it is freed (none is handed out twice), and once both
// have ended the heap's counts are what they were.
TEST(NamedHeapManagerTest, TwoThreadsFreeingEachOthersBlocksKeepTheHeapsCounts)
{
    Manager().CreateGameHeaps();
    for (const char* name : {"Engine", "Lua", "Effects"}) {
        NamedHeap* heap = Heap(name);
        const int32_t used = heap->GetUsedBytes();
        std::mutex lock;
        // handed[i] holds blocks for thread i to free. They were allocated by the other thread, so
        // they carry the mark 1 - i.
        std::vector<unsigned char*> handed[2];
        auto work = [&](int self) {
            HeapScope scope(name);
            std::vector<unsigned char*> live;
            auto release = [self](unsigned char* p, int owner) {
                EXPECT_EQ(p[0], static_cast<unsigned char>(owner)) << "thread " << self;
                MemFree(p);
            };
            for (int i = 0; i < 6000; ++i) {
                // Pool sizes, cached general sizes and sizes past the caches.
                const size_t size = static_cast<size_t>((i * 7919 + self * 131) % 6000 + 1);
                auto* p = static_cast<unsigned char*>(MemAlloc(size));
                ASSERT_NE(p, nullptr);
                p[0] = static_cast<unsigned char>(self);
                if (i % 2 == 0) {
                    std::lock_guard<std::mutex> guard(lock);
                    handed[1 - self].push_back(p);
                } else {
                    live.push_back(p);
                }
                if (i % 16 == 15) {
                    std::vector<unsigned char*> theirs;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        // The list is swapped out under the lock and its blocks are freed after it
                        // is released, so the threads meet inside the heap and not at this mutex.
                        theirs.swap(handed[self]);
                    }
                    for (unsigned char* q : theirs)
                        release(q, 1 - self);
                    const size_t half = live.size() / 2;
                    for (size_t k = 0; k < half; ++k)
                        release(live[k], self);
                    live.erase(live.begin(), live.begin() + static_cast<long>(half));
                }
            }
            for (unsigned char* p : live)
                release(p, self);
        };
        std::thread first(work, 0);
        std::thread second(work, 1);
        first.join();
        second.join();
        for (int owner = 0; owner < 2; ++owner) {
            // Blocks handed over after the receiver last looked are still here. Both threads have
            // ended, so no lock is needed.
            for (unsigned char* p : handed[owner]) {
                EXPECT_EQ(p[0], static_cast<unsigned char>(1 - owner)) << name;
                MemFree(p);
            }
        }
        EXPECT_EQ(heap->GetUsedBytes(), used) << name;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(heap->GetPool(k).GetUsed(), 0) << name << " pool " << k;
    }
}

// General blocks a thread frees wait in its cache: the heap counts them free while the thread
// runs, serves the thread's next request of the same size with the newest, and has them all in
// its free list once the thread has ended.
TEST(NamedHeapManagerTest, AThreadsFreedGeneralBlocksCountFreeAndGoBackWhenItEnds)
{
    Manager().CreateGameHeaps();
    NamedHeap* engine = Heap("Engine");
    Manager().FlushThreadFrees();
    const int32_t used = engine->GetUsedBytes();
    std::vector<void*> freed;
    // Two latches set the order: cached says the thread has freed its blocks, and checked keeps it
    // from ending until they were looked for in the free list. Waiting on cached also makes the
    // thread's writes to freed visible here.
    std::latch checked(1);
    std::latch cached(1);
    std::thread thread([&] {
        HeapScope scope("Engine");
        for (size_t size : {129, 300, 300, 1000, 4000, 4096})
            freed.push_back(MemAlloc(size));
        // A free block only a header larger than a request is handed out whole, so the two
        // blocks of 300 may differ in size: the request asks for the second one's.
        const uint32_t newest = engine->GetBlockSize(freed[2]);
        for (void* p : freed)
            MemFree(p);
        PushOutOfTheQuarantine();
        // Block sizes are multiples of 32, so 10 bytes less rounds up to the same size. Of the two
        // blocks of 300, freed[2] was freed last.
        void* again = MemAlloc(newest - 10);
        EXPECT_EQ(again, freed[2]) << "the newest block of its size";
        MemFree(again);
        cached.count_down();
        checked.wait();
    });
    cached.wait();
    EXPECT_EQ(engine->GetUsedBytes(), used);
    for (void* p : freed)
        EXPECT_FALSE(IsInAFreeBlock(*engine, p)) << "held by the thread";
    // From here the thread may end, which is when its cache goes back to the heap.
    checked.count_down();
    thread.join();
    for (void* p : freed)
        EXPECT_TRUE(IsInAFreeBlock(*engine, p)) << "given back when the thread ended";
    EXPECT_EQ(engine->GetUsedBytes(), used);
}

// A heap that cannot serve a request first takes back the general blocks every thread holds
// after their frees, so a block cached by a thread still running serves another thread's request
// instead of the fallback heap; a resize that finds the heap full does the same.
TEST(NamedHeapManagerTest, AFullHeapTakesBackTheBlocksOtherThreadsHold)
{
    Manager().CreateGameHeaps();
    NamedHeap* fmod = Heap("FMOD");
    HeapScope scope("FMOD");
    for (bool resize : {false, true}) {
        // What this thread held back of earlier tests' frees is in the heap, so the other
        // thread's requests find room without taking anything back.
        Manager().FlushThreadFrees();
        // Made before the heap is filled, so that the resize below starts from a block FMOD owns.
        void* grown = resize ? MemAlloc(200) : nullptr;
        void* theirs = nullptr;
        std::latch cached(1);
        std::latch done(1);
        std::thread thread([&] {
            HeapScope other("FMOD");
            theirs = MemAlloc(1000);
            MemFree(theirs);
            PushOutOfTheQuarantine();
            cached.count_down();
            // Stays alive until the request has been served; ending sooner would give the block
            // back by itself and prove nothing.
            done.wait();
        });
        cached.wait();
        // Exhaust asks the heap itself, which leaves the other thread's cache alone. The manager's
        // calls in the next line are the ones that take cached blocks back, so the block of 1000
        // is the piece left to serve them.
        std::vector<void*> taken = Exhaust(fmod);
        void* p = resize ? MemRealloc(grown, 1000) : MemAlloc(1000);
        // A resize may grow in place into the block taken back.
        if (!resize) {
            EXPECT_EQ(p, theirs);
        }
        EXPECT_EQ(Manager().FindHeapByAddress(p), fmod) << (resize ? "resize" : "allocation");
        done.count_down();
        thread.join();
        MemFree(p);
        for (void* q : taken)
            fmod->Free(q);
    }
}

// Without the sanitizer's checks, a general block freed twice while it waits in the thread's
// cache is kept once, so two requests never share it.
TEST(NamedHeapManagerTest, AGeneralBlockFreedTwiceIsHandedOutOnce)
{
    if (heappoison::Enabled)
        GTEST_SKIP() << "the sanitized build stops at the second free";
    HeapScope scope("Engine");
    void* p = MemAlloc(700);
    MemFree(p);
    MemFree(p);
    // Both blocks are held at once, so a block cached twice would show up as equal addresses.
    void* first = MemAlloc(700);
    void* second = MemAlloc(700);
    EXPECT_NE(first, second);
    MemFree(first);
    MemFree(second);
}

TEST(MemoryTest, ReservationIsMadeOnceAndPagesCommitInsideIt)
{
    ASSERT_TRUE(ReserveAddressSpace());
    char* base = static_cast<char*>(GetReservedAddressSpace());
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(ReserveAddressSpace());
    EXPECT_EQ(GetReservedAddressSpace(), base);

    MemoryArena arena;
    // Before Init an arena has no buffer and no overflow range, and committing pages in it must
    // fail.
    EXPECT_EQ(arena.GetBuffer(), nullptr);
    EXPECT_EQ(arena.GetOverflowBase(), nullptr);
    EXPECT_FALSE(arena.CommitOverflowPages(0, 4096));

    static char buffer[1024];
    arena.Init(buffer, sizeof(buffer), base + 0x100000, 640 * 1024);
    // Gives the second Init something to clear: the used count has to go from 100 back to 0.
    arena.SetUsed(100);
    arena.Init(buffer, sizeof(buffer), base + 0x100000, 640 * 1024);
    EXPECT_EQ(arena.GetBuffer(), buffer);
    EXPECT_EQ(arena.GetSize(), 1024);
    EXPECT_EQ(arena.GetUsed(), 0);
    EXPECT_EQ(arena.GetOverflowSize(), 640 * 1024);
    EXPECT_EQ(arena.GetOverflowUsed(), 0);

    // Offsets count from the arena's overflow base, 1 MiB into the reservation. With pages of 4
    // KiB the 5000 bytes reach into a second page, and the memset would fault if just the first
    // were committed.
    ASSERT_TRUE(arena.CommitOverflowPages(8192, 5000));
    char* page = base + 0x100000 + 8192;
    std::memset(page, 0x5A, 5000);
    EXPECT_EQ(page[4999], 0x5A);
    struct Range
    {
        int32_t offset;
        int32_t size;
    };
    // A negative offset, an empty range, a start right at the end, and a range that begins inside
    // but ends at 700 KiB of 640.
    for (Range bad : {Range{-1, 10}, Range{0, 0}, Range{640 * 1024, 1}, Range{600 * 1024, 100 * 1024}})
        EXPECT_FALSE(arena.CommitOverflowPages(bad.offset, bad.size)) << bad.offset << "+" << bad.size;
}

TEST(MemoryTest, AllocateVirtualMemoryGivesZeroedWritablePages)
{
    const size_t size = 34u * 1024u * 1024u;
    auto* block = static_cast<unsigned char*>(AllocateVirtualMemory(size));
    ASSERT_NE(block, nullptr);
    // The first and the last byte stand for the whole block: zero on arrival, and writable to its
    // very end.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    block[size - 1] = 1;
    EXPECT_EQ(AllocateVirtualMemory(0), nullptr);
}

} // namespace
