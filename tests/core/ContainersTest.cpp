/*
 * Checks the growth rules, lookups and removals of the core containers, and the hash and byte swap
 * helpers beside them. Arrays, hash maps and node pools take a starting size and a growth setting,
 * and the tests count capacities to see when each one grows or refuses. Several cases go for what
 * is easy to break: a container must keep to the heap it was set up in, and a hash map walk must
 * survive removals made while it runs. Containers that hold no storage have to refuse an insertion
 * with false or null.
 */
#include "core/Array.h"
#include "core/ByteSwap.h"
#include "core/HashInt.h"
#include "core/HashMap.h"
#include "core/HeapScope.h"
#include "core/NamedHeap.h"
#include "core/NamedHeapManager.h"
#include "core/NodePool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Asks which heap owns the memory itself, so a test need not rely on the heap id a container
// reports.
NamedHeap* HeapOf(const void* address)
{
    return NamedHeapManager::Instance().FindHeapByAddress(address);
}

TEST(ArrayTest, GrowthStepDefaultsToHalfTheCapacity)
{
    PointerArray array;
    // A step of -1 asks for half the capacity, rounded up: 7 gives 4.
    array.Init(7, -1);
    EXPECT_EQ(array.GetGrowBy(), 4);
    int values[8];
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(array.Add(&values[i]));
    EXPECT_EQ(array.GetCapacity(), 7);
    // The eighth element finds the array full and adds one step, 7 + 4 = 11. The elements already
    // stored must keep their places.
    ASSERT_TRUE(array.Add(&values[7]));
    EXPECT_EQ(array.GetCapacity(), 11);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(array.Get(i), &values[i]);
}

TEST(ArrayTest, FullArrayThatCannotGrowRefusesTheAdd)
{
    struct Case
    {
        const char* what;
        bool initialise;
    };
    for (const Case& c : {Case{"fixed array of 16", true}, Case{"never initialised", false}}) {
        SCOPED_TRACE(c.what);
        Array<int32_t> array;
        // Left out for the second case, whose capacity stays 0: the filling loop does not run and
        // the very first add is refused.
        if (c.initialise)
            array.Init(16, 0, 16);
        for (int32_t i = 0; i < array.GetCapacity(); ++i)
            ASSERT_TRUE(array.Add(i));
        EXPECT_FALSE(array.Add(99));
        EXPECT_EQ(array.AddSlot(), nullptr);
        EXPECT_EQ(array.GetSize(), array.GetCapacity());
    }
}

TEST(ArrayTest, AddUniqueFindAndRemoveAt)
{
    PairArray pairs(4);
    for (uint32_t v : {1u, 2u, 3u}) {
        // AddSlot appends an element and returns its address to be filled in place. The result is
        // null when the array cannot grow, so it has to be checked before the write.
        WordPair* slot = pairs.AddSlot();
        ASSERT_NE(slot, nullptr);
        *slot = {v, v * 10};
    }
    EXPECT_EQ(pairs.FindFrom(0, WordPair{2, 20}), 1);
    // The first argument is the index the search starts at. The pair sits at index 1, so a search
    // from 2 misses it.
    EXPECT_EQ(pairs.FindFrom(2, WordPair{2, 20}), -1);
    EXPECT_FALSE(pairs.AddUnique(WordPair{3, 30}));
    EXPECT_EQ(pairs.GetSize(), 3);

    // The removed element comes back by value and the later ones move down one place, keeping
    // their order.
    const WordPair removed = pairs.RemoveAt(0);
    EXPECT_EQ(removed, (WordPair{1, 10}));
    ASSERT_EQ(pairs.GetSize(), 2);
    EXPECT_EQ(pairs[0], (WordPair{2, 20}));
    EXPECT_EQ(pairs[1], (WordPair{3, 30}));
}

TEST(ArrayTest, EntityIdArrayStartsNullAndComparesAllWords)
{
    EntityIDArray ids;
    ids.Init(4, 2);
    // Nothing has been added yet, so this reads slots beyond the size: Init leaves each slot of
    // the capacity as a null id.
    for (int32_t i = 0; i < ids.GetCapacity(); ++i)
        EXPECT_TRUE(ids.Get(i).IsNull());
    ids.Add(EntityID(5, 1, 2, 3));
    EXPECT_TRUE(ids.Contains(EntityID(5, 1, 2, 3)));
    EXPECT_FALSE(ids.Contains(EntityID(5, 1, 2, 4)));
    EXPECT_EQ(ids.Find(EntityID(5, 1, 2, 3)), 0);
}

TEST(ArrayTest, DeleteElementsDestroysEachObject)
{
    // A local class cannot use an ordinary local variable of its function, so the counter is
    // static. It is reset by hand because it would keep its value if the test ran again in one
    // process.
    static int destroyed;
    destroyed = 0;
    struct Counted
    {
        ~Counted() { ++destroyed; }
    };
    Array<Counted*> array(2);
    for (int i = 0; i < 5; ++i)
        array.Add(new Counted);
    // Deletes the pointed-to objects and then gives up the storage too, so the capacity falls to 0
    // and the array belongs to no heap.
    array.DeleteElements();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetHeapId(), NamedHeapManager::NoHeapId);
}

TEST(ContainerHeapTest, ContainersKeepAllocatingInTheirOwnHeap)
{
    NamedHeapManager::Instance().CreateGameHeaps();
    NamedHeap* lua = NamedHeapManager::Instance().FindHeap("Lua");
    ASSERT_NE(lua, nullptr);

    PointerArray array;
    IntHashMap<int32_t> map;
    {
        // The heap in scope during Init becomes the container's own; the scope ends before the
        // growth below.
        HeapScope scope("Lua");
        array.Init(2, 2);
        map.Init(8, 8, 1.0f);
    }
    EXPECT_EQ(array.GetHeapId(), lua->GetId());
    // Another heap is now current. Growth that followed the current heap would put the new storage
    // in "Engine", and the address check on the array would fail.
    HeapScope engine("Engine");
    // Small integers serve as pointers here; they are stored but not dereferenced.
    for (uintptr_t i = 1; i <= 20; ++i)
        array.Add(reinterpret_cast<void*>(i));
    for (uint32_t i = 0; i < 100; ++i)
        map.Set(i, static_cast<int32_t>(i));
    EXPECT_EQ(HeapOf(array.GetData()), lua);
    EXPECT_GT(map.GetBucketCount(), 8);
    EXPECT_EQ(map.GetHeapId(), lua->GetId());
    EXPECT_EQ(*map.Find(77), 77);
}

TEST(NodePoolTest, BlocksAndFreeList)
{
    struct Node
    {
        void* link;
        int32_t value;
    };
    NodePool<Node> pool;
    // The step of -1 again means half, rounded up: 3 gives 2.
    pool.Init(3, -1);
    EXPECT_EQ(pool.GetGrowthStep(), 2);
    EXPECT_EQ(pool.GetTotal(), 3);

    std::vector<Node*> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(pool.Alloc());
    // Nodes of a fresh block come in address order.
    EXPECT_LT(nodes[0], nodes[1]);
    EXPECT_LT(nodes[1], nodes[2]);
    // The fourth node finds the first block used up, so a block of 2 is added: 5 in total, 4 of
    // them in use.
    nodes.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetTotal(), 5);
    EXPECT_EQ(pool.GetUsed(), 4);

    pool.Free(nodes[1]);
    // A freed node is handed out again before the unused one in the second block, so the four
    // pointers in the list stay distinct.
    EXPECT_EQ(pool.Alloc(), nodes[1]);
    EXPECT_EQ(std::set<Node*>(nodes.begin(), nodes.end()).size(), 4u);

    NodePool<Node> never;
    EXPECT_EQ(never.Alloc(), nullptr);
}

TEST(HashMapTest, BucketCountRoundsUpToAPowerOfTwo)
{
    // 100 rounds up to 128, while exact powers such as 128 and 1 stay as they are.
    const std::pair<int32_t, int32_t> cases[] = {{100, 128}, {128, 128}, {1, 1}, {3, 4}, {4097, 8192}};
    for (auto [requested, expected] : cases) {
        IntHashMap<int32_t> map;
        map.Init(requested, -1);
        EXPECT_EQ(map.GetBucketCount(), expected) << requested;
    }
}

TEST(HashMapTest, GrowsBeforeTheInsertionThatFindsTheLoadExceeded)
{
    struct Case
    {
        int32_t growthHint;
        int32_t insertions;
        int32_t bucketsAfter;
    };
    // Load factor 1.0 and 8 buckets: the tenth insertion sees 9 / 8 > 1 and doubles.
    const Case cases[] = {{8, 9, 8}, {8, 10, 16}, {8, 17, 16}, {8, 18, 32}, {-1, 1000, 8}, {0, 1000, 8}};
    // The ninth insertion sees 8 / 8, which is not above 1, so 9 entries still sit in 8 buckets.
    // After the first doubling, the eighteenth sees 17 / 16 and doubles again to 32. A hint of -1
    // or 0 turns growth off, and 1000 entries then share 8 chains.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.growthHint << ", " << c.insertions << " insertions");
        IntHashMap<int32_t> map;
        map.Init(8, c.growthHint, 1.0f);
        for (int32_t i = 0; i < c.insertions; ++i)
            ASSERT_NE(map.Set(static_cast<uint32_t>(i * 7919), i), nullptr);
        EXPECT_EQ(map.GetBucketCount(), c.bucketsAfter);
        EXPECT_EQ(map.GetCount(), c.insertions);
        // Growing moves entries to other buckets, so each key is looked up again to show that none
        // was lost on the way.
        for (int32_t i = 0; i < c.insertions; ++i)
            ASSERT_EQ(map.Find(static_cast<uint32_t>(i * 7919), -1), i);
    }
}

TEST(HashMapTest, SetReplacesAndRemoveReturnsTheEntry)
{
    StringHashMap<int32_t> map(16, -1);
    const char* key = "alpha";
    map.Set(key, 1);
    map.Set("alpha", 2);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find("alpha", 0), 2);
    EXPECT_EQ(map.Find("Alpha"), nullptr);

    const char* removedKey = nullptr;
    int32_t removedValue = 0;
    // Remove hands back the very pointer given to the first Set. The map keeps the pointer and not
    // a copy of the text, so a key has to live as long as its entry.
    EXPECT_TRUE(map.Remove("alpha", &removedKey, &removedValue));
    EXPECT_EQ(removedKey, key);
    EXPECT_EQ(removedValue, 2);
    EXPECT_FALSE(map.Remove("alpha"));
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(HashMapTest, RemovingDuringIterationVisitsEveryOtherEntryOnce)
{
    // 4 buckets and 40 keys: every chain is long, so the entry due next is often in the same chain.
    for (int removeMode = 0; removeMode < 3; ++removeMode) {
        // Mode 0 removes the entry just returned, mode 1 removes the odd neighbour of an even key
        // before the walk gets there, and mode 2 removes nothing and serves as the baseline.
        SCOPED_TRACE(removeMode);
        IntHashMap<int32_t> map(4, -1);
        for (uint32_t i = 0; i < 40; ++i)
            map.Set(i, 0);
        // A multiset keeps repeats, so an entry returned twice shows up as a count of 2.
        std::multiset<uint32_t> seen;
        std::set<uint32_t> removed;
        uint32_t key = 0;
        map.ResetIterator();
        while (map.Next(&key, nullptr)) {
            seen.insert(key);
            if (removeMode == 0) {
                map.Remove(key);
                removed.insert(key);
            } else if (removeMode == 1 && key % 2 == 0 && !seen.count(key + 1) && map.Find(key + 1)) {
                // Remove an entry not yet visited: it must not be returned later.
                map.Remove(key + 1);
                removed.insert(key + 1);
            }
        }
        for (uint32_t i = 0; i < 40; ++i) {
            // Only an entry removed before its turn may be absent. In mode 0 the keys are removed
            // after being seen, so each still counts once.
            const bool skipped = removed.count(i) && !seen.count(i);
            EXPECT_EQ(seen.count(i), skipped ? 0u : 1u) << i;
        }
        if (removeMode == 0) {
            EXPECT_EQ(map.GetCount(), 0);
        }
    }
}

TEST(HashMapTest, RemovingTheEntryDueNextContinuesWithTheRest)
{
    struct Case
    {
        const char* what;
        // Key removed right after the walk returns key 5.
        uint32_t removed;
        // The keys in the order the walk must return them. Removing 4 makes it go on at 3,
        // removing 5 changes nothing that is still to come, and removing 0 ends it one step
        // earlier.
        std::vector<uint32_t> visited;
    };
    // One bucket: the chain runs from the newest insertion, so after 5 the walk is due at 4.
    const Case cases[] = {
        {"the entry due next", 4, {5, 3, 2, 1, 0}},
        {"the entry just returned", 5, {5, 4, 3, 2, 1, 0}},
        {"the last entry", 0, {5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntHashMap<int32_t> map(1, -1);
        for (uint32_t i = 0; i <= 5; ++i)
            map.Set(i, static_cast<int32_t>(i));
        std::vector<uint32_t> visited;
        uint32_t key = 0;
        int32_t value = 0;
        map.ResetIterator();
        while (map.Next(&key, &value)) {
            EXPECT_EQ(value, static_cast<int32_t>(key));
            visited.push_back(key);
            if (key == 5) {
                EXPECT_TRUE(map.Remove(c.removed));
            }
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(map.GetCount(), 5);
    }
}

TEST(HashMapTest, RemoveAllKeepsTheBuckets)
{
    IntHashMap<int32_t> map(32, 8);
    for (uint32_t i = 0; i < 20; ++i)
        map.Set(i, 1);
    // Entries go but the bucket array stays, so the map can be filled again without another Init.
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetBucketCount(), 32);
    EXPECT_EQ(map.Find(3), nullptr);
    map.Set(3, 5);
    EXPECT_EQ(map.Find(3, 0), 5);
    // This gives up the bucket array as well; a later Set finds nowhere to put the entry and
    // returns null.
    map.FreeBuckets();
    EXPECT_EQ(map.Set(3, 5), nullptr);
}

TEST(HashIntTest, KnownValuesOfBothForms)
{
    struct Case
    {
        uint32_t key;
        uint32_t logical;
        uint32_t arithmetic;
    };
    // The forms differ whenever a right shift meets a top bit set by the steps before it.
    const Case cases[] = {
        {0u, 0x4636B9C9u, 0x0u},
        {1u, 0x62BAF5A0u, 0x23744B91u},
        {0x80000000u, 0xA31BDCE4u, 0x5CE4DCE4u},
        {0xFFFFFFFFu, 0xDC8B039Au, 0x2374039Au},
    };
    for (const Case& c : cases) {
        // The argument's type selects the form: unsigned keys shift in zeros, signed keys shift in
        // copies of the top bit. The cast on the next line is therefore what reaches the second
        // overload.
        EXPECT_EQ(HashInt(c.key), c.logical) << std::hex << c.key;
        EXPECT_EQ(HashInt(static_cast<int32_t>(c.key)), c.arithmetic) << std::hex << c.key;
    }
}

TEST(ByteSwapTest, WordsAndTail)
{
    EXPECT_EQ(ByteSwap32(0x11223344u), 0x44332211u);
    // Seven bytes make one whole word and a tail of three; the word is reversed and the tail stays
    // untouched.
    unsigned char bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    ByteSwapWords(bytes, sizeof(bytes));
    const unsigned char expected[7] = {4, 3, 2, 1, 5, 6, 7};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(bytes)));
}

} // namespace
