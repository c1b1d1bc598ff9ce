#pragma once

#include "audio/SoundInstance.h"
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

// A stream record of the manager's pool of 6.
struct SoundStreamRecord
{
    SoundStreamRecord* m_next = nullptr;
    SoundStreamRecord* m_prev = nullptr;
    SoundStreamRecord* m_nextInInstance = nullptr;
    SoundStreamRecord* m_prevInInstance = nullptr;
    SoundInstance* m_instance = nullptr;
    SoundAsset* m_asset = nullptr;
    platform::audio::Sound* m_sound = nullptr;
};

// A mix group: scales the volume and reverb send of the sounds it holds.
struct SoundMixGroup
{
    static constexpr uint32_t NameSize = 48;

    EntityID m_ownerId;
    char m_name[NameSize] = {};
    float m_setVolume = 1.0f;
    float m_fadeVolume = 1.0f;
    float m_reverbWet = 0.0f;
    SoundMixGroup* m_parent = nullptr;
    std::vector<SoundMixGroup*> m_children;
    std::unordered_set<const void*> m_assets;
    float m_volumeTimeLeft = -1.0f;
    float m_volumeRate = 0.0f;
    float m_volumeTarget = 0.0f;
    float m_reverbTimeLeft = -1.0f;
    float m_reverbRate = 0.0f;
    float m_reverbTarget = 0.0f;
};

// The process's sound manager: the sound layer, a pool of 512 instances addressed by
// handles (slot | generation << 9), the loaded sound assets and event projects, mix groups
// and the two global reverbs. It is the scene entity "SoundManager"; every operation does
// nothing (or returns 0) until Initialize has started the layer.
class SoundManager : public Entity, public SoundManagerService {
public:
    static constexpr int32_t PoolSize = 512;
    static constexpr int32_t StreamRecordCount = 6;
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
    int32_t GetPauseDepth() const override { return m_pauseDepth; }
    uint32_t Play(const SoundPlayParams& params, void* asset) override { return Play(&params, asset); }
    void ApplyReverbConfig(const SoundReverbSetting& setting) override;
    void SetSoundReverbWet(uint32_t handle, float wetLevel, int32_t reverbIndex) override;
    void StopEvent(void* asset, const char* eventName) override;
    void StopAsset(void* asset, int32_t firstOnly) override;
    // Carried out (through PauseAll) by the next update; a later request replaces it.
    void PostPauseRequest(int32_t kind, float fadeTime, int32_t mode) override;
    void PauseAll(bool pause, float fadeTime, bool keepMaster) override;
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
    void StartFadeIn(uint32_t handle, float target, float time);
    // A target of 0 or less stops the sound when it is reached.
    void StartFadeOut(uint32_t handle, float target, float time);
    uint32_t FadeInAsset(const void* asset, float target, const char* eventName, float time);
    void FadeOutAsset(const void* asset, float time);
    void FadeInSoundMixGroup(const char* name, float target, float time);
    void FadeOutSoundMixGroup(const char* name, float target, float time);
    void QueueSoundRequest(const void* asset, float target, const char* eventName, float time, float delay);
    void RemoveFades(uint32_t handle);
    int32_t GetRequestCount() const { return static_cast<int32_t>(m_requests.size()); }
    // The base volume of a live sound (0 for none).
    float GetBaseVolume(uint32_t handle) const;

    // Pausing and muting.
    // Pauses or resumes the sound at once: no record, no fade.
    void PauseSound(uint32_t handle, bool pause);
    void PauseHandle(uint32_t handle, float time);
    void ResumeHandle(uint32_t handle, float time);
    void PauseAssetInstances(const void* asset, float time, bool pause);
    void PauseMixGroup(const EntityID& owner, float time);
    void ResumeMixGroup(const EntityID& owner, float time);
    void PauseOtherStreams(bool pause, float time);
    // With an event name, that event of the project; else the whole asset.
    void AddNoPauseAsset(const void* asset, const char* eventName);
    void InsertNoPauseAsset(const void* asset) { m_noPauseAssets.insert(asset); }
    void EraseNoPauseAsset(const void* asset) { m_noPauseAssets.erase(asset); }
    int32_t GetMasterPauseCount() const { return m_masterPauseCount; }
    // -1 when the handle has no pause record, else its state (0 pausing, 1 paused, 2 resuming).
    int32_t GetPauseState(uint32_t handle) const;

    // Streams: records in use, and whether a sound waits for its stream to start.
    int32_t GetStreamsInUse() const { return StreamRecordCount - static_cast<int32_t>(m_freeStreams.size()); }
    bool IsWaiting(uint32_t handle) const;
    void SetStreamWatchTimer(float seconds) { m_streamWatchTimer = seconds; }

    // Mix groups.
    SoundMixGroup* CreateMixGroup(const EntityID& owner, const char* name);
    void RemoveMixGroup(const EntityID& owner);
    void LinkMixGroup(const EntityID& child, const EntityID& parent);
    SoundMixGroup* FindMixGroup(const char* name) const;
    SoundMixGroup* FindMixGroupById(const EntityID& owner);
    void SetDefaultMixGroup(SoundMixGroup* group) { m_defaultGroup = group; }
    // The group of a sound (asset, event index or -1), else the default group (may be null).
    SoundMixGroup* GetSoundMixGroup(const void* asset, int32_t eventIndex) const;
    void GetMixGroupLevels(const void* asset, int32_t eventIndex, float& factor, float& wet) const;
    void SetMixGroupVolume(const char* name, float volume);
    void ApplyMixGroupVolume(const char* name);
    void SetMixGroupLevels(const EntityID& owner, float volume, float reverbWet, float time);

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
    struct FadeEntry
    {
        uint32_t m_handle;
        float m_target;
        float m_rate;
        bool m_waiting;
    };
    struct Request
    {
        const void* m_asset;
        int32_t m_eventIndex;
        float m_target;
        // A copy: the caller's text need not outlive the request.
        std::string m_eventName;
        float m_time;
        float m_delay;
    };
    struct PauseRequest
    {
        int32_t m_kind = 0; // 0: none
        float m_fadeTime = 0.0f;
        int32_t m_mode = 0;
    };
    struct PendingStart
    {
        SoundPlayParams m_params;
        SoundStreamRecord* m_record;
    };
    struct PauseRecord
    {
        int32_t m_state;
        uint32_t m_handle;
        const void* m_asset;
        float m_rate;
        float m_level;
        bool m_waiting;
    };
    using AssetEvent = std::pair<const void*, int32_t>;

    SoundInstance* Resolve(uint32_t handle) const;
    SoundInstance* AllocateSlot();
    int32_t Classify(const void* asset);
    int32_t ResolveEventIndex(const FmodEventAsset* project, const SoundPlayParams& params) const;
    SoundInstance* Prepare(const void* asset, int32_t kind, const SoundPlayParams& params);
    void Start(SoundInstance* instance);
    bool EffectiveMute(const SoundInstance* instance) const { return instance->m_muted; }
    void SetInstanceVolume(SoundInstance* instance, float volume);
    void SendReverb(SoundInstance* instance, int32_t reverb, float wet);
    bool IsNoPause(const void* asset, int32_t eventIndex) const;
    bool IsPaused(const void* asset, int32_t eventIndex) const;
    void PauseHandleNow(SoundInstance* instance);
    void StoreRecord(const PauseRecord& record);
    void ResumeRecord(PauseRecord& record, float time);
    void SetPaused(SoundInstance* instance, bool paused);
    void SetMute(SoundInstance* instance, bool mute);
    int32_t PauseIndex(const SoundInstance* instance) const
    {
        return instance->m_kind == SoundInstance::KindEvent ? instance->m_eventIndex : -1;
    }
    // Whether the instance's mix group, or one of the groups above it, belongs to the owner.
    bool IsInMixGroup(const SoundInstance* instance, const EntityID& owner) const;
    void RemoveRequest(const void* asset);
    void UpdateRequests(float dt);
    void UpdateFades(float dt);
    // One update of the fade list[i] (a fade-out when fadingOut); it may leave the list.
    void StepFade(std::vector<FadeEntry>& list, size_t i, float dt, bool fadingOut);
    // Takes every fade entry of the handle out of both lists.
    void DropFades(uint32_t handle);
    void UpdatePauseRecords(float dt);
    bool StreamReady(const SoundInstance* instance) const;
    SoundStreamRecord* OpenStream(SoundAsset* asset, SoundInstance* instance);
    void UpdatePendingStarts();
    // Says once per file that the asset's stream could not be opened.
    void ReportUnopenedStream(const SoundAsset* asset);
    void UpdateStreamWatch();
    SoundAsset* FindWave(const char* lookupName) const;
    platform::audio::Result OnSoundDefCreate(SoundInstance* instance, const char* wave, platform::audio::Sound** out);
    void ReleaseStreamRecord(SoundStreamRecord* record);
    void FreeUnownedStreams();
    void UpdateGroupFades(float dt);
    void DestroyGroup(SoundMixGroup* group);
    SoundMixGroup* FindByName(SoundMixGroup* group, const char* name) const;
    SoundMixGroup* FindById(SoundMixGroup* group, const EntityID& owner) const;
    SoundMixGroup* FindForSound(SoundMixGroup* group, const void* asset, const char* category) const;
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

    SoundStreamRecord* m_streams = nullptr;
    std::vector<SoundStreamRecord*> m_freeStreams;
    SoundStreamRecord* m_streamsHead = nullptr;
    SoundStreamRecord* m_streamsTail = nullptr;
    std::unordered_set<std::string> m_unopenedStreams;

    std::vector<SoundMixGroup*> m_topGroups;
    SoundMixGroup* m_defaultGroup = nullptr;
    mutable SoundMixGroup* m_groupCache = nullptr;
    std::vector<SoundMixGroup*> m_fadingGroups;

    SoundReverbSetting m_reverb[2];
    int32_t m_currentReverb = 0;

    std::unordered_map<const SoundInstance*, float> m_baseVolumes;
    std::vector<FadeEntry> m_fadeIns;
    std::vector<FadeEntry> m_fadeOuts;
    std::vector<Request> m_requests;
    std::vector<PendingStart> m_pendingStarts;

    int32_t m_pauseDepth = 0;
    int32_t m_masterPauseCount = 0;
    std::unordered_map<uint32_t, PauseRecord> m_pauseRecords;
    std::unordered_set<const void*> m_pausedAssets;
    std::vector<AssetEvent> m_pausedEvents;
    std::unordered_set<const void*> m_noPauseAssets;
    std::vector<AssetEvent> m_noPauseEvents;

    float m_streamWatchTimer = 0.0f;
    int32_t m_starvingCount = 0;
    PauseRequest m_pauseRequest;
};
