/*
 * Exercises the base entity: its flags, names, matrices, network variables, messages and event
 * handlers. The fixture resets the shared event channels and handle map, then installs a scene
 * that writes its calls to a log. ProbeEntity and its physics component write to the same log, so
 * a test can compare the exact order of calls that one operation sets off. Events are sent on an
 * entity's own channel, and the handlers find the entity through the handle passed with the event,
 * which is why tests that use them bind a handle first.
 */
#include "engine/entity/Entity.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntitySceneLink.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/PhysicsComponent.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Points at the running test's log between SetUp and TearDown. It is null otherwise, and Log then
// drops the text, so an entity destroyed late cannot write to a log that is gone.
std::vector<std::string>* g_log = nullptr;

void Log(const std::string& text)
{
    if (g_log != nullptr)
        g_log->push_back(text);
}

class RecordingPhysics : public PhysicsComponent {
public:
    void AddToWorld() override { Log("Physics::AddToWorld"); }
    void RemoveFromWorld() override { Log("Physics::RemoveFromWorld"); }
    int32_t GetBodyIndex(const platform::kit::RigidBody*) override { return -1; }
};

class RecordingScene : public EntitySceneLink {
public:
    // Answers from the handle map, so an id that no entity carries still gives a handle.
    EntityHandle* FindSceneEntity(const EntityID& id) override { return EntityHandle::Get(id); }
    void AddRenderInstances(const PointerArray& list) override { Log("Scene::Add " + std::to_string(list.GetSize())); }
    void RemoveRenderInstances(const PointerArray& list) override
    {
        Log("Scene::Remove " + std::to_string(list.GetSize()));
    }
    void UpdateLightReceivers(EntityHandle*, const PointerArray&) override { Log("Scene::UpdateLights"); }
    void RemoveLightReceivers(EntityHandle*, const PointerArray&) override { Log("Scene::RemoveLights"); }
    void DrawRenderInstanceBounds(const PointerArray& list) override
    {
        Log("Scene::DrawBounds " + std::to_string(list.GetSize()));
    }
};

// An entity with one render instance, a physics component and a proposed matrix, logging
// the virtual calls that Enable and Show make.
class ProbeEntity : public Entity {
public:
    // Logs before calling the base, so this line comes ahead of the physics line that the base
    // call causes. Show keeps the same order.
    void EnablePhysics(bool on) override
    {
        Log(std::string("EnablePhysics ") + (on ? "1" : "0"));
        Entity::EnablePhysics(on);
    }
    void Show(bool on) override
    {
        Log(std::string("Show ") + (on ? "1" : "0"));
        Entity::Show(on);
    }
    // The scene double uses just the size of the list, so the address of any member will do as an
    // instance.
    void GetRenderInstances(PointerArray& list) override { list.Add(&m_instance); }
    PhysicsComponent* GetPhysicsComponent() override { return &m_physics; }
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_proposed;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposed = matrix; }

    Matrix m_proposed = Matrix::Identity;

private:
    int m_instance = 0;
    RecordingPhysics m_physics;
};

// Receives events and keeps their arguments in flat lists. An event with several handles appends
// them in argument order, so a test can compare the whole list at once.
struct Received
{
    std::vector<EntityHandle*> handles;
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    int calls = 0;

    void OnEntity(EntityHandle* entity)
    {
        ++calls;
        handles.push_back(entity);
    }
    void OnThreeEntities(EntityHandle* a, EntityHandle* b, EntityHandle* c)
    {
        ++calls;
        handles.insert(handles.end(), {a, b, c});
    }
    void OnEntityInt(EntityHandle* entity, int32_t value)
    {
        ++calls;
        handles.push_back(entity);
        ints.push_back(value);
    }
    void OnCustom(EntityHandle* entity, const char* text, EntityHandle* other)
    {
        ++calls;
        handles.insert(handles.end(), {entity, other});
        // Keeps a copy of the text, so later comparisons do not depend on the memory the event
        // arguments were packed in.
        texts.push_back(text);
    }
};

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The event system, the class channels and the handle map outlive a test, so they are
        // emptied before the scene link is installed; otherwise handlers and handles from an
        // earlier test could answer in this one.
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityHandleMap::ResetForTests();
        Entity::SetSceneLink(&m_scene);
        g_log = &m_log;
    }

    void TearDown() override
    {
        Entity::SetSceneLink(nullptr);
        g_log = nullptr;
    }

    // The serial becomes the first word of the id, so entities made with different serials get
    // different ids and different channels. The tick order of 250 differs from the default of
    // 1000, which shows that the value was really taken over.
    static EntityData MakeData(const char* name, uint32_t serial, uint32_t interactable = 0)
    {
        EntityData data(EntityID(serial, 0x1111, 0x2222, 0x3333));
        StringCopy(data.m_name, name, sizeof(data.m_name));
        data.m_interactable = interactable;
        data.m_tickOrder = 250.0f;
        data.m_lookupFlag = 1;
        return data;
    }

    // Initialises the entity and binds its handle, as the scene does when it adds it.
    static void Enter(Entity& entity, const EntityData& data)
    {
        // Initialize comes first because the id the handle is registered under comes from the
        // data.
        entity.Initialize(data);
        EntityHandle::Register(&entity, entity.GetEntityID());
    }

    RecordingScene m_scene;
    std::vector<std::string> m_log;
};

TEST_F(EntityTest, InitializeTakesTheDataAndMakesTheOwnChannel)
{
    struct Case
    {
        uint32_t interactable;
        uint32_t flags;
    };
    // A nonzero interactable value adds 0x80 to the starting flags 0x1C, giving 0x9C. The value 7
    // gives the same result as 1, so the number is treated as yes or no and not copied into the
    // flags.
    const Case cases[] = {{0, 0x1C}, {1, 0x9C}, {7, 0x9C}};
    uint32_t serial = 1;
    for (const Case& c : cases) {
        Entity entity;
        EXPECT_EQ(entity.GetChannel(), nullptr);
        const EntityData data = MakeData("Crate", serial++, c.interactable);
        entity.Initialize(data);
        EXPECT_EQ(entity.GetFlags(), c.flags);
        EXPECT_EQ(entity.GetEntityID(), data.m_id);
        EXPECT_STREQ(entity.GetName(), "Crate");
        EXPECT_FLOAT_EQ(entity.GetTickOrder(), 250.0f);
        EXPECT_FLOAT_EQ(entity.GetTickInterval(), 0.0f);
        EXPECT_EQ(entity.GetLookupFlag(), 1u);
        EXPECT_FALSE(entity.isAttachedToParent());

        char idText[EntityID::TextSize];
        data.m_id.GetString(idText);
        ASSERT_NE(entity.GetChannel(), nullptr);
        // The entity's own channel is named after its id text and hangs below the shared entity
        // channel, so two entities with the same name do not share a channel.
        EXPECT_STREQ(entity.GetChannelName(), idText);
        EXPECT_EQ(entity.GetChannel()->GetParent(), EntityChannel::Instance()->GetChannel());

        EXPECT_EQ(entity.Uninitialize(), 0);
        EXPECT_EQ(entity.GetChannel(), nullptr);
        // A second Uninitialize has to be harmless, since the channel is already gone.
        EXPECT_EQ(entity.Uninitialize(), 0);
    }
}

TEST_F(EntityTest, LongNamesKeepTheirFirst63Characters)
{
    EntityData data = MakeData("", 5);
    // Fills the whole array and leaves no terminator, so the copy has to stop by size and add its
    // own.
    std::memset(data.m_name, 'n', sizeof(data.m_name));
    Entity entity;
    entity.Initialize(data);
    EXPECT_EQ(std::strlen(entity.GetName()), 63u);
    entity.Uninitialize();
}

TEST_F(EntityTest, EnableAndShowChangeOnlyWhatDiffersAndCascade)
{
    struct Case
    {
        const char* what;
        bool hideFirst; // Show(false) before the call
        bool disableFirst;
        bool enable; // true: Enable(arg); false: Show(arg)
        bool arg;
        // Starting from 0x1C, hiding clears 0x08 and gives 0x14, and disabling clears 0x04 as well
        // and gives 0x10. Enabling again gives 0x11C and not 0x1C, because switching the physics
        // on sets 0x100, which Initialize does not.
        uint32_t flags;
        std::vector<std::string> calls;
    };
    // Enable does nothing when the state already matches, whereas Show is entered each time and
    // skips just the scene calls. That is why showing a shown entity logs "Show 1" alone, and
    // disabling a hidden one logs "Show 0" with no removal. Physics changes before visibility in
    // both directions. Enabling also shows an entity that was hidden before it was disabled: the
    // earlier hidden state is not remembered.
    const Case cases[] = {
        {"enable an enabled entity", false, false, true, true, 0x1C, {}},
        {"disable",
         false,
         false,
         true,
         false,
         0x10,
         {"EnablePhysics 0", "Physics::RemoveFromWorld", "Show 0", "Scene::Remove 1", "Scene::RemoveLights"}},
        {"enable a disabled entity",
         false,
         true,
         true,
         true,
         0x11C,
         {"EnablePhysics 1", "Physics::AddToWorld", "Show 1", "Scene::Add 1", "Scene::UpdateLights"}},
        {"enable shows an entity hidden before it was disabled",
         true,
         true,
         true,
         true,
         0x11C,
         {"EnablePhysics 1", "Physics::AddToWorld", "Show 1", "Scene::Add 1", "Scene::UpdateLights"}},
        {"disable a hidden entity",
         true,
         false,
         true,
         false,
         0x10,
         {"EnablePhysics 0", "Physics::RemoveFromWorld", "Show 0"}},
        {"show a shown entity", false, false, false, true, 0x1C, {"Show 1"}},
        {"hide", false, false, false, false, 0x14, {"Show 0", "Scene::Remove 1", "Scene::RemoveLights"}},
        {"show a hidden entity", true, false, false, true, 0x1C, {"Show 1", "Scene::Add 1", "Scene::UpdateLights"}},
    };
    uint32_t serial = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeEntity entity;
        entity.Initialize(MakeData("Probe", serial++));
        if (c.hideFirst)
            entity.Show(false);
        if (c.disableFirst)
            entity.Enable(false);
        // Drops what the preparing calls logged, so the comparison covers the tested call alone.
        m_log.clear();
        if (c.enable)
            entity.Enable(c.arg);
        else
            entity.Show(c.arg);
        EXPECT_EQ(entity.GetFlags(), c.flags);
        EXPECT_EQ(m_log, c.calls);
        entity.Uninitialize();
    }
}

TEST_F(EntityTest, EnablePhysicsAndTheOtherSwitchesSetTheirBits)
{
    ProbeEntity entity;
    entity.Initialize(MakeData("Probe", 30));
    entity.EnablePhysics(true);
    m_log.clear();
    // The physics is already on, yet the component is told again: unlike Enable, this switch does
    // not compare with the current state first.
    entity.EnablePhysics(true);
    EXPECT_EQ(m_log, (std::vector<std::string>{"EnablePhysics 1", "Physics::AddToWorld"}));
    EXPECT_TRUE(entity.IsPhysicsEnabled());

    entity.DisableTick(true);
    EXPECT_EQ(entity.GetFlags() & Entity::FlagTickAllowed, 0u);
    entity.DisableTick(false);
    EXPECT_NE(entity.GetFlags() & Entity::FlagTickAllowed, 0u);
    entity.EnableInteractable(true);
    EXPECT_TRUE(entity.IsInteractable());
    entity.SetCanTickWhilePaused(true);
    EXPECT_TRUE(entity.CanTickWhilePaused());
    // The starting 0x1C, plus 0x100 for physics, 0x80 for interactable and 0x400 for ticking while
    // paused. Switching the tick off and on again leaves no trace.
    EXPECT_EQ(entity.GetFlags(), 0x59Cu);
    entity.Uninitialize();
}

TEST_F(EntityTest, PostInitializeMarksStaticSceneryByName)
{
    struct Case
    {
        const char* name;
        bool scenery;
    };
    // The names follow two rules, both sensitive to case. "SEShaft", "SEStation" and "SSP_Hull"
    // also match with more text behind the known beginning, as "SEShaft_07" and "SEStationRing"
    // show. "SkyDome" has to match whole, since "SkyDome2" fails, and "ACarrier_02" fails although
    // it differs from "ACarrier_01" in one digit. A name cut short, such as "SEShaf", does not
    // match.
    const Case cases[] = {
        {"SEShaft", true},       {"SEShaft_07", true}, {"SEStation", true},
        {"SEStationRing", true}, {"SSP_Hull", true},   {"SkyDome", true},
        {"ACarrier_01", true},   {"skydome", false},   {"SkyDome2", false},
        {"ACarrier_02", false},  {"SESta", false},     {"ssp_Hull", false},
        {"SEShaf", false},       {"", false},
    };
    uint32_t serial = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity entity;
        const EntityData data = MakeData(c.name, serial++);
        entity.Initialize(data);
        entity.PostInitialize(&data);
        EXPECT_EQ((entity.GetFlags() & Entity::FlagStaticScenery) != 0, c.scenery);
        entity.Uninitialize();
    }
    Entity entity;
    entity.Initialize(MakeData("SkyDome", serial));
    // Without data the mark is not set, even though the entity was initialised with a name that
    // would match. The decision needs the record passed to PostInitialize.
    entity.PostInitialize(nullptr);
    EXPECT_EQ(entity.GetFlags() & Entity::FlagStaticScenery, 0u);
    entity.Uninitialize();
}

TEST_F(EntityTest, PostInitializeRegistersTheRenderInstancesOfShownEntities)
{
    ProbeEntity entity;
    const EntityData data = MakeData("Probe", 60);
    entity.Initialize(data);
    // Clearing the log here ties the scene calls below to PostInitialize and not to Initialize.
    m_log.clear();
    entity.PostInitialize(&data);
    EXPECT_EQ(m_log, (std::vector<std::string>{"Scene::Add 1", "Scene::UpdateLights"}));
    m_log.clear();
    entity.DrawBoundingBoxes();
    EXPECT_EQ(m_log, (std::vector<std::string>{"Scene::DrawBounds 1"}));
    entity.Uninitialize();
}

TEST_F(EntityTest, SetControlledMatrixAppliesOnlyTheExactNameTransform)
{
    Matrix translate = Matrix::Identity;
    translate.m[3][0] = 2.0f;
    ProbeEntity entity;
    // Gives the proposed matrix a y offset, so that applying the translation can be told from
    // overwriting. The result has x = 2 from the new matrix and y = 5 from the old one.
    entity.m_proposed.m[3][1] = 5.0f;
    // The name has to match in case and in full, so neither of these two calls may move the
    // entity.
    entity.SetControlledMatrix("transform", translate);
    entity.SetControlledMatrix("Scale", translate);
    EXPECT_FLOAT_EQ(entity.GetProposedPosition().x, 0.0f);
    entity.SetControlledMatrix("Transform", translate);
    EXPECT_FLOAT_EQ(entity.GetProposedPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(entity.GetProposedPosition().y, 5.0f);

    // Scaling changes the three axes and has to leave the position alone, so x is still 2
    // afterwards.
    entity.SetScaleOnProposedMatrix(2.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[1][1], 3.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[2][2], 4.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[3][0], 2.0f);
    // A second scale replaces the first one.
    entity.SetScaleOnProposedMatrix(2.0f, 2.0f, 2.0f);
    // Multiplying onto the earlier scale would give 4, 6 and 8 here instead of 2 on each axis.
    EXPECT_FLOAT_EQ(entity.m_proposed.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[2][2], 2.0f);
    // Writes the position row without touching the 1 in its last column or the scale on the axes.
    entity.SetProposedPosition(7.0f, 8.0f, 9.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[3][2], 9.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(entity.m_proposed.m[1][1], 2.0f);
}

TEST_F(EntityTest, BaseIdentityAndNeutralAnswers)
{
    Entity entity;
    EXPECT_EQ(entity.GetType(), Entity::TypeDescriptor());
    EXPECT_STREQ(entity.GetType()->GetTypeName(), "JX.Data.Level.EntityData");
    EXPECT_TRUE(entity.IsA(Entity::TypeDescriptor()));
    // Carries the same type name as the entity's own descriptor but is another object. IsA
    // compares descriptors by address, so equal names are not enough.
    EntityTypeFactory other("JX.Data.Level.EntityData");
    EXPECT_FALSE(entity.IsA(&other));
    EXPECT_FALSE(entity.IsA(nullptr));
    EXPECT_FALSE(entity.IsLocalNetworkObject());
    // The base has no network state to write and says so with -1, without needing a buffer.
    EXPECT_EQ(entity.WriteNetworkState(nullptr, 0), -1);
    EXPECT_EQ(entity.GetLuaObjectName("AIDecision"), nullptr);
    EXPECT_EQ(entity.GetTriggerMatrix(), nullptr);
    EXPECT_EQ(entity.GetPhysicsComponent(), nullptr);
    Matrix world;
    entity.GetWorldMatrix(world);
    EXPECT_EQ(std::memcmp(&world, &Matrix::Identity, sizeof(Matrix)), 0);
    EXPECT_FLOAT_EQ(entity.GetNetworkSetting(1), 0.2f);
    EXPECT_FLOAT_EQ(entity.GetNetworkSetting(3), 0.33f);
    EXPECT_EQ(entity.GetEntityID(), EntityID());
}

// A message buffer: the event name in its first 32 bytes, then the payload.
std::vector<uint8_t> Message(const char* name, size_t size = 64)
{
    std::vector<uint8_t> bytes(size, 0);
    // Copies no more than the buffer holds and adds no terminator. A short name is ended by the
    // zero bytes already there, while one longer than 32 characters runs on into the payload.
    std::memcpy(bytes.data(), name, std::strlen(name) < size ? std::strlen(name) : size);
    return bytes;
}

// Sends each kind of message straight to the entity and watches its channel. The return value says
// whether the message was handled, which is not the same as an event being fired: a known kind
// with a name that matches nothing, or with too few bytes for its ids, still returns true. A
// variable message that is too short returns false.
TEST_F(EntityTest, HandleMessageKindsFireTheirEventsOnTheOwnChannel)
{
    Entity entity;
    Enter(entity, MakeData("Target", 70));
    EventChannel* channel = entity.GetChannel();
    EntityHandle* own = EntityHandle::Get(entity.GetEntityID());

    Received activate;
    channel->Subscribe("Activate", &activate, &Received::OnEntity);
    auto kind6 = Message("Activate");
    EXPECT_TRUE(entity.HandleMessage(Entity::MessageEvent, kind6.data(), static_cast<uint32_t>(kind6.size())));
    ASSERT_EQ(activate.calls, 1);
    EXPECT_EQ(activate.handles[0], own);

    // A name filling all 32 bytes without a terminator is cut there, so it names nothing.
    auto unterminated = Message("ActivateActivateActivateActivateX");
    EXPECT_TRUE(entity.HandleMessage(Entity::MessageEvent, unterminated.data(), 32));
    EXPECT_EQ(activate.calls, 1);

    Received interact;
    channel->Subscribe("Interact", &interact, &Received::OnThreeEntities);
    auto kind7 = Message("Interact");
    const EntityID first(1, 2, 3, 4);
    const EntityID second(5, 6, 7, 8);
    // The two ids follow the 32-byte name at 16 bytes each, so a complete message takes 32 + 16 +
    // 16 = 64 bytes. The 60 bytes passed further down cut off the last word of the second id.
    std::memcpy(kind7.data() + 32, first.m_words, 16);
    std::memcpy(kind7.data() + 48, second.m_words, 16);
    EXPECT_TRUE(entity.HandleMessage(Entity::MessageEventTwoEntities, kind7.data(), 64));
    ASSERT_EQ(interact.calls, 1);
    EXPECT_EQ(interact.handles, (std::vector<EntityHandle*>{own, EntityHandle::Get(first), EntityHandle::Get(second)}));
    // Too short to hold both ids: handled, nothing fired.
    EXPECT_TRUE(entity.HandleMessage(Entity::MessageEventTwoEntities, kind7.data(), 60));
    EXPECT_EQ(interact.calls, 1);

    Received netVar;
    channel->Subscribe("UpdatedNetVar", &netVar, &Received::OnEntityInt);
    // The returned indexes matter here, since bit n of the mask in the message stands for variable
    // n.
    ASSERT_EQ(entity.AddNetVariable(NetworkObject::NetVariableInt), 0);
    ASSERT_EQ(entity.AddNetVariable(NetworkObject::NetVariableFloat), 1);
    ASSERT_EQ(entity.AddNetVariable(NetworkObject::NetVariableInt), 2);
    // 32 bytes of name, 2 of mask and two values of 4 bytes: 42 in total.
    auto kind4 = Message("Changed", 32 + 2 + 8);
    // Binary 101 picks variables 0 and 2. The values are packed without a gap for the variable
    // left out, so the one for variable 2 sits at byte 38, directly behind the one for variable 0.
    const uint16_t mask = 0x5;
    const int32_t value0 = 42;
    const int32_t value2 = -7;
    std::memcpy(kind4.data() + 32, &mask, 2);
    std::memcpy(kind4.data() + 34, &value0, 4);
    std::memcpy(kind4.data() + 38, &value2, 4);
    EXPECT_TRUE(
        entity.HandleMessage(Entity::MessageChangedVariables, kind4.data(), static_cast<uint32_t>(kind4.size())));
    EXPECT_EQ(netVar.ints, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(netVar.handles, (std::vector<EntityHandle*>{own, own}));
    EXPECT_EQ(entity.GetNetInt(0), 42);
    EXPECT_EQ(entity.GetNetInt(2), -7);
    EXPECT_FLOAT_EQ(entity.GetNetFloat(1), 0.0f);
    // One value short of what the mask needs: refused whole, nothing set or notified.
    const int32_t value1 = 9;
    std::memcpy(kind4.data() + 34, &value1, 4);
    // Three bits need 32 + 2 + 12 = 46 bytes, but the message has 42. The size has to be checked
    // before the first value is stored; otherwise variable 0 would become 9 instead of staying 42.
    const uint16_t all = 0x7;
    std::memcpy(kind4.data() + 32, &all, 2);
    EXPECT_FALSE(
        entity.HandleMessage(Entity::MessageChangedVariables, kind4.data(), static_cast<uint32_t>(kind4.size())));
    EXPECT_EQ(entity.GetNetInt(0), 42);
    EXPECT_EQ(netVar.ints.size(), 2u);

    EXPECT_TRUE(entity.HandleMessage(Entity::MessageNetworkHook, kind6.data(), 64));
    // The buffer still names "Activate", so a kind wrongly treated as an event would raise the
    // call count checked after the loop.
    for (int32_t kind : {0, 2, 3, 5, 8, 13, -1}) {
        EXPECT_FALSE(entity.HandleMessage(kind, kind6.data(), 64)) << kind;
    }
    EXPECT_EQ(activate.calls, 1);
    EXPECT_EQ(entity.GetFlags(), 0x1Cu);
    // The handle holds a pointer to this local entity, so it is cleared before the entity goes
    // away.
    EntityHandle::ClearHandle(entity.GetEntityID());
    entity.Uninitialize();
}

TEST_F(EntityTest, NetVariablesStopAtTheirCapacity)
{
    Entity entity;
    int32_t added = 0;
    // Ends at the first refusal. The capacity is 8, so the valid indexes are 0 to 7, and reading
    // index 8 or -1 gives 0 instead of touching memory outside the variables.
    while (entity.AddNetVariable(NetworkObject::NetVariableInt) >= 0)
        ++added;
    EXPECT_EQ(added, 8);
    EXPECT_EQ(entity.GetNetVariableCount(), 8);
    EXPECT_EQ(entity.GetNetInt(8), 0);
    EXPECT_EQ(entity.GetNetInt(-1), 0);
    EXPECT_EQ(entity.AddNetVariable(NetworkObject::NetVariableFloat), -1) << "the ninth";
}

TEST_F(EntityTest, NamedNetVariablesAreFoundByTheirKeyWhateverTheCase)
{
    Entity entity;
    EXPECT_EQ(entity.CreateNetVarInt("Health", 5), 0);
    // The key ignores case, so this finds the existing variable and returns its index. Neither the
    // type nor the value changes, and the 2.5 is dropped.
    EXPECT_EQ(entity.CreateNetVarFloat("HEALTH", 2.5f), 0) << "the same key: the int variable stays";
    EXPECT_EQ(entity.GetNetVariable(0).m_type, NetworkObject::NetVariableInt);
    EXPECT_EQ(entity.GetNetVarInt("health"), 5);
    // Reading a variable as the other type gives zero, not a converted value: the stored 5 does
    // not come back as 5.0.
    EXPECT_FLOAT_EQ(entity.GetNetVarFloat("Health"), 0.0f);
    EXPECT_EQ(entity.CreateNetVarFloat("Speed", 1.5f), 1);
    EXPECT_FLOAT_EQ(entity.GetNetVarFloat("speed"), 1.5f);
    EXPECT_EQ(entity.GetNetVarInt("Speed"), 0);
    EXPECT_EQ(entity.GetNetVarHandle("SPEED"), 1);
    EXPECT_EQ(entity.GetNetVarHandle("Missing"), -1);
    EXPECT_EQ(entity.GetNetVarHandle(nullptr), -1);
    EXPECT_EQ(entity.CreateNetVarInt(nullptr, 1), -1);
    // Each takes the next 4 bytes; an unnamed variable is never found by a name.
    EXPECT_EQ(entity.GetNetVariable(1).m_offset, 4);
    // Takes index 2 without a name, so the named variables made in the loop start at 3 and fill
    // the last five places.
    EXPECT_EQ(entity.AddNetVariable(NetworkObject::NetVariableInt), 2);
    for (int32_t i = 3; i < 8; ++i) {
        char name[8];
        std::snprintf(name, sizeof(name), "V%d", static_cast<int>(i));
        EXPECT_EQ(entity.CreateNetVarInt(name, i), i);
    }
    EXPECT_EQ(entity.CreateNetVarInt("Ninth", 9), -1);
    // A refused creation must not leave its name behind, or the lookup would lead to a variable
    // that does not exist.
    EXPECT_EQ(entity.GetNetVarHandle("Ninth"), -1);
    // The argument is an index this time and not a name; variable 7 was created with its own index
    // as its value.
    EXPECT_EQ(entity.GetNetVarInt(7), 7);
}

TEST_F(EntityTest, NetVariablesAreSetOnlyOnLocalNetworkObjectsAndByTheirType)
{
    // An entity that counts as local, which the setters require, and that records the index of
    // each variable reported as changed.
    struct Local : Entity
    {
        bool IsLocalNetworkObject() const override { return true; }
        void OnNetVariableChanged(int32_t index) override { changed.push_back(index); }
        std::vector<int32_t> changed;
    };
    Entity remote;
    ASSERT_EQ(remote.AddNetVariable(NetworkObject::NetVariableInt), 0);
    // The plain entity is not a local network object, so the value is refused and stays 0.
    EXPECT_FALSE(remote.SetNetVarInt(0, 5));
    EXPECT_EQ(remote.GetNetVarInt(0), 0);

    Local local;
    ASSERT_EQ(local.AddNetVariable(NetworkObject::NetVariableInt), 0);
    ASSERT_EQ(local.AddNetVariable(NetworkObject::NetVariableFloat), 1);
    EXPECT_TRUE(local.SetNetVarInt(0, 5));
    // Setting the same value again succeeds but is not reported, which the list of changes at the
    // end confirms.
    EXPECT_TRUE(local.SetNetVarInt(0, 5));
    EXPECT_EQ(local.GetNetVarInt(0), 5);
    // Bit 0 of the change mark is set once a new value has been stored.
    EXPECT_EQ(local.GetNetVariable(0).m_changed & 1, 1);
    EXPECT_FALSE(local.SetNetVarInt(1, 3)) << "a float variable";
    EXPECT_FALSE(local.SetNetVarFloat(0, 3.0f)) << "an int variable";
    EXPECT_TRUE(local.SetNetVarFloat(1, 2.5f));
    EXPECT_EQ(local.GetNetVarInt(1), 0);
    EXPECT_FLOAT_EQ(local.GetNetFloat(1), 2.5f);
    // Two variables exist, so index 2 is out of range and the setter refuses it.
    EXPECT_FALSE(local.SetNetVarInt(2, 1));
    EXPECT_EQ(local.changed, (std::vector<int32_t>{0, 1})) << "only a different value is notified";
}

TEST_F(EntityTest, ClassChannelHandlersActOnTheEntityTheHandleNames)
{
    // SetUp has emptied the event system and the class channels, so the handlers have to be
    // registered again before anything is sent.
    Entity::RegisterChannelHandlers();
    Entity entity;
    Enter(entity, MakeData("Door", 80));
    EventChannel* channel = entity.GetChannel();
    EntityHandle* own = EntityHandle::Get(entity.GetEntityID());

    struct Step
    {
        const char* event;
        int form; // 0 handle only, 1 handle and byte
        uint8_t value;
        uint32_t flags;
    };
    // The steps act on one entity in order, each starting from the flags the last one left.
    // "Deactivate" takes 0x1C to 0x10 and "ForceActivate" brings it to 0x11C, with the physics bit
    // now set. From there "Show" toggles 0x08, "Enable" goes to 0x10 and back, and "Interactable"
    // toggles 0x80.
    const Step steps[] = {
        {"Deactivate", 0, 0, 0x10},    {"ForceActivate", 0, 0, 0x11C}, {"Show", 1, 0, 0x114},
        {"Show", 1, 1, 0x11C},         {"Enable", 1, 0, 0x10},         {"Enable", 1, 1, 0x11C},
        {"Interactable", 1, 1, 0x19C}, {"Interactable", 1, 0, 0x11C},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        if (s.form == 0)
            channel->SendEventEntity(s.event, own);
        else
            channel->SendEventEntityByte(s.event, own, s.value);
        EXPECT_EQ(entity.GetFlags(), s.flags);
    }

    Received custom;
    channel->Subscribe("CustomEvent", &custom, &Received::OnCustom);
    EntityHandle* other = EntityHandle::Get(EntityID(9, 9, 9, 9));
    // Holds the packed arguments, which have to be written in the order the handler reads them:
    // the target's handle, the name text, then the other handle. The handler passes these on in a
    // "CustomEvent" on the entity's channel, where the subscription above receives them.
    alignas(16) uint8_t block[256] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, own);
    EventArgs::PackString(writer, "Opened");
    EventArgs::PackPointer(writer, other);
    channel->SendEvent("SendCustomEvent", block, sizeof(block));
    ASSERT_EQ(custom.calls, 1);
    EXPECT_EQ(custom.handles, (std::vector<EntityHandle*>{own, other}));
    EXPECT_EQ(custom.texts, (std::vector<std::string>{"Opened"}));

    // Once the entity has left (its handle cleared), the handlers change nothing.
    EntityHandle::ClearHandle(entity.GetEntityID());
    // The handle itself is still valid after clearing but leads to no entity, so the handlers have
    // nothing to act on. The flags stay at the 0x11C left by the last step, and no second custom
    // event arrives.
    channel->SendEventEntity("Deactivate", own);
    channel->SendEventEntityByte("Show", own, 0);
    channel->SendEvent("SendCustomEvent", block, sizeof(block));
    EXPECT_EQ(entity.GetFlags(), 0x11Cu);
    EXPECT_EQ(custom.calls, 1);
    entity.Uninitialize();
}

TEST_F(EntityTest, EntityChannelDeclaresTheEntityEvents)
{
    EventChannel* channel = EntityChannel::Instance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetName(), "EntityChannel");
    // This channel is the root of the tree; the entities' own channels name it as their parent.
    EXPECT_EQ(channel->GetParent(), nullptr);
    for (const char* name : {"SetCollectionFlags", "RequestActivate", "Activate", "ForceActivate", "Deactivate",
                             "Enable", "Show", "CustomEvent", "SendCustomEvent", "Interactable", "Interact",
                             "UpdatedNetVar", "TriggerEntered", "TriggerExited"})
        EXPECT_NE(channel->FindEvent(name), nullptr) << name;
    // An event that was not declared gives null, so the non-null answers above do show that those
    // names were declared.
    EXPECT_EQ(channel->FindEvent("ApplyDamage"), nullptr);
    EXPECT_EQ(EntityChannel::Instance(), EntityChannel::Instance());
}

} // namespace
