#pragma once

#include "audio/SoundFades.h"
#include "audio/SoundInstance.h"
#include "audio/SoundMixGroups.h"
#include "audio/SoundPauses.h"
#include "audio/SoundStreams.h"
#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/services/AudioServices.h"
#include "platform/audio/SoundLayer.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct FmodEventAsset;
struct SoundAsset;
class ChannelDefinition;

// "SoundManagerChannel": the manager's channel definition, a child of the entity channel
// with no events of its own.
struct SoundManagerChannel
{
    static const ChannelDefinition* Instance();
};

// The process's sound manager: the sound layer, a pool of 512 instances addressed by
// handles (slot | generation << 9), the loaded sound assets and event projects, mix groups
// and the two global reverbs; its fades, pauses, streams and mix groups are parts it holds. It
// is the scene entity "SoundManager"; every operation does nothing (or returns 0) until
// Initialize has started the layer.
class SoundManager : public Entity, public SoundManagerService {
public:
    static constexpr int32_t PoolSize = 512;
    static constexpr int32_t StreamRecordCount = SoundStreams::RecordCount;
    static constexpr float ManagerTickOrder = 1000.0f;

    // The process's sound manager, built on first use, or the one a test put in the service
    // table.
    static SoundManager& Instance();
    // What Initialize creates the layer with; the default is the null layer on the
    // monotonic clock (the game's set-up picks OpenAL).
    using LayerFactory = std::function<platform::audio::EventSystem*()>;
    static void SetLayerFactory(LayerFactory factory);

    SoundManager();
    ~SoundManager() override;

    // SoundManagerService. The entity's own Initialize stays callable beside it.
    using Entity::Initialize;
    void Initialize() override;
    void Shutdown() override;
    void MuteAllSounds(bool mute) override;
    Entity* GetEntity() override { return this; }
    EntityID GetEntityID() const override { return m_id; }
    int32_t GetPauseDepth() const override { return m_pauses.GetPauseDepth(); }
    uint32_t Play(const SoundPlayParams& params, void* asset) override { return Play(&params, asset); }
    void ApplyReverbConfig(const SoundReverbSetting& setting) override;
    void SetSoundReverbWet(uint32_t handle, float wetLevel, int32_t reverbIndex) override;
    void StopEvent(void* asset, const char* eventName) override;
    void StopAsset(void* asset, int32_t firstOnly) override;
    // Carried out (through PauseAll) by the next update; a later request replaces it.
    void PostPauseRequest(int32_t kind, float fadeTime, int32_t mode) override
    {
        m_pauses.PostRequest(kind, fadeTime, mode);
    }
    void PauseAll(bool pause, float fadeTime, bool keepMaster) override
    {
        m_pauses.PauseAll(pause, fadeTime, keepMaster);
    }
    uint32_t FadeInAsset(void* asset, float target, const char* eventName, float time) override
    {
        return FadeInAsset(static_cast<const void*>(asset), target, eventName, time);
    }
    void FadeOutAsset(void* asset, float time) override { FadeOutAsset(static_cast<const void*>(asset), time); }
    void QueueSoundRequest(void* asset, float target, const char* eventName, float time, float delay) override
    {
        QueueSoundRequest(static_cast<const void*>(asset), target, eventName, time, delay);
    }
    bool GetSoundGroupAssets(Entity* entity, void* const*& assets, int32_t& count) override;

    // Entity: both tick slots run Update.
    void Tick(float dt) override { Update(dt); }
    void TickPaused(float dt) override { Update(dt); }
    const ChannelDefinition* GetChannelDefinition() const override;

    bool IsActive() const { return m_active; }
    bool IsMuted() const { return m_mutedAll; }

    // Playing (params null: the defaults). 0 when nothing plays.
    uint32_t Play(const SoundPlayParams* params, const void* asset);
    // A plain sound of that name first, else an event project.
    uint32_t PlayByName(const char* name, const SoundPlayParams* params);
    void StopSound(uint32_t handle) override;
    void StopAllSounds();
    bool IsSoundPlaying(uint32_t handle) const { return Resolve(handle) != nullptr; }
    // The handle of the asset's first playing sound (nearest the head of the active list), or 0.
    uint32_t FindAssetHandle(const void* asset) const;
    void SetSoundPosition(uint32_t handle, const Vector& position) override;
    void SetVolume(uint32_t handle, float volume);
    float GetVolume(uint32_t handle) const;
    void SetSoundDesignerParam(uint32_t handle, const char* name, float value);
    void KeyOffSoundDesignerParam(uint32_t handle, const char* name);

    // Fades and the delayed request queue.
    void StartFadeIn(uint32_t handle, float target, float time) { m_fades.StartFadeIn(handle, target, time); }
    // A target of 0 or less stops the sound when it is reached.
    void StartFadeOut(uint32_t handle, float target, float time) { m_fades.StartFadeOut(handle, target, time); }
    uint32_t FadeInAsset(const void* asset, float target, const char* eventName, float time)
    {
        return m_fades.FadeInAsset(asset, target, eventName, time);
    }
    void FadeOutAsset(const void* asset, float time) { m_fades.FadeOutAsset(asset, time); }
    void FadeInSoundMixGroup(const char* name, float target, float time)
    {
        m_fades.FadeMixGroup(name, target, time, false);
    }
    void FadeOutSoundMixGroup(const char* name, float target, float time)
    {
        m_fades.FadeMixGroup(name, target, time, true);
    }
    void QueueSoundRequest(const void* asset, float target, const char* eventName, float time, float delay)
    {
        m_fades.QueueRequest(asset, target, eventName, time, delay);
    }
    void RemoveFades(uint32_t handle) { m_fades.RemoveFades(handle); }
    int32_t GetRequestCount() const { return m_fades.GetRequestCount(); }
    // The base volume of a live sound (0 for none).
    float GetBaseVolume(uint32_t handle) const;

    // Pausing and muting.
    // Pauses or resumes the sound at once: no record, no fade.
    void PauseSound(uint32_t handle, bool pause);
    void PauseHandle(uint32_t handle, float time) { m_pauses.PauseHandle(handle, time); }
    void ResumeHandle(uint32_t handle, float time) { m_pauses.ResumeHandle(handle, time); }
    void PauseAssetInstances(const void* asset, float time, bool pause)
    {
        m_pauses.PauseAssetInstances(asset, time, pause);
    }
    void PauseMixGroup(const EntityID& owner, float time) { m_pauses.PauseMixGroup(owner, time); }
    void ResumeMixGroup(const EntityID& owner, float time) { m_pauses.ResumeMixGroup(owner, time); }
    void PauseOtherStreams(bool pause, float time) { m_pauses.PauseOtherStreams(pause, time); }
    // With an event name, that event of the project; else the whole asset.
    void AddNoPauseAsset(const void* asset, const char* eventName) { m_pauses.AddNoPauseAsset(asset, eventName); }
    void InsertNoPauseAsset(const void* asset) { m_pauses.InsertNoPauseAsset(asset); }
    void EraseNoPauseAsset(const void* asset) { m_pauses.EraseNoPauseAsset(asset); }
    int32_t GetMasterPauseCount() const { return m_pauses.GetMasterPauseCount(); }
    // -1 when the handle has no pause record, else its state (0 pausing, 1 paused, 2 resuming).
    int32_t GetPauseState(uint32_t handle) const { return m_pauses.GetPauseState(handle); }

    // Streams: records in use, and whether a sound waits for its stream to start.
    int32_t GetStreamsInUse() const { return m_streams.GetInUse(); }
    bool IsWaiting(uint32_t handle) const { return m_streams.IsWaiting(handle); }
    void SetStreamWatchTimer(float seconds) { m_streams.SetWatchTimer(seconds); }

    // Mix groups.
    SoundMixGroup* CreateMixGroup(const EntityID& owner, const char* name) { return m_mixGroups.Create(owner, name); }
    void RemoveMixGroup(const EntityID& owner) { m_mixGroups.Remove(owner); }
    void LinkMixGroup(const EntityID& child, const EntityID& parent) { m_mixGroups.Link(child, parent); }
    SoundMixGroup* FindMixGroup(const char* name) const { return m_mixGroups.Find(name); }
    SoundMixGroup* FindMixGroupById(const EntityID& owner) { return m_mixGroups.FindById(owner); }
    void SetDefaultMixGroup(SoundMixGroup* group) { m_mixGroups.SetDefault(group); }
    // The group of a sound (asset, event index or -1), else the default group (may be null).
    SoundMixGroup* GetSoundMixGroup(const void* asset, int32_t eventIndex) const
    {
        return m_mixGroups.GetSoundMixGroup(asset, eventIndex);
    }
    void GetMixGroupLevels(const void* asset, int32_t eventIndex, float& factor, float& wet) const
    {
        m_mixGroups.GetLevels(asset, eventIndex, factor, wet);
    }
    void SetMixGroupVolume(const char* name, float volume) { m_mixGroups.SetVolume(name, volume); }
    void ApplyMixGroupVolume(const char* name) { m_mixGroups.ApplyVolume(name); }
    void SetMixGroupLevels(const EntityID& owner, float volume, float reverbWet, float time)
    {
        m_mixGroups.SetLevels(owner, volume, reverbWet, time);
    }

    // The frame's step: listener, layer update, timed state.
    void Update(float dt);
    void UpdateListener(const Matrix& camera);
    static float RolloffCallback(platform::audio::Channel* channel, float distance);

    // What the "Designer" and "Wav" asset routines use. While the manager is not
    // initialised those assets load and unload as no-ops.
    virtual bool IsInitialized() const { return m_active; }
    virtual platform::audio::EventSystem* GetEventSystem() { return m_eventSystem; }
    virtual platform::audio::System* GetSystem() { return m_system; }
    virtual void AppendEventProject(FmodEventAsset* project);
    virtual void UnlinkEventProject(FmodEventAsset* project);
    virtual void AppendSoundAsset(SoundAsset* sound);
    virtual void UnlinkSoundAsset(SoundAsset* sound);
    // Drops a streamed sound asset from the manager's asset map.
    virtual void ForgetSoundAsset(SoundAsset* sound) { (void)sound; }
    // Removes an asset's handle (its CPU data address) from the asset-handle map.
    virtual void RemoveAssetHandle(void* asset) { (void)asset; }
    // Stops a playing instance and gives its slot back.
    virtual void ReleaseInstance(SoundInstance* instance);

    // Read by tests.
    const SoundReverbSetting& GetReverbSetting(int32_t instance) const { return m_reverb[instance & 1]; }
    int32_t GetCurrentReverb() const { return m_currentReverb; }
    int32_t GetActiveCount() const;
    SoundInstance* GetInstance(uint32_t handle) { return Resolve(handle); }
    uint32_t HandleOf(const SoundInstance* instance) const;
    bool HasBaseVolume(uint32_t handle) const;

    // The global reverb record of an instance, and a sound's send record.
    static platform::audio::ReverbProperties MakeReverbProperties(int32_t instance, const SoundReverbSetting& s);
    static platform::audio::ReverbChannelProperties MakeChannelReverb(int32_t instance, float wet);

private:
    friend class SoundFades;
    friend class SoundPauses;
    friend class SoundStreams;
    friend class SoundMixGroups;

    SoundInstance* Resolve(uint32_t handle) const;
    SoundInstance* AllocateSlot();
    int32_t Classify(const void* asset);
    int32_t ResolveEventIndex(const FmodEventAsset* project, const SoundPlayParams& params) const;
    SoundInstance* Prepare(const void* asset, int32_t kind, const SoundPlayParams& params);
    void Start(SoundInstance* instance);
    bool EffectiveMute(const SoundInstance* instance) const { return instance->m_muted; }
    void SetInstanceVolume(SoundInstance* instance, float volume);
    void SendReverb(SoundInstance* instance, int32_t reverb, float wet);
    void SetPaused(SoundInstance* instance, bool paused);
    void SetMute(SoundInstance* instance, bool mute);
    int32_t PauseIndex(const SoundInstance* instance) const
    {
        return instance->m_kind == SoundInstance::KindEvent ? instance->m_eventIndex : -1;
    }
    SoundAsset* FindWave(const char* lookupName) const;
    platform::audio::Result OnSoundDefCreate(SoundInstance* instance, const char* wave, platform::audio::Sound** out);
    static platform::audio::Result ChannelCallback(platform::audio::Channel* channel, int32_t type, void* a, void* b);
    static platform::audio::Result EventCallback(platform::audio::Event* event, int32_t type, void* a, void* b,
                                                 void* user);
    void OnPlayEnded(SoundInstance* instance);

    bool m_active = false;
    bool m_mutedAll = false;
    platform::audio::EventSystem* m_eventSystem = nullptr;
    platform::audio::System* m_system = nullptr;
    std::vector<SoundAsset*> m_soundAssets;
    std::vector<FmodEventAsset*> m_eventProjects;
    SoundPlayParams m_defaults;

    SoundInstance* m_pool = nullptr;
    std::vector<SoundInstance*> m_freeSlots;
    SoundInstance* m_activeHead = nullptr;
    SoundInstance* m_activeTail = nullptr;
    uint32_t m_indexBits = 0;
    uint32_t m_generationBits = 0;

    SoundReverbSetting m_reverb[2];
    int32_t m_currentReverb = 0;

    std::unordered_map<const SoundInstance*, float> m_baseVolumes;

    SoundFades m_fades{*this};
    SoundPauses m_pauses{*this};
    SoundStreams m_streams{*this};
    SoundMixGroups m_mixGroups{*this};
};
