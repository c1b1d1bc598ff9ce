/*
 * Tests a scripted entity that drives an animated model and sends or receives its state over the
 * network. The fixture builds one entity whose model writes its calls to a log, switches the
 * network role through SetAuthority and moves the network clock through SetClock. Receive feeds
 * state messages in, PositionXAfterTick reads the interpolated result, and Listen captures the raw
 * payloads of raised events. The fixture starts as the authority, so a test of a remote copy must
 * call SetAuthority(false) first.
 */
#include "ScriptTestSupport.h"

#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"
#include "script/ScriptedAnimatedModelEntity.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const ModelIdText = "0000000b-0000-0000-0000-0000000000a1";
const char* const OtherIdText = "0000000b-0000-0000-0000-0000000000a2";

EntityID MakeID(const char* text)
{
    EntityID id;
    id.SetFromString(text);
    return id;
}

// Global because the model factory is a plain function that is handed no log; SetUp points this at
// the fixture's m_log before a model is made.
std::vector<std::string>* g_modelLog = nullptr;

class RecordingModel : public AnimatedModelPart {
public:
    void Create(const EntityData&) override { g_modelLog->push_back("Create"); }
    void InitPhysics(const EntityData&) override { g_modelLog->push_back("InitPhysics"); }
    void PlayAnimTree(AssetHandle tree, int32_t slot, bool restart) override
    {
        // The fixture passes plain text as the tree asset, so the handle can be read as a C
        // string. "PlayAnimTree Walk 1 0" means slot 1 without restart.
        g_modelLog->push_back("PlayAnimTree " + std::string(static_cast<const char*>(tree)) + " " +
                              std::to_string(slot) + " " + std::to_string(restart));
    }
    void UpdateAnimation(float) override { g_modelLog->push_back("UpdateAnimation"); }
    void SetRenderTransform(const Matrix& world) override
    {
        g_modelLog->push_back("SetRenderTransform");
        m_world = world;
    }
    void Destroy() override { g_modelLog->push_back("Destroy"); }
    Matrix m_world = Matrix::Identity;
};

AnimatedModelPart* MakeRecordingModel(ScriptedAnimatedModelEntity&)
{
    return new RecordingModel();
}

class ScriptedAnimatedModelEntityRecordingHandler : public EventHandler {
public:
    explicit ScriptedAnimatedModelEntityRecordingHandler(std::vector<std::vector<uint8_t>>& out) : m_out(out) { }
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        // Copies the bytes, so a test can read the arguments after the event call has returned.
        m_out.emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<std::vector<uint8_t>>& m_out;
};

class ScriptedAnimatedModelTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        GameNetworkChannel::ResetForTests();
        GameNetworkIdentity::Instance().ClearFlags();
        g_modelLog = &m_log;
        ScriptedAnimatedModelEntity::SetAnimatedModelFactory(&MakeRecordingModel);
        m_entity = std::make_unique<ScriptedAnimatedModelEntity>();
        ScriptedAnimatedModelEntityData data;
        data.m_id = MakeID(ModelIdText);
        data.m_beginAnimated = 1;
        data.m_animTreeAsset = const_cast<char*>(m_tree);
        data.m_worldMatrix = Matrix::Identity;
        // Row 3 holds the translation; this x = 7 comes back as the position in the written
        // network state.
        data.m_worldMatrix.m[3][0] = 7.0f;
        m_entity->Initialize(data);
        // Registration sits between the two initialization steps, so the ID is already registered
        // when PostInitialize runs.
        EntityHandle::Register(m_entity.get(), data.m_id);
        m_entity->PostInitialize(&data);
    }

    void TearDown() override
    {
        // The lifecycle test takes the entity down itself and resets it, so there may be nothing
        // left to uninitialize.
        if (m_entity != nullptr) {
            m_entity->PreUninitialize();
            m_entity->Uninitialize();
            EntityHandle::ClearHandle(m_entity->GetEntityID());
            m_entity.reset();
        }
        ScriptedAnimatedModelEntity::SetAnimatedModelFactory(nullptr);
        GameNetworkIdentity::Instance().ClearFlags();
        GameNetworkIdentity::Instance().m_state = nullptr;
        GameNetworkChannel::ResetForTests();
        ScriptTest::TearDown();
    }

    static void SetAuthority(bool authority)
    {
        GameNetworkIdentity::Instance().m_networkGame = !authority;
        // The remote role needs the network game flag and a non-null state; the address of
        // g_modelLog serves as that pointer and has nothing to do with logging.
        GameNetworkIdentity::Instance().m_state = authority ? nullptr : &g_modelLog;
    }

    static void SetClock(float time)
    {
        GameNetworkChannel& clock = GameNetworkChannel::Instance();
        // AdvanceTime takes a step and not a time, so the difference is passed. It can be
        // negative: going from 9.8 to 9.0 advances by -0.8.
        clock.AdvanceTime(time - clock.GetTime());
    }

    // A state message with sent time and position x received at the clock time.
    bool Receive(float sent, float x, float at)
    {
        SetClock(at);
        ScriptedAnimatedModelStateMessage message{Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Vector(x, 0.0f, 0.0f, 1.0f),
                                                  sent};
        return m_entity->HandleMessage(ScriptedAnimatedModelEntity::MessageState, &message, sizeof(message));
    }

    std::vector<float> SentTimes() const
    {
        std::vector<float> out;
        for (int32_t i = 0; i < ScriptedAnimatedModelEntity::HistorySize; ++i)
            out.push_back(m_entity->GetStateHistory()[i].m_sentTime);
        return out;
    }

    float PositionXAfterTick(float now)
    {
        SetClock(now);
        // The zero step leaves the clock set above as the source of elapsed time.
        m_entity->Tick(0.0f);
        Matrix world;
        return m_entity->GetWorldMatrix(world).m[3][0];
    }

    std::vector<std::vector<uint8_t>>& Listen(const char* event)
    {
        // A list keeps its elements in place, so the references held by an earlier handler and by
        // the test stay valid when a further Listen adds an element.
        m_payloads.emplace_back();
        m_entity->GetChannel()->FindEvent(event)->AddHandler(
            new ScriptedAnimatedModelEntityRecordingHandler(m_payloads.back()));
        return m_payloads.back();
    }

    const char m_tree[8] = "Walk";
    std::vector<std::string> m_log;
    std::unique_ptr<ScriptedAnimatedModelEntity> m_entity;
    std::list<std::vector<std::vector<uint8_t>>> m_payloads;
};

TEST_F(ScriptedAnimatedModelTest, LifecycleDrivesTheModelAndSetsTheReplicationValues)
{
    EXPECT_EQ(m_log, (std::vector<std::string>{"Create", "InitPhysics", "PlayAnimTree Walk 1 0"}));
    EXPECT_TRUE((m_entity->GetFlags() & Entity::FlagTicks) != 0);
    EXPECT_EQ(m_entity->GetNetworkFlag(), 1);
    EXPECT_FLOAT_EQ(m_entity->GetNetworkSetting(1), 0.3f);
    EXPECT_EQ(m_entity->GetStateMachine(), nullptr);
    EXPECT_STREQ(m_entity->GetLuaObjectName("aidecision"), "");
    m_log.clear();
    m_entity->Tick(0.1f);
    EXPECT_EQ(m_log, std::vector<std::string>{"UpdateAnimation"}) << "the authority does not interpolate";
    m_log.clear();
    m_entity->PreUninitialize();
    m_entity->Uninitialize();
    EXPECT_EQ(m_log, std::vector<std::string>{"Destroy"});
    EntityHandle::ClearHandle(m_entity->GetEntityID());
    m_entity.reset();
}

// Uses the bare ScriptTest, so the test body makes the parent type's factory without a fixture
// entity having been created first.
class ScriptedAnimatedModelChannelTest : public ScriptTest { };

TEST_F(ScriptedAnimatedModelChannelTest, TheChannelSitsUnderTheAnimatedModelsChannelWhenThatTypeIsCatalogued)
{
    EntityTypeFactory animated(ScriptedAnimatedModelEntityData::AnimatedModelTypeName, "AnimatedModelEntity",
                               EntityTypeFactory::Stage::Engine, [] {
                                   if (EventSystem::Instance().FindChannel("AnimatedModelEntityChannel") == nullptr)
                                       EventSystem::Instance().CreateChannel("AnimatedModelEntityChannel",
                                                                             EntityChannel::Instance()->GetChannel());
                               });
    EventChannel* channel = ScriptedAnimatedModelEntityChannel::Instance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->GetParent(), nullptr);
    EXPECT_STREQ(channel->GetParent()->GetName(), "AnimatedModelEntityChannel");
    for (const char* event : {"FireWeapon", "ApplyDamage", "AffectedByEMP"})
        EXPECT_NE(channel->FindEvent(event), nullptr) << event;
    EXPECT_EQ(channel->GetParent()->GetParent(), EntityChannel::Instance()->GetChannel());
}

TEST_F(ScriptedAnimatedModelTest, StateHistoryInsertsByTimeAndDropsTheOldest)
{
    SetAuthority(true);
    EXPECT_TRUE(Receive(1.0f, 1.0f, 5.0f));
    EXPECT_EQ(m_entity->GetStateHistory(), nullptr) << "the authority ignores states";

    SetAuthority(false);
    EXPECT_TRUE(Receive(1.0f, 1.0f, 5.0f));
    const NetworkStateRecord* history = m_entity->GetStateHistory();
    ASSERT_NE(history, nullptr);
    // The first state fills the three newest records, the number interpolation works from, while
    // record 15 still holds its defaults.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(history[i].m_sentTime, 1.0f);
        EXPECT_FLOAT_EQ(history[i].m_receivedTime, 5.0f);
        EXPECT_FLOAT_EQ(history[i].m_position.x, 1.0f);
    }
    EXPECT_FLOAT_EQ(history[15].m_receivedTime, -1.0f);
    EXPECT_FLOAT_EQ(history[15].m_position.w, 0.0f);
    EXPECT_FLOAT_EQ(history[15].m_rotation.w, 1.0f);
    ASSERT_NE(m_entity->GetSpareVectors(), nullptr);
    EXPECT_FLOAT_EQ(m_entity->GetSpareVectors()[7].w, -1.0f);

    // Thirteen newer states go in front of the three copies of 1.0. That makes exactly 16, so the
    // default records have been pushed out.
    for (int32_t i = 2; i <= 14; ++i)
        Receive(static_cast<float>(i), 0.0f, 5.0f);
    std::vector<float> expected;
    for (int32_t i = 14; i >= 2; --i)
        expected.push_back(static_cast<float>(i));
    expected.insert(expected.end(), {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(SentTimes(), expected);

    Receive(0.5f, 0.0f, 5.0f);
    EXPECT_EQ(SentTimes(), expected) << "older than all 16: dropped";
    Receive(7.5f, 0.0f, 5.0f);
    // Indices 0 to 6 hold 14 down to 8 and index 7 holds 7, so 7.5 goes in at index 7 and the last
    // 1.0 falls off.
    expected.insert(expected.begin() + 7, 7.5f);
    expected.pop_back();
    EXPECT_EQ(SentTimes(), expected);
    Receive(20.0f, 0.0f, 5.0f);
    expected.insert(expected.begin(), 20.0f);
    expected.pop_back();
    EXPECT_EQ(SentTimes(), expected);
}

// Both estimates may run past the states they start from, up to the cap. At clock 20 the older
// pair gives 1 + 3 x 1 = 4, so the expected 8 also means that the newest pair then has the full
// weight.
TEST_F(ScriptedAnimatedModelTest, RemoteCopiesInterpolateFromTheThreeNewestStates)
{
    SetAuthority(false);
    Receive(1.0f, 1.0f, 9.8f);
    Receive(2.0f, 2.0f, 9.0f);
    // With this state, P0 runs from x = 2 to 4 by the time since the newest arrival: 2 + 0.2 x 2 =
    // 2.4. P1 runs from 1 to 2 by the time since the second newest arrival: 1 + 1.2 x 1 = 2.2. The
    // result is P1 + w x (P0 - P1) = 2.2 + 0.2 / 3.
    Receive(3.0f, 4.0f, 10.0f);
    // f0 = 0.2: P0 = 2.4; f1 = 1.2: P1 = 2.2; w = 0.4 / 1.2.
    EXPECT_NEAR(PositionXAfterTick(10.2f), 2.2f + 0.2f / 3.0f, 1e-4f);
    auto* model = static_cast<RecordingModel*>(m_entity->GetAnimatedModel());
    EXPECT_NEAR(model->m_world.m[3][0], 2.2f + 0.2f / 3.0f, 1e-4f);
    // Both estimates capped at three send intervals: P0 = 2 + 3 x 2.
    EXPECT_NEAR(PositionXAfterTick(20.0f), 8.0f, 1e-4f);
}

TEST_F(ScriptedAnimatedModelTest, CloseArrivalsLetTheNewestPairAloneSetThePosition)
{
    SetAuthority(false);
    Receive(1.0f, 1.0f, 9.0f);
    Receive(2.0f, 2.0f, 10.0f);
    // Arrives 0.0005 after the state before it. At 10.1005 the newest pair gives 2 + 0.1 x 2 = 2.2
    // and the older pair about 1.1, so a share of the older one would show in the result.
    Receive(3.0f, 4.0f, 10.0005f);
    EXPECT_NEAR(PositionXAfterTick(10.1005f), 2.2f, 1e-3f);
}

TEST_F(ScriptedAnimatedModelTest, WritesItsStateOnlyOnTheAuthorityWhenNotAttached)
{
    uint8_t buffer[64] = {};
    SetClock(4.5f);
    // The 36 bytes are a rotation and a position of four floats each plus the sent time: 16 + 16 +
    // 4. With room for 35 the result is 0.
    ASSERT_EQ(m_entity->WriteNetworkState(buffer, sizeof(buffer)), 36);
    ScriptedAnimatedModelStateMessage message;
    std::memcpy(&message, buffer, sizeof(message));
    EXPECT_FLOAT_EQ(message.m_position.x, 7.0f);
    EXPECT_FLOAT_EQ(message.m_rotation.w, 1.0f);
    EXPECT_FLOAT_EQ(message.m_sentTime, 4.5f);
    EXPECT_EQ(m_entity->WriteNetworkState(buffer, 35), 0);

    // No entity is registered under this ID; having a parent handle is enough to stop the writing.
    // It is cleared again below so that the last check depends on authority alone.
    m_entity->SetParentHandle(EntityHandle::Get(MakeID(OtherIdText)));
    EXPECT_EQ(m_entity->WriteNetworkState(buffer, sizeof(buffer)), 0);
    m_entity->SetParentHandle(nullptr);
    SetAuthority(false);
    EXPECT_EQ(m_entity->WriteNetworkState(buffer, sizeof(buffer)), 0);
    EntityHandle::ClearHandle(MakeID(OtherIdText));
}

TEST_F(ScriptedAnimatedModelTest, DamageAndFireWeaponMessages)
{
    auto& damage = Listen("ApplyDamage");
    auto& fire = Listen("FireWeapon");
    // Both messages share this layout, a 4-byte word and a 16-byte ID. The word holds float bits
    // for damage and an integer for weapon fire.
    struct Body
    {
        uint32_t word;
        EntityID id;
    };
    static_assert(sizeof(Body) == 20);
    float amount = 12.5f;
    Body body{0, MakeID(OtherIdText)};
    std::memcpy(&body.word, &amount, 4);
    EXPECT_TRUE(m_entity->HandleMessage(ScriptedAnimatedModelEntity::MessageDamage, &body, sizeof(body)));
    // A body one byte short returns false. A remote copy returns true for a full body yet raises
    // no event, so the result does not tell whether damage was taken.
    EXPECT_FALSE(m_entity->HandleMessage(ScriptedAnimatedModelEntity::MessageDamage, &body, 19));
    SetAuthority(false);
    EXPECT_TRUE(m_entity->HandleMessage(ScriptedAnimatedModelEntity::MessageDamage, &body, sizeof(body)));
    ASSERT_EQ(damage.size(), 1u) << "only the authority takes damage";
    EventArgsReader reader(damage[0].data(), static_cast<uint32_t>(damage[0].size()));
    // The event holds the entity first and the amount second, the reverse of the message.
    EXPECT_EQ(EventArgs::ReadEntity(reader), EntityHandle::Get(MakeID(OtherIdText)));
    EXPECT_FLOAT_EQ(EventArgs::ReadFloat(reader), 12.5f);

    Body shot{42, EntityID()};
    // The entity is still a remote copy here: unlike damage, weapon fire raises its event without
    // authority.
    EXPECT_TRUE(m_entity->HandleMessage(ScriptedAnimatedModelEntity::MessageFireWeapon, &shot, sizeof(shot)));
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_EQ(fire[0].size(), ScriptedAnimatedModelEntity::FireWeaponBufferSize);
    EventArgsReader fired(fire[0].data(), static_cast<uint32_t>(fire[0].size()));
    EXPECT_EQ(EventArgs::ReadInt(fired), 42);
    EXPECT_EQ(EventArgs::ReadEntity(fired), nullptr);
    EntityHandle::ClearHandle(MakeID(OtherIdText));
}

} // namespace
