/*
 * Connects sound groups, mix groups and reverb settings placed in a level to the sound manager.
 * Events on a class's channel reach the free functions at the top, which find the receiving entity
 * and pass the arguments to its method, and the method calls the manager. Entities are filled from
 * data records that are read beforehand; a mix group also needs PostInitialize, which fills in the
 * manager's group made under the same id. A sound group keeps a play history that its random and
 * sequential choices share.
 */
#include "audio/SoundEntities.h"

#include "audio/SoundManager.h"
#include "core/AssetReference.h"
#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"

#include <algorithm>

namespace {

// Null comes back for a null handle, a handle that yields no entity, or an entity of another type,
// so the handlers below ignore such events. The IsA test must stay ahead of the static_cast, which
// checks nothing itself.
template <typename T> T* Receiver(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(T::TypeDescriptor()) ? static_cast<T*>(entity) : nullptr;
}

// Sound groups.
void GroupPlay(EntityHandle* self)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->Play();
}
void GroupStop(EntityHandle* self)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->Stop();
}
void GroupSetVolume(EntityHandle* self, float volume)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->SetVolume(volume);
}
void GroupPause(EntityHandle* self, int32_t pause, float time)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->Pause(pause, time);
}
void GroupPauseOtherStreams(EntityHandle* self, int32_t pause, float time)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->PauseOtherStreams(pause, time);
}
void GroupPlayRandom(EntityHandle* self)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->PlayRandom();
}
void GroupPlayRandomNoRepeat(EntityHandle* self)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->PlayRandomNoRepeat();
}
void GroupPlaySequential(EntityHandle* self)
{
    if (auto* group = Receiver<SoundGroupEntity>(self))
        group->PlaySequential();
}

// Mix groups.
void MixSetup(EntityHandle* self, float volume, float wet, float time)
{
    if (auto* group = Receiver<SoundMixGroupEntity>(self))
        group->Setup(volume, wet, time);
}
void MixSetVolume(EntityHandle* self, float volume, float wet)
{
    if (auto* group = Receiver<SoundMixGroupEntity>(self))
        group->SetVolume(volume, wet);
}
// Time comes before volume here, while Setup takes volume first; both are floats, so a swap would
// compile unnoticed.
void MixSetReverbWet(EntityHandle* self, float time, float volume)
{
    if (auto* group = Receiver<SoundMixGroupEntity>(self))
        group->SetReverbWet(time, volume);
}
void MixSetReverbConfig(EntityHandle* self, EntityHandle* config, float time, float volume)
{
    if (auto* group = Receiver<SoundMixGroupEntity>(self))
        group->SetReverbConfig(config != nullptr ? config->GetEntity() : nullptr, time, volume);
}
void MixPause(EntityHandle* self, int32_t pause, float time)
{
    if (auto* group = Receiver<SoundMixGroupEntity>(self))
        group->Pause(pause, time);
}

// Channel() comes first because it builds the definition that declares the event names, and each
// name subscribed here has to match one in that list. "Played" has no handler, since Play sends it
// out.
void SetUpGroupChannel()
{
    EventChannel* channel = SoundGroupEntity::Channel()->GetChannel();
    HeapScope scope("Engine", "EventSystem");
    channel->Subscribe("Play", &GroupPlay);
    channel->Subscribe("Stop", &GroupStop);
    channel->Subscribe("SetVolume", &GroupSetVolume);
    channel->Subscribe("Pause", &GroupPause);
    channel->Subscribe("PauseOtherStreams", &GroupPauseOtherStreams);
    channel->Subscribe("PlayRandom", &GroupPlayRandom);
    channel->Subscribe("PlayRandomNoRepeat", &GroupPlayRandomNoRepeat);
    channel->Subscribe("PlaySequential", &GroupPlaySequential);
}

void SetUpMixChannel()
{
    EventChannel* channel = SoundMixGroupEntity::Channel()->GetChannel();
    HeapScope scope("Engine", "EventSystem");
    channel->Subscribe("Setup", &MixSetup);
    channel->Subscribe("SetVolume", &MixSetVolume);
    channel->Subscribe("SetReverbWet", &MixSetReverbWet);
    channel->Subscribe("SetReverbConfig", &MixSetReverbConfig);
    channel->Subscribe("Pause", &MixPause);
}

void SetUpReverbChannel()
{
    SoundReverbConfigEntity::Channel();
}

ChannelDefinition* MakeChannel(const char* name, std::initializer_list<const char*> events)
{
    auto* definition = new ChannelDefinition(name, EntityChannel::Instance());
    if (EventChannel* channel = definition->GetChannel())
        for (const char* event : events)
            channel->AddEvent(event);
    return definition;
}

} // namespace

VR_ENTITY_CLASS(SoundGroupEntity, SoundGroupEntityData, SoundGroupEntityData::TypeName, Engine, &SetUpGroupChannel,
                Entity)
VR_ENTITY_CLASS(SoundMixGroupEntity, SoundMixGroupEntityData, SoundMixGroupEntityData::TypeName, Engine,
                &SetUpMixChannel, Entity)
VR_ENTITY_CLASS(SoundReverbConfigEntity, SoundReverbConfigEntityData, SoundReverbConfigEntityData::TypeName, Engine,
                &SetUpReverbChannel, Entity)

// --- sound groups

const ChannelDefinition* SoundGroupEntity::Channel()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return MakeChannel("SoundGroupEntityChannel",
                           {"Play", "Stop", "SetVolume", "Pause", "PauseOtherStreams", "PlayRandom",
                            "PlayRandomNoRepeat", "PlaySequential", "Played", "Stopped"});
    });
}

void SoundGroupEntityData::Reset()
{
    EntityData::Reset();
    m_assets.clear();
}

// A record without a part of this type keeps the list it had, because the return comes before the
// clear; Reset is what empties it.
void SoundGroupEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    PointerArray assets;
    fields.ReadAssetReferenceList("SoundAssets", assets);
    m_assets.clear();
    for (int32_t i = 0; i < assets.GetSize(); ++i)
        m_assets.push_back(assets[i]);
}

// The cast is unchecked, so data must be a SoundGroupEntityData. m_played gets one zero per asset
// and is indexed in step with m_assets; a last index of -1 makes a first PlaySequential choose 0.
void SoundGroupEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_assets = static_cast<const SoundGroupEntityData&>(data).m_assets;
    m_played.assign(m_assets.size(), 0);
    m_lastIndex = -1;
}

int32_t SoundGroupEntity::Uninitialize()
{
    m_played.clear();
    return Entity::Uninitialize();
}

// Stopping first makes a repeated Play restart the group instead of layering a second set of
// sounds on the first. The play history is left alone, so PlaySequential carries on from where it
// was.
void SoundGroupEntity::Play()
{
    Stop();
    SoundManager& manager = SoundManager::Instance();
    for (void* asset : m_assets)
        manager.Play(nullptr, asset);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity("Played", EntityHandle::Get(m_id));
}

void SoundGroupEntity::Stop()
{
    for (void* asset : m_assets)
        SoundManager::Instance().StopAsset(asset, 0);
}

// Any non-zero value pauses, unlike the mix group's Pause, which wants exactly 1. Assets for which
// the manager finds no handle are passed over.
void SoundGroupEntity::Pause(int32_t pause, float time)
{
    SoundManager& manager = SoundManager::Instance();
    for (void* asset : m_assets)
        if (manager.FindAssetHandle(asset) != 0)
            manager.PauseAssetInstances(asset, time, pause != 0);
}

void SoundGroupEntity::SetVolume(float volume)
{
    SoundManager& manager = SoundManager::Instance();
    for (void* asset : m_assets)
        manager.SetVolume(manager.FindAssetHandle(asset), volume);
}

void SoundGroupEntity::PauseOtherStreams(int32_t pause, float time)
{
    SoundManager& manager = SoundManager::Instance();
    for (void* asset : m_assets) {
        // The group's own assets are exempted before the pause is issued, or it would catch them
        // too; on resume the exemption is lifted first.
        if (pause != 0)
            manager.InsertNoPauseAsset(asset);
        else
            manager.EraseNoPauseAsset(asset);
    }
    manager.PauseOtherStreams(pause != 0, time);
}

// The index must be in range, as neither vector is bounds-checked. The asset counts as played even
// if the manager starts no sound, because the result of Play is not looked at.
void SoundGroupEntity::PlayOne(int32_t index)
{
    SoundManager::Instance().Play(nullptr, m_assets[index]);
    m_played[index] = 1;
    m_lastIndex = index;
}

void SoundGroupEntity::PlayRandom()
{
    const auto n = static_cast<int32_t>(m_assets.size());
    if (n == 0)
        return;
    // With one asset n - 1 is 0 and the remainder would divide by zero, hence the separate case.
    PlayOne(n == 1 ? 0 : Random::GetShared().Next() % (n - 1));
}

void SoundGroupEntity::PlayRandomNoRepeat()
{
    const auto n = static_cast<int32_t>(m_assets.size());
    if (n == 0)
        return;
    // k counts the assets used in this cycle, including those started by PlayRandom and
    // PlaySequential, since PlayOne marks them as well. When all are used the marks are wiped, but
    // m_lastIndex is kept so that the new cycle does not open with the asset just played.
    auto k = static_cast<int32_t>(std::count(m_played.begin(), m_played.end(), 1));
    if (k == n) {
        std::fill(m_played.begin(), m_played.end(), 0);
        k = 0;
    }
    // r is how many unplayed assets to step over. With one asset left the divisor would be 0, so r
    // is set directly.
    int32_t r = n - k == 1 ? 0 : Random::GetShared().Next() % (n - k - 1);
    int32_t picked = -1;
    for (int32_t i = 0; i < n && picked < 0; ++i) {
        if (m_played[i] != 0)
            continue;
        // The asset played last is refused even when r has run out. Example: three assets, a fresh
        // cycle, last index 0 and r = 0: index 0 is refused and r drops to -1, then index 1 is
        // taken.
        if (r <= 0 && i != m_lastIndex)
            picked = i;
        else
            --r;
    }
    if (picked >= 0)
        PlayOne(picked);
}

void SoundGroupEntity::PlaySequential()
{
    const auto n = static_cast<int32_t>(m_assets.size());
    if (n == 0)
        return;
    // With three assets, index 2 is followed by 0, since 2 + 1 >= 3. A random pick moves
    // m_lastIndex too, so the sequence continues from that pick.
    PlayOne(m_lastIndex + 1 >= n ? 0 : m_lastIndex + 1);
}

// --- mix groups

const ChannelDefinition* SoundMixGroupEntity::Channel()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return MakeChannel("SoundMixGroupEntityChannel",
                           {"Setup", "SetVolume", "SetReverbWet", "SetReverbConfig", "Pause"});
    });
}

void SoundMixGroupEntityData::Reset()
{
    EntityData::Reset();
    m_assetTexts.clear();
    m_default = 0;
    // Ending the string at its first byte is enough to empty it; the bytes after it keep their old
    // text.
    m_category[0] = '\0';
    m_parent = EntityID();
    m_reverb = 0.0f;
    m_volume = 0.0f;
}

void SoundMixGroupEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_assetTexts.clear();
    fields.ReadTextList("SoundAssets", m_assetTexts, AssetTextLength);
    fields.ReadBool("Default", m_default, 0);
    fields.ReadString("Category", m_category, CategorySize);
    fields.ReadGuid("Parent", m_parent);
    fields.ReadFloat("Reverb", m_reverb, 0.0f);
    fields.ReadFloat("Volume", m_volume, 0.0f);
}

void SoundMixGroupEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    SoundManager::Instance().CreateMixGroup(m_id, static_cast<const SoundMixGroupEntityData&>(data).m_category);
}

void SoundMixGroupEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    if (data == nullptr)
        return;
    const auto& record = static_cast<const SoundMixGroupEntityData&>(*data);
    SoundManager& manager = SoundManager::Instance();
    // Without a group the assets and the default flag are skipped, yet the parent link and the
    // levels are still passed on, as they go by id. Texts that resolve to no asset are left out.
    SoundMixGroup* group = manager.FindMixGroupById(m_id);
    if (group != nullptr)
        for (const std::string& text : record.m_assetTexts)
            if (AssetHandle asset = FindAssetByReference(text.c_str()))
                group->m_assets.insert(asset);
    if (record.m_default != 0 && group != nullptr)
        manager.SetDefaultMixGroup(group);
    if (!record.m_parent.IsNull())
        manager.LinkMixGroup(m_id, record.m_parent);
    manager.SetMixGroupLevels(m_id, record.m_volume, record.m_reverb, 0.0f);
}

int32_t SoundMixGroupEntity::Uninitialize()
{
    SoundManager::Instance().RemoveMixGroup(m_id);
    return Entity::Uninitialize();
}

void SoundMixGroupEntity::Setup(float volume, float reverbWet, float time)
{
    SoundManager::Instance().SetMixGroupLevels(m_id, volume, reverbWet, time);
}

void SoundMixGroupEntity::SetVolume(float volume, float reverbWet)
{
    SoundManager::Instance().SetMixGroupLevels(m_id, volume, reverbWet, -1.0f);
}

void SoundMixGroupEntity::SetReverbWet(float time, float volume)
{
    SoundManager::Instance().SetMixGroupLevels(m_id, volume, -1.0f, time);
}

// A wrong or missing config ends the call before the volume is touched as well. The reverb setting
// is applied to the manager as a whole, not to this group; just the levels that follow are tied to
// m_id.
void SoundMixGroupEntity::SetReverbConfig(Entity* config, float time, float volume)
{
    if (config == nullptr || !config->IsA(SoundReverbConfigEntity::TypeDescriptor()))
        return;
    SoundManager& manager = SoundManager::Instance();
    manager.ApplyReverbConfig(static_cast<SoundReverbConfigEntity*>(config)->GetSetting());
    manager.SetMixGroupLevels(m_id, volume, -1.0f, time);
}

// Exactly 1 pauses; 0 and any other number, such as 2, resume.
void SoundMixGroupEntity::Pause(int32_t pause, float time)
{
    if (pause == 1)
        SoundManager::Instance().PauseMixGroup(m_id, time);
    else
        SoundManager::Instance().ResumeMixGroup(m_id, time);
}

// --- reverb configurations

const ChannelDefinition* SoundReverbConfigEntity::Channel()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(
        s_definition, []() -> ChannelDefinition* { return MakeChannel("SoundReverbConfigEntityChannel", {}); });
}

void SoundReverbConfigEntityData::Reset()
{
    EntityData::Reset();
    m_setting = Defaults();
}

// The last argument of each call stands in for a field the data lacks; decay time and reflections
// share their constants with Defaults(), so the two places agree. Ranges are not checked here:
// SoundManager::ApplyReverbConfig clamps the values when it takes a setting over.
void SoundReverbConfigEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadFloat("EnvDiffusion", m_setting.m_envDiffusion, 1.0f);
    fields.ReadInt("Room", m_setting.m_room, -1000);
    fields.ReadFloat("DecayTime", m_setting.m_decayTime, DefaultDecayTime);
    fields.ReadInt("Reflections", m_setting.m_reflections, DefaultReflections);
    fields.ReadFloat("ReverbDelay", m_setting.m_reverbDelay, 0.011f);
    fields.ReadFloat("ModDepth", m_setting.m_modDepth, 0.0f);
}

void SoundReverbConfigEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_setting = static_cast<const SoundReverbConfigEntityData&>(data).m_setting;
}
