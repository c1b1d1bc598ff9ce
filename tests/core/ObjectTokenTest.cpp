/*
 * Exercises the table that hands out 32-bit tokens in place of object pointers, and the base class
 * that gives an object a token of its own. A token carries a slot index in its low bits and a
 * stamp above them, so a stale token can be told from a new one in the same slot. The tests
 * acquire, resolve and release tokens, then push slot reuse and table growth to their limits. They
 * share one process-wide table, which has to be empty when a test starts for the live counts to
 * hold.
 */
#include "core/ObjectToken.h"
#include "core/TokenedObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Resetting on both sides keeps the exact live counts valid: a test sees no tokens from an earlier
// one, and leaves none to tests outside this fixture.
class ObjectTokenTest : public testing::Test {
protected:
    void SetUp() override { ObjectTokenTable::ResetForTests(); }
    void TearDown() override { ObjectTokenTable::ResetForTests(); }
};

TEST_F(ObjectTokenTest, ResolvesOnlyLiveTokensOfTheRightType)
{
    ObjectTokenTable& table = ObjectTokenTable::Instance();
    int object = 0;
    const uint32_t token = table.Acquire(ObjectType::EntityHandle, &object);
    ASSERT_NE(token, 0u);
    EXPECT_EQ(table.Resolve(token, ObjectType::EntityHandle), &object);
    EXPECT_EQ(table.Resolve(token, ObjectType::StateMachine), nullptr);
    EXPECT_EQ(table.Resolve(0, ObjectType::EntityHandle), nullptr);
    EXPECT_TRUE(table.IsLive(token, ObjectType::EntityHandle));
    EXPECT_FALSE(table.IsLive(token, ObjectType::StateMachine));
    EXPECT_FALSE(table.IsLive(0, ObjectType::EntityHandle));
    // The same stamp in a slot of a chunk not yet made.
    const uint32_t unmade = (token & ~(ObjectTokenTable::MaxSlots - 1)) | (ObjectTokenTable::SlotsPerChunk + 1);
    // One Acquire has made just the first chunk, and index SlotsPerChunk + 1 falls in the second,
    // so the lookup must check that the chunk exists before reading a slot from it.
    EXPECT_EQ(table.Resolve(unmade, ObjectType::EntityHandle), nullptr);
    EXPECT_FALSE(table.IsLive(unmade, ObjectType::EntityHandle));
    EXPECT_EQ(table.GetLiveCount(), 1u);

    table.Release(token);
    EXPECT_EQ(table.Resolve(token, ObjectType::EntityHandle), nullptr);
    EXPECT_FALSE(table.IsLive(token, ObjectType::EntityHandle));
    // A second release of the same token must change nothing; counting it again would take the
    // live count below zero.
    table.Release(token);
    EXPECT_EQ(table.GetLiveCount(), 0u);

    // Zero doubles as the failure result, which is why Resolve and IsLive have to refuse it above.
    EXPECT_EQ(table.Acquire(ObjectType::Event, nullptr), 0u);
    EXPECT_EQ(table.Acquire(ObjectType::None, &object), 0u);
}

TEST_F(ObjectTokenTest, AReusedSlotNeverRevivesAnOldToken)
{
    ObjectTokenTable& table = ObjectTokenTable::Instance();
    int first = 0;
    int second = 0;
    const uint32_t old = table.Acquire(ObjectType::Projectile, &first);
    table.Release(old);
    // Free slots are reused oldest first; churn until the old slot comes back.
    std::set<uint32_t> tokens;
    uint32_t reused = 0;
    // With oldest-first reuse, the old slot returns once the chunk's other free slots have had
    // their turn, so one try more than the chunk has slots is enough.
    for (uint32_t i = 0; i < ObjectTokenTable::SlotsPerChunk + 1 && reused == 0; ++i) {
        const uint32_t token = table.Acquire(ObjectType::Projectile, &second);
        EXPECT_TRUE(tokens.insert(token).second);
        // MaxSlots - 1 masks out the stamp, so this compares slot indexes alone. Keeping the
        // matching token live lets the checks below compare old and new stamps on one slot.
        if ((token & (ObjectTokenTable::MaxSlots - 1)) == (old & (ObjectTokenTable::MaxSlots - 1)))
            reused = token;
        else
            table.Release(token);
    }
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, old);
    EXPECT_EQ(table.Resolve(old, ObjectType::Projectile), nullptr);
    EXPECT_EQ(table.Resolve(reused, ObjectType::Projectile), &second);
}

TEST_F(ObjectTokenTest, ASlotReusedPastItsLastGenerationNeverHandsOutAnOldToken)
{
    ObjectTokenTable& table = ObjectTokenTable::Instance();
    int first = 0;
    int second = 0;
    // Every other slot of the first chunk stays live, so one slot serves each new token.
    std::vector<uint32_t> held;
    for (uint32_t i = 1; i < ObjectTokenTable::SlotsPerChunk; ++i)
        held.push_back(table.Acquire(ObjectType::Projectile, &first));
    const uint32_t old = held.back();
    held.pop_back();
    table.Release(old);
    // Starting the set with the old token makes the insert below fail if that exact number is
    // handed out again.
    std::set<uint32_t> seen = {old};
    // Three times the generations a slot has: its generation would have wrapped twice.
    for (int i = 0; i < 3 * 1024; ++i) {
        const uint32_t token = table.Acquire(ObjectType::Projectile, &second);
        ASSERT_NE(token, 0u);
        ASSERT_TRUE(seen.insert(token).second) << "token " << token << " handed out twice, at reuse " << i;
        // A stamp that wrapped back to its old value would make the old token resolve to the
        // second object, so this is checked while the new token is live.
        ASSERT_EQ(table.Resolve(old, ObjectType::Projectile), nullptr) << "at reuse " << i;
        table.Release(token);
    }
    // Every token from the loop was released, which leaves the held ones.
    EXPECT_EQ(table.GetLiveCount(), held.size());
}

TEST_F(ObjectTokenTest, GrowsPastOneChunkAndResolvesFromOtherThreads)
{
    ObjectTokenTable& table = ObjectTokenTable::Instance();
    // Two full chunks and ten more force a third. The vector gets its full size up front, because
    // growing it later would move the integers whose addresses the table holds.
    std::vector<int> objects(ObjectTokenTable::SlotsPerChunk * 2 + 10);
    std::vector<uint32_t> tokens;
    for (int& object : objects)
        tokens.push_back(table.Acquire(ObjectType::Asset, &object));
    // The reader starts after the last Acquire and is joined before the table is used again, so
    // this covers lookups from a second thread, not lookups racing with growth.
    std::thread reader([&] {
        for (size_t i = 0; i < objects.size(); ++i)
            ASSERT_EQ(table.Resolve(tokens[i], ObjectType::Asset), &objects[i]);
    });
    reader.join();
    EXPECT_EQ(table.GetLiveCount(), objects.size());
    EXPECT_EQ(std::set<uint32_t>(tokens.begin(), tokens.end()).size(), objects.size());
}

struct Tokened : TokenedObject
{ };

TEST_F(ObjectTokenTest, ATokenedObjectsTokenEndsWithItOrWhenItsSlotIsHandedBack)
{
    ObjectTokenTable& table = ObjectTokenTable::Instance();
    auto object = std::make_unique<Tokened>();
    const uint32_t first = object->GetToken();
    EXPECT_EQ(object->GetToken(), first);
    EXPECT_TRUE(table.IsLive(first));
    // A copy is another object: a token of its own.
    Tokened copy = *object;
    EXPECT_NE(copy.GetToken(), first);
    // Handed back to its pool: the old token ends, the next user gets a new one.
    object->EndToken();
    EXPECT_FALSE(table.IsLive(first));
    // Asking again after EndToken registers the object anew, so the object stays usable while
    // holders of the first token lose it.
    const uint32_t second = object->GetToken();
    EXPECT_NE(second, first);
    // Destroying the object ends its current token, while the copy's token is untouched because
    // the copy registered itself separately.
    object.reset();
    EXPECT_FALSE(table.IsLive(second));
    EXPECT_TRUE(table.IsLive(copy.GetToken()));
    EXPECT_FALSE(table.IsLive(0));
}

} // namespace
