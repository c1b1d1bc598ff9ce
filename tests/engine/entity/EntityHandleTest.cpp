/*
 * Checks the handles that stand for entities by id: one handle per id, bound to an entity by
 * Register, unbound by ClearHandle and freed by PurgeUnbound. The map from ids to handles is
 * shared by the whole program, so the fixture empties it around each test. Tokens are used to ask
 * whether a handle still exists after a purge, when its pointer can no longer be used. The last
 * test fills the "Engine" heap to show that the one-handle rule holds even when the map has no
 * room for an entry.
 */
#include "engine/entity/EntityHandle.h"
#include "core/HeapScope.h"
#include "core/Memory.h"
#include "core/ObjectToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class EntityHandleTest : public testing::Test {
protected:
    // Handles other suites left behind would count in the map.
    void SetUp() override { EntityHandleMap::ResetForTests(); }
    void TearDown() override { EntityHandleMap::ResetForTests(); }
    // Passes the address of an int off as an entity. The pointer may be stored and compared, but
    // must not be dereferenced.
    Entity* FakeEntity(int& storage) { return reinterpret_cast<Entity*>(&storage); }
};

TEST_F(EntityHandleTest, OneHandlePerIdBoundAndCleared)
{
    const EntityID id(0xABCD, 1, 2, 3);
    EntityHandle* handle = EntityHandle::Get(id);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetEntity(), nullptr);
    EXPECT_EQ(handle->GetID(), id);
    EXPECT_EQ(EntityHandle::Get(id), handle);

    int entity = 0;
    EXPECT_EQ(EntityHandle::Register(FakeEntity(entity), id), handle);
    EXPECT_EQ(handle->GetEntity(), FakeEntity(entity));
    EXPECT_EQ(EntityHandle::ClearHandle(id), handle);
    EXPECT_EQ(handle->GetEntity(), nullptr);
    EntityHandle* found = nullptr;
    // Clearing unbinds the handle but leaves it in the map, so pointers to it stay good until a
    // purge.
    EXPECT_TRUE(EntityHandleMap::Instance().Find(id, &found));
    EXPECT_EQ(found, handle);
    // This id differs from the stored one in its last word alone. The miss must also overwrite the
    // handle left in found with null.
    EXPECT_FALSE(EntityHandleMap::Instance().Find(EntityID(0xABCD, 1, 2, 4), &found));
    EXPECT_EQ(found, nullptr);
}

TEST_F(EntityHandleTest, IdsSharingTheFirstWordAreDistinctKeys)
{
    const EntityID ids[] = {EntityID::Dynamic(5), EntityID(5, 0, 0, 0), EntityID(5, 0xFFFFFFFF, 0xFFFFFFFF, 0),
                            EntityID(5, 1, 2, 3)};
    // Runs over all 16 ordered pairs, including each id with itself. The count of 4 afterwards
    // shows that the repeated lookups made no further handles.
    for (const EntityID& first : ids)
        for (const EntityID& second : ids)
            EXPECT_EQ(EntityHandle::Get(first) == EntityHandle::Get(second), first == second);
    EXPECT_EQ(EntityHandleMap::Instance().GetCount(), 4);
}

TEST_F(EntityHandleTest, PurgeFreesOnlyUnboundHandlesAndTheirTokensGoNull)
{
    int entity = 0;
    EntityHandle* bound = EntityHandle::Register(FakeEntity(entity), EntityID::Dynamic(1));
    EntityHandle* unbound = EntityHandle::Get(EntityID::Dynamic(2));
    EntityHandle* cleared = EntityHandle::Register(FakeEntity(entity), EntityID::Dynamic(3));
    EntityHandle::ClearHandle(EntityID::Dynamic(3));
    // The tokens are read before the purge, because the unbound and cleared pointers dangle after
    // it.
    const uint32_t boundToken = bound->GetToken();
    const uint32_t unboundToken = unbound->GetToken();
    const uint32_t clearedToken = cleared->GetToken();
    EXPECT_EQ(EntityHandle::FromToken(unboundToken), unbound);

    EntityHandle::PurgeUnbound();
    EXPECT_EQ(EntityHandleMap::Instance().GetCount(), 1);
    EXPECT_EQ(EntityHandle::FromToken(boundToken), bound);
    EXPECT_EQ(EntityHandle::FromToken(unboundToken), nullptr);
    EXPECT_EQ(EntityHandle::FromToken(clearedToken), nullptr);
    EXPECT_EQ(EntityHandle::Get(EntityID::Dynamic(1)), bound);
    // A purged id gets a fresh handle with a fresh token.
    EXPECT_NE(EntityHandle::Get(EntityID::Dynamic(2))->GetToken(), unboundToken);
}

// Binding, unbinding and each handle a purge frees count as one change and reach the observer
// at once; making a handle binds nothing.
TEST_F(EntityHandleTest, EveryBindingChangeIsCountedAndObserved)
{
    int calls = 0;
    // The lambda captures nothing and reaches the counter through the context pointer, which also
    // identifies this observer when it is handed back.
    const EntityHandle::BindingObserver counting{[](void* context) { ++*static_cast<int*>(context); }, &calls};
    const EntityHandle::BindingObserver before = EntityHandle::ExchangeBindingObserver(counting);
    int entity = 0;
    // The number of changes is a running total that earlier tests may have raised, so the test
    // compares differences from this start.
    const uint32_t start = EntityHandle::GetBindingChanges();
    const struct
    {
        const char* change;
        std::function<void()> make;
        // The rows run in order and depend on each other. The first leaves handle 1 unbound, the
        // next two bind and clear handle 2, so the purge finds two handles to free. The expected
        // total goes 0, 1, 2, 4.
        int changes;
    } cases[] = {
        {"a handle made", [] { EntityHandle::Get(EntityID::Dynamic(1)); }, 0},
        {"bound", [&] { EntityHandle::Register(FakeEntity(entity), EntityID::Dynamic(2)); }, 1},
        {"unbound", [] { EntityHandle::ClearHandle(EntityID::Dynamic(2)); }, 1},
        {"two handles purged", [] { EntityHandle::PurgeUnbound(); }, 2},
    };
    int expected = 0;
    for (const auto& c : cases) {
        c.make();
        expected += c.changes;
        EXPECT_EQ(calls, expected) << c.change;
        EXPECT_EQ(EntityHandle::GetBindingChanges() - start, static_cast<uint32_t>(expected)) << c.change;
    }
    // The observer points at a local counter, so it has to be taken out before the test ends.
    const EntityHandle::BindingObserver replaced = EntityHandle::ExchangeBindingObserver(before);
    EXPECT_EQ(replaced.context, &calls);
    EntityHandle::Register(FakeEntity(entity), EntityID::Dynamic(3));
    EXPECT_EQ(calls, expected) << "after the observer was taken out";
}

TEST_F(EntityHandleTest, MapKeepsItsBucketsHoweverManyHandles)
{
    for (uint32_t i = 0; i < 5000; ++i)
        EntityHandle::Get(EntityID::Dynamic(i));
    // Growing the map must lengthen the chains and not add buckets; looking up id 4321 afterwards
    // shows that entries are still found.
    EXPECT_EQ(EntityHandleMap::Instance().GetBucketCount(), EntityHandleMap::BucketCount);
    EXPECT_EQ(EntityHandleMap::Instance().GetCount(), 5000);
    EXPECT_EQ(EntityHandle::Get(EntityID::Dynamic(4321))->GetID(), EntityID::Dynamic(4321));
    EntityHandle::PurgeUnbound();
    EXPECT_EQ(EntityHandleMap::Instance().GetCount(), 0);
}

// With "Engine" full the map cannot record a new id's entry: the handle is still the id's one
// handle, found again and purged once unbound, so none is made twice or lost.
TEST_F(EntityHandleTest, AHandleTheFullMapCannotRecordIsStillTheIdsOne)
{
    constexpr int32_t Most = 1 << 16;
    // The token table grows in "Engine" too: room for every handle the test makes is taken
    // first, so each handle has a token whatever earlier tests left in the table.
    {
        std::vector<uint32_t> tokens;
        int object = 0;
        // Holds 65537 tokens at once before releasing them. Acquiring and releasing one at a time
        // could reuse a single slot and leave the table small.
        for (int32_t i = 0; i <= Most; ++i)
            tokens.push_back(ObjectTokenTable::Instance().Acquire(ObjectType::EntityHandle, &object));
        for (uint32_t reserved : tokens)
            ObjectTokenTable::Instance().Release(reserved);
    }
    HeapScope scope("Engine");
    // Gives the blocks back in its destructor, so the heap is freed even if an ASSERT returns
    // early. Being declared after the heap scope, it is destroyed while that scope is still in
    // force.
    struct Taken
    {
        std::vector<void*> blocks;
        ~Taken()
        {
            for (void* block : blocks)
                MemFree(block);
        }
    } taken;
    // Goes from large blocks to small ones, each size until it fails, so the gaps too small for
    // one size are taken by the next.
    for (size_t size : {size_t{1} << 20, size_t{4096}, size_t{512}, size_t{16}})
        while (void* block = MemAlloc(size))
            taken.blocks.push_back(block);
    // The map's entry blocks fill too: new ids until one finds no room.
    int32_t dynamic = 1;
    EntityID id = EntityID::Dynamic(dynamic);
    const int32_t recorded = EntityHandleMap::Instance().GetCount();
    // The loop goes on while every handle made so far has raised the count by one. When a Get adds
    // no entry, i moves on but the count does not, so the loop ends with id holding the one the
    // map could not record.
    for (int32_t i = 0; i < Most && EntityHandleMap::Instance().GetCount() == recorded + i; ++i) {
        id = EntityID::Dynamic(++dynamic);
        EntityHandle::Get(id);
    }
    // Had every new handle been recorded, the count would have reached recorded + Most.
    ASSERT_LT(EntityHandleMap::Instance().GetCount(), recorded + Most) << "the map never filled";
    EntityHandle* handle = EntityHandle::Get(id);
    int entity = 0;
    EXPECT_EQ(EntityHandle::Register(FakeEntity(entity), id), handle);
    EXPECT_EQ(EntityHandle::Get(id), handle);
    EntityHandle* found = nullptr;
    EXPECT_TRUE(EntityHandleMap::Instance().Find(id, &found));
    EXPECT_EQ(found, handle);
    const uint32_t token = handle->GetToken();
    // The checks after each purge go through the token, so the handle needs a real one.
    ASSERT_NE(token, 0u);
    EntityHandle::PurgeUnbound();
    EXPECT_EQ(EntityHandle::FromToken(token), handle) << "a bound handle stays";
    EXPECT_EQ(EntityHandle::ClearHandle(id), handle);
    EntityHandle::PurgeUnbound();
    EXPECT_EQ(EntityHandle::FromToken(token), nullptr) << "an unbound one goes";
}

} // namespace
