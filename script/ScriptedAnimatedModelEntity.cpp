/*
 * Runs an entity whose animated model is driven by an object script and whose transform is
 * replicated. Initialize creates the model and attaches the script, PostInitialize adds physics
 * and starts the script, and Tick then advances both. On the network authority WriteNetworkState
 * packs the world matrix into a message; on other machines HandleMessage stores such messages in a
 * history, from which Tick rebuilds the matrix. Damage and fire-weapon messages become events on
 * the entity's own channel.
 */
#include "script/ScriptedAnimatedModelEntity.h"

#include "core/EntityID.h"
#include "core/FieldReader.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"

#include <algorithm>
#include <cstring>

namespace {

// Read only in the entity's constructor, so a factory set later has no effect on entities that
// exist already.
ScriptedAnimatedModelEntity::ModelFactory g_modelFactory = nullptr;
ScriptedAnimatedModelEntityData::ModelRecordReader g_modelRecordReader = nullptr;

// Stands for a class channel that exists already, so that a child can be made under it.
class ExistingChannelDefinition : public ChannelDefinition {
public:
    explicit ExistingChannelDefinition(EventChannel* channel) : ChannelDefinition(channel->GetName(), nullptr)
    {
        m_channel = channel;
    }
};

// "AnimatedModelEntityChannel", made by its own type's set-up; null when that type is not
// catalogued.
EventChannel* AnimatedModelChannel()
{
    const EntityTypeFactory* type =
        EntityTypeFactory::FindCatalogued(ScriptedAnimatedModelEntityData::AnimatedModelTypeName);
    if (type == nullptr)
        return nullptr;
    // Must come before the lookup, which goes by name and can only find a channel that has been
    // made. If it still finds none, the null makes the caller fall back to EntityChannel.
    type->SetUpClassChannel();
    return EventSystem::Instance().FindChannel("AnimatedModelEntityChannel");
}

float NetworkClock()
{
    return GameNetworkChannel::Instance().GetTime();
}

// The entity id of a message body at the offset.
EntityID ReadID(const void* message, uint32_t offset)
{
    EntityID id;
    // Copied bytewise because the id may lie at an address not aligned for EntityID. There is no
    // length here, so the caller must have checked that the message reaches offset +
    // sizeof(EntityID).
    std::memcpy(&id, static_cast<const uint8_t*>(message) + offset, sizeof(EntityID));
    return id;
}

} // namespace

// Data.

void ScriptedAnimatedModelEntityData::Reset()
{
    EntityData::Reset();
    m_animTreeAsset = nullptr;
    m_beginAnimated = 0;
    m_scripts = ObjectScriptDesc();
    m_modelRecord.reset();
}

void ScriptedAnimatedModelEntityData::SetModelRecordReader(ModelRecordReader reader)
{
    g_modelRecordReader = reader;
}

void ScriptedAnimatedModelEntityData::Read(DataReader& reader)
{
    // The record takes ownership of what the reader returns, and a record from an earlier read is
    // freed.
    m_modelRecord.reset(g_modelRecordReader != nullptr ? g_modelRecordReader(reader) : nullptr);
    EntityData::Read(reader);
    {
        // The inner braces end this part before the one for TypeName is opened on the same reader.
        EntityDataPart part(reader, AnimatedModelTypeName);
        if (part.Found()) {
            FieldReader fields(reader);
            // A missing reference leaves the present tree in place instead of clearing it.
            if (AssetHandle tree = fields.ReadAssetReference("AnimTreeAsset"))
                m_animTreeAsset = tree;
            fields.ReadBool("BeginAnimated", m_beginAnimated, m_beginAnimated);
        }
    }
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        ObjectScriptDesc::Read(reader, m_scripts);
}

// Channel.

class ScriptedAnimatedModelEntityChannelMaker {
public:
    static ChannelDefinition* Make()
    {
        EventChannel* parent = AnimatedModelChannel();
        if (parent == nullptr)
            return new ScriptedAnimatedModelEntityChannel(EntityChannel::Instance());
        const ExistingChannelDefinition definition(parent);
        return new ScriptedAnimatedModelEntityChannel(&definition);
    }
};

ScriptedAnimatedModelEntityChannel::ScriptedAnimatedModelEntityChannel(const ChannelDefinition* parent)
    : ChannelDefinition(Name, parent)
{
    if (m_channel == nullptr)
        return;
    for (const char* name : {"FireWeapon", "ApplyDamage", "AffectedByEMP"})
        m_channel->AddEvent(name);
}

const ChannelDefinition* ScriptedAnimatedModelEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &ScriptedAnimatedModelEntityChannelMaker::Make);
}

// Entity.

ScriptedAnimatedModelEntity::ScriptedAnimatedModelEntity()
    : m_model(g_modelFactory != nullptr ? g_modelFactory(*this) : nullptr)
{ }

// Frees the history again in case Uninitialize did not run or a state arrived after it. The model
// object is deleted only here; Uninitialize merely calls its Destroy.
ScriptedAnimatedModelEntity::~ScriptedAnimatedModelEntity()
{
    FreeHistory();
    delete m_model;
}

VR_ENTITY_CLASS(
    ScriptedAnimatedModelEntity, ScriptedAnimatedModelEntityData, ScriptedAnimatedModelEntityData::TypeName, Engine,
    []() { ScriptedAnimatedModelEntityChannel::Instance(); }, Entity)

void ScriptedAnimatedModelEntity::SetAnimatedModelFactory(ModelFactory factory)
{
    g_modelFactory = factory;
}

const ChannelDefinition* ScriptedAnimatedModelEntity::GetChannelDefinition() const
{
    return ScriptedAnimatedModelEntityChannel::Instance();
}

void ScriptedAnimatedModelEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_worldMatrix = data.m_worldMatrix;
    if (m_model != nullptr)
        m_model->Create(data);
    // Data of another type is accepted: the cast gives null and the script is attached without a
    // state machine asset.
    const auto* own = dynamic_cast<const ScriptedAnimatedModelEntityData*>(&data);
    m_objectScript.Attach(GetOwnHandle(), own != nullptr ? own->m_scripts.m_stateMachineAsset : nullptr);
    SetFlag(FlagTicks, true);
}

// Accepts null data: physics and the anim tree are then skipped, and the script starts with an
// empty description.
void ScriptedAnimatedModelEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    if (m_model != nullptr && data != nullptr)
        m_model->InitPhysics(*data);
    const auto* own = dynamic_cast<const ScriptedAnimatedModelEntityData*>(data);
    // The tree plays only when the start flag is set and both a tree and a model exist.
    if (own != nullptr && own->m_beginAnimated != 0 && own->m_animTreeAsset != nullptr && m_model != nullptr)
        m_model->PlayAnimTree(own->m_animTreeAsset, 1, false);
    m_objectScript.Start(own != nullptr ? own->m_scripts : ObjectScriptDesc());
    SetNetworkFlag(1);
    SetNetworkSetting(1, 0.3f);
}

void ScriptedAnimatedModelEntity::Tick(float dt)
{
    // Asked once, so that the script's tick and the interpolation below act on the same answer
    // within one frame.
    const bool authority = IsNetworkAuthority();
    m_objectScript.Tick(dt, !authority);
    if (m_model != nullptr)
        m_model->UpdateAnimation(dt);
    // Until the first state message arrives there is no history, and the copy stays where
    // Initialize placed it.
    if (!authority && m_history != nullptr)
        Interpolate();
}

void ScriptedAnimatedModelEntity::Interpolate()
{
    // Place works out a position and rotation from the stored states for the present network time.
    const NetworkStateHistory::Placement placed = NetworkStateHistory::Place(m_history, NetworkClock());
    Matrix world;
    world.SetFromQuaternion(placed.m_position, placed.m_rotation.x, placed.m_rotation.y, placed.m_rotation.z,
                            placed.m_rotation.w);
    if (m_model != nullptr)
        m_model->SetRenderTransform(world);
    // Kept even without a model, so that GetWorldMatrix reports the same placement that was given
    // to the renderer.
    m_worldMatrix = world;
}

PhysicsComponent* ScriptedAnimatedModelEntity::GetPhysicsComponent()
{
    return m_model != nullptr ? m_model->GetPhysicsComponent() : nullptr;
}

bool ScriptedAnimatedModelEntity::OwnsNetworkState() const
{
    return IsNetworkAuthority();
}

int32_t ScriptedAnimatedModelEntity::WriteNetworkState(void* buffer, uint32_t capacity)
{
    // Returning 0 leaves the buffer untouched. For example, a capacity of 35 writes nothing, while
    // 36 takes the whole message.
    if (!IsNetworkAuthority() || isAttachedToParent() || buffer == nullptr ||
        capacity < sizeof(ScriptedAnimatedModelStateMessage))
        return 0;
    ScriptedAnimatedModelStateMessage message;
    message.m_rotation = m_worldMatrix.GetQuaternion();
    message.m_position = m_worldMatrix.GetTranslation();
    message.m_sentTime = NetworkClock();
    // The message is built locally and copied, so the buffer needs no particular alignment.
    std::memcpy(buffer, &message, sizeof(message));
    return static_cast<int32_t>(sizeof(message));
}

// True means the kind was recognised and long enough, not that it had an effect: a state message
// that reaches the authority returns true and is dropped.
bool ScriptedAnimatedModelEntity::HandleMessage(int32_t kind, const void* message, uint32_t size)
{
    // Smallest body of the damage and fire-weapon messages: a 4-byte value at offset 0, then an
    // entity id at offset 4.
    constexpr uint32_t WordAndID = 4 + sizeof(EntityID);
    switch (kind) {
    case MessageState: {
        if (message == nullptr || size < sizeof(ScriptedAnimatedModelStateMessage))
            return false;
        // The authority's own matrix is the source of these states, so it must not take one in.
        if (!IsNetworkAuthority()) {
            ScriptedAnimatedModelStateMessage state;
            std::memcpy(&state, message, sizeof(state));
            InsertState(state);
        }
        return true;
    }
    case MessageDamage: {
        if (message == nullptr || size < WordAndID)
            return false;
        // Only the authority turns the message into an event, so other machines do not apply the
        // same damage too.
        if (IsNetworkAuthority()) {
            float amount = 0.0f;
            std::memcpy(&amount, message, sizeof(amount));
            const EntityID source = ReadID(message, 4);
            // A null id stands for damage without a source and is passed on as a null handle, with
            // no lookup.
            SendApplyDamage(source.IsNull() ? nullptr : EntityHandle::Get(source), amount);
        }
        return true;
    }
    case MessageFireWeapon: {
        if (message == nullptr || size < WordAndID)
            return false;
        int32_t value = 0;
        std::memcpy(&value, message, sizeof(value));
        const EntityID id = ReadID(message, 4);
        EntityHandle* handle = id.IsNull() ? nullptr : EntityHandle::Get(id);
        // Unlike damage, this is sent whether or not this machine is the authority. Without a
        // channel the event is dropped, yet the message counts as handled.
        if (EventChannel* channel = GetChannel()) {
            alignas(4) uint8_t block[FireWeaponBufferSize] = {};
            EventArgsWriter writer(block, sizeof(block));
            // Listeners must unpack in this order: the integer, then the handle, which may be
            // null. The rest of the block stays zero.
            EventArgs::PackInt(writer, value);
            EventArgs::PackPointer(writer, handle);
            channel->SendEvent("FireWeapon", block, sizeof(block));
        }
        return true;
    }
    default:
        return Entity::HandleMessage(kind, message, size);
    }
}

void ScriptedAnimatedModelEntity::InsertState(const ScriptedAnimatedModelStateMessage& message)
{
    NetworkStateRecord record;
    record.m_sentTime = message.m_sentTime;
    // Stored beside the sender's time, so each record holds both when the state was sent and when
    // it arrived here.
    record.m_receivedTime = NetworkClock();
    record.m_position = message.m_position;
    record.m_rotation = message.m_rotation;
    // The first state fills all 16 slots, so that Place does not meet an unset record. It is then
    // already stored, hence the return before Insert.
    if (m_history == nullptr) {
        m_history = new NetworkStateRecord[HistorySize];
        NetworkStateHistory::Fill(m_history, HistorySize, record);
        m_spareVectors = new Vector[SpareVectorCount];
        for (int32_t i = 0; i < SpareVectorCount; ++i)
            m_spareVectors[i] = Vector(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    NetworkStateHistory::Insert(m_history, HistorySize, record);
}

void ScriptedAnimatedModelEntity::SendApplyDamage(EntityHandle* source, float amount)
{
    EventChannel* channel = GetChannel();
    if (channel == nullptr)
        return;
    alignas(4) uint8_t block[EventChannel::EntitySendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    // The event's order is the reverse of the message's: the message carries the amount first and
    // the id second, the event the source first.
    EventArgs::PackPointer(writer, source);
    EventArgs::PackFloat(writer, amount);
    channel->SendEvent("ApplyDamage", block, sizeof(block));
}

void ScriptedAnimatedModelEntity::PreUninitialize()
{
    m_objectScript.Stop();
}

int32_t ScriptedAnimatedModelEntity::Uninitialize()
{
    // With the history gone, Tick stops interpolating. The base is uninitialized last, after the
    // script and the model have let go of their resources.
    FreeHistory();
    m_objectScript.Release();
    if (m_model != nullptr)
        m_model->Destroy();
    return Entity::Uninitialize();
}

// Setting both pointers to null makes a repeated call harmless and lets InsertState start a new
// history.
void ScriptedAnimatedModelEntity::FreeHistory()
{
    delete[] m_history;
    m_history = nullptr;
    delete[] m_spareVectors;
    m_spareVectors = nullptr;
}

const char* ScriptedAnimatedModelEntity::GetLuaObjectName(const char* role) const
{
    return m_objectScript.GetLuaObjectName(role);
}

Matrix& ScriptedAnimatedModelEntity::GetWorldMatrix(Matrix& out) const
{
    out = m_worldMatrix;
    return out;
}
