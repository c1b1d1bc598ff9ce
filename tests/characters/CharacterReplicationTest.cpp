/*
 * Drives a character that a player on another machine controls, feeding it raw network records and
 * checking what it accepts and how it moves. A record is built byte by byte, handed to the ring
 * with the sender the transport reports, and then delivered to the character its id names.
 * Accepted states enter a history of 64 snapshots, from which Tick works out the position by the
 * clock. The other tests cover which machine may send which kind, the payload each kind needs, and
 * who may write the outgoing state.
 */
#include "CharacterTestSupport.h"

#include "engine/entity/NetMessageQueue.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const RemoteId = "00000025-0000-0000-0000-000000000001";
const char* const CharacterReplicationGruntId = "00000025-0000-0000-0000-000000000002";
// The machine that plays the remote character; only states sent from here are taken.
// StrangerMachine stands for one that is neither this nor the host.
constexpr uint32_t CharacterReplicationDriverMachine = 3;
constexpr uint32_t StrangerMachine = 9;

std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// A ring record for the character: header, target id, payload. The header's sender word
// holds claimed (Accept replaces it with the transport's sender).
std::vector<uint8_t> Message(int32_t kind, const EntityID& target, const std::vector<uint8_t>& payload,
                             uint32_t claimed = 0)
{
    // Counts the id and the payload but not the header.
    const uint32_t length = static_cast<uint32_t>(sizeof(target.m_words) + payload.size());
    std::vector<uint8_t> record(CharacterMessageRoute::HeaderSize, 0);
    record[0] = static_cast<uint8_t>(length >> 8);
    record[1] = static_cast<uint8_t>(length);
    record[2] = 0x9A;
    record[3] = 0x35;
    for (int32_t i = 0; i < 4; ++i) {
        // Kind and sender word are written with the most significant byte first: kind 13 becomes
        // 0, 0, 0, 13. The id further down is copied as it lies in memory instead.
        record[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(kind) >> (24 - 8 * i));
        record[8 + i] = static_cast<uint8_t>(claimed >> (24 - 8 * i));
    }
    const std::vector<uint8_t> id = Bytes(target.m_words, sizeof(target.m_words));
    record.insert(record.end(), id.begin(), id.end());
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// Payload of a state message, 36 bytes: rotation, position and the sender's time. Only x and the
// time vary, which is enough to tell snapshots apart.
std::vector<uint8_t> State(float timestamp, float x)
{
    CharacterStateRecord record;
    record.m_rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    record.m_position = Vector(x, 0.0f, 0.0f, 1.0f);
    record.m_timestamp = timestamp;
    return Bytes(&record, sizeof(record));
}

// Pads the text with zeros up to size, or cuts it there. Name("Die", 4) ends in a zero byte, while
// Name("Die", 2) is "Di" with no terminator, which the payload test uses as a broken name.
std::vector<uint8_t> Name(const std::string& text, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
    return bytes;
}

class CharacterReplicationTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // The ring has to be initialized before a test sends anything through it.
        m_ring->Initialize();
        // A human who plays on another machine: its copy here follows that machine.
        std::unique_ptr<EntityData> data =
            ReadRecord("Remote", {CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, RemoteId,
                       Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
        m_remote = std::make_unique<CharacterEntity>();
        m_remote->Initialize(*data);
        // Registered under its id before HandleOf is used, and added to the scene, so that a
        // message carrying only the id can reach it.
        EntityHandle::Register(m_remote.get(), data->m_id);
        SceneManager::Instance().AddEntity(HandleOf(m_remote.get()));
        // Kind and machine id are set before PostInitialize, so the character already counts as
        // remotely driven when that step runs.
        m_remote->GetPlayer()->SetKind(Player::KindNetworkHuman);
        m_remote->GetPlayer()->SetId(CharacterReplicationDriverMachine);
        m_remote->PostInitialize(data.get());
        // Moving the pointer leaves the record at the same address, and the fixture keeps it alive
        // for as long as the character.
        m_remoteData = std::move(data);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse. The scene entry and the handle both need the living character,
        // so it is destroyed only after they are gone, and the base fixture comes last.
        SceneManager::Instance().RemoveEntity(HandleOf(m_remote.get()));
        m_remote->Uninitialize();
        EntityHandle::ClearHandle(m_remote->GetEntityID());
        m_remote.reset();
        CharacterTest::TearDown();
    }

    // Through the ring as the transport hands it over; true when the character took it.
    bool Send(uint32_t sender, const std::vector<uint8_t>& record)
    {
        // A malformed record stops here and leaves nothing in the ring. Otherwise Deliver returns
        // how many records were taken, so comparing with 1 assumes that the ring was empty before.
        if (!CharacterMessageRoute::Accept(*m_ring, sender, record.data(), static_cast<uint32_t>(record.size())))
            return false;
        return CharacterMessageRoute::Deliver(*m_ring) == 1;
    }

    bool SendState(float timestamp, float x, float at)
    {
        // Two times are in play: the clock set here becomes the time of receipt, while timestamp
        // travels in the payload as the sender's time.
        SetClock(at);
        return Send(CharacterReplicationDriverMachine,
                    Message(CharacterEntity::MessageState, m_remote->GetEntityID(), State(timestamp, x)));
    }

    float XAfterTick(float now)
    {
        SetClock(now);
        // The step is 0, so any movement comes from the clock and the snapshot history and not
        // from elapsed frame time.
        m_remote->Tick(0.0f);
        return m_remote->GetPosition().x;
    }

    // Lists the sent times from the newest entry on. Needs at least one accepted state, since the
    // history is null before that, and a count of at most 64.
    std::vector<float> Timestamps(int32_t count) const
    {
        std::vector<float> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(m_remote->GetSnapshotHistory()[i].m_sentTime);
        return out;
    }

    std::unique_ptr<NetMessageQueue> m_ring = std::make_unique<NetMessageQueue>();
    std::unique_ptr<CharacterEntity> m_remote;
    std::unique_ptr<EntityData> m_remoteData;
};

// One snapshot is written three times, so the history has neighbours to work with from the start.
// The entries after those keep times of -1 and the identity rotation.
TEST_F(CharacterReplicationTest, TheFirstSnapshotFillsThreeEntries)
{
    EXPECT_EQ(m_remote->GetSnapshotHistory(), nullptr);
    ASSERT_TRUE(SendState(0.5f, 2.0f, 1.0f));
    const CharacterSnapshot* history = m_remote->GetSnapshotHistory();
    ASSERT_NE(history, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(history[i].m_sentTime, 0.5f);
        EXPECT_FLOAT_EQ(history[i].m_receivedTime, 1.0f);
        EXPECT_FLOAT_EQ(history[i].m_position.x, 2.0f);
    }
    EXPECT_FLOAT_EQ(history[3].m_sentTime, -1.0f);
    EXPECT_FLOAT_EQ(history[63].m_receivedTime, -1.0f);
    EXPECT_FLOAT_EQ(history[63].m_rotation.w, 1.0f);
    EXPECT_FLOAT_EQ(XAfterTick(1.4f), 2.0f) << "gaps of 0 hold it in place";
    EXPECT_FLOAT_EQ(m_remote->GetPlayer()->GetMoving(), 0.0f);
}

// Entries are sorted by the time of sending, newest first, whatever order they arrive in.
TEST_F(CharacterReplicationTest, SnapshotsKeepTheSendersOrder)
{
    ASSERT_TRUE(SendState(1.0f, 1.0f, 0.0f));
    ASSERT_TRUE(SendState(1.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_remote->GetSnapshotHistory()[2].m_position.x, 1.0f);
    EXPECT_FLOAT_EQ(m_remote->GetSnapshotHistory()[3].m_position.x, 5.0f) << "equal time goes behind";
    ASSERT_TRUE(SendState(3.0f, 3.0f, 0.0f));
    ASSERT_TRUE(SendState(2.0f, 2.0f, 0.0f)) << "late";
    // The first state left three entries of 1.0 and the second a fourth; 3.0 went to the front and
    // the late 2.0 right behind it, which makes six.
    EXPECT_EQ(Timestamps(6), (std::vector<float>{3.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f}));

    // Sends 10 to 73, which pushes out the earlier entries: index 0 now holds 73 and index 63
    // holds 10.
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_TRUE(SendState(10.0f + static_cast<float>(i), 0.0f, 0.0f));
    const std::vector<float> full = Timestamps(64);
    // Sending still reports success, because the message itself was valid; it is just not stored.
    ASSERT_TRUE(SendState(9.5f, 0.0f, 0.0f));
    EXPECT_EQ(Timestamps(64), full) << "older than all 64: dropped";
    ASSERT_TRUE(SendState(10.5f, 0.0f, 0.0f));
    // 10.5 belongs between 11 and 10, so it takes the last place and 10 falls off the end.
    EXPECT_FLOAT_EQ(m_remote->GetSnapshotHistory()[62].m_sentTime, 11.0f);
    EXPECT_FLOAT_EQ(m_remote->GetSnapshotHistory()[63].m_sentTime, 10.5f) << "the oldest is lost";
}

// With a gap of 0.1 the position is the second newest plus the step between the two newest, scaled
// by the gaps passed since the last receipt. At 0.25 that is half a gap, 1 + 0.5 = 1.5; at 0.4 it
// is two gaps, 1 + 2 = 3. At 0.6 four gaps are limited to three, so x stays at 4 and moving falls
// to 0.
TEST_F(CharacterReplicationTest, TheCopyStandsBetweenTheNewestAndExtrapolatesUpToThreeGaps)
{
    ASSERT_TRUE(SendState(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(SendState(0.1f, 1.0f, 0.1f));
    ASSERT_TRUE(SendState(0.2f, 2.0f, 0.2f));
    struct Case
    {
        float now;
        float x;
        float moving;
    } cases[] = {
        {0.25f, 1.5f, 1.0f}, {0.3f, 2.0f, 1.0f}, {0.4f, 3.0f, 1.0f}, {0.6f, 4.0f, 0.0f}, {2.0f, 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_NEAR(XAfterTick(c.now), c.x, 1e-4f);
        EXPECT_FLOAT_EQ(m_remote->GetPlayer()->GetMoving(), c.moving);
    }
}

// A state is written offline or with authority, but not for a character driven by another machine.
// The return value is the number of bytes written, 0 meaning none.
TEST_F(CharacterReplicationTest, OnlyTheDrivingMachineWritesTheState)
{
    CharacterEntity* grunt =
        AddCharacter("Grunt", CharacterReplicationGruntId, Vector(1.0f, 2.0f, 3.0f, 1.0f), nullptr);
    uint8_t buffer[64] = {};
    struct Case
    {
        CharacterEntity* character;
        bool network;
        bool authority;
        int32_t bytes;
    } cases[] = {
        {grunt, false, true, 36},
        {grunt, true, true, 36},
        {grunt, true, false, 0},
        {m_remote.get(), false, true, 0},
    };
    SetClock(4.5f);
    for (const Case& c : cases) {
        if (c.network)
            SetNetworkGame(c.authority);
        EXPECT_EQ(c.character->WriteNetworkState(buffer, sizeof(buffer)), c.bytes);
        // Puts the game back offline after each row; otherwise the network setting of one row
        // would carry over to the next, and the last row is meant to run offline.
        GameNetworkIdentity::Instance().ClearFlags();
        GameNetworkIdentity::Instance().m_state = nullptr;
    }
    // One byte less than the 36 a state needs: nothing is written rather than a part of it.
    EXPECT_EQ(grunt->WriteNetworkState(buffer, 35), 0) << "no room";
    ASSERT_EQ(grunt->WriteNetworkState(buffer, sizeof(buffer)), 36);
    CharacterStateRecord record;
    // Copied out, since a byte buffer need not be aligned for the record type.
    std::memcpy(&record, buffer, sizeof(record));
    EXPECT_FLOAT_EQ(record.m_position.y, 2.0f);
    EXPECT_FLOAT_EQ(record.m_rotation.w, 1.0f);
    EXPECT_FLOAT_EQ(record.m_timestamp, 4.5f);
}

// Each refused message has to leave no trace: no history, no command, AI still active and no event
// fired. These checks run after every row, so a leak shows up at the row that caused it.
TEST_F(CharacterReplicationTest, AMessageFromTheWrongMachineChangesNothing)
{
    const EntityID target = m_remote->GetEntityID();
    auto* deactivated = new BlockRecorder();
    m_remote->GetChannel()->FindEvent("AI_Deactivated")->AddHandler(deactivated);
    const std::vector<uint8_t> asleep = {0};
    const std::vector<uint8_t> command = {1, 2, 3};
    struct Case
    {
        const char* what;
        // The sender as the transport reports it. In the second row the header claims the driver
        // while this is the stranger, and this value has to win.
        uint32_t sender;
        std::vector<uint8_t> record;
        bool taken;
    } cases[] = {
        {"state from the host", HostMachine, Message(CharacterEntity::MessageState, target, State(1.0f, 4.0f)), false},
        {"state claiming the driver", StrangerMachine,
         Message(CharacterEntity::MessageState, target, State(1.0f, 4.0f), CharacterReplicationDriverMachine), false},
        {"command from the driver", CharacterReplicationDriverMachine,
         Message(CharacterEntity::MessageCommand, target, command), false},
        {"AI switch from a stranger", StrangerMachine, Message(CharacterEntity::MessageAIActive, target, asleep),
         false},
        {"event from the driver", CharacterReplicationDriverMachine,
         Message(CharacterEntity::MessageEvent, target, Name("Die", 4)), false},
        {"flight kind from the host", HostMachine, Message(13, target, command), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.sender, c.record), c.taken);
        EXPECT_EQ(m_remote->GetSnapshotHistory(), nullptr);
        EXPECT_EQ(m_remote->GetPlayer()->GetCommandCount(), 0);
        EXPECT_TRUE(m_remote->IsAIActive());
        EXPECT_TRUE(deactivated->m_blocks.empty());
    }

    // The same requests from the machines they belong to.
    EXPECT_TRUE(
        Send(CharacterReplicationDriverMachine, Message(CharacterEntity::MessageState, target, State(1.0f, 4.0f))));
    EXPECT_NE(m_remote->GetSnapshotHistory(), nullptr);
    EXPECT_TRUE(Send(HostMachine, Message(CharacterEntity::MessageCommand, target, command)));
    ASSERT_EQ(m_remote->GetPlayer()->GetCommandCount(), 1);
    // The command is stored byte for byte as it was sent.
    EXPECT_EQ(m_remote->GetPlayer()->GetCommand(0), command);
    EXPECT_TRUE(Send(HostMachine, Message(CharacterEntity::MessageAIActive, target, asleep)));
    EXPECT_FALSE(m_remote->IsAIActive());
    // One recorded block shows that switching the AI off fired the event exactly once, and that
    // none of the refused switches did.
    EXPECT_EQ(deactivated->m_blocks.size(), 1u);

    // Without a sender nothing of these kinds is taken.
    const std::vector<uint8_t> state = State(2.0f, 9.0f);
    // Calling HandleMessage directly names no sender, so a well-formed state is refused; the
    // newest entry still has time 1.0 and not 2.0.
    EXPECT_FALSE(m_remote->HandleMessage(CharacterEntity::MessageState, state.data(), 36));
    EXPECT_FLOAT_EQ(m_remote->GetSnapshotHistory()[0].m_sentTime, 1.0f);

    // The entity's own kinds stay the entity's.
    auto* died = new BlockRecorder();
    m_remote->GetChannel()->FindEvent("Die")->AddHandler(died);
    const std::vector<uint8_t> name = Name("Die", 32);
    // The entity's event kind works when handed over directly, without a sender, but the
    // character's ring route refuses the same payload even from the host. The recorder therefore
    // stays at one block.
    EXPECT_TRUE(m_remote->HandleMessage(Entity::MessageEvent, name.data(), 32));
    EXPECT_EQ(died->m_blocks.size(), 1u);
    EXPECT_FALSE(Send(HostMachine, Message(Entity::MessageEvent, target, name))) << "not a character kind";
    EXPECT_EQ(died->m_blocks.size(), 1u);
}

// All rows are sent by the host, so what varies is the kind and the payload. Names must end within
// the payload and be shorter than 32 characters, and a known event is still refused if it may not
// be fired by message.
TEST_F(CharacterReplicationTest, EveryPayloadIsCheckedForItsKind)
{
    const EntityID target = m_remote->GetEntityID();
    auto* died = new BlockRecorder();
    m_remote->GetChannel()->FindEvent("Die")->AddHandler(died);
    auto* hurt = new BlockRecorder();
    m_remote->GetChannel()->FindEvent("ApplyDamage")->AddHandler(hurt);
    // The form with a value has a name field of exactly 32 bytes followed by the float, 36 in all;
    // the row with a missing value sends the name field alone.
    std::vector<uint8_t> damage = Name("ApplyDamage", 32);
    const float amount = 12.5f;
    const std::vector<uint8_t> amountBytes = Bytes(&amount, sizeof(amount));
    damage.insert(damage.end(), amountBytes.begin(), amountBytes.end());
    struct Case
    {
        const char* what;
        int32_t kind;
        std::vector<uint8_t> payload;
        bool taken;
    } cases[] = {
        {"short state", CharacterEntity::MessageState, std::vector<uint8_t>(35, 0), false},
        {"empty command", CharacterEntity::MessageCommand, {}, false},
        {"event", CharacterEntity::MessageEvent, Name("Die", 4), true},
        {"event cut before its end", CharacterEntity::MessageEvent, Name("Die", 2), false},
        {"event name of 32 bytes", CharacterEntity::MessageEvent, Name(std::string(32, 'D'), 40), false},
        {"event no message may fire", CharacterEntity::MessageEvent, Name("WarpToMatrix", 13), false},
        {"event of the root channel", CharacterEntity::MessageEvent, Name("TriggerEntered", 15), false},
        {"unknown event", CharacterEntity::MessageEvent, Name("Teleport", 9), false},
        {"event with a value", CharacterEntity::MessageEventFloat, damage, true},
        {"value missing", CharacterEntity::MessageEventFloat, Name("ApplyDamage", 32), false},
        {"short anim-tree start", CharacterEntity::MessageStartAnimTree, std::vector<uint8_t>(11, 0), false},
        {"anim-tree start", CharacterEntity::MessageStartAnimTree, std::vector<uint8_t>(12, 0), true},
        {"stop every tree", CharacterEntity::MessageStopAnimTree, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, true},
        {"short stop", CharacterEntity::MessageStopAnimTree, std::vector<uint8_t>(8, 0), false},
        {"empty AI switch", CharacterEntity::MessageAIActive, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(HostMachine, Message(c.kind, target, c.payload)), c.taken);
    }
    // The rows with a broken or forbidden name fired nothing: just the one valid "Die" and the one
    // valid "ApplyDamage" were recorded.
    EXPECT_EQ(died->m_blocks.size(), 1u);
    ASSERT_EQ(hurt->m_blocks.size(), 1u);
    EventArgsReader reader(hurt->m_blocks[0].data(), static_cast<uint32_t>(hurt->m_blocks[0].size()));
    // The reader moves forward with each read, so the order is fixed: first the entity, which is
    // the character itself, then the amount.
    EXPECT_EQ(EventArgs::ReadEntity(reader), HandleOf(m_remote.get()));
    EXPECT_FLOAT_EQ(EventArgs::ReadFloat(reader), 12.5f);
}

// Accept checks the two fixed bytes and compares the stated length with the size it is given, so a
// record one byte too long is refused just like one cut short.
TEST_F(CharacterReplicationTest, TheRingTakesOnlyWellFormedRecords)
{
    const std::vector<uint8_t> good = Message(CharacterEntity::MessageAIActive, m_remote->GetEntityID(), {1});
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 0x36;
    std::vector<uint8_t> longer = good;
    // The length field still describes the shorter record, so only the size is wrong.
    longer.push_back(0);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* record;
        bool accepted;
    } cases[] = {
        {"good", &good, true}, {"magic", &badMagic, false}, {"length", &longer, false}, {"short", &headerOnly, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is delivered inside the loop, so the accepted "good" record stays in the ring
        // for the check at the end.
        EXPECT_EQ(CharacterMessageRoute::Accept(*m_ring, HostMachine, c.record->data(),
                                                static_cast<uint32_t>(c.record->size())),
                  c.accepted);
    }
    // A record for no character is popped and taken by nobody.
    const std::vector<uint8_t> stray =
        Message(CharacterEntity::MessageAIActive, MakeEntityID(CharacterReplicationGruntId), {1});
    ASSERT_TRUE(CharacterMessageRoute::Accept(*m_ring, HostMachine, stray.data(), static_cast<uint32_t>(stray.size())));
    // Two records are waiting, "good" from the loop and the stray one. The character takes the
    // first and nobody the second, hence a count of 1, and the empty ring afterwards shows that
    // both were popped.
    EXPECT_EQ(CharacterMessageRoute::Deliver(*m_ring), 1);
    EXPECT_EQ(m_ring->Peek(), nullptr);
}

} // namespace
