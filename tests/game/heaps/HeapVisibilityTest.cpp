// The game's own operator new and delete (game/app/GlobalNew.cpp is linked in): engine code's
// blocks come from the named heaps, and in the sanitized build AddressSanitizer sees their
// faults as it sees the C library's.

#include "core/HeapPoison.h"
#include "core/NamedHeapManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct Case
{
    const char* what;
    size_t size;
};

// A pool block with room after the request, a general block with room, and a general block
// the request fills to its last byte (the next block's header follows).
const Case Blocks[] = {{"pool block", 24}, {"general block", 200}, {"full general block", 256}};

class HeapVisibilityDeathTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (!heappoison::Enabled)
            GTEST_SKIP() << "only the sanitized build tells AddressSanitizer about the heaps";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    // A block of the case's size, from the "Engine" heap through the game's new.
    static char* NewBlock()
    {
        char* block = new char[GetParam().size];
        EXPECT_EQ(NamedHeapManager::Instance().FindHeapByAddress(block),
                  NamedHeapManager::Instance().FindHeap("Engine"));
        return block;
    }
};

TEST_P(HeapVisibilityDeathTest, UseAfterFreeIsReported)
{
    EXPECT_DEATH(
        {
            volatile char* block = NewBlock();
            block[0] = 1;
            delete[] block;
            block[1] = 2;
        },
        "AddressSanitizer: use-after-poison");
}

TEST_P(HeapVisibilityDeathTest, WriteOneBytePastTheEndIsReported)
{
    EXPECT_DEATH(
        {
            volatile char* block = NewBlock();
            block[GetParam().size - 1] = 1;
            block[GetParam().size] = 2;
        },
        "AddressSanitizer: use-after-poison");
}

TEST_P(HeapVisibilityDeathTest, DoubleFreeIsReportedWithTheHeapsName)
{
    EXPECT_DEATH(
        {
            char* block = NewBlock();
            delete[] block;
            delete[] block;
        },
        "Memory: heap \"Engine\" refuses to free 0x[0-9a-f]+: the block is free already \\(a double "
        "free\\)\\.\n(.|\n)*AddressSanitizer");
}

TEST_P(HeapVisibilityDeathTest, FreeInsideABlockIsReportedWithTheHeapsName)
{
    EXPECT_DEATH(
        {
            char* block = NewBlock();
            operator delete(block + 16);
        },
        "Memory: heap \"Engine\" refuses to free 0x[0-9a-f]+: the address is (inside a pool block, not its "
        "start|no block of the heap)\\.\n(.|\n)*AddressSanitizer");
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeapVisibilityDeathTest, ::testing::ValuesIn(Blocks),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// A block free in the heap's free list whose payload holds the address.
bool IsInAFreeBlock(const NamedHeap& heap, const char* address)
{
    for (const HeapBlockHeader* block = heap.GetFreeListHead(); block; block = heap.GetNextFree(block)) {
        const char* payload = reinterpret_cast<const char*>(block) + NamedHeap::HeaderSize;
        if (address >= payload && address < payload + block->GetPayloadSize())
            return true;
    }
    return false;
}

// Between them the heaps behave as they always do: a freed block's bytes are never handed out
// while it waits in the quarantine, the heap counts it free at once, and once as many frees as
// the quarantine holds have followed it is the thread's again: the next request of its size
// gets it, and the heap's free list has it when the thread gives its held-back frees back.
TEST(HeapVisibilityTest, FreedBlocksCountFreeAndComeBackAfterTheQuarantine)
{
    NamedHeap* engine = NamedHeapManager::Instance().FindHeap("Engine");
    const int32_t used = engine->GetUsedBytes();
    char* first = new char[200];
    delete[] first;
    EXPECT_EQ(engine->GetUsedBytes(), used);
    for (int i = 0; i < NamedHeapManager::QuarantineLength; ++i) {
        char* next = new char[200];
        if (heappoison::Enabled) {
            EXPECT_FALSE(next < first + 200 && first < next + 200)
                << "handed out again " << i << " frees after its own";
            EXPECT_FALSE(IsInAFreeBlock(*engine, first)) << "given back " << i << " frees after its own";
        }
        next[199] = 1;
        delete[] next;
    }
    char* again = new char[200];
    EXPECT_EQ(again, first);
    delete[] again;
    NamedHeapManager::Instance().FlushThreadFrees();
    EXPECT_TRUE(IsInAFreeBlock(*engine, first));
    EXPECT_EQ(engine->GetUsedBytes(), used);
}

} // namespace
