/*
 * Packs event arguments into byte blocks and checks that the same values come back, first with the
 * raw writer and reader cursors, then through a channel's typed senders, then with the Lua
 * argument buffer. The blocks carry no type tags, so a reader has to ask for the values in the
 * order they were packed. Sizes are checked as closely as values, because strings are cut and
 * padded and words are aligned. The sender tests share one channel with one event, set up before a
 * test and reset after it. The Lua tests also cover the 512-byte limit and the order in which
 * pooled buffers are reused.
 */
#include "engine/events/EventArgs.h"
#include "core/EntityID.h"
#include "core/ObjectToken.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/events/LuaEventArgs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

TEST(EventArgsTest, BlockLayout)
{
    // Filled with 0xAB so that bytes the writer zeroes can be told apart from bytes it skipped.
    alignas(16) uint8_t block[64];
    std::memset(block, 0xAB, sizeof(block));
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackInt(writer, 7); // 0..4
    EventArgs::PackByte(writer, 0x42); // 4
    // A string's four-byte slot is not aligned: it starts at offset 5, right after the byte. The
    // text and its NUL are then padded to a multiple of 4, so "abc" takes 4 + 4 bytes.
    EventArgs::PackString(writer, "abc"); // slot 5..9, text 9..13
    EventArgs::PackByte(writer, 0x43); // 13
    // An empty text still costs 8 bytes: the slot and four zero bytes for the padded NUL.
    EventArgs::PackString(writer, ""); // slot 14..18, text 18..22
    // The cursor stands at 22, so two padding bytes bring the int to 24 and the size to 28.
    EventArgs::PackInt(writer, -2); // aligned to 24..28
    EXPECT_EQ(writer.GetSize(), 28u);
    EXPECT_EQ(block[4], 0x42);
    EXPECT_EQ(0, std::memcmp(block + 9, "abc", 4));
    EXPECT_EQ(block[13], 0x43);
    EXPECT_EQ(0, std::memcmp(block + 18, "\0\0\0\0", 4));
    // Padding before an aligned word is zeroed.
    EXPECT_EQ(0, std::memcmp(block + 22, "\0\0", 2));

    // Bounded by the written size, so the last read must end exactly at 28.
    EventArgsReader reader(block, writer.GetSize());
    EXPECT_EQ(EventArgs::ReadInt(reader), 7);
    EXPECT_EQ(*EventArgs::ReadByte(reader), 0x42);
    EXPECT_STREQ(EventArgs::ReadString(reader), "abc");
    EXPECT_EQ(*EventArgs::ReadByte(reader), 0x43);
    EXPECT_STREQ(EventArgs::ReadString(reader), "");
    EXPECT_EQ(EventArgs::ReadInt(reader), -2);
    EXPECT_EQ(reader.GetOffset(), 28u);
}

TEST(EventArgsTest, StringPaddingByLength)
{
    struct Case
    {
        size_t length;
        uint32_t bytes;
    };
    // Slot + text + NUL rounded up to 4; texts past 123 characters are cut.
    const Case cases[] = {{0, 8}, {2, 8}, {3, 8}, {4, 12}, {122, 128}, {123, 128}, {124, 128}, {200, 128}};
    // With 3 characters the text and NUL fill 4 bytes, 8 with the slot. With 4 they need 5,
    // rounded to 8, which gives 12. At 124 the cut to 123 applies: 4 + 124 = 128.
    for (const Case& c : cases) {
        // Twice the longest packed string, so the 128 limit seen here comes from the cut and not
        // from the end of the block.
        alignas(16) uint8_t block[256] = {};
        EventArgsWriter writer(block, sizeof(block));
        const std::string text(c.length, 'x');
        ASSERT_TRUE(EventArgs::PackString(writer, text.c_str()));
        EXPECT_EQ(writer.GetSize(), c.bytes) << c.length;
    }
}

TEST(EventArgsTest, LongStringReadsBackCutAndTheNextValueIntact)
{
    const std::string text(200, 'q');
    alignas(16) uint8_t block[256] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackString(writer, text.c_str());
    // The cut string fills bytes 0 to 127, so this int lands at 128. It reads back wrong if writer
    // and reader disagree on how far a cut text reaches.
    EventArgs::PackInt(writer, 0x12345678);
    EventArgsReader reader(block, sizeof(block));
    EXPECT_EQ(std::string(EventArgs::ReadString(reader)), text.substr(0, 123));
    EXPECT_EQ(EventArgs::ReadInt(reader), 0x12345678);
}

TEST(EventArgsTest, PackingStopsAtTheEndOfTheBlock)
{
    // The block sits inside a larger buffer whose tail must stay untouched.
    alignas(16) uint8_t storage[64];
    std::memset(storage, 0xEE, sizeof(storage));
    EventArgsWriter writer(storage, 16);
    EXPECT_TRUE(EventArgs::PackInt(writer, 1));
    // Would need 4 + 24 bytes with 12 left. The refusal must leave the cursor at 4, or the shorter
    // text packed next would not fit either.
    EXPECT_FALSE(EventArgs::PackString(writer, "this text does not fit"));
    EXPECT_TRUE(EventArgs::PackString(writer, "fits")); // 4 + 8 bytes: 4..16
    // The block is exactly full by now, so even one byte is refused.
    EXPECT_FALSE(EventArgs::PackByte(writer, 1));
    EXPECT_EQ(writer.GetSize(), 16u);
    for (size_t i = 16; i < sizeof(storage); ++i)
        ASSERT_EQ(storage[i], 0xEE) << i;

    // Reading past the end gives zeros and the empty text.
    EventArgsReader reader(storage, 16);
    EXPECT_EQ(EventArgs::ReadInt(reader), 1);
    EXPECT_STREQ(EventArgs::ReadString(reader), "fits");
    // The cursor is at the end of the 16 bytes. The 0xEE bytes behind them would show up in the
    // value if the reader went past its size.
    EXPECT_EQ(EventArgs::ReadInt(reader), 0);
    EXPECT_STREQ(EventArgs::ReadString(reader), "");
    EXPECT_EQ(EventArgs::ReadEntity(reader), nullptr);

    // A text with no terminator inside the block reads as empty.
    uint8_t unterminated[8] = {4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    // The slot uses the first four bytes and the letters run up to the last one, so a search for
    // the NUL has to stop at the block's end.
    EventArgsReader bad(unterminated, sizeof(unterminated));
    EXPECT_STREQ(EventArgs::ReadString(bad), "");
}

// Receives the typed senders' arguments.
struct Receiver
{
    EntityHandle* entity = nullptr;
    // Copies of the texts, so the checks made after a send do not depend on how long the handler's
    // argument pointers stay valid.
    std::string text1, text2;
    int32_t number = 0;
    uint8_t byte = 0;
    // Counts calls of whichever handler ran, so one total covers several senders.
    int calls = 0;

    void OnEntityTwoStrings(EntityHandle* e, const char* a, const char* b)
    {
        entity = e;
        text1 = a;
        text2 = b;
        ++calls;
    }
    void OnEntityStringInt(EntityHandle* e, const char* a, int32_t n)
    {
        entity = e;
        text1 = a;
        number = n;
        ++calls;
    }
    void OnStringInt(const char* a, int32_t n)
    {
        text1 = a;
        number = n;
        ++calls;
    }
    void OnEntityByte(EntityHandle* e, uint8_t b)
    {
        entity = e;
        byte = b;
        ++calls;
    }
    void OnEntityString(EntityHandle* e, const char* a)
    {
        entity = e;
        text1 = a;
        ++calls;
    }
};

// Gives each test a fresh channel with the single event "E". The reset in TearDown runs before the
// receiver member is destroyed, and it lets the next test create "Senders" again, since a channel
// name can be in use just once.
class TypedSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        channel = EventSystem::Instance().CreateChannel("Senders", nullptr);
        channel->AddEvent("E");
    }
    void TearDown() override { EventSystem::ResetForTests(); }

    EventChannel* channel = nullptr;
    Receiver receiver;
    EntityHandle* handle = EntityHandle::Get(EntityID::Dynamic(501));
};

// The largest payload of the typed senders: an entity word of 4 bytes and two strings of 128, 260
// in total. The second text is longer than the limit and has to arrive cut to 123 characters
// without harming the first.
TEST_F(TypedSenderTest, TwoLongestStringsAndAnEntityArriveWhole)
{
    channel->Subscribe("E", &receiver, &Receiver::OnEntityTwoStrings);
    const std::string first(123, 'a');
    const std::string second(200, 'b');
    channel->SendEventEntityTwoStrings("E", handle, first.c_str(), second.c_str());
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.entity, handle);
    EXPECT_EQ(receiver.text1, first);
    EXPECT_EQ(receiver.text2, second.substr(0, 123));
}

TEST_F(TypedSenderTest, EachSenderDeliversItsValues)
{
    channel->Subscribe("E", &receiver, &Receiver::OnEntityStringInt);
    channel->SendEventEntityStringInt("E", handle, "name", -9);
    EXPECT_EQ(receiver.entity, handle);
    EXPECT_EQ(receiver.text1, "name");
    EXPECT_EQ(receiver.number, -9);
    // Each handler unpacks by its own signature, so it has to go before a sender with another
    // layout fires the event. Leaving it would also raise the call count checked at the end.
    channel->Unsubscribe("E", &receiver, &Receiver::OnEntityStringInt);

    channel->Subscribe("E", &receiver, &Receiver::OnStringInt);
    channel->SendEventStringInt("E", "level", 3);
    EXPECT_EQ(receiver.text1, "level");
    EXPECT_EQ(receiver.number, 3);
    channel->Unsubscribe("E", &receiver, &Receiver::OnStringInt);

    channel->Subscribe("E", &receiver, &Receiver::OnEntityByte);
    // The entity field still holds the handle from the first send, so reading null below proves
    // that the null entity was delivered.
    channel->SendEventEntityByte("E", nullptr, 0xFE);
    EXPECT_EQ(receiver.entity, nullptr);
    EXPECT_EQ(receiver.byte, 0xFE);
    channel->Unsubscribe("E", &receiver, &Receiver::OnEntityByte);

    channel->Subscribe("E", &receiver, &Receiver::OnEntityString);
    channel->SendEventEntityString("E", handle, "x");
    EXPECT_EQ(receiver.entity, handle);
    EXPECT_EQ(receiver.text1, "x");
    // Four sends with one matching handler at a time: a fifth call would mean that an unsubscribe
    // had failed.
    EXPECT_EQ(receiver.calls, 4);
}

TEST_F(TypedSenderTest, HandlersGetTheBufferCapacityAsTheSize)
{
    // Takes the raw payload instead of unpacking it, which makes the size passed to handlers
    // visible. It matches by identity, so no other handler compares equal to it.
    struct SizeRecorder : EventHandler
    {
        uint32_t* size;
        explicit SizeRecorder(uint32_t* s) : size(s) { }
        void Invoke(const EventPayload& payload) override { *size = payload.m_size; }
        bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    };
    uint32_t size = 0;
    channel->FindEvent("E")->AddHandler(new SizeRecorder(&size));
    struct Case
    {
        const char* sender;
        std::function<void()> send;
        uint32_t size;
    };
    // The sizes are those of the senders' buffers and not of the packed bytes: a lone entity packs
    // into 4 bytes but is reported as 128. Two full strings and an entity need 260, which is why
    // that sender has 272.
    const Case cases[] = {
        {"entity", [&] { channel->SendEventEntity("E", handle); }, 128},
        {"entity, string", [&] { channel->SendEventEntityString("E", handle, "a"); }, 256},
        {"entity, two strings", [&] { channel->SendEventEntityTwoStrings("E", handle, "a", "b"); }, 272},
        {"string, int", [&] { channel->SendEventStringInt("E", "a", 1); }, 256},
        {"entity, byte", [&] { channel->SendEventEntityByte("E", handle, 1); }, 256},
        {"entity, string, int", [&] { channel->SendEventEntityStringInt("E", handle, "a", 1); }, 256},
    };
    for (const Case& c : cases) {
        // Cleared so that a sender reaching no handler fails instead of passing on the size left
        // by the previous case.
        size = 0;
        c.send();
        EXPECT_EQ(size, c.size) << c.sender;
    }
}

TEST(LuaEventArgsTest, AppendAndReadEveryKind)
{
    LuaEventArgs args;
    int machine = 0;
    // The buffer stores this 32-bit token and not the pointer. Reading looks the object up by
    // token, so a plain int's address is enough to stand for a state machine.
    const uint32_t machineToken = ObjectTokenTable::Instance().Acquire(ObjectType::StateMachine, &machine);
    EntityHandle* handle = EntityHandle::Get(EntityID::Dynamic(777));
    Matrix matrix;
    // Each element holds its own row-major index, so m[3][2] must read back as 3 * 4 + 2 = 14.
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = static_cast<float>(i);

    args.AddInt(-5);
    args.AddString("hello");
    args.AddFloat(2.5f);
    args.AddBOOL(true);
    args.AddEntityHandle(handle);
    args.AddStateMachine(machineToken);
    args.AddVector(Vector(1, 2, 3, 4));
    args.AddMatrix(matrix);
    args.AddUnsignedInt(0xFFFFFFF0u);
    // 4 + 12 + 4 + 4 + 4 + 4 + 16 + 64 + 4
    EXPECT_EQ(args.GetArgsSize(), 116u);

    args.BeginRead();
    EXPECT_EQ(args.GetInt(), -5);
    EXPECT_STREQ(args.GetString(), "hello");
    EXPECT_EQ(args.GetFloat(), 2.5f);
    EXPECT_TRUE(args.GetBOOL());
    EXPECT_EQ(args.GetEntityHandle(), handle);
    EXPECT_EQ(static_cast<void*>(args.GetStateMachine()), &machine);
    const Vector v = args.GetVector();
    EXPECT_EQ(v.x + v.y + v.z + v.w, 10.0f);
    EXPECT_EQ(args.GetMatrix().m[3][2], 14.0f);
    EXPECT_EQ(args.GetUnsignedInt(), 0xFFFFFFF0u);
    // All 116 bytes are consumed here, so further reads give zero and the empty text.
    EXPECT_EQ(args.GetInt(), 0);
    EXPECT_STREQ(args.GetString(), "");

    // Gone objects read back as null.
    ObjectTokenTable::Instance().Release(machineToken);
    // There is no access by position: the five values before the state machine have to be read
    // again to move the cursor up to it.
    args.BeginRead();
    args.GetInt();
    args.GetString();
    args.GetFloat();
    args.GetBOOL();
    args.GetEntityHandle();
    EXPECT_EQ(args.GetStateMachine(), nullptr);
}

TEST(LuaEventArgsTest, ValuesThatDoNotFitAreLeftOut)
{
    LuaEventArgs args;
    // 123 characters, the NUL and the four-byte slot make exactly 128 bytes.
    const std::string text(123, 's');
    // Four strings of 128 bytes fill the 512 bytes exactly.
    for (int i = 0; i < 4; ++i)
        args.AddString(text.c_str());
    EXPECT_EQ(args.GetArgsSize(), 512u);
    args.AddInt(1);
    // Even an empty text needs 8 bytes, so it is dropped like the int before it.
    args.AddString("");
    EXPECT_EQ(args.GetArgsSize(), 512u);

    args.Reset();
    // 128 ints fill the 512 bytes. The last two are dropped, and the values read back below show
    // that they did not overwrite earlier ones.
    for (int i = 0; i < 130; ++i)
        args.AddInt(i);
    EXPECT_EQ(args.GetArgsSize(), 512u);
    args.BeginRead();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(args.GetInt(), i);
}

TEST(LuaEventArgsTest, CopyFromCutsAt512)
{
    uint8_t block[600];
    for (size_t i = 0; i < sizeof(block); ++i)
        block[i] = static_cast<uint8_t>(i);
    LuaEventArgs args;
    args.CopyFrom(block, sizeof(block));
    EXPECT_EQ(args.GetArgsSize(), 512u);
    // Byte values wrap at 256, so the last byte kept holds 255. Being nonzero, it also shows below
    // that clearing wipes the contents as well as the size.
    EXPECT_EQ(args.GetBuffer()[511], static_cast<uint8_t>(511));
    args.ClearArgs();
    EXPECT_EQ(args.GetArgsSize(), 0u);
    EXPECT_EQ(args.GetBuffer()[511], 0);
}

TEST(LuaEventArgsTest, PoolHandsOutTheFirstAndMovesTheLastIntoItsPlace)
{
    // Buffers left in the pool by earlier tests would change the order checked here.
    LuaEventArgs::FreePoolForTests();
    LuaEventArgs* a = LuaEventArgs::Acquire();
    LuaEventArgs* b = LuaEventArgs::Acquire();
    LuaEventArgs* c = LuaEventArgs::Acquire();
    EXPECT_NE(a, b);
    for (LuaEventArgs* args : {a, b, c})
        LuaEventArgs::ReturnToPool(args);
    EXPECT_EQ(LuaEventArgs::GetPoolSize(), 3);
    // The pool holds a, b, c. Taking a moves c to the front, leaving c, b; taking c moves b there.
    // Hence the order a, c, b.
    EXPECT_EQ(LuaEventArgs::Acquire(), a);
    EXPECT_EQ(LuaEventArgs::Acquire(), c);
    EXPECT_EQ(LuaEventArgs::Acquire(), b);
    for (LuaEventArgs* args : {a, b, c})
        LuaEventArgs::ReturnToPool(args);
}

TEST(LuaEventArgsTest, ABufferHandedOutAgainStartsEmpty)
{
    LuaEventArgs::FreePoolForTests();
    LuaEventArgs* args = LuaEventArgs::Acquire();
    args->AddInt(7);
    LuaEventArgs::ReturnToPool(args);
    LuaEventArgs* again = LuaEventArgs::Acquire();
    // Getting the same object back matters: a newly made buffer would be empty anyway and prove
    // nothing about reuse.
    EXPECT_EQ(again, args);
    EXPECT_EQ(again->GetArgsSize(), 0u);
    LuaEventArgs::ReturnToPool(again);
}

} // namespace
