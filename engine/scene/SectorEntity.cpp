/*
 * Moves a sector entity through its load states by trading events with the game object. Load and
 * Unload change the state first and then send a request; the matching announcement from the game
 * object completes the step. Announcements for all sectors arrive on one shared channel, so each
 * entity filters them by database name and index. The subscriptions made in Initialize carry the
 * entity's own pointer and have to be undone in Uninitialize.
 */
#include "engine/scene/SectorEntity.h"

#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/EngineContext.h"

#include <cstring>
#include <strings.h>

namespace {

Entity* GameObject()
{
    return EngineContext::Current().GetGameEntity();
}

EventChannel* GameChannel()
{
    Entity* game = GameObject();
    return game != nullptr ? game->GetChannel() : nullptr;
}

// Null for a null handle, a handle without an entity, or an entity of another type. The type check
// is what makes the static_cast valid, and the handlers simply ignore a null result.
SectorEntity* SectorOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(SectorEntity::TypeDescriptor()) ? static_cast<SectorEntity*>(entity)
                                                                            : nullptr;
}

} // namespace

// Data.

void SectorEntityData::Reset()
{
    EntityData::Reset();
    m_databaseName[0] = '\0';
    m_sectorIndex = 0;
}

void SectorEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    FieldReader fields(reader);
    fields.ReadString("DatabaseName", m_databaseName, sizeof(m_databaseName));
    fields.ReadInt("SectorIndex", m_sectorIndex, 0);
}

// Channel.

class SectorEntityChannelMaker {
public:
    // The channel's constructor is private, so this friend supplies the plain function pointer
    // that EntityClassChannel::Get takes.
    static ChannelDefinition* Make() { return new SectorEntityChannel(); }
};

SectorEntityChannel::SectorEntityChannel() : ChannelDefinition(Name, EntityChannel::Instance())
{
    if (m_channel == nullptr)
        return;
    // The first three are requests this class subscribes to in SetUp; the others are names for
    // reporting progress to listeners.
    static constexpr const char* Events[] = {
        "Load",         "CancelLoad",          "Unload",          "SectorLoading",
        "SectorLoaded", "SectorLoadCancelled", "SectorUnloading", "SectorUnloaded",
    };
    for (const char* name : Events)
        m_channel->AddEvent(name);
}

const ChannelDefinition* SectorEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &SectorEntityChannelMaker::Make);
}

void SectorEntityChannel::SetUp()
{
    EventChannel* channel = Instance()->GetChannel();
    if (channel == nullptr)
        return;
    channel->Subscribe("Load", &SectorEntity::OnLoad);
    channel->Subscribe("CancelLoad", &SectorEntity::OnCancelLoad);
    channel->Subscribe("Unload", &SectorEntity::OnUnload);
}

// Entity.

VR_ENTITY_CLASS(SectorEntity, SectorEntityData, SectorEntityData::TypeName, Engine, &SectorEntityChannel::SetUp)

const ChannelDefinition* SectorEntity::GetChannelDefinition() const
{
    return SectorEntityChannel::Instance();
}

void SectorEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // A record of another type is tolerated: the entity then gets an empty database name and index
    // 0.
    const auto* sector = dynamic_cast<const SectorEntityData*>(&data);
    StringCopy(m_databaseName, sector != nullptr ? sector->m_databaseName : "", sizeof(m_databaseName));
    m_sectorIndex = sector != nullptr ? sector->m_sectorIndex : 0;
    m_state = StateUnloaded;
    // The game object needs its channel by this point, because the entity makes no later attempt
    // to subscribe.
    if (EventChannel* game = GameChannel()) {
        game->Subscribe("SectorLoaded", this, &SectorEntity::OnSectorLoaded);
        game->Subscribe("SectorUnloaded", this, &SectorEntity::OnSectorUnloaded);
    }
}

int32_t SectorEntity::Uninitialize()
{
    // Mirrors the two subscriptions in Initialize; one left behind would call into an entity no
    // longer in use.
    if (EventChannel* game = GameChannel()) {
        game->Unsubscribe("SectorLoaded", this, &SectorEntity::OnSectorLoaded);
        game->Unsubscribe("SectorUnloaded", this, &SectorEntity::OnSectorUnloaded);
    }
    m_databaseName[0] = '\0';
    m_sectorIndex = NoSector;
    m_state = StateUnloaded;
    return Entity::Uninitialize();
}

// Packs the arguments once for both routes: a stack block when sent at once, or the queue's own
// block when deferred. Without a game channel the request is dropped.
void SectorEntity::SendRequest(const char* name, bool sendNow) const
{
    EventChannel* game = GameChannel();
    if (game == nullptr)
        return;
    // GameObject() is not null here, since the channel above came from it.
    const EntityHandle* gameHandle = SceneManager::Instance().GetEntity(GameObject()->GetEntityID());
    const auto pack = [&](void* block) {
        // Zeroed first, so the bytes after the packed arguments are defined. Handle, name, index
        // is the order receivers have to unpack.
        std::memset(block, 0, RequestBlockSize);
        EventArgsWriter writer(block, RequestBlockSize);
        EventArgs::PackPointer(writer, gameHandle);
        EventArgs::PackString(writer, m_databaseName);
        EventArgs::PackInt(writer, m_sectorIndex);
    };
    if (sendNow) {
        alignas(16) uint8_t block[RequestBlockSize];
        pack(block);
        game->SendEvent(name, block, sizeof(block));
        return;
    }
    void* block = game->QueueEvent(name, RequestBlockSize);
    if (block == nullptr)
        return;
    // The queued block is filled in place, so packing has to come before the commit.
    pack(block);
    EventSystem::Instance().CommitQueuedEvent();
}

void SectorEntity::SetShown(bool shown)
{
    // Acts on a change only, so a repeated SectorLoaded does not register the entity for rendering
    // twice.
    if (((m_flags & FlagShown) != 0) == shown)
        return;
    SetFlag(FlagShown, shown);
    UpdateRenderRegistration(shown);
}

void SectorEntity::Load(bool sendNow)
{
    if (m_state != StateUnloaded)
        return;
    // Set before the request goes out: with sendNow the answer may arrive inside SendRequest, and
    // a later assignment would overwrite StateLoaded.
    m_state = StateLoading;
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("SectorLoading", GetOwnHandle());
    SendRequest("LoadSector", sendNow);
}

void SectorEntity::Unload(bool sendNow)
{
    if (m_state != StateLoaded)
        return;
    // As in Load, the state changes ahead of the request. The entity is also hidden first, so it
    // is out of rendering before its sector is unloaded.
    m_state = StateUnloading;
    SetShown(false);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("SectorUnloading", GetOwnHandle());
    SendRequest("UnloadSector", sendNow);
}

void SectorEntity::OnLoad(EntityHandle* handle)
{
    // Loading is queued, while OnUnload sends its request at once.
    if (SectorEntity* sector = SectorOf(handle))
        sector->Load(false);
}

void SectorEntity::OnCancelLoad(EntityHandle* handle)
{
    SectorEntity* sector = SectorOf(handle);
    // Has an effect only while loading; a sector already loaded has to go through Unload.
    if (sector != nullptr && sector->m_state == StateLoading)
        sector->m_state = StateUnloaded;
}

void SectorEntity::OnUnload(EntityHandle* handle)
{
    if (SectorEntity* sector = SectorOf(handle))
        sector->Unload(true);
}

bool SectorEntity::Matches(const char* databaseName, int32_t sectorIndex) const
{
    return sectorIndex == m_sectorIndex && databaseName != nullptr && strcasecmp(databaseName, m_databaseName) == 0;
}

void SectorEntity::OnSectorLoaded(const char* databaseName, int32_t sectorIndex)
{
    if (!Matches(databaseName, sectorIndex))
        return;
    // The current state is not consulted: the announcement decides, so a sector loaded at someone
    // else's request is marked loaded and shown as well.
    m_state = StateLoaded;
    SetShown(true);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("SectorLoaded", GetOwnHandle());
}

void SectorEntity::OnSectorUnloaded(const char* databaseName, int32_t sectorIndex)
{
    if (!Matches(databaseName, sectorIndex))
        return;
    // This is the one state Load accepts, so the sector can be requested again from here.
    m_state = StateUnloaded;
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("SectorUnloaded", GetOwnHandle());
}
