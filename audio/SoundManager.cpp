/*
 * Runs the game's sound on top of an event-based audio layer. Sounds live in a fixed pool of
 * slots: an active list links the playing ones in the order they started, and a stack holds the
 * free ones. Callers hold handles made of slot index and generation, which Resolve turns back into
 * a slot or null. Initialize sets m_active, which the pool, update and reverb methods test before
 * they act. Update then drives pauses, listener, layer, streams, fades and mix groups in a fixed
 * order, and Shutdown stops the sounds before it frees what they use.
 */
#include "audio/SoundManager.h"

#include "audio/FmodEventAsset.h"
#include "audio/SoundEntities.h"
#include "audio/WavAsset.h"
#include "core/DynamicEntityID.h"
#include "core/MathUtil.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/events/EventSystem.h"
#include "engine/services/AudioServices.h"
#include "engine/services/SceneManagerService.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <strings.h>

namespace pa = platform::audio;

namespace {

// A static inside the function is built when first asked for, so a factory can be set even during
// static initialisation.
SoundManager::LayerFactory& Factory()
{
    static SoundManager::LayerFactory factory;
    return factory;
}

// Generations wrap below 2^15, so that a handle (slot | generation << 9) stays below 2^24
// and is exact as a single-precision script number.
constexpr uint32_t GenerationMask = (1u << 15) - 1u;
constexpr int32_t EventSystemInitFlags = 1;
constexpr int32_t SpeakerModeStereo = 2;
} // namespace

const ChannelDefinition* SoundManagerChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition("SoundManagerChannel", EntityChannel::Instance());
    });
}

SoundManager& SoundManager::Instance()
{
    return ServiceOf(&ServiceTable::m_soundManager, []() -> SoundManager& {
        static SoundManager manager;
        return manager;
    });
}

// Has to be called before Initialize, which asks for the factory when it creates the event system;
// a later change does not touch a running layer.
void SoundManager::SetLayerFactory(LayerFactory factory)
{
    Factory() = std::move(factory);
}

SoundManager::SoundManager()
{
    // The hub is built first, so that it is torn down after this manager at process exit: a
    // manager still active then releases its channel through it.
    EventSystem::Instance();
}

SoundManager::~SoundManager()
{
    if (m_active)
        Shutdown();
}

const ChannelDefinition* SoundManager::GetChannelDefinition() const
{
    // The manager entity uses the plain entity channel.
    return Entity::GetChannelDefinition();
}

// Six values come from the setting and the rest are fixed. Nothing is clamped here;
// ApplyReverbConfig does that before it calls.
pa::ReverbProperties SoundManager::MakeReverbProperties(int32_t instance, const SoundReverbSetting& s)
{
    pa::ReverbProperties p;
    p.Instance = instance;
    p.Environment = -1;
    p.EnvSize = 7.5f;
    p.EnvDiffusion = s.m_envDiffusion;
    p.Room = s.m_room;
    p.RoomHF = -100;
    p.RoomLF = 0;
    p.DecayTime = s.m_decayTime;
    p.DecayHFRatio = 0.83f;
    p.DecayLFRatio = 1.0f;
    p.Reflections = s.m_reflections;
    p.ReflectionsDelay = 0.007f;
    p.ReflectionsPan[0] = p.ReflectionsPan[1] = p.ReflectionsPan[2] = 0.0f;
    p.Reverb = 200;
    p.ReverbDelay = s.m_reverbDelay;
    p.ReverbPan[0] = p.ReverbPan[1] = p.ReverbPan[2] = 0.0f;
    p.EchoTime = 0.25f;
    p.EchoDepth = 0.0f;
    p.ModulationTime = 0.25f;
    p.ModulationDepth = s.m_modDepth;
    p.AirAbsorptionHF = -5.0f;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.RoomRolloffFactor = 0.0f;
    p.Diffusion = 100.0f;
    p.Density = 100.0f;
    p.Flags = 0x33F;
    return p;
}

// Wet maps linearly onto Room: 0 gives -10000, 0.5 gives -5000 and 1 gives 0. The sum is done in
// 64 bits because the truncated value can lie near INT32_MIN, where taking off another 10000 would
// overflow.
pa::ReverbChannelProperties SoundManager::MakeChannelReverb(int32_t instance, float wet)
{
    pa::ReverbChannelProperties p;
    p.Direct = 0;
    p.DirectHF = 0;
    // A wet level from data or a script can be NaN or far outside [0, 1].
    p.Room = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{-10000} + TruncateToInt32(wet * 10000.0f), INT32_MIN, INT32_MAX));
    p.RoomHF = 0;
    p.Obstruction = 0;
    p.ObstructionLFRatio = 0.0f;
    p.Occlusion = 0;
    p.OcclusionLFRatio = 0.25f;
    p.OcclusionRoomRatio = 1.5f;
    p.OcclusionDirectRatio = 1.0f;
    p.Exclusion = 0;
    p.ExclusionLFRatio = 1.0f;
    p.OutsideVolumeHF = 0;
    p.DopplerFactor = 0.0f;
    p.RolloffFactor = 0.0f;
    p.RoomRolloffFactor = 0.0f;
    p.AirAbsorptionFactor = 1.0f;
    // The mask keeps the shift between 0 and 3; instance 1 sets the bit one above that of instance
    // 0.
    p.Flags = 7u + (pa::ReverbChannelInstance0 << (instance & 3));
    p.ConnectionPoint = nullptr;
    return p;
}

// --- start-up and shutdown

void SoundManager::Initialize()
{
    // m_active is set on the last line, so a start that fails leaves it false, and each early
    // return below has to undo what was made before it.
    if (m_active)
        return;
    EntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    StringCopy(data.m_name, "SoundManager", sizeof(data.m_name));
    Entity::Initialize(data);
    SetFlag(FlagTicks | FlagTicksPaused, true);
    SetTickOrder(ManagerTickOrder);

    m_eventSystem = Factory() ? Factory()() : pa::CreateNullEventSystem();
    if (m_eventSystem == nullptr)
        return;
    if (m_eventSystem->init(PoolSize, 0, nullptr, EventSystemInitFlags) != pa::Ok) {
        // Inactive: every later operation does nothing.
        m_eventSystem->release();
        m_eventSystem = nullptr;
        return;
    }
    m_eventSystem->getSystemObject(&m_system);
    uint32_t version = 0;
    m_eventSystem->getVersion(&version);
    m_system->getVersion(&version);

    m_indexBits = 0;
    // Finds the fewest bits that can number every slot: 1 << 9 is 512, so a pool of 512 stops at 9
    // and leaves 23 for the generation.
    while ((1u << m_indexBits) < static_cast<uint32_t>(PoolSize))
        ++m_indexBits;
    m_generationBits = 32 - m_indexBits;

    // With nothrow a failed allocation shows as null. Pool and streams are then checked together,
    // so that the failure of either undoes both.
    m_pool = new (std::nothrow) SoundInstance[PoolSize];
    const bool streams = m_streams.Allocate();
    if (m_pool == nullptr || !streams) {
        delete[] m_pool;
        m_pool = nullptr;
        m_streams.Free();
        m_eventSystem->release();
        m_eventSystem = nullptr;
        m_system = nullptr;
        return;
    }
    m_freeSlots.clear();
    // The stack is popped from the back, so the first sound gets the highest slot and a slot just
    // freed is the next one given out. The generation tells old handles apart after such quick
    // reuse.
    for (int32_t i = 0; i < PoolSize; ++i)
        m_freeSlots.push_back(&m_pool[i]);
    m_activeHead = m_activeTail = nullptr;

    m_system->set3DRolloffCallback(&SoundManager::RolloffCallback);
    m_system->setSpeakerMode(SpeakerModeStereo);

    const SoundReverbSetting defaults;
    m_eventSystem->setReverbProperties(MakeReverbProperties(0, defaults));
    m_eventSystem->setReverbProperties(MakeReverbProperties(1, defaults));
    // m_reverb mirrors what each of the layer's two reverb instances was last given;
    // ApplyReverbConfig relies on that to skip needless calls.
    m_reverb[0] = m_reverb[1] = defaults;
    m_currentReverb = 0;
    m_active = true;
}

void SoundManager::Shutdown()
{
    // Has to run while m_active is still set, because ReleaseInstance does nothing without it.
    StopAllSounds();
    if (m_active) {
        m_active = false;
        // The event system frees every project and sound it made; the assets, unloaded
        // later, must not release theirs again or read them.
        for (FmodEventAsset* project : m_eventProjects)
            project->ForgetProject();
        for (SoundAsset* sound : m_soundAssets)
            sound->m_sound = sound->m_subSound = nullptr;
        m_eventSystem->release();
        m_eventSystem = nullptr;
        m_system = nullptr;
        delete[] m_pool;
        m_pool = nullptr;
        m_freeSlots.clear();
        m_streams.Free();
        m_mixGroups.Clear();
    }
    // Outside the branch because assets can be registered while the manager is inactive.
    m_soundAssets.clear();
    m_eventProjects.clear();
    m_baseVolumes.clear();
    m_pauses.ClearRecords();
    m_fades.ClearFades();
    // Tested apart from m_active: Initialize sets the entity up before the layer, so a failed
    // start leaves an entity to take down without an active manager.
    if (m_channel != nullptr)
        Entity::Uninitialize();
}

// --- the pool

SoundInstance* SoundManager::Resolve(uint32_t handle) const
{
    if (!m_active || handle == 0)
        return nullptr;
    // Example with 9 index bits: handle 1539 is slot 3 (1539 & 511) and generation 3 (1539 >> 9).
    // The mask gives a proper index only while PoolSize is a power of two.
    const uint32_t slot = handle & (PoolSize - 1);
    SoundInstance* instance = &m_pool[slot];
    // A lone playing sound has both links null, so being the head counts as active too. The
    // generation test then rejects a handle whose slot has since gone to another sound.
    const bool active =
        instance->m_activeNext != nullptr || instance->m_activePrev != nullptr || instance == m_activeHead;
    if (!active || (handle >> m_indexBits) != instance->m_generation)
        return nullptr;
    return instance;
}

uint32_t SoundManager::HandleOf(const SoundInstance* instance) const
{
    return static_cast<uint32_t>(instance - m_pool) | (instance->m_generation << m_indexBits);
}

// Null means the pool is full; no playing sound gives way. Just the links and the generation are
// set here, and the other fields still hold the slot's previous sound until the caller fills them.
SoundInstance* SoundManager::AllocateSlot()
{
    if (m_freeSlots.empty())
        return nullptr;
    SoundInstance* instance = m_freeSlots.back();
    m_freeSlots.pop_back();
    instance->m_activePrev = m_activeTail;
    instance->m_activeNext = nullptr;
    if (m_activeTail != nullptr)
        m_activeTail->m_activeNext = instance;
    else
        m_activeHead = instance;
    m_activeTail = instance;
    // After 32767 the mask yields 0, which is skipped to 1: slot 0 with generation 0 would make
    // handle 0, the value that stands for no sound.
    instance->m_generation = (instance->m_generation + 1) & GenerationMask;
    if (instance->m_generation == 0)
        instance->m_generation = 1;
    return instance;
}

int32_t SoundManager::GetActiveCount() const
{
    int32_t count = 0;
    for (const SoundInstance* i = m_activeHead; i != nullptr; i = i->m_activeNext)
        ++count;
    return count;
}

bool SoundManager::HasBaseVolume(uint32_t handle) const
{
    const SoundInstance* instance = Resolve(handle);
    return instance != nullptr && m_baseVolumes.count(instance) != 0;
}

void SoundManager::ReleaseInstance(SoundInstance* instance)
{
    // 1. Only an active slot.
    if (instance == nullptr || !m_active ||
        (instance->m_activeNext == nullptr && instance->m_activePrev == nullptr && instance != m_activeHead))
        return;
    // The pause record and the fades are keyed by handle, the base volume by the slot's address,
    // so the steps below need both.
    const uint32_t handle = HandleOf(instance);
    // 2. Stop it, once.
    instance->m_released = true;
    if (!instance->m_finished) {
        instance->m_finished = true;
        if (instance->m_channel != nullptr)
            instance->m_channel->stop();
        else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr)
            instance->m_event->stop(true);
    }
    // No later callback of the layer may reach the slot once it is free.
    if (instance->m_event != nullptr)
        instance->m_event->setCallback(nullptr, nullptr);
    instance->m_channel = nullptr;
    // 3. Its pending starts.
    m_streams.DropPendingStarts(instance);
    // 4. Its stream records.
    while (instance->m_firstStream != nullptr)
        m_streams.Release(instance->m_firstStream);
    // 5. Back on the free stack.
    if (instance->m_activePrev != nullptr)
        instance->m_activePrev->m_activeNext = instance->m_activeNext;
    else
        m_activeHead = instance->m_activeNext;
    if (instance->m_activeNext != nullptr)
        instance->m_activeNext->m_activePrev = instance->m_activePrev;
    else
        m_activeTail = instance->m_activePrev;
    instance->m_activeNext = instance->m_activePrev = nullptr;
    // The steps after this still read the slot's kind and asset, so nothing in them may call
    // AllocateSlot, which would hand out this very slot.
    m_freeSlots.push_back(instance);
    // 6. Out of its asset's list.
    if (instance->m_kind == SoundInstance::KindPlain)
        SoundAsset::UnlinkInstance(instance, instance->m_soundAsset);
    else
        FmodEventAsset::UnlinkInstance(instance, instance->m_eventProject);
    // 7. Its base volume.
    m_baseVolumes.erase(instance);
    // 8. Its pause record.
    m_pauses.Forget(handle);
    // 9. Its fades.
    m_fades.DropFades(handle);
}

void SoundManager::StopAllSounds()
{
    if (m_active)
        while (m_activeHead != nullptr)
            ReleaseInstance(m_activeHead);
    if (m_active)
        m_streams.FreeUnowned();
    m_pauses.Reset();
    m_fades.ClearRequests();
    m_streams.ClearPendingStarts();
}

// --- the asset lists

void SoundManager::AppendEventProject(FmodEventAsset* project)
{
    // The pointer is borrowed: a project must be unlinked before it is destroyed, or Shutdown
    // would call ForgetProject on freed memory.
    m_eventProjects.push_back(project);
}

void SoundManager::UnlinkEventProject(FmodEventAsset* project)
{
    m_eventProjects.erase(std::remove(m_eventProjects.begin(), m_eventProjects.end(), project), m_eventProjects.end());
    if (project != nullptr) {
        m_pauses.EraseNoPauseAsset(project->m_assetHandle);
        m_mixGroups.ForgetAsset(project->m_assetHandle);
    }
}

void SoundManager::AppendSoundAsset(SoundAsset* sound)
{
    m_soundAssets.push_back(sound);
}

void SoundManager::UnlinkSoundAsset(SoundAsset* sound)
{
    m_soundAssets.erase(std::remove(m_soundAssets.begin(), m_soundAssets.end(), sound), m_soundAssets.end());
    if (sound != nullptr)
        m_pauses.EraseNoPauseAsset(sound->m_assetHandle);
}

// --- muting

void SoundManager::MuteAllSounds(bool mute)
{
    // Stored even while inactive. The loop overwrites each sound's own mute flag, so whatever
    // value it had before is lost.
    m_mutedAll = mute;
    if (!m_active)
        return;
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
        instance->m_muted = mute;
        SetMute(instance, EffectiveMute(instance));
    }
}

// --- the frame

void SoundManager::Update(float dt)
{
    if (!m_active)
        return;
    Matrix camera;
    SceneManagerService* scene = SceneManagerService::Instance();
    // Comes ahead of m_fades.Update, which asks m_pauses which delays and fade-outs have to hold.
    m_pauses.ApplyRequest();
    // Without a scene or a camera the listener stays where it was last put.
    if (scene != nullptr && scene->GetCurrentCameraMatrix(camera))
        UpdateListener(camera);
    m_eventSystem->update();
    m_streams.FreeUnowned();
    m_fades.Update(dt);
    m_pauses.Update(dt);
    m_mixGroups.Update(dt);
    m_streams.Update(dt);
}

void SoundManager::UpdateListener(const Matrix& camera)
{
    if (!m_active)
        return;
    // The rows of the camera matrix are used directly: row 3 as position, row 2 as forward and row
    // 1 as up. No velocity is passed on, hence the nullptr.
    const pa::Vector3 position{camera.m[3][0], camera.m[3][1], camera.m[3][2]};
    const pa::Vector3 forward{camera.m[2][0], camera.m[2][1], camera.m[2][2]};
    const pa::Vector3 up{camera.m[1][0], camera.m[1][1], camera.m[1][2]};
    m_eventSystem->set3DListenerAttributes(0, &position, nullptr, &forward, &up);
}

float SoundManager::RolloffCallback(pa::Channel* channel, float distance)
{
    SoundManager& manager = Instance();
    void* data = nullptr;
    if (channel == nullptr || channel->getUserData(&data) != pa::Ok)
        return 1.0f;
    pa::Event* event = nullptr;
    // For a channel that belongs to an event, the event's user data replaces the channel's own.
    if (channel->getEvent(&event) == pa::Ok && event != nullptr) {
        void* eventData = nullptr;
        if (event->getUserData(&eventData) == pa::Ok)
            data = eventData;
    }
    auto* instance = static_cast<SoundInstance*>(data);
    // The user data is an untyped pointer, so it is followed only if it lies inside the pool;
    // otherwise the sound plays without attenuation.
    if (manager.m_pool == nullptr || instance < manager.m_pool || instance >= manager.m_pool + PoolSize)
        return 1.0f;
    const float inner = instance->m_params.m_radius;
    const float outer = instance->m_params.m_outerRadius;
    // With inner 10 and outer 50, a distance of 30 gives 0.5. Equal radii would divide by zero and
    // reversed ones would turn the slope round, so both make a hard edge at inner instead.
    if (!(outer > inner))
        return distance <= inner ? 1.0f : 0.0f;
    return 1.0f - std::clamp((distance - inner) / (outer - inner), 0.0f, 1.0f);
}

// --- pausing and volumes of one sound

void SoundManager::SetPaused(SoundInstance* instance, bool paused)
{
    // The lambda is generic because channel and event are separate types with the same call. The
    // change goes to the layer alone and leaves no record in m_pauses.
    instance->WithLayerSound([paused](auto* sound) { sound->setPaused(paused); });
}

void SoundManager::SetMute(SoundInstance* instance, bool mute)
{
    instance->WithLayerSound([mute](auto* sound) { sound->setMute(mute); });
}

void SoundManager::PauseSound(uint32_t handle, bool pause)
{
    if (SoundInstance* instance = Resolve(handle))
        SetPaused(instance, pause);
}

float SoundManager::GetBaseVolume(uint32_t handle) const
{
    const SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return 0.0f;
    auto found = m_baseVolumes.find(instance);
    // A result of 0 can also mean a stale handle or a sound with no stored volume; HasBaseVolume
    // tells those from a real 0.
    return found != m_baseVolumes.end() ? found->second : 0.0f;
}

// --- reverb

void SoundManager::ApplyReverbConfig(const SoundReverbSetting& setting)
{
    // Two settings are held at once, so switching back and forth between two configurations need
    // not send anything. Example: with the defaults in slot 0, a new setting goes to slot 1;
    // asking for the defaults again flips back to slot 0, which already matches, and the call
    // returns at step 3.
    if (!m_active)
        return;
    // 1.
    if (setting.SameValues(m_reverb[m_currentReverb]))
        return;
    // 2.
    m_currentReverb = 1 - m_currentReverb;
    // 3.
    if (setting.SameValues(m_reverb[m_currentReverb]))
        return;
    // 4.
    SoundReverbSetting s = setting;
    s.m_envDiffusion = std::clamp(s.m_envDiffusion, 0.0f, 1.0f);
    // A room of 500, for example, becomes 0; the slot keeps the clamped copy, the same values the
    // layer gets.
    s.m_room = std::clamp(s.m_room, -10000, 0);
    s.m_decayTime = std::clamp(s.m_decayTime, 0.1f, 20.0f);
    s.m_reflections = std::clamp(s.m_reflections, -10000, 1000);
    s.m_reverbDelay = std::clamp(s.m_reverbDelay, 0.0f, 0.1f);
    s.m_modDepth = std::clamp(s.m_modDepth, 0.0f, 1.0f);
    // 5.
    m_reverb[m_currentReverb] = s;
    m_eventSystem->setReverbProperties(MakeReverbProperties(m_currentReverb, s));
}

// --- what the game's actions ask of sound groups

bool SoundManager::GetSoundGroupAssets(Entity* entity, void* const*& assets, int32_t& count)
{
    // Cleared first, so that a false return leaves defined outputs. On success the pointer is
    // borrowed from the entity's vector and holds until that is reassigned or destroyed; an empty
    // group returns true with a count of 0.
    assets = nullptr;
    count = 0;
    if (entity == nullptr || !entity->IsA(SoundGroupEntity::TypeDescriptor()))
        return false;
    const std::vector<void*>& list = static_cast<SoundGroupEntity*>(entity)->GetAssets();
    assets = list.data();
    count = static_cast<int32_t>(list.size());
    return true;
}
