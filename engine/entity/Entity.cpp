/*
 * Gives scene objects their common behaviour: identity, state flags, an event channel and render
 * registration. Initialize fills the fields and creates the channel, PostInitialize then registers
 * the render instances, and Uninitialize releases the channel, after which outgoing events are
 * dropped. Events travel both ways: HandleMessage turns incoming messages into events on the
 * entity's own channel, while handlers subscribed on the root channel find their entity through
 * the handle in the first argument and call Enable, Show and the like. Subclasses supply matrices,
 * render instances and physics through virtual methods whose answers here are neutral.
 */
#include "engine/entity/Entity.h"

#include "core/ContainerHeap.h"
#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntitySceneLink.h"
#include "engine/entity/PhysicsComponent.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t ArgumentBlockSize = 256;
constexpr uint32_t MessageNameSize = 32;
constexpr int32_t RenderListCapacity = 32;
constexpr int32_t BoundsListCapacity = 16;

// The shared render-instance list of UpdateRenderRegistration (main thread only).
PointerArray& RenderList()
{
    static PointerArray list(RenderListCapacity);
    return list;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The message's event name: at most its first 32 bytes, terminated.
void CopyMessageName(const void* message, uint32_t size, char (&name)[MessageNameSize + 1])
{
    // Two-entity messages carry their first id from byte 32, so the cap keeps a name that fills
    // all 32 bytes from running into it; the array's 33rd byte then takes the terminator.
    const uint32_t limit = size < MessageNameSize ? size : MessageNameSize;
    const char* text = static_cast<const char*>(message);
    uint32_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    std::memcpy(name, text, length);
    name[length] = '\0';
}

Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

// Goes through the virtual Enable, which does nothing for an entity that is already enabled.
void OnForceActivate(EntityHandle* handle)
{
    if (Entity* entity = EntityOf(handle))
        entity->Enable(true);
}

void OnDeactivate(EntityHandle* handle)
{
    if (Entity* entity = EntityOf(handle))
        entity->Enable(false);
}

void OnEnable(EntityHandle* handle, uint8_t on)
{
    if (Entity* entity = EntityOf(handle))
        entity->Enable(on != 0);
}

void OnShow(EntityHandle* handle, uint8_t on)
{
    if (Entity* entity = EntityOf(handle))
        entity->Show(on != 0);
}

// Answers "SendCustomEvent" by firing the differently named "CustomEvent", so the handler does not
// trigger itself.
void OnSendCustomEvent(EntityHandle* handle, const char* text, EntityHandle* other)
{
    if (Entity* entity = EntityOf(handle))
        entity->SendCustomEvent(text, other);
}

void OnInteractable(EntityHandle* handle, uint8_t on)
{
    // Sets the bit directly, so a subclass's EnableInteractable is not called.
    if (Entity* entity = EntityOf(handle))
        entity->SetFlag(Entity::FlagInteractable, on != 0);
}

} // namespace

Entity::Entity()
{
    m_heapId = CurrentHeapId();
}

Entity::~Entity()
{
    ObjectTokenTable::Instance().Release(m_token);
}

uint32_t Entity::GetToken() const
{
    // A token of 0 means none is held, so after a full table the next call tries again.
    if (m_token == 0)
        m_token = ObjectTokenTable::Instance().Acquire(ObjectType::Entity, const_cast<Entity*>(this));
    return m_token;
}

// No data-record macro is used here, so ConstructDataInPlace stays the empty one of the class
// body; IsA accepts only this class's own descriptor.
VR_ENTITY_DESCRIPTOR(Entity, EntityData, EntityData::TypeName, IdentityOnly, nullptr)
VR_ENTITY_IS_A(Entity)

bool Entity::HandleMessage(int32_t kind, const void* message, uint32_t size)
{
    switch (kind) {
    case MessageNetworkHook:
        NetworkHook7(message, size);
        return true;
    case MessageChangedVariables:
        return ApplyChangedVariables(message, size);
    case MessageEvent: {
        // A null message still counts as handled; it just fires nothing.
        if (message == nullptr)
            return true;
        char name[MessageNameSize + 1];
        CopyMessageName(message, size, name);
        if (m_channel != nullptr)
            m_channel->SendEventEntity(name, GetOwnHandle());
        return true;
    }
    case MessageEventTwoEntities: {
        // The message must hold both ids; a shorter one fires nothing.
        if (message == nullptr || size < MessageSecondIdOffset + sizeof(EntityID))
            return true;
        char name[MessageNameSize + 1];
        CopyMessageName(message, size, name);
        const uint8_t* bytes = static_cast<const uint8_t*>(message);
        EntityID first;
        EntityID second;
        // Copied as bytes because the message buffer need not be aligned for the id's words.
        std::memcpy(first.m_words, bytes + MessageFirstIdOffset, sizeof(first.m_words));
        std::memcpy(second.m_words, bytes + MessageSecondIdOffset, sizeof(second.m_words));
        alignas(16) uint8_t block[ArgumentBlockSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        // The packing order is the order in which handlers receive their arguments: own handle,
        // first entity, second entity.
        EventArgs::PackPointer(writer, GetOwnHandle());
        EventArgs::PackPointer(writer, EntityHandle::Get(first));
        EventArgs::PackPointer(writer, EntityHandle::Get(second));
        if (m_channel != nullptr)
            m_channel->SendEvent(name, block, sizeof(block));
        return true;
    }
    default:
        return false;
    }
}

void Entity::OnNetVariableChanged(int32_t index)
{
    if (m_channel == nullptr)
        return;
    // The whole zeroed block is sent, not just the packed part, so bytes after the last argument
    // are 0.
    alignas(16) uint8_t block[ArgumentBlockSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, GetOwnHandle());
    EventArgs::PackInt(writer, index);
    m_channel->SendEvent("UpdatedNetVar", block, sizeof(block));
}

void Entity::Initialize(const EntityData& data)
{
    m_id = data.m_id;
    StringCopy(m_name, data.m_name, sizeof(m_name));
    m_lookupFlag = data.m_lookupFlag;
    m_tickInterval = 0.0f;
    m_lastTickTime = 0.0f;
    m_tickOrder = data.m_tickOrder;
    // InitialFlags is 0x4 | 0x8 | 0x10 = 0x1C, and an interactable record gives 0x9C. This assigns
    // instead of adding bits, so flags set earlier, the physics bit included, are lost.
    m_flags = data.m_interactable != 0 ? (InitialFlags | FlagInteractable) : InitialFlags;
    // Needs m_id, set above. The virtual GetChannelDefinition lets a subclass place the channel
    // under its own class channel.
    m_channel = EventSystem::Instance().CreateEntityChannel(m_id, GetChannelDefinition());
    m_parentHandle = nullptr;
}

// Must follow Initialize, whose assignment to m_flags would wipe the scenery bit. The registration
// is called directly because the shown bit is already set, so Show(true) would return early and
// register nothing.
void Entity::PostInitialize(const EntityData* data)
{
    if (data != nullptr && IsStaticSceneryName(data->m_name))
        m_flags |= FlagStaticScenery;
    UpdateRenderRegistration((m_flags & FlagShown) != 0);
}

int32_t Entity::Uninitialize()
{
    if (m_channel != nullptr) {
        EventSystem::Instance().ReleaseChannel(m_channel);
        // Null makes a second call harmless and silences the senders, which test the channel
        // first.
        m_channel = nullptr;
    }
    return 0;
}

const ChannelDefinition* Entity::GetChannelDefinition() const
{
    return EntityChannel::Instance();
}

// Enabling also shows an entity hidden earlier by Show(false). Disabling one that is already
// hidden leaves the scene alone, because Show sees no change.
void Entity::Enable(bool on)
{
    if (IsEnabled() == on)
        return;
    SetFlag(FlagEnabled, on);
    EnablePhysics(on);
    Show(on);
}

void Entity::Show(bool on)
{
    if (((m_flags & FlagShown) != 0) == on)
        return;
    SetFlag(FlagShown, on);
    UpdateRenderRegistration(on);
}

// Unlike Enable and Show, this has no early return: a repeated call reaches the component again.
// The bit is kept even when there is no component.
void Entity::EnablePhysics(bool on)
{
    SetFlag(FlagPhysicsEnabled, on);
    if (PhysicsComponent* component = GetPhysicsComponent()) {
        if (on)
            component->AddToWorld();
        else
            component->RemoveFromWorld();
    }
}

void Entity::SetControlledMatrix(const char* name, const Matrix& value)
{
    if (name == nullptr || std::strcmp(name, "Transform") != 0)
        return;
    Matrix proposed;
    GetProposedWorldMatrix(proposed);
    // A separate result keeps both factors intact while the product is formed.
    Matrix result;
    Matrix::Multiply(result, value, proposed);
    SetProposedWorldMatrix(result);
}

// Identity stands for "no transform". Since the base SetProposedWorldMatrix ignores its argument,
// the proposed-matrix setters below have an effect only in subclasses that override both.
Matrix& Entity::GetProposedWorldMatrix(Matrix& out) const
{
    out = Matrix::Identity;
    return out;
}

Matrix& Entity::GetWorldMatrix(Matrix& out) const
{
    out = Matrix::Identity;
    return out;
}

const char* Entity::GetChannelName() const
{
    return m_channel != nullptr ? m_channel->GetName() : nullptr;
}

Vector Entity::GetPosition() const
{
    Matrix world;
    return GetWorldMatrix(world).GetTranslation();
}

Vector Entity::GetProposedPosition() const
{
    Matrix proposed;
    return GetProposedWorldMatrix(proposed).GetTranslation();
}

void Entity::SetScaleOnProposedMatrix(float x, float y, float z)
{
    Matrix proposed;
    GetProposedWorldMatrix(proposed);
    const float scale[3] = {x, y, z};
    for (int row = 0; row < 3; ++row) {
        float* axis = proposed.m[row];
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (length == 0.0f)
            continue;
        // Dividing by the length first makes the scale absolute, so repeating a call does not
        // compound it: axis (3, 0, 4) has length 5, and scale 10 gives (6, 0, 8). The zero test
        // above avoids dividing by 0.
        for (int column = 0; column < 3; ++column)
            axis[column] = axis[column] / length * scale[row];
    }
    SetProposedWorldMatrix(proposed);
}

void Entity::SetProposedPosition(float x, float y, float z)
{
    Matrix proposed;
    GetProposedWorldMatrix(proposed);
    proposed.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    SetProposedWorldMatrix(proposed);
}

void Entity::UpdateRenderRegistration(bool shown)
{
    EntitySceneLink* scene = EntitySceneLink::Instance();
    if (scene == nullptr)
        return;
    EntityHandle* handle = scene->FindSceneEntity(m_id);
    PointerArray& list = RenderList();
    // The list is shared and still holds the previous entity's instances, while GetRenderInstances
    // only appends.
    list.Clear();
    GetRenderInstances(list);
    if (list.GetSize() == 0)
        return;
    if (shown) {
        scene->AddRenderInstances(list);
        scene->UpdateLightReceivers(handle, list);
    } else {
        scene->RemoveRenderInstances(list);
        scene->RemoveLightReceivers(handle, list);
    }
}

void Entity::DrawBoundingBoxes()
{
    // A local list, so drawing never disturbs the one used for registration.
    PointerArray list(BoundsListCapacity);
    GetRenderInstances(list);
    EntitySceneLink* scene = EntitySceneLink::Instance();
    if (scene != nullptr && list.GetSize() > 0)
        scene->DrawRenderInstanceBounds(list);
}

void Entity::SendCustomEvent(const char* text, EntityHandle* other)
{
    if (m_channel == nullptr)
        return;
    alignas(16) uint8_t block[ArgumentBlockSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, GetOwnHandle());
    // A null text is sent as an empty string, so handlers get a string either way.
    EventArgs::PackString(writer, text != nullptr ? text : "");
    EventArgs::PackPointer(writer, other);
    m_channel->SendEvent("CustomEvent", block, sizeof(block));
}

// Needs the root channel to exist, otherwise nothing is subscribed. Nothing here checks for
// earlier subscriptions, hence the single call.
void Entity::RegisterChannelHandlers()
{
    const ChannelDefinition* definition = EntityChannel::Instance();
    EventChannel* channel = definition != nullptr ? definition->GetChannel() : nullptr;
    if (channel == nullptr)
        return;
    HeapScope scope("Engine", "EventSystem");
    channel->Subscribe("ForceActivate", &OnForceActivate);
    channel->Subscribe("Deactivate", &OnDeactivate);
    channel->Subscribe("Enable", &OnEnable);
    channel->Subscribe("Show", &OnShow);
    channel->Subscribe("SendCustomEvent", &OnSendCustomEvent);
    channel->Subscribe("Interactable", &OnInteractable);
}

bool Entity::IsStaticSceneryName(const char* name)
{
    if (name == nullptr)
        return false;
    // Prefixes cover numbered variants, so "SEShaft_02" matches, while "SkyDome_02" does not
    // because that name must match whole.
    return StartsWith(name, "SEShaft") || StartsWith(name, "SEStation") || std::strcmp(name, "SkyDome") == 0 ||
        std::strcmp(name, "ACarrier_01") == 0 || StartsWith(name, "SSP_");
}

void Entity::SetSceneLink(EntitySceneLink* link)
{
    InstallService(&ServiceTable::m_sceneLink, link);
}

EntityHandle* Entity::GetOwnHandle() const
{
    return EntityHandle::Get(m_id);
}
