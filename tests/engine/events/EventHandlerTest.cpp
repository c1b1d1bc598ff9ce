#include "engine/events/EventHandler.h"
#include "core/EntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// What a handler of every fixed-size kind received.
struct Mixed
{
    uint8_t byte = 0;
    uint32_t word = 0;
    float number = 0.0f;
    Vector vector{0.0f, 0.0f, 0.0f, 0.0f};
    EntityHandle* entity = nullptr;
    int32_t last = 0;
    int calls = 0;

    void On(uint8_t b, uint32_t w, float f, Vector v, EntityHandle* e, int32_t n)
    {
        byte = b;
        word = w;
        number = f;
        vector = v;
        entity = e;
        last = n;
        ++calls;
    }
};

class EventHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        channel = EventSystem::Instance().CreateChannel("Handlers", nullptr);
        event = channel->AddEvent("E");
    }
    void TearDown() override { EventSystem::ResetForTests(); }

    EventChannel* channel = nullptr;
    Event* event = nullptr;
    EntityHandle* handle = EntityHandle::Get(EntityID::Dynamic(502));
};

// A handler of fixed-size arguments reads, from a block of each size, what the cursor reads
// one value after another: a byte, then words aligned after it, a vector and an entity word.
TEST_F(EventHandlerTest, FixedArgumentsReadAsTheCursorReadsAtEverySize)
{
    alignas(16) uint8_t block[64] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackByte(writer, 0x5A);
    EventArgs::PackUnsignedInt(writer, 0xDEADBEEF);
    EventArgs::PackFloat(writer, 2.5f);
    EventArgs::PackVector(writer, Vector{1.0f, 2.0f, 3.0f, 4.0f});
    EventArgs::PackPointer(writer, handle);
    EventArgs::PackInt(writer, -7);
    const uint32_t full = writer.GetSize();
    ASSERT_EQ(full, 36u);

    Mixed mixed;
    channel->Subscribe("E", &mixed, &Mixed::On);
    for (uint32_t size = 0; size <= full + 4; ++size) {
        SCOPED_TRACE(size);
        EventArgsReader reader(block, size);
        const uint8_t byte = EventArgs::Read<uint8_t>(reader);
        const uint32_t word = EventArgs::Read<uint32_t>(reader);
        const float number = EventArgs::Read<float>(reader);
        const Vector vector = EventArgs::Read<Vector>(reader);
        EntityHandle* entity = EventArgs::Read<EntityHandle*>(reader);
        const int32_t last = EventArgs::Read<int32_t>(reader);

        event->Fire(block, size);
        EXPECT_EQ(mixed.byte, byte);
        EXPECT_EQ(mixed.word, word);
        EXPECT_EQ(mixed.number, number);
        EXPECT_EQ(0, std::memcmp(&mixed.vector, &vector, sizeof(Vector)));
        EXPECT_EQ(mixed.entity, entity);
        EXPECT_EQ(mixed.last, last);
    }
    EXPECT_EQ(mixed.calls, static_cast<int>(full + 5));
    // The whole block gives every value.
    EXPECT_EQ(mixed.byte, 0x5A);
    EXPECT_EQ(mixed.last, -7);
    EXPECT_EQ(mixed.entity, handle);
}

struct Words
{
    uint32_t first = 1;
    int calls = 0;
    void On(uint32_t a)
    {
        first = a;
        ++calls;
    }
};

// No block and a size that claims one: the values are zero, nothing is read.
TEST_F(EventHandlerTest, NoBlockGivesZeroValuesWhateverTheSize)
{
    Words words;
    channel->Subscribe("E", &words, &Words::On);
    event->Fire(nullptr, 4);
    EXPECT_EQ(words.calls, 1);
    EXPECT_EQ(words.first, 0u);
}

// Handlers on virtual members (the override of the object's class runs) and on plain
// functions each reach their own target.
struct Base
{
    virtual ~Base() = default;
    virtual void Hit(uint32_t value) { base += value; }
    uint32_t base = 0;
};
struct Derived : Base
{
    void Hit(uint32_t value) override { derived += value; }
    void Add(uint32_t value) { plain += value; }
    uint32_t derived = 0;
    uint32_t plain = 0;
};

uint32_t g_functionTotal = 0;
void AddToTotal(uint32_t value)
{
    g_functionTotal += value;
}

TEST_F(EventHandlerTest, EachKindOfMemberReachesItsTarget)
{
    Derived object;
    channel->Subscribe<Base>("E", &object, &Base::Hit);
    channel->Subscribe("E", &object, &Derived::Add);
    g_functionTotal = 0;
    channel->Subscribe("E", &AddToTotal);
    const uint32_t value = 5;
    event->Fire(&value, sizeof(value));
    EXPECT_EQ(object.derived, 5u);
    EXPECT_EQ(object.base, 0u);
    EXPECT_EQ(object.plain, 5u);
    EXPECT_EQ(g_functionTotal, 5u);

    // Unsubscribed the same way, none is called again.
    channel->Unsubscribe<Base>("E", &object, &Base::Hit);
    channel->Unsubscribe("E", &object, &Derived::Add);
    channel->Unsubscribe("E", &AddToTotal);
    event->Fire(&value, sizeof(value));
    EXPECT_EQ(object.derived, 5u);
    EXPECT_EQ(object.plain, 5u);
    EXPECT_EQ(g_functionTotal, 5u);
}

// Whatever heap the sender has current, on whichever thread, handlers run with heap "Engine"
// current, and the sender's heaps are as they were afterwards.
struct HeapSeen
{
    NamedHeap* heap = nullptr;
    void On() { heap = NamedHeapManager::Instance().GetCurrentHeap(); }
};

TEST_F(EventHandlerTest, HandlersRunWithHeapEngineCurrent)
{
    NamedHeapManager& heaps = NamedHeapManager::Instance();
    heaps.CreateGameHeaps();
    // The hub finds heap "Engine" when it is built.
    EventSystem::ResetForTests();
    channel = EventSystem::Instance().CreateChannel("Handlers", nullptr);
    event = channel->AddEvent("E");
    NamedHeap* engine = heaps.FindHeap("Engine");
    NamedHeap* other = heaps.FindHeap("Lua");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(other, nullptr);
    HeapSeen seen;
    channel->Subscribe("E", &seen, &HeapSeen::On);
    for (NamedHeap* pushed : {static_cast<NamedHeap*>(nullptr), other, engine}) {
        SCOPED_TRACE(pushed != nullptr ? pushed->GetName() : "none pushed");
        if (pushed != nullptr)
            heaps.PushHeap(pushed);
        NamedHeap* before = heaps.GetCurrentHeap();
        const int32_t depth = heaps.GetHeapStackDepth();
        seen.heap = nullptr;
        event->Fire(nullptr, 0);
        EXPECT_EQ(seen.heap, engine);
        EXPECT_EQ(heaps.GetCurrentHeap(), before);
        EXPECT_EQ(heaps.GetHeapStackDepth(), depth);
        if (pushed != nullptr)
            heaps.PopHeap();
    }
    seen.heap = nullptr;
    std::thread([this] { event->Fire(nullptr, 0); }).join();
    EXPECT_EQ(seen.heap, engine);
}

} // namespace
