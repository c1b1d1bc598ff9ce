/*
 * Starts, repeats, adjusts and stops sounds, both plain ones played on channels and events taken
 * from event projects. Play settles the parameters, Prepare fills a pool slot with them, and Start
 * hands the slot to the audio layer, except for a stream still opening, which is queued. The layer
 * reports back through ChannelCallback and EventCallback, which lead to OnPlayEnded, where the
 * sound is started again or released. Callers hold only handles, and each use resolves the handle
 * again because the slot behind it may have been released and reused.
 */
#include "audio/FmodEventAsset.h"
#include "audio/SoundManager.h"
#include "audio/WavAsset.h"
#include "engine/services/AudioServices.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace pa = platform::audio;

namespace {

// Prepare gives 3D instances both flags, while Play tests an event's own mode against pa::Mode3D
// alone.
constexpr uint32_t Mode3D = pa::Mode3D | pa::Mode3DCustomRolloff;

pa::Vector3 ToLayer(const Vector& v)
{
    return {v.x, v.y, v.z};
}

// The text after the last '/' or '\\' and before the first '.' that follows it.
std::string WaveLookupName(const char* wave)
{
    const char* start = wave;
    for (const char* c = wave; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\')
            start = c + 1;
    // The search begins after the last separator, so dots in folder names do not count:
    // "a.b/sfx/hit.v2.wav" gives "hit".
    const char* dot = std::strchr(start, '.');
    return dot != nullptr ? std::string(start, dot) : std::string(start);
}

// True when the name, up to its first '.', equals the text without regard to case.
bool LookupNameIs(const char* name, const char* text)
{
    if (name == nullptr || text == nullptr)
        return false;
    const char* dot = std::strchr(name, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    // Only the name is cut at its dot, so the text must come without an extension: "Hit.wav"
    // matches "hit" but not "hit.wav". The length test is needed because the comparison alone
    // would let "hitter" match "hit".
    return std::strlen(text) == length && strncasecmp(name, text, length) == 0;
}

} // namespace

// Returns 0 for a handle in neither list, which Play treats as a refusal. Plain sounds are
// searched first, so they win if a handle is in both.
int32_t SoundManager::Classify(const void* asset)
{
    for (SoundAsset* sound : m_soundAssets)
        if (sound->m_assetHandle == asset)
            return SoundInstance::KindPlain;
    for (FmodEventAsset* project : m_eventProjects)
        if (project->m_assetHandle == asset)
            return SoundInstance::KindEvent;
    return 0;
}

// A name that is not empty replaces the numeric index altogether; a failed name lookup does not
// fall back to the number. Play and Prepare both call this with the same parameters, so they
// settle on the same event.
int32_t SoundManager::ResolveEventIndex(const FmodEventAsset* project, const SoundPlayParams& params) const
{
    int32_t index = params.m_eventIndex;
    if (params.m_eventName != nullptr && params.m_eventName[0] != '\0')
        index = FmodEventAsset::FindEventIndex(project, params.m_eventName);
    return index >= 0 && index < project->m_eventCount ? index : -1;
}

// The first match decides, with plain sounds ahead of event projects. If Play refuses that match,
// its 0 is returned and the search does not go on.
uint32_t SoundManager::PlayByName(const char* name, const SoundPlayParams* params)
{
    if (!m_active || name == nullptr)
        return 0;
    for (SoundAsset* sound : m_soundAssets)
        if (LookupNameIs(sound->m_name, name))
            return Play(params, sound->m_assetHandle);
    for (FmodEventAsset* project : m_eventProjects)
        if (LookupNameIs(project->m_name, name))
            return Play(params, project->m_assetHandle);
    return 0;
}

// Returns 0 when nothing could be prepared. A handle other than 0 does not promise that the sound
// is still playing, as it may already have ended inside Start.
uint32_t SoundManager::Play(const SoundPlayParams* params, const void* asset)
{
    // 1.
    if (!m_active || asset == nullptr)
        return 0;
    // 2.
    SoundPlayParams working = params != nullptr ? *params : m_defaults;
    // 3.
    const int32_t kind = Classify(asset);
    // From here on the parameters are a private copy, so filling them in below changes neither the
    // caller's struct nor m_defaults.
    if (kind == 0)
        return 0;
    int32_t eventIndex = -1;
    if (kind == SoundInstance::KindPlain) {
        // 4.
        working.m_is3D = SoundAsset::Get(asset)->m_secondFlag ? 1 : 0;
    } else {
        // 5.
        FmodEventAsset* project = FmodEventAsset::Get(asset);
        eventIndex = ResolveEventIndex(project, working);
        // With no valid event the queries are skipped; Prepare repeats the check and fails, so
        // Play returns 0.
        if (eventIndex >= 0) {
            pa::Event* event = project->m_events[eventIndex].m_event;
            uint32_t mode = 0;
            event->getPropertyByIndex(pa::EventPropertyMode, &mode);
            working.m_is3D = (mode & pa::Mode3D) != 0 ? 1 : 0;
            // -1 marks a value the caller left open. Each one is filled from the event separately,
            // so a caller can set the volume and still take the event's distances.
            if (working.m_volume == -1.0f)
                event->getPropertyByIndex(pa::EventPropertyVolume, &working.m_volume);
            if (working.m_radius == -1.0f)
                event->getPropertyByIndex(pa::EventPropertyMinDistance, &working.m_radius);
            if (working.m_outerRadius == -1.0f)
                event->getPropertyByIndex(pa::EventPropertyMaxDistance, &working.m_outerRadius);
            if (working.m_dopplerLevel == -1.0f)
                event->getPropertyByIndex(pa::EventPropertyDopplerScale, &working.m_dopplerLevel);
        }
    }
    // 6.
    const float baseVolume = working.m_volume;
    // These hold if GetMixGroupLevels leaves them unwritten: full volume and no wet level. With a
    // base volume of 0.8 and a factor of 0.5 the sound plays at 0.4, while 0.8 is what
    // m_baseVolumes keeps, so the factor can be applied afresh later.
    float factor = 1.0f;
    float wet = 0.0f;
    GetMixGroupLevels(asset, eventIndex, factor, wet);
    working.m_volume = factor * baseVolume;
    // 7.
    SoundInstance* instance = Prepare(asset, kind, working);
    if (instance == nullptr)
        return 0;
    // 8.
    m_baseVolumes[instance] = baseVolume;
    // The handle is taken before Start, because the sound can end and give up its slot there,
    // after which the instance no longer tells which sound this was.
    const uint32_t handle = HandleOf(instance);
    // 9. A stream opened without blocking starts once it is ready.
    if (kind == SoundInstance::KindPlain && instance->m_soundAsset->m_sound == nullptr &&
        !instance->m_soundAsset->m_streamedFile) {
        // Start is not called on this path. A hold on the asset is still applied now, so that the
        // pause is on record before the stream is ready.
        m_streams.AddPendingStart(working, instance->m_firstStream);
        if (!m_pauses.IsNoPause(asset, -1) && m_pauses.IsPaused(asset, -1))
            m_pauses.PauseHandleNow(instance);
        return handle;
    }
    // 10.
    Start(instance);
    // If the handle no longer resolves, the slot is free or belongs to another sound, so nothing
    // below may touch the instance.
    if (Resolve(handle) == nullptr)
        return handle;
    // This has to follow Start, which ends by unpausing the channel and would undo an earlier
    // pause.
    if (!m_pauses.IsNoPause(asset, instance->m_eventIndex) && m_pauses.IsPaused(asset, instance->m_eventIndex))
        m_pauses.PauseHandleNow(instance);
    // The mix group's wet level replaces the one from the parameters that Start has just sent, but
    // only for the current reverb.
    SetSoundReverbWet(handle, wet, m_currentReverb);
    return handle;
}

// Returns null if the event is invalid, no slot is free or the stream cannot be opened. The event
// is checked before a slot is taken, so that failure has nothing to give back.
SoundInstance* SoundManager::Prepare(const void* asset, int32_t kind, const SoundPlayParams& params)
{
    // 1.
    FmodEventAsset* project = nullptr;
    int32_t eventIndex = -1;
    if (kind == SoundInstance::KindEvent) {
        project = FmodEventAsset::Get(asset);
        eventIndex = ResolveEventIndex(project, params);
        if (eventIndex < 0)
            return nullptr;
    }
    // 2.
    SoundInstance* instance = AllocateSlot();
    if (instance == nullptr)
        return nullptr;
    // Slots are reused, so whatever the last sound left is overwritten here, before any step that
    // may need to release the instance.
    instance->m_kind = kind;
    instance->m_firstStream = instance->m_lastStream = nullptr;
    instance->m_released = false;
    instance->m_finished = false;
    instance->m_muted = false;
    instance->m_asset = asset;
    instance->m_params = params;
    instance->m_mode = params.m_is3D != 0 ? Mode3D : pa::Mode2D;
    instance->m_channelLoopCount = 0;
    // A plain sound repeats inside its channel, so its single end callback must finish it: 1 drops
    // to 0 in OnPlayEnded. Events replace this count further down.
    instance->m_iterationsLeft = 1;
    instance->m_channel = nullptr;
    instance->m_event = nullptr;
    instance->m_eventProject = nullptr;
    instance->m_eventIndex = -1;
    instance->m_soundAsset = nullptr;
    instance->m_soundDefStarted = false;
    instance->m_currentWave = nullptr;
    if (kind == SoundInstance::KindPlain) {
        // 3.
        SoundAsset* sound = SoundAsset::Get(asset);
        instance->m_soundAsset = sound;
        sound->m_instances.Append(instance);
        // By now the instance is in the asset's list, so a failed open has to go through
        // ReleaseInstance and not just return.
        if (sound->m_sound == nullptr && m_streams.Open(sound, instance) == nullptr) {
            ReleaseInstance(instance);
            return nullptr;
        }
        instance->m_mode |= pa::ModeLoopNormal;
        // The channel counts repeats after the first pass: 3 iterations give 2, 1 gives 0, and
        // anything below 1 gives -1 for an endless loop.
        instance->m_channelLoopCount = params.m_iterations < 1 ? -1 : params.m_iterations - 1;
        return instance;
    }
    // 4.
    instance->m_eventProject = project;
    instance->m_eventIndex = eventIndex;
    project->m_instances.Append(instance);
    // Events are started anew by OnPlayEnded, so this counts whole plays: 3 stays 3, and 0 or less
    // becomes -1, which never runs out.
    instance->m_iterationsLeft = params.m_iterations > 0 ? params.m_iterations : -1;
    const FmodEventRecord& record = project->m_events[eventIndex];
    pa::Event* event = nullptr;
    record.m_group->m_group->getEventByIndex(record.m_indexInGroup, pa::EventModeDefault, &event);
    instance->m_event = event;
    // If no event was handed out, the pointer is still null and the setup is skipped. The instance
    // is returned all the same, and Start does nothing for it.
    if (event != nullptr) {
        event->setUserData(instance);
        event->setCallback(&SoundManager::EventCallback, instance);
        const uint32_t mode = instance->m_mode;
        const int32_t one = 1;
        event->setPropertyByIndex(pa::EventPropertyMode, &mode);
        event->setPropertyByIndex(pa::EventPropertyUserFlag, &one);
        event->setPropertyByIndex(pa::EventPropertyPriority, &params.m_priority);
        if (params.m_is3D != 0) {
            const pa::Vector3 position = ToLayer(params.m_position);
            event->set3DAttributes(&position, nullptr, nullptr);
            event->setPropertyByIndex(pa::EventPropertyDopplerScale, &params.m_dopplerLevel);
        }
        event->setVolume(params.m_volume);
    }
    return instance;
}

void SoundManager::SendReverb(SoundInstance* instance, int32_t reverb, float wet)
{
    const pa::ReverbChannelProperties properties = MakeChannelReverb(reverb, wet);
    // The lambda takes its argument as auto, so one body serves both channels and events.
    instance->WithLayerSound([&properties](auto* sound) { sound->setReverbProperties(properties); });
}

// Called for the first play and again by OnPlayEnded for each repeat, so everything it needs is
// read from the instance. It returns without a result when there is nothing to play or the layer
// refuses.
void SoundManager::Start(SoundInstance* instance)
{
    const SoundPlayParams& p = instance->m_params;
    if (instance->m_kind == SoundInstance::KindEvent) {
        pa::Event* event = instance->m_event;
        if (event == nullptr || event->start() != pa::Ok)
            return;
        SendReverb(instance, 0, p.m_reverbWet0);
        SendReverb(instance, 1, p.m_reverbWet1);
        const int32_t one = 1;
        event->setPropertyByIndex(pa::EventPropertyUserFlag, &one);
        event->setMute(EffectiveMute(instance));
        return;
    }
    pa::Sound* sound = nullptr;
    // A stream opened for this instance comes before the sub-sound held by the asset.
    if (instance->m_firstStream != nullptr && instance->m_firstStream->m_sound != nullptr)
        instance->m_firstStream->m_sound->getSubSound(0, &sound);
    else if (instance->m_soundAsset != nullptr)
        sound = instance->m_soundAsset->m_subSound;
    if (sound == nullptr)
        return;
    sound->setMode(instance->m_mode);
    pa::Channel* channel = nullptr;
    // The channel is created paused so that its callback, loop count, position and volume are in
    // place before anything is heard; the unpause at the end lets it run.
    if (m_system->playSound(sound, true, &channel) != pa::Ok || channel == nullptr)
        return;
    // ChannelCallback ignores a channel that the instance does not name, so this and the user data
    // must be set before the sound can end.
    instance->m_channel = channel;
    channel->setUserData(instance);
    channel->setCallback(&SoundManager::ChannelCallback);
    channel->setMode(instance->m_mode);
    channel->setLoopCount(instance->m_channelLoopCount);
    channel->setPriority(p.m_priority);
    if (p.m_is3D != 0) {
        const pa::Vector3 position = ToLayer(p.m_position);
        channel->set3DAttributes(&position, nullptr);
        channel->set3DDopplerLevel(p.m_dopplerLevel);
    } else {
        channel->setPan(p.m_pan);
    }
    channel->setVolume(p.m_volume);
    SendReverb(instance, 0, p.m_reverbWet0);
    SendReverb(instance, 1, p.m_reverbWet1);
    channel->setMute(EffectiveMute(instance));
    channel->setPaused(false);
}

// Reached when a channel ends or an event finishes. With 3 plays left, the first two ends lower
// the count to 2 and 1 and start again, and the third finishes the sound.
void SoundManager::OnPlayEnded(SoundInstance* instance)
{
    // Below 0 repeats for ever; otherwise the last play finishes the sound.
    if (instance->m_iterationsLeft >= 0 && --instance->m_iterationsLeft <= 0) {
        const uint32_t handle = HandleOf(instance);
        instance->m_finished = true;
        if (instance->m_params.m_finishedCallback != nullptr)
            instance->m_params.m_finishedCallback(handle, instance->m_params.m_userValue);
        // The callback may have stopped this sound and played others in its slot.
        if (Resolve(handle) == instance && !instance->m_released)
            ReleaseInstance(instance);
        return;
    }
    Start(instance);
}

pa::Result SoundManager::ChannelCallback(pa::Channel* channel, int32_t type, void* a, void* b)
{
    (void)a;
    (void)b;
    if (type != pa::ChannelCallbackEnd)
        return pa::Ok;
    void* data = nullptr;
    channel->getUserData(&data);
    auto* instance = static_cast<SoundInstance*>(data);
    SoundManager& manager = Instance();
    // The order of the tests matters: the pointer is read through only once it is known to lie
    // inside the pool. The last test drops a late callback from a channel the slot no longer uses.
    if (instance == nullptr || manager.m_pool == nullptr || instance < manager.m_pool ||
        instance >= manager.m_pool + PoolSize || instance->m_channel != channel)
        return pa::Ok;
    // Cleared first, so that neither the finished callback nor the release reaches for a channel
    // that has already ended. A repeat stores its new channel here.
    instance->m_channel = nullptr;
    manager.OnPlayEnded(instance);
    return pa::Ok;
}

// Uses the same pool and ownership tests as ChannelCallback, but gets the instance through the
// user argument. What a and b hold depends on the type: on creation the wave name and the place
// for the sound, on release the sound itself.
pa::Result SoundManager::EventCallback(pa::Event* event, int32_t type, void* a, void* b, void* user)
{
    auto* instance = static_cast<SoundInstance*>(user);
    SoundManager& manager = Instance();
    if (instance == nullptr || manager.m_pool == nullptr || instance < manager.m_pool ||
        instance >= manager.m_pool + PoolSize || instance->m_event != event)
        return pa::Ok;
    switch (type) {
    case pa::EventCallbackSoundDefStart:
        instance->m_soundDefStarted = true;
        return pa::Ok;
    case pa::EventCallbackFinished:
        manager.OnPlayEnded(instance);
        return pa::Ok;
    case pa::EventCallbackSoundDefCreate:
        return manager.OnSoundDefCreate(instance, static_cast<const char*>(a), static_cast<pa::Sound**>(b));
    case pa::EventCallbackSoundDefRelease:
        // The layer names the sound it was given: a stream's playable sub-sound.
        for (SoundStreamRecord* record = instance->m_firstStream; record != nullptr;
             record = record->m_nextInInstance) {
            pa::Sound* playable = nullptr;
            if (record->m_sound != nullptr)
                record->m_sound->getSubSound(0, &playable);
            if (record->m_sound == a || (playable != nullptr && playable == a)) {
                // The walk stops here because the record it stands on has just been released.
                manager.m_streams.Release(record);
                break;
            }
        }
        instance->m_currentWave = nullptr;
        // The flag keeps an instance that is already released from being released a second time.
        if (!instance->m_released)
            manager.ReleaseInstance(instance);
        return pa::Ok;
    default:
        return pa::Ok;
    }
}

SoundAsset* SoundManager::FindWave(const char* lookupName) const
{
    for (SoundAsset* sound : m_soundAssets)
        if (LookupNameIs(sound->m_name, lookupName))
            return sound;
    return nullptr;
}

// Supplies the sound for a wave the event is about to play. The result and the sound answer
// separately: Ok with a null sound means silence, while ErrNotReady makes the layer ask again.
pa::Result SoundManager::OnSoundDefCreate(SoundInstance* instance, const char* wave, pa::Sound** out)
{
    pa::Sound* given = nullptr;
    pa::Result result = pa::Ok;
    SoundAsset* found = wave != nullptr ? FindWave(WaveLookupName(wave).c_str()) : nullptr;
    instance->m_currentWave = found != nullptr ? found->m_assetHandle : nullptr;
    auto playable = [](SoundStreamRecord* record) {
        pa::Sound* sub = nullptr;
        if (record != nullptr && record->m_sound != nullptr)
            record->m_sound->getSubSound(0, &sub);
        return sub;
    };
    auto openState = [](SoundStreamRecord* record) {
        // Starts as an error, so a query that writes nothing counts as a failed stream and is not
        // retried for ever.
        int32_t state = pa::OpenStateError;
        record->m_sound->getOpenState(&state, nullptr);
        return state;
    };
    // Ready: the stream's sound; still opening: asked again later; failed: this definition is
    // silent and the event goes on.
    auto answer = [&](SoundStreamRecord* record) {
        const int32_t state = openState(record);
        if (state == pa::OpenStateReady)
            given = playable(record);
        else if (state != pa::OpenStateError)
            result = pa::ErrNotReady;
        else
            m_streams.ReportUnopened(record->m_asset);
    };
    if (found == nullptr) {
        // No such wave: this definition is silent and the event goes on.
    } else if (found->m_sound != nullptr) {
        given = found->m_subSound;
    } else if (instance->m_firstStream != nullptr) {
        // The wave may be asked for repeatedly while its stream opens, so the existing records are
        // searched first and no second stream is opened for it.
        SoundStreamRecord* record = instance->m_firstStream;
        while (record != nullptr && record->m_asset != found)
            record = record->m_nextInInstance;
        if (record != nullptr)
            answer(record);
    } else if (SoundStreamRecord* record = m_streams.Open(found, instance)) {
        answer(record);
    }
    // Written on every outcome, with null for a silent or unready sound, so the layer does not
    // read a leftover pointer.
    if (out != nullptr)
        *out = given;
    return result;
}

// Several instances can share an asset; the handle is that of the first one in the active list,
// and 0 means none is active.
uint32_t SoundManager::FindAssetHandle(const void* asset) const
{
    if (!m_active || asset == nullptr)
        return 0;
    for (const SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
        if (instance->m_asset == asset)
            return HandleOf(instance);
    return 0;
}

void SoundManager::StopSound(uint32_t handle)
{
    if (SoundInstance* instance = Resolve(handle))
        ReleaseInstance(instance);
}

void SoundManager::StopAsset(void* asset, int32_t firstOnly)
{
    if (!m_active || asset == nullptr)
        return;
    // A fade request for the asset is dropped even if no instance is active.
    m_fades.RemoveRequest(asset);
    for (SoundInstance* instance = m_activeHead; instance != nullptr;) {
        SoundInstance* next = instance->m_activeNext;
        if (instance->m_asset == asset) {
            ReleaseInstance(instance);
            if (firstOnly != 0)
                return;
            // Release may have freed others too: start again from the head.
            next = m_activeHead;
        }
        instance = next;
    }
}

void SoundManager::StopEvent(void* asset, const char* eventName)
{
    if (!m_active || asset == nullptr)
        return;
    const char* name = eventName != nullptr ? eventName : "";
    for (SoundInstance* instance = m_activeHead; instance != nullptr;) {
        SoundInstance* next = instance->m_activeNext;
        if (instance->m_asset == asset && instance->m_kind == SoundInstance::KindEvent) {
            const FmodEventAsset* project = instance->m_eventProject;
            // An instance whose event lies outside the project's table has no path to compare, so
            // only an empty or null name matches it.
            const bool inTable =
                project != nullptr && instance->m_eventIndex >= 0 && instance->m_eventIndex < project->m_eventCount;
            const bool match =
                inTable ? strcasecmp(project->m_events[instance->m_eventIndex].m_path, name) == 0 : name[0] == '\0';
            if (match) {
                ReleaseInstance(instance);
                // As in StopAsset, the saved next pointer may be stale after a release, so the
                // walk restarts from the head.
                next = m_activeHead;
            }
        }
        instance = next;
    }
}

void SoundManager::SetSoundPosition(uint32_t handle, const Vector& position)
{
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return;
    // Stored even when nothing is playing yet, because Start reads the position from here when it
    // creates a 3D channel.
    instance->m_params.m_position = position;
    if (instance->m_params.m_is3D == 0)
        return;
    const pa::Vector3 p = ToLayer(position);
    if (instance->m_channel != nullptr)
        instance->m_channel->set3DAttributes(&p, nullptr);
    else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr)
        instance->m_event->set3DAttributes(&p, nullptr, nullptr);
}

// Keeps the stored parameter in step with the layer, so a channel started later uses the same
// volume. m_baseVolumes is not changed, so when a pause record finishes resuming, the base volume
// times the group factor replaces what was set here.
void SoundManager::SetInstanceVolume(SoundInstance* instance, float volume)
{
    instance->m_params.m_volume = volume;
    instance->WithLayerSound([volume](auto* sound) { sound->setVolume(volume); });
}

void SoundManager::SetVolume(uint32_t handle, float volume)
{
    if (SoundInstance* instance = Resolve(handle))
        SetInstanceVolume(instance, volume);
}

// Asks the layer and not the stored parameters; a handle that no longer resolves gives 0.
float SoundManager::GetVolume(uint32_t handle) const
{
    SoundInstance* instance = Resolve(handle);
    float volume = 0.0f;
    if (instance != nullptr)
        instance->WithLayerSound([&volume](auto* sound) { sound->getVolume(&volume); });
    return volume;
}

void SoundManager::SetSoundDesignerParam(uint32_t handle, const char* name, float value)
{
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr || instance->m_kind != SoundInstance::KindEvent || instance->m_event == nullptr)
        return;
    // The parameter is found by name within the instance's own event. A negative index is caught
    // before the layer is asked, so an unknown name has no effect.
    const int32_t index = FmodEventAsset::GetParameterIndex(instance->m_eventProject, instance->m_eventIndex, name);
    pa::EventParameter* parameter = nullptr;
    if (index >= 0 && instance->m_event->getParameterByIndex(index, &parameter) == pa::Ok)
        parameter->setValue(value);
}

void SoundManager::KeyOffSoundDesignerParam(uint32_t handle, const char* name)
{
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr || instance->m_kind != SoundInstance::KindEvent || instance->m_event == nullptr)
        return;
    const int32_t index = FmodEventAsset::GetParameterIndex(instance->m_eventProject, instance->m_eventIndex, name);
    pa::EventParameter* parameter = nullptr;
    if (index >= 0 && instance->m_event->getParameterByIndex(index, &parameter) == pa::Ok)
        parameter->keyOff();
}

void SoundManager::SetSoundReverbWet(uint32_t handle, float wetLevel, int32_t reverbIndex)
{
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return;
    // Only the lowest bit selects the reverb, so 0 and 2 mean the first, 1 and 3 the second. The
    // level is stored as well because Start sends both again on every repeat.
    if ((reverbIndex & 1) == 0)
        instance->m_params.m_reverbWet0 = wetLevel;
    else
        instance->m_params.m_reverbWet1 = wetLevel;
    SendReverb(instance, reverbIndex & 1, wetLevel);
}
