/*
 * Tests the queue that holds events until the next flush. QueueEvent reserves a record and returns
 * its payload space, the caller fills it, and CommitQueuedEvent completes it; FlushQueuedEvents
 * then fires the records in posting order. The tests cover record sizes and zero padding, a full
 * queue, posts and flushes made from inside handlers, and records whose channel or entity handle
 * has gone. They share the EventSystem singleton, which the fixture fills in SetUp and resets in
 * TearDown.
 */
#include "engine/events/DeferredEvent.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Logs the payload size and the first word of every firing; may queue more from inside.
struct Recorder : EventHandler
{
    std::string name;
    std::vector<std::string>* log;
    std::vector<uint32_t>* sizes;
    std::vector<std::vector<uint8_t>>* payloads;

    Recorder(std::string n, std::vector<std::string>* l, std::vector<uint32_t>* s, std::vector<std::vector<uint8_t>>* p)
        : name(std::move(n)), log(l), sizes(s), payloads(p)
    { }
    void Invoke(const EventPayload& payload) override
    {
        log->push_back(name);
        sizes->push_back(payload.m_size);
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        // The bytes are copied because the block lies in queue space that later records reuse.
        payloads->emplace_back(bytes, bytes + payload.m_size);
    }
    // Identity comparison keeps two recorders with the same name apart.
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }
};

class DeferredEventTest : public testing::Test {
public:
    void SetUp() override
    {
        a = System().CreateChannel("QueueA", nullptr);
        b = System().CreateChannel("QueueB", nullptr);
        eventA = a->AddEvent("A");
        eventB = b->AddEvent("B");
        eventA->AddHandler(new Recorder("A", &log, &sizes, &payloads));
        eventB->AddHandler(new Recorder("B", &log, &sizes, &payloads));
    }
    // The recorders point into this fixture's vectors, so the singleton is reset before the
    // fixture is destroyed.
    void TearDown() override { EventSystem::ResetForTests(); }

    EventSystem& System() { return EventSystem::Instance(); }

    // Queues a record of the given size whose payload starts with the given bytes.
    bool Queue(EventChannel* channel, const char* event, uint32_t size, const std::vector<uint8_t>& bytes = {})
    {
        // Null means the record was refused; there is then nothing to fill, and CommitQueuedEvent
        // is not called.
        void* payload = channel->QueueEvent(event, size);
        if (payload == nullptr)
            return false;
        if (!bytes.empty())
            std::memcpy(payload, bytes.data(), bytes.size());
        System().CommitQueuedEvent();
        return true;
    }

    EventChannel* a = nullptr;
    EventChannel* b = nullptr;
    Event* eventA = nullptr;
    Event* eventB = nullptr;
    std::vector<std::string> log;
    std::vector<uint32_t> sizes;
    std::vector<std::vector<uint8_t>> payloads;
};

TEST_F(DeferredEventTest, RecordSizes)
{
    struct Case
    {
        uint32_t payload;
        uint32_t recordBytes;
        uint32_t firedSize;
    };
    // A record is 32 bytes plus the payload rounded up to 16, and the handler sees the rounded
    // size: 17 becomes 32, so the record takes 64.
    const Case cases[] = {{0, 32, 0}, {1, 48, 16}, {16, 48, 16}, {17, 64, 32}, {128, 160, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        sizes.clear();
        ASSERT_TRUE(Queue(a, "A", c.payload, std::vector<uint8_t>(c.payload, 0x5A)));
        EXPECT_EQ(System().GetQueuedBytes(), c.recordBytes);
        System().FlushQueuedEvents();
        EXPECT_EQ(System().GetQueuedBytes(), 0u);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0], c.firedSize);
    }
}

TEST_F(DeferredEventTest, BytesAfterThePayloadReadAsZeroEvenWhereOldRecordsStood)
{
    // A full 32-byte payload of 0xFF first, so the second record reuses dirty space.
    ASSERT_TRUE(Queue(a, "A", 32, std::vector<uint8_t>(32, 0xFF)));
    System().FlushQueuedEvents();
    payloads.clear();
    ASSERT_TRUE(Queue(a, "A", 1, {0x77}));
    System().FlushQueuedEvents();
    ASSERT_EQ(payloads.size(), 1u);
    // One byte is posted but 16 are fired; the other 15 must be zero and not the 0xFF left by the
    // first record.
    std::vector<uint8_t> expected(16, 0);
    expected[0] = 0x77;
    EXPECT_EQ(payloads[0], expected);
}

TEST_F(DeferredEventTest, TheRecordThatWouldReachTheEndIsRefused)
{
    // 32,688 + 32 = 32,720 bytes used.
    ASSERT_TRUE(Queue(a, "A", 32688));
    EXPECT_EQ(System().GetQueuedBytes(), 32720u);
    // This needs 48 bytes and would bring the total to 32,768; a zero payload needs only 32 and
    // still fits, at 32,752.
    EXPECT_FALSE(Queue(a, "A", 16));
    EXPECT_TRUE(Queue(b, "B", 0));
    EXPECT_EQ(System().GetQueuedBytes(), 32752u);
    for (uint32_t size : {0u, 1u, 16u})
        EXPECT_FALSE(Queue(a, "A", size)) << size;
    // Rounding this size up in 32 bits would wrap to a tiny record, so the extreme value gets its
    // own check.
    EXPECT_EQ(a->QueueEvent("A", 0xFFFFFFFFu), nullptr);

    System().FlushQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    // The refusals released the queue lock: another thread can post at once.
    bool posted = false;
    // A separate thread is used because a recursive lock would let the owning thread in again and
    // hide a missing release. A lock still held would leave join waiting.
    std::thread([&] { posted = Queue(a, "A", 4); }).join();
    EXPECT_TRUE(posted);
}

TEST_F(DeferredEventTest, FlushFiresInPostingOrderAndHandlerPostsWaitAFrame)
{
    Event* eventC = b->AddEvent("C");
    eventC->AddHandler(new Recorder("C", &log, &sizes, &payloads));
    struct Poster : EventHandler
    {
        DeferredEventTest* test;
        explicit Poster(DeferredEventTest* t) : test(t) { }
        void Invoke(const EventPayload&) override { test->Queue(test->b, "C", 0); }
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    };
    // C is posted while A is being fired and only the second flush delivers it, so a handler that
    // posts cannot keep one flush running forever.
    eventA->AddHandler(new Poster(this));

    Queue(b, "B", 4);
    Queue(a, "A", 4);
    Queue(b, "B", 4);
    System().FlushQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A", "B"}));
    log.clear();
    System().FlushQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"C"}));
}

TEST_F(DeferredEventTest, RecordsOfAReleasedChannelAreSkipped)
{
    Queue(a, "A", 4);
    Queue(b, "B", 4);
    Queue(a, "A", 4);
    System().ReleaseChannel(a);
    System().FlushQueuedEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"B"}));
}

TEST_F(DeferredEventTest, AFlushCalledFromAHandlerDuringAFlushDoesNothing)
{
    struct Flusher : EventHandler
    {
        void Invoke(const EventPayload&) override { EventSystem::Instance().FlushQueuedEvents(); }
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    };
    eventB->AddHandler(new Flusher);
    Queue(b, "B", 0);
    Queue(a, "A", 0);
    System().FlushQueuedEvents();
    // Each name appears once: the inner flush neither replays B nor loses the record of A behind
    // it.
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
}

TEST_F(DeferredEventTest, QueuedEntityArgumentsFollowTheirHandle)
{
    struct Receiver
    {
        std::vector<EntityHandle*> seen;
        void On(EntityHandle* handle) { seen.push_back(handle); }
    } receiver;
    EventChannel* channel = System().CreateChannel("Entities", nullptr);
    channel->AddEvent("Left");
    channel->Subscribe("Left", &receiver, &Receiver::On);
    int entity = 0;
    const EntityID id = EntityID::Dynamic(4242);
    EntityHandle* handle = EntityHandle::Register(reinterpret_cast<Entity*>(&entity), id);

    // Flush, then purge: the handler sees the handle with its entity gone.
    channel->QueueEventEntity("Left", handle);
    // The entity is unbound while the record waits, but the handle itself still exists at the
    // flush, so the handler gets the same pointer.
    EntityHandle::ClearHandle(id);
    System().FlushQueuedEvents();
    EntityHandle::PurgeUnbound();
    ASSERT_EQ(receiver.seen.size(), 1u);
    EXPECT_EQ(receiver.seen[0], handle);

    // Purged before the flush: the record's token resolves to null, never to freed memory.
    handle = EntityHandle::Get(id);
    channel->QueueEventEntity("Left", handle);
    // No entity is bound to this handle, so the purge removes it while its record is queued; the
    // handler is still called, with null.
    EntityHandle::PurgeUnbound();
    System().FlushQueuedEvents();
    ASSERT_EQ(receiver.seen.size(), 2u);
    EXPECT_EQ(receiver.seen[1], nullptr);
}

} // namespace
