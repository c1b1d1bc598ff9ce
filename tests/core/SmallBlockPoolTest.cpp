/*
 * Checks the order in which a pool of five 16-byte blocks hands out its slots and takes them back,
 * and that setting up the storage leaves the memory unwritten. The fixture lends its own byte
 * vector as the pool's storage, so a test can look at the raw bytes and turn a block pointer into
 * a slot number. The order test plays a table of steps on a fresh pool per row, comparing the
 * slots after every step and the used count once at the end.
 */
#include "core/SmallBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The chain walk below reads a pointer from the start of each block, so this must not be smaller
// than a pointer.
constexpr int32_t BlockSize = 16;
constexpr int32_t BlockCount = 5;
constexpr uint8_t Untouched = 0xA5;

// Storage for one pool, filled with a mark so that a write into it shows.
class PoolFixture {
public:
    // One block more than the pool hands out: 16 * 6 = 96 bytes for five blocks, the exact size
    // Take() expects to be asked for.
    PoolFixture() : m_bytes(static_cast<size_t>(BlockSize) * (BlockCount + 1), Untouched)
    {
        m_pool.Initialize(BlockSize, BlockCount);
        // The heap argument only carries the fixture's address to Take(), which casts it back; the
        // fixture never uses it as a heap.
        EXPECT_TRUE(m_pool.CreateStorage(&PoolFixture::Take, reinterpret_cast<NamedHeap*>(this)));
    }

    SmallBlockPool& Pool() { return m_pool; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The slot of a block (0: null).
    int32_t SlotOf(const void* block) const
    {
        // 0 is free to mean null because the first block handed out is slot 1, 16 bytes past the
        // beginning.
        if (block == nullptr)
            return 0;
        return static_cast<int32_t>((static_cast<const char*>(block) - m_pool.GetStorageBegin()) / BlockSize);
    }
    void* Block(int32_t slot) const
    {
        return const_cast<char*>(m_pool.GetStorageBegin()) + static_cast<size_t>(slot) * BlockSize;
    }

private:
    static void* Take(NamedHeap* heap, size_t size)
    {
        auto* self = reinterpret_cast<PoolFixture*>(heap);
        EXPECT_EQ(size, self->m_bytes.size());
        return self->m_bytes.data();
    }

    // Declared before the pool, so it is built before the storage is requested and destroyed after
    // the pool.
    std::vector<uint8_t> m_bytes;
    SmallBlockPool m_pool;
};

TEST(SmallBlockPool, CreatingTheStorageWritesNothingIntoIt)
{
    PoolFixture fixture;
    EXPECT_TRUE(std::all_of(fixture.Bytes().begin(), fixture.Bytes().end(), [](uint8_t b) { return b == Untouched; }))
        << "a pool's pages stay unwritten until its blocks are used";
    EXPECT_EQ(fixture.Pool().GetUsed(), 0);
}

// Blocks come back last first, then the slots never handed out in address order, whether
// taken one at a time or as a chain.
TEST(SmallBlockPool, GivenBackBlocksComeFirstThenTheUnusedSlotsInAddressOrder)
{
    enum class Op { Pop, Push, Chain };
    struct Step
    {
        Op op;
        // Push: the slot given back; Chain: how many asked for.
        int32_t arg;
        // The slots handed out (0: none).
        std::vector<int32_t> slots;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Blocks still out after the last step, not the number of pops: pop, pop, push, pop, pop
        // leaves 3.
        int32_t used;
    };
    const Case cases[] = {
        {"pops in address order, then none",
         {{Op::Pop, 0, {1}},
          {Op::Pop, 0, {2}},
          {Op::Pop, 0, {3}},
          {Op::Pop, 0, {4}},
          {Op::Pop, 0, {5}},
          {Op::Pop, 0, {0}}},
         5},
        {"a given-back block before the unused slots",
         {{Op::Pop, 0, {1}}, {Op::Pop, 0, {2}}, {Op::Push, 1, {}}, {Op::Pop, 0, {1}}, {Op::Pop, 0, {3}}},
         3},
        {"given-back blocks last first",
         {{Op::Pop, 0, {1}},
          {Op::Pop, 0, {2}},
          {Op::Push, 1, {}},
          {Op::Push, 2, {}},
          {Op::Pop, 0, {2}},
          {Op::Pop, 0, {1}},
          {Op::Pop, 0, {3}}},
         3},
        {"a chain of unused slots only", {{Op::Chain, 3, {1, 2, 3}}, {Op::Pop, 0, {4}}}, 4},
        {"a chain across the given-back blocks into the unused slots",
         {{Op::Pop, 0, {1}}, {Op::Pop, 0, {2}}, {Op::Push, 2, {}}, {Op::Chain, 3, {2, 3, 4}}, {Op::Pop, 0, {5}}},
         5},
        {"a chain within the given-back blocks leaves the unused slots",
         {{Op::Chain, 3, {1, 2, 3}},
          {Op::Push, 1, {}},
          {Op::Push, 3, {}},
          {Op::Chain, 1, {3}},
          {Op::Pop, 0, {1}},
          {Op::Pop, 0, {4}}},
         4},
        {"a chain past the last slot takes what is left",
         {{Op::Pop, 0, {1}}, {Op::Chain, 9, {2, 3, 4, 5}}, {Op::Chain, 2, {}}, {Op::Push, 4, {}}, {Op::Chain, 2, {4}}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolFixture fixture;
        SmallBlockPool& pool = fixture.Pool();
        for (const Step& step : c.steps) {
            std::vector<int32_t> slots;
            switch (step.op) {
            case Op::Pop:
                slots.push_back(fixture.SlotOf(pool.Pop()));
                break;
            case Op::Push:
                EXPECT_TRUE(pool.Push(fixture.Block(step.arg)));
                break;
            case Op::Chain: {
                // Null to begin with, so the walk has an end even if an exhausted pool leaves it
                // alone.
                void* chain = nullptr;
                const int32_t taken = pool.PopChain(chain, step.arg);
                for (void* block = chain; block != nullptr; block = *static_cast<void**>(block))
                    slots.push_back(fixture.SlotOf(block));
                EXPECT_EQ(taken, static_cast<int32_t>(slots.size()));
                break;
            }
            }
            // A push hands out nothing, so its row has an empty list to match.
            EXPECT_EQ(slots, step.slots);
        }
        EXPECT_EQ(pool.GetUsed(), c.used);
    }
}

} // namespace
