/*
 * Checks NamedHeap, a heap that serves requests from one block of memory through a free list and
 * optional pools of small blocks. Tests drive Allocate, Reallocate, Free and AddPool, then compare
 * sizes, addresses and counters with worked values. ExpectConsistent re-derives the heap's state
 * from its block chain and free list, and is called after steps that split, join or move blocks.
 * The fixtures hold a heap that Make must initialize first, while tests that need other settings
 * build their own heap. The last group runs seeded random operations, against a reference search
 * or against remembered block contents.
 */
#include "core/NamedHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The worked numbers below need this to be 32: a leftover of 64 bytes, for example, becomes a
// header plus a free payload of 32.
constexpr uint32_t Header = NamedHeap::HeaderSize;

// Walks the address chain and the free list and checks that they agree with each other
// and with the heap's counters.
void ExpectConsistent(const NamedHeap& heap)
{
    // Covered adds up every block and used only the live ones, headers included, so both can be
    // held against the heap's own counters at the end. A failed ASSERT leaves only this helper;
    // the calling test runs on.
    uint32_t covered = 0;
    uint32_t used = 0;
    int freeBlocks = 0;
    const HeapBlockHeader* prev = nullptr;
    for (const HeapBlockHeader* block = heap.GetFirstBlock(); block; block = heap.GetNextBlock(block)) {
        ASSERT_EQ(block->m_guardFront, HeapBlockHeader::Guard);
        ASSERT_EQ(block->m_guardBack, HeapBlockHeader::Guard);
        ASSERT_EQ(block->GetPayloadSize() % 32, 0u);
        if (prev) {
            // Blocks must lie end to end: the next header starts exactly where the previous
            // payload stops. A gap or overlap would mean a split or join wrote a wrong size.
            ASSERT_EQ(reinterpret_cast<const char*>(prev) + Header + prev->GetPayloadSize(),
                      reinterpret_cast<const char*>(block));
            ASSERT_FALSE(!prev->IsInUse() && !block->IsInUse()) << "two free neighbours left uncoalesced";
        }
        covered += Header + block->GetPayloadSize();
        if (block->IsInUse())
            used += Header + block->GetPayloadSize();
        else
            ++freeBlocks;
        prev = block;
    }
    EXPECT_EQ(covered, static_cast<uint32_t>(heap.GetUsableBytes()));
    // Bytes lost to alignment (total minus usable) count as used from the start, so they are added
    // to the sum of the live blocks.
    EXPECT_EQ(used + heap.GetTotalBytes() - heap.GetUsableBytes(), static_cast<uint32_t>(heap.GetUsedBytes()));
    int listed = 0;
    for (const HeapBlockHeader* block = heap.GetFreeListHead(); block; block = heap.GetNextFree(block)) {
        ASSERT_FALSE(block->IsInUse());
        // The bound also ends the walk if the free list has become a cycle; without it a damaged
        // link could loop forever.
        ASSERT_LE(++listed, freeBlocks);
    }
    EXPECT_EQ(listed, freeBlocks);
}

// Counts the blocks on the free list and, if sizes is given, appends their payload sizes in list
// order. The vector is not cleared first.
uint32_t FreePayloads(const NamedHeap& heap, std::vector<uint32_t>* sizes = nullptr)
{
    uint32_t count = 0;
    for (const HeapBlockHeader* block = heap.GetFreeListHead(); block; block = heap.GetNextFree(block)) {
        if (sizes)
            sizes->push_back(block->GetPayloadSize());
        ++count;
    }
    return count;
}

class NamedHeapTest : public ::testing::Test {
protected:
    // The assertion returns from Make only, so a test whose heap failed to initialize still runs
    // its next lines.
    void Make(uint32_t size, bool firstFit) { ASSERT_TRUE(m_heap.Initialize("Test", size, firstFit, 3)); }
    // Takes the alignment loss back out of the used bytes, so a fresh heap gives 0 and differences
    // show just blocks and pool storage.
    int32_t UsedGeneral() const { return m_heap.GetUsedBytes() - (m_heap.GetTotalBytes() - m_heap.GetUsableBytes()); }

    NamedHeap m_heap;
};

TEST_F(NamedHeapTest, InitializeMakesOneFreeBlockOfTheAlignedRange)
{
    // The odd size forces a loss from alignment: at most 31 bytes at the front and 31 at the end.
    // Of 4103 bytes at least 4041 remain, and as the usable size is a multiple of 32, that means
    // 4064 or more.
    Make(4096 + 7, true);
    EXPECT_STREQ(m_heap.GetName(), "Test");
    EXPECT_EQ(m_heap.GetId(), 3);
    EXPECT_EQ(m_heap.GetTotalBytes(), 4096 + 7);
    EXPECT_EQ(m_heap.GetUsableBytes() % 32, 0);
    EXPECT_GE(m_heap.GetUsableBytes(), 4096 + 7 - 31 - 31);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_heap.GetFirstBlock()) % 32, 0u);
    ASSERT_EQ(FreePayloads(m_heap), 1u);
    EXPECT_EQ(m_heap.GetFreeListHead()->GetPayloadSize(), static_cast<uint32_t>(m_heap.GetUsableBytes()) - Header);
    EXPECT_EQ(m_heap.GetUsedBytes(), m_heap.GetTotalBytes() - m_heap.GetUsableBytes());
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapTest, NameIsCutToSixtyThreeCharacters)
{
    const std::string longName(100, 'n');
    ASSERT_TRUE(m_heap.Initialize(longName.c_str(), 1024, true, 0));
    EXPECT_EQ(std::strlen(m_heap.GetName()), 63u);
}

TEST(NamedHeapSetup, RefusedOrTooSmallBlockLeavesAHeapThatServesNothing)
{
    // 32 bytes would hold a header and no payload, and the last size is one past the allowed
    // maximum. After each refusal every call must still be harmless and report failure.
    for (uint32_t size : {0u, 32u, NamedHeap::MaxHeapSize + 1}) {
        NamedHeap heap;
        EXPECT_FALSE(heap.Initialize("Small", size, true, 1)) << size;
        EXPECT_FALSE(heap.IsCreated());
        EXPECT_EQ(heap.Allocate(16), nullptr);
        EXPECT_EQ(heap.Reallocate(nullptr, 16), nullptr);
        EXPECT_FALSE(heap.AddPool(16, 1));
        int local = 0;
        EXPECT_FALSE(heap.ContainsAddress(&local));
        heap.Free(nullptr);
    }
    // A second Initialize must fail without touching the first heap, which the unchanged name
    // shows.
    NamedHeap twice;
    ASSERT_TRUE(twice.Initialize("Twice", 1024, true, 1));
    EXPECT_FALSE(twice.Initialize("Again", 1024, true, 1));
    EXPECT_STREQ(twice.GetName(), "Twice");
}

TEST_F(NamedHeapTest, GeneralBlocksAreAlignedAndCountPayloadPlusHeader)
{
    Make(64 * 1024, true);
    struct Case
    {
        size_t request;
        uint32_t payload;
    };
    // Payloads round up to a multiple of 32: 129 gives 160, 160 stays, 161 gives 192. A request
    // for 0 still returns an address, of a block made up of its header alone, so it costs 32
    // bytes.
    const Case cases[] = {{129, 160}, {160, 160}, {161, 192}, {1000, 1024}, {0, 0}};
    for (const Case& c : cases) {
        const int32_t before = UsedGeneral();
        void* p = m_heap.Allocate(c.request);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        EXPECT_TRUE(m_heap.ContainsAddress(p));
        EXPECT_EQ(m_heap.GetBlockSize(p), c.payload) << c.request;
        EXPECT_EQ(UsedGeneral() - before, static_cast<int32_t>(c.payload + Header)) << c.request;
        m_heap.Free(p);
        EXPECT_EQ(UsedGeneral(), before);
        ExpectConsistent(m_heap);
    }
}

TEST_F(NamedHeapTest, RequestLargerThanTheHeapFails)
{
    Make(4096, true);
    EXPECT_EQ(m_heap.Allocate(4096), nullptr);
    // This size does not fit in 32 bits. Cut down to 32 bits it would become 0 and succeed, so the
    // limit has to be checked on the full value.
    EXPECT_EQ(m_heap.Allocate(static_cast<size_t>(1) << 40), nullptr);
    // The largest request that can work is the usable range less one header. It takes the whole
    // heap, so even a single byte fails afterwards.
    EXPECT_NE(m_heap.Allocate(static_cast<size_t>(m_heap.GetUsableBytes()) - Header), nullptr);
    EXPECT_EQ(m_heap.Allocate(1), nullptr);
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapTest, SmallRequestsComeFromThePoolOfTheirSixteenByteClass)
{
    Make(256 * 1024, false);
    // Pool k serves blocks of 16 * (k + 1) bytes, so these eight calls fill indices 0 to 7.
    for (int size = 16; size <= 128; size += 16)
        ASSERT_TRUE(m_heap.AddPool(size, 10));
    EXPECT_EQ(m_heap.GetConfiguredPoolCount(), 8);
    const int32_t generalBefore = UsedGeneral();
    struct Case
    {
        size_t request;
        int pool;
    };
    // The pool index is (request - 1) / 16: 16 gives 0, 17 gives 1, 100 gives 6 (the 112-byte
    // class) and 128 gives 7.
    const Case cases[] = {{1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {100, 6}, {112, 6}, {113, 7}, {128, 7}};
    for (const Case& c : cases) {
        void* p = m_heap.Allocate(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(m_heap.GetPool(c.pool).Contains(p)) << c.request;
        EXPECT_EQ(m_heap.GetBlockSize(p), static_cast<uint32_t>(16 * (c.pool + 1)));
        EXPECT_EQ(m_heap.GetPool(c.pool).GetUsed(), 1);
        m_heap.Free(p);
        EXPECT_EQ(m_heap.GetPool(c.pool).GetUsed(), 0);
    }
    // The storage of the pools was counted when AddPool took it from the heap, before
    // generalBefore was read, so serving from it changes nothing.
    EXPECT_EQ(UsedGeneral(), generalBefore) << "pool blocks are not counted as used bytes";
    // 129 is the first size past the largest class, so it goes to the free list although every
    // pool has room.
    void* general = m_heap.Allocate(129);
    EXPECT_EQ(m_heap.GetBlockSize(general), 160u);
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(m_heap.GetPool(k).Contains(general));
}

TEST_F(NamedHeapTest, PoolStorageComesFromTheHeapAndHandsOutBlocksInAddressOrder)
{
    Make(64 * 1024, true);
    const int32_t before = UsedGeneral();
    // Five blocks need six slots because slot 0 is kept back. 48 * 6 is 288, already a multiple of
    // 32, and the storage costs one more header.
    ASSERT_TRUE(m_heap.AddPool(48, 5));
    EXPECT_EQ(UsedGeneral() - before, static_cast<int32_t>(Header + 288)) << "48 x 6 bytes rounded to 32";
    const SmallBlockPool& pool = m_heap.GetPool(2);
    EXPECT_EQ(pool.GetSlotCount(), 6);
    char* first = static_cast<char*>(m_heap.Allocate(40));
    char* second = static_cast<char*>(m_heap.Allocate(40));
    EXPECT_EQ(second - first, 48);
    // The first block handed out is slot 1, so 48 bytes before it is slot 0, which Contains must
    // reject.
    EXPECT_FALSE(pool.Contains(first - 48)) << "slot 0 lies at storage begin and is never handed out";
}

TEST_F(NamedHeapTest, ExhaustedPoolOrMissingClassFallsThroughToTheFreeList)
{
    Make(256 * 1024, false);
    ASSERT_TRUE(m_heap.AddPool(16, 4000));
    std::vector<void*> blocks;
    // Draws the pool down to its last block, so the next 16-byte request has to come from the free
    // list, where it is rounded up to 32.
    for (int i = 0; i < 4000; ++i) {
        blocks.push_back(m_heap.Allocate(16));
        ASSERT_TRUE(m_heap.GetPool(0).Contains(blocks.back()));
    }
    void* overflow = m_heap.Allocate(16);
    ASSERT_NE(overflow, nullptr);
    EXPECT_FALSE(m_heap.GetPool(0).Contains(overflow));
    EXPECT_EQ(m_heap.GetBlockSize(overflow), 32u);

    const uint32_t freeBlocks = FreePayloads(m_heap);
    const int32_t general = UsedGeneral();
    m_heap.Free(blocks[1234]);
    EXPECT_EQ(FreePayloads(m_heap), freeBlocks) << "a pool block goes back to its pool";
    EXPECT_EQ(UsedGeneral(), general);
    // The pool was full before blocks[1234] was returned, so that is its one free slot and a
    // 9-byte request must get exactly this address.
    EXPECT_EQ(m_heap.Allocate(9), blocks[1234]);

    // 20 bytes belong to the 32-byte class, which has no pool in this heap.
    void* noPool = m_heap.Allocate(20);
    EXPECT_EQ(m_heap.GetBlockSize(noPool), 32u);
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapTest, AddPoolRefusesWhatItCannotServe)
{
    Make(8 * 1024, true);
    struct Case
    {
        int32_t blockSize;
        int32_t blockCount;
    };
    // In turn: zero, below 16, not a multiple of 16, above 128, no blocks, a negative count, and a
    // valid class whose 1001 slots of 64 bytes exceed the 8 KB heap.
    const Case refused[] = {{0, 4}, {8, 4}, {20, 4}, {144, 4}, {32, 0}, {32, -1}, {64, 1000}};
    for (const Case& c : refused)
        EXPECT_FALSE(m_heap.AddPool(c.blockSize, c.blockCount)) << c.blockSize << " x " << c.blockCount;
    EXPECT_EQ(m_heap.GetConfiguredPoolCount(), 0);
    EXPECT_FALSE(m_heap.GetPool(3).HasStorage()) << "a pool the heap could not hold stays unconfigured";

    ASSERT_TRUE(m_heap.AddPool(32, 4));
    const int32_t used = m_heap.GetUsedBytes();
    EXPECT_FALSE(m_heap.AddPool(32, 8)) << "a pool that has storage is left unchanged";
    EXPECT_EQ(m_heap.GetPool(1).GetSlotCount(), 5);
    EXPECT_EQ(m_heap.GetUsedBytes(), used);
    EXPECT_EQ(m_heap.GetConfiguredPoolCount(), 1);
}

TEST_F(NamedHeapTest, FreeingNeighboursCoalescesThemInEitherOrder)
{
    // The first pass frees a and then b, so b joins the free block before it. The second frees b
    // first, so a joins the one after it.
    for (int order = 0; order < 2; ++order) {
        NamedHeap heap;
        ASSERT_TRUE(heap.Initialize("Coalesce", 8192, true, 0));
        void* a = heap.Allocate(160);
        void* b = heap.Allocate(96);
        // c stays live between the pair and the rest of the heap. Without it the pair would merge
        // into the tail and the exact size could not be checked.
        void* c = heap.Allocate(64);
        ASSERT_NE(c, nullptr);
        (void)c;
        heap.Free(order == 0 ? a : b);
        heap.Free(order == 0 ? b : a);
        std::vector<uint32_t> sizes;
        FreePayloads(heap, &sizes);
        ASSERT_EQ(sizes.size(), 2u);
        // The joined block gains the header of the second one: 160 + 96 + 32 = 288.
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), 160u + 96u + Header), sizes.end()) << order;
        ExpectConsistent(heap);
    }
}

TEST_F(NamedHeapTest, FreeingTheMiddleBlockJoinsBothNeighbours)
{
    Make(8192, true);
    void* a = m_heap.Allocate(64);
    void* b = m_heap.Allocate(64);
    void* c = m_heap.Allocate(64);
    void* d = m_heap.Allocate(64);
    m_heap.Free(a);
    m_heap.Free(c);
    // The three are a, c and the unused tail behind d.
    EXPECT_EQ(FreePayloads(m_heap), 3u);
    m_heap.Free(b);
    std::vector<uint32_t> sizes;
    FreePayloads(m_heap, &sizes);
    ASSERT_EQ(sizes.size(), 2u);
    // Freeing b turns a, b and c into one block; two headers are absorbed, giving 192 + 64 = 256.
    // Freeing d then joins this block to the tail.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 3 * 64u + 2 * Header), sizes.end());
    m_heap.Free(d);
    ASSERT_EQ(FreePayloads(m_heap), 1u);
    EXPECT_EQ(m_heap.GetFreeListHead()->GetPayloadSize(), static_cast<uint32_t>(m_heap.GetUsableBytes()) - Header);
    ExpectConsistent(m_heap);
}

// Leaves three holes of the given payload sizes, separated by live blocks, on the free
// list in that order.
void MakeHoles(NamedHeap& heap, const size_t (&sizes)[3], void** holes)
{
    for (int i = 0; i < 3; ++i) {
        holes[i] = heap.Allocate(sizes[i]);
        // This live block is never freed; it keeps neighbouring holes from joining into one.
        heap.Allocate(32);
    }
    // Fill the rest so that only the holes can serve.
    while (heap.Allocate(32)) {
    }
    // Hole 2 goes first and hole 0 last, so a free list that takes new blocks at its head ends up
    // as 0, 1, 2. The expected hole indices rest on that order.
    for (int i = 2; i >= 0; --i)
        heap.Free(holes[i]);
}

TEST(NamedHeapSearch, BestFitTakesTheFirstSmallestBlockAndFirstFitTheFirstLargeEnough)
{
    struct Case
    {
        // Payload sizes are multiples of 32, so that each hole has exactly the size listed. The
        // request is rounded before the search: 65 becomes 96 and fits hole 0 of 96/64/64 exactly,
        // while 97 becomes 128 and fits none.
        size_t holes[3];
        bool firstFit;
        size_t request;
        int hole; // index of the hole expected, -1 for none
    };
    const Case cases[] = {
        {{96, 64, 64}, false, 50, 1},
        {{96, 64, 64}, false, 64, 1},
        {{96, 64, 64}, false, 65, 0},
        {{96, 64, 64}, false, 96, 0},
        {{96, 64, 64}, false, 97, -1},
        {{96, 64, 64}, true, 50, 0},
        {{96, 64, 64}, true, 64, 0},
        {{96, 64, 64}, true, 97, -1},
        // No exact fit: the first of the smallest blocks that fit.
        {{128, 96, 96}, false, 50, 1},
        {{128, 96, 96}, true, 50, 0},
        {{64, 128, 96}, false, 70, 2},
    };
    for (const Case& c : cases) {
        NamedHeap heap;
        ASSERT_TRUE(heap.Initialize("Fit", 2048, c.firstFit, 0));
        void* holes[3];
        MakeHoles(heap, c.holes, holes);
        void* p = heap.Allocate(c.request);
        EXPECT_EQ(p, c.hole < 0 ? nullptr : holes[c.hole])
            << c.holes[0] << "/" << c.holes[1] << "/" << c.holes[2] << (c.firstFit ? " first " : " best ") << c.request;
        ExpectConsistent(heap);
    }
}

// The block a best-fit search must take, by walking the free list: the smallest that fits,
// the first of equals, an exact fit at once.
const HeapBlockHeader* BestFitByWalk(const NamedHeap& heap, size_t size)
{
    // Same rounding as the heap: 129 becomes 160, and 0 stays 0, so any free block will fit it.
    const uint32_t rounded = static_cast<uint32_t>((size + 31) & ~size_t{31});
    const HeapBlockHeader* best = nullptr;
    for (const HeapBlockHeader* block = heap.GetFreeListHead(); block; block = heap.GetNextFree(block)) {
        const uint32_t payload = block->GetPayloadSize();
        if (payload < rounded)
            continue;
        if (payload == rounded)
            return block;
        // The strict comparison keeps the earlier of two equal blocks.
        if (!best || payload < best->GetPayloadSize())
            best = block;
    }
    return best;
}

// Compares each best-fit allocation with a plain walk of the list, across thousands of list states
// that hand-written cases would not reach.
TEST(NamedHeapSearch, BestFitTakesTheBlockAWalkOfTheFreeListTakes)
{
    NamedHeap heap;
    // No pools are added, so requests of 128 bytes or less also go through the free list and the
    // walk predicts them too.
    ASSERT_TRUE(heap.Initialize("Walk", 1 << 20, false, 0));
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(77);
    std::vector<void*> live;
    for (int step = 0; step < 20000; ++step) {
        const int op = static_cast<int>(rng() % 5);
        if (op < 2 || live.empty()) {
            // Small, medium and large requests, 0 included, so every kind of bin is used.
            const size_t pick = rng() % 10;
            // Six in ten requests are 129 to 2128 bytes, three in ten are 0 to 39999, and one in
            // ten is 0.
            const size_t size = pick < 6 ? 129 + rng() % 2000 : pick < 9 ? rng() % 40000 : 0;
            // Must run before Allocate, which changes the list being walked.
            const HeapBlockHeader* expected = BestFitByWalk(heap, size);
            void* p = heap.Allocate(size);
            ASSERT_EQ(p, expected ? reinterpret_cast<const char*>(expected) + Header : nullptr)
                << "request " << size << " at step " << step;
            if (p)
                live.push_back(p);
        } else if (op < 4) {
            const size_t i = rng() % live.size();
            heap.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        } else {
            // A null result leaves the old block live, so the entry is replaced only on success.
            const size_t i = rng() % live.size();
            if (void* q = heap.Reallocate(live[i], rng() % 6000))
                live[i] = q;
        }
        if (step % 1000 == 0)
            ExpectConsistent(heap);
    }
    for (void* p : live)
        heap.Free(p);
    ExpectConsistent(heap);
    // With everything returned, joining must have rebuilt the single block the heap began with.
    EXPECT_EQ(FreePayloads(heap), 1u);
}

TEST(NamedHeapSearch, SplitOnlyWhenMoreThanAHeaderIsLeft)
{
    struct Case
    {
        // The leftover is the hole less the rounded request. For {128, 96} it is 32, room for a
        // header alone, so the caller gets all 128. For {96, 1} the request becomes 32 and 64 is
        // left: a header and a 32-byte payload.
        size_t hole;
        size_t request;
        uint32_t payload;
        uint32_t freeLeft;
    };
    // Leftover 32 or less: handed out whole. Leftover 64: split into a 32-byte free block.
    const Case cases[] = {{96, 64, 96, 0}, {128, 96, 128, 0}, {128, 64, 64, 32}, {96, 1, 32, 32}};
    for (const Case& c : cases) {
        NamedHeap heap;
        ASSERT_TRUE(heap.Initialize("Split", 2048, true, 0));
        void* hole = heap.Allocate(c.hole);
        // Keeps the hole from joining its neighbour when it is freed.
        heap.Allocate(32);
        // Uses up the rest of the heap, so the freed hole is the only free block and sizes shows
        // just what the split left.
        while (heap.Allocate(32)) {
        }
        heap.Free(hole);
        void* p = heap.Allocate(c.request);
        ASSERT_EQ(p, hole);
        EXPECT_EQ(heap.GetBlockSize(p), c.payload) << c.hole << "/" << c.request;
        std::vector<uint32_t> sizes;
        FreePayloads(heap, &sizes);
        if (c.freeLeft == 0) {
            EXPECT_TRUE(sizes.empty());
        } else {
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0], c.freeLeft);
        }
        ExpectConsistent(heap);
    }
}

TEST_F(NamedHeapTest, FreeIgnoresNullAndAFreedBlock)
{
    Make(4096, true);
    void* a = m_heap.Allocate(64);
    void* b = m_heap.Allocate(64);
    m_heap.Free(nullptr);
    // Live b keeps a from being joined to the tail, so a's own header still stands and marks it as
    // free when it is freed a second time.
    m_heap.Free(a);
    const int32_t used = m_heap.GetUsedBytes();
    m_heap.Free(a);
    EXPECT_EQ(m_heap.GetUsedBytes(), used);
    EXPECT_EQ(m_heap.GetBlockSize(b), 64u);
    ExpectConsistent(m_heap);
}

// Adds a heap with pools for 16, 32 and 64 bytes (indices 0, 1 and 3). The 48-byte class is left
// out on purpose, so a 40-byte request falls to the free list.
class NamedHeapReallocTest : public NamedHeapTest {
protected:
    void SetUp() override
    {
        Make(64 * 1024, true);
        ASSERT_TRUE(m_heap.AddPool(16, 8));
        ASSERT_TRUE(m_heap.AddPool(32, 8));
        ASSERT_TRUE(m_heap.AddPool(64, 8));
    }
    // Writes a counting pattern that wraps at 256, so Holds notices bytes that were shifted as
    // well as bytes that were lost.
    static void Fill(void* p, size_t n, unsigned char seed)
    {
        for (size_t i = 0; i < n; ++i)
            static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i);
    }
    static bool Holds(const void* p, size_t n, unsigned char seed)
    {
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i))
                return false;
        }
        return true;
    }
};

TEST_F(NamedHeapReallocTest, NullAddressAllocates)
{
    void* p = m_heap.Reallocate(nullptr, 20);
    EXPECT_TRUE(m_heap.GetPool(1).Contains(p));
}

TEST_F(NamedHeapReallocTest, PoolBlocksStayWithinTheirClassAndMoveOtherwise)
{
    struct Case
    {
        size_t from;
        size_t to;
        int pool; // pool expected afterwards, -1 for a general block
        bool same;
    };
    // 17 and 25 share the 32-byte class, so the block stays. 20 to 10 drops a class and moves. 40
    // finds no 48-byte pool, 200 is past the largest class, and 0 is not served from a pool, so
    // these three end in general blocks.
    const Case cases[] = {
        {20, 32, 1, true},   {17, 25, 1, true},    {20, 10, 0, false}, {10, 60, 3, false},
        {10, 40, -1, false}, {60, 200, -1, false}, {60, 0, -1, false},
    };
    for (const Case& c : cases) {
        void* p = m_heap.Allocate(c.from);
        Fill(p, c.from, 7);
        void* q = m_heap.Reallocate(p, c.to);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.same) << c.from << " -> " << c.to;
        const size_t kept = std::min(c.from, c.to);
        EXPECT_TRUE(Holds(q, kept, 7)) << c.from << " -> " << c.to;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(m_heap.GetPool(k).Contains(q), k == c.pool) << c.from << " -> " << c.to;
        // Just the new block may be counted: one in its pool, or none anywhere if it became a
        // general block.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(m_heap.GetPool(k).GetUsed(), k == c.pool ? 1 : 0) << "old block went back to its pool";
        m_heap.Free(q);
    }
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapReallocTest, GeneralBlockGrowsIntoAFreeNeighbourOrMoves)
{
    void* a = m_heap.Allocate(256);
    void* b = m_heap.Allocate(256);
    // Stops b from joining the rest of the heap when freed, which fixes the room next to a at 256
    // + 32 = 288 bytes.
    void* guard = m_heap.Allocate(256);
    Fill(a, 256, 1);
    m_heap.Free(b);
    // 400 rounds to 416, so a takes 160 of the 288 bytes. The other 128 become a new free block
    // with a payload of 96.
    void* grown = m_heap.Reallocate(a, 400);
    EXPECT_EQ(grown, a);
    EXPECT_EQ(m_heap.GetBlockSize(a), 416u);
    EXPECT_TRUE(Holds(a, 256, 1));
    ExpectConsistent(m_heap);

    // 416 plus the neighbour's header and payload, 32 + 96, is 544: the neighbour is used up and
    // nothing is left to split.
    void* exact = m_heap.Reallocate(a, 256 + 256 + Header);
    EXPECT_EQ(exact, a) << "the neighbour's whole block fits exactly";
    EXPECT_EQ(m_heap.GetBlockSize(a), 544u);
    ExpectConsistent(m_heap);

    // The next block is now the live guard, so growing in place is impossible and the contents
    // must be copied.
    void* moved = m_heap.Reallocate(a, 1000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    EXPECT_EQ(m_heap.GetBlockSize(moved), 1024u);
    EXPECT_TRUE(Holds(moved, 256, 1));
    (void)guard;
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapReallocTest, GeneralBlockShrinksInPlaceAndReturnsTheTail)
{
    void* a = m_heap.Allocate(512);
    void* guard = m_heap.Allocate(256);
    const int32_t used = UsedGeneral();
    EXPECT_EQ(m_heap.Reallocate(a, 500), a);
    EXPECT_EQ(m_heap.GetBlockSize(a), 512u) << "same rounded size: unchanged";
    EXPECT_EQ(m_heap.Reallocate(a, 480), a);
    EXPECT_EQ(m_heap.GetBlockSize(a), 512u) << "a 32-byte tail is kept";
    // 200 rounds to 224, which cuts off 288 bytes: a header and a free payload of 256. The used
    // bytes fall by the full 288.
    EXPECT_EQ(m_heap.Reallocate(a, 200), a);
    EXPECT_EQ(m_heap.GetBlockSize(a), 224u);
    EXPECT_EQ(UsedGeneral(), used - 288);
    ExpectConsistent(m_heap);

    // A tail next to a free block joins it.
    m_heap.Free(guard);
    // Freeing guard joined it with the earlier tail and the rest of the heap. 100 rounds to 128,
    // and the 96 bytes cut off must merge into that block, leaving one.
    EXPECT_EQ(m_heap.Reallocate(a, 100), a);
    EXPECT_EQ(FreePayloads(m_heap), 1u);
    ExpectConsistent(m_heap);
}

TEST_F(NamedHeapReallocTest, FailedGrowKeepsTheOldBlock)
{
    void* a = m_heap.Allocate(1024);
    Fill(a, 1024, 9);
    EXPECT_EQ(m_heap.Reallocate(a, 1 << 20), nullptr);
    EXPECT_EQ(m_heap.GetBlockSize(a), 1024u);
    EXPECT_TRUE(Holds(a, 1024, 9));

    std::vector<void*> fill;
    // The first eight blocks come from the 32-byte pool and later ones from the free list until
    // that is empty, so fill.front() is a pool block. Growing it to 300 needs a general block, and
    // there is none.
    while (void* p = m_heap.Allocate(32))
        fill.push_back(p);
    void* small = m_heap.GetPool(0).HasStorage() ? fill.front() : nullptr;
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(m_heap.Reallocate(small, 300), nullptr);
    EXPECT_EQ(m_heap.GetBlockSize(small), 32u);
    ExpectConsistent(m_heap);
}

// When a shrink finds no smaller block, the old one is returned, as it is large enough. A grow in
// the same state has to fail.
TEST_F(NamedHeapReallocTest, ShrinkingAPoolBlockKeepsItWhenNothingSmallerIsFree)
{
    void* big = m_heap.Allocate(60);
    Fill(big, 60, 3);
    std::vector<void*> fill;
    // Empties the 16-byte pool and then the free list; the next loop takes what is left in the
    // 32-byte pool.
    while (void* p = m_heap.Allocate(16))
        fill.push_back(p);
    while (void* p = m_heap.Allocate(32))
        fill.push_back(p);
    ASSERT_EQ(m_heap.GetFreeListHead(), nullptr);
    // 10 bytes would go to the empty 16-byte pool, 40 to the missing 48-byte one; both then
    // fall to the empty free list.
    for (size_t to : {size_t{10}, size_t{40}, size_t{0}}) {
        EXPECT_EQ(m_heap.Reallocate(big, to), big) << "shrink to " << to;
        EXPECT_TRUE(Holds(big, to, 3)) << "shrink to " << to;
        EXPECT_EQ(m_heap.GetPool(3).GetUsed(), 1);
    }
    EXPECT_EQ(m_heap.Reallocate(big, 100), nullptr) << "growing still fails";
    EXPECT_TRUE(Holds(big, 60, 3));
    ExpectConsistent(m_heap);
}

TEST(NamedHeapStress, RandomOperationsKeepTheHeapConsistent)
{
    for (bool firstFit : {true, false}) {
        NamedHeap heap;
        ASSERT_TRUE(heap.Initialize("Stress", 256 * 1024, firstFit, 0));
        ASSERT_TRUE(heap.AddPool(16, 64));
        ASSERT_TRUE(heap.AddPool(64, 64));
        ASSERT_TRUE(heap.AddPool(128, 32));
        // Read after the pools are added, since their storage stays counted as used for the life
        // of the heap.
        const int32_t baseline = heap.GetUsedBytes();
        std::mt19937 rng(firstFit ? 5 : 6);
        struct Live
        {
            unsigned char* p;
            size_t n;
            unsigned char tag;
        };
        std::vector<Live> live;
        for (int step = 0; step < 4000; ++step) {
            const int op = static_cast<int>(rng() % 3);
            if (op == 0 || live.empty()) {
                // Half the sizes are 0 to 128, the range pools can serve, and half are 0 to 2999,
                // so blocks often move between pools and free list.
                const size_t n = rng() % 2 ? rng() % 129 : rng() % 3000;
                auto* p = static_cast<unsigned char*>(heap.Allocate(n));
                if (p) {
                    const auto tag = static_cast<unsigned char>(step);
                    std::memset(p, tag, n);
                    live.push_back({p, n, tag});
                }
            } else {
                const size_t i = rng() % live.size();
                Live& l = live[i];
                // Each block is filled with its own tag and checked before it is freed or resized,
                // so a write by the heap into a live neighbour shows up here.
                for (size_t k = 0; k < l.n; ++k)
                    ASSERT_EQ(l.p[k], l.tag) << "block contents damaged at step " << step;
                if (op == 1) {
                    heap.Free(l.p);
                    // The reference l must not be used after this, because erase shifts the
                    // elements behind it.
                    live.erase(live.begin() + static_cast<long>(i));
                } else {
                    const size_t n = rng() % 2 ? rng() % 129 : rng() % 3000;
                    auto* q = static_cast<unsigned char*>(heap.Reallocate(l.p, n));
                    // On null the old block is still live with its old size, so the entry stays as
                    // it was.
                    if (q) {
                        for (size_t k = 0; k < std::min(n, l.n); ++k)
                            ASSERT_EQ(q[k], l.tag) << "contents lost by realloc at step " << step;
                        // Bytes past the old size have no defined contents after a grow, so the
                        // whole block is filled again before the next check.
                        std::memset(q, l.tag, n);
                        l.p = q;
                        l.n = n;
                    }
                }
            }
            if (step % 200 == 0)
                ExpectConsistent(heap);
        }
        for (const Live& l : live)
            heap.Free(l.p);
        ExpectConsistent(heap);
        // Back at the baseline, no general block has leaked; the loop below checks the same for
        // the pools, whose blocks do not show in the used bytes.
        EXPECT_EQ(heap.GetUsedBytes(), baseline);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(heap.GetPool(k).GetUsed(), 0);
    }
}

} // namespace
