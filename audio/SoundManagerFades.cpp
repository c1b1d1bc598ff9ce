/*
 * Moves the volumes of playing sounds toward targets over time and starts delayed fade-ins.
 * StartFadeIn and StartFadeOut turn a target and a time into a rate, kept as an entry in m_fadeIns
 * or m_fadeOuts; UpdateFades passes the entries to StepFade, which sets the instance's volume.
 * Entries hold handles, so one that no longer resolves is dropped at its next step. Fades work on
 * m_baseVolumes, the volume before the mix-group factor. Asset and mix-group calls choose sounds
 * from the active list and use the same two start functions; a queued request ends in FadeInAsset.
 */
#include "audio/SoundManager.h"
#include "engine/services/AudioServices.h"
#include "platform/audio/SoundLayer.h"

#include <vector>

namespace pa = platform::audio;

namespace {

constexpr float ImmediateFadeInRate = 1.0f;
// Volume units per second: a frame of 0.016 s takes off 16, so a normal volume passes its target
// in one step.
constexpr float ImmediateFadeOutRate = -1000.0f;
constexpr int32_t StatePaused = 1;

} // namespace

float SoundManager::GetBaseVolume(uint32_t handle) const
{
    const SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return 0.0f;
    // A lookup with find keeps this query from adding an entry, which operator[] would do.
    auto found = m_baseVolumes.find(instance);
    return found != m_baseVolumes.end() ? found->second : 0.0f;
}

// Stops at the first match, which is enough because the start functions clear a handle's entries
// before adding one.
void SoundManager::RemoveFades(uint32_t handle)
{
    for (std::vector<FadeEntry>* list : {&m_fadeOuts, &m_fadeIns})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].m_handle == handle) {
                (*list)[i] = list->back();
                list->pop_back();
                return;
            }
}

// Walking backwards means the entry moved into a hole has already been checked, so none is
// skipped.
void SoundManager::DropFades(uint32_t handle)
{
    for (std::vector<FadeEntry>* list : {&m_fadeIns, &m_fadeOuts})
        for (size_t i = list->size(); i-- > 0;)
            if ((*list)[i].m_handle == handle) {
                (*list)[i] = list->back();
                list->pop_back();
            }
}

void SoundManager::StartFadeIn(uint32_t handle, float target, float time)
{
    DropFades(handle);
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return;
    // A sound without a base volume gets an entry of 0 here, so its fade starts from silence.
    const float base = m_baseVolumes[instance];
    // From base 0.2 to target 0.8 in 2 s gives 0.3 per second.
    const float rate = time > 0.0f ? (target - base) / time : ImmediateFadeInRate;
    m_fadeIns.push_back({handle, target, rate, instance->m_firstStream != nullptr});
}

void SoundManager::StartFadeOut(uint32_t handle, float target, float time)
{
    DropFades(handle);
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return;
    float& base = m_baseVolumes[instance];
    if (target > base)
        base = target;
    const float rate = time > 0.0f ? (target - base) / time : ImmediateFadeOutRate;
    m_fadeOuts.push_back({handle, target, rate, instance->m_firstStream != nullptr});
}

bool SoundManager::StreamReady(const SoundInstance* instance) const
{
    const SoundStreamRecord* record = instance->m_firstStream;
    int32_t state = pa::OpenStateLoading;
    if (record == nullptr || record->m_sound == nullptr || record->m_sound->getOpenState(&state, nullptr) != pa::Ok)
        return false;
    return state == pa::OpenStateReady || state == pa::OpenStatePlaying;
}

void SoundManager::StepFade(std::vector<FadeEntry>& list, size_t i, float dt, bool fadingOut)
{
    FadeEntry& entry = list[i];
    SoundInstance* instance = Resolve(entry.m_handle);
    if (instance == nullptr) {
        entry = list.back();
        list.pop_back();
        return;
    }
    if (entry.m_waiting) {
        // The volume stays put while the stream opens, and the update that finds it ready only
        // clears the flag, so opening time does not shorten the fade.
        entry.m_waiting = !StreamReady(instance);
        return;
    }
    // A paused sound's fade-out holds; its fade-in goes on.
    auto record = m_pauseRecords.find(entry.m_handle);
    if (fadingOut && record != m_pauseRecords.end() && record->second.m_state == StatePaused)
        return;
    float& base = m_baseVolumes[instance];
    // The base is stored without the group factor; otherwise the factor would be applied again
    // every frame. Base 0.5 with factor 0.5 sends 0.25 and keeps 0.5.
    base += entry.m_rate * dt;
    float factor = 1.0f;
    float wet = 0.0f;
    GetMixGroupLevels(instance->m_asset, PauseIndex(instance), factor, wet);
    // A fade-in ends on equality, a fade-out only once below its target. A fade-in whose target is
    // under the current base therefore ends on its first step.
    const bool reached = fadingOut ? base < entry.m_target : !(base < entry.m_target);
    if (!reached) {
        SetInstanceVolume(instance, base * factor);
    } else if (fadingOut && entry.m_target <= 0.0f) {
        // The release takes the entry out.
        ReleaseInstance(instance);
    } else {
        // Removes the overshoot: 0.79 plus a step of 0.015 gives 0.805, which is set back to 0.8.
        // The target must be read before the last entry overwrites this one.
        base = entry.m_target;
        SetInstanceVolume(instance, entry.m_target * factor);
        entry = list.back();
        list.pop_back();
    }
}

void SoundManager::UpdateFades(float dt)
{
    // Fade-outs from the last to the first (a release may shorten the list); fade-ins from the
    // first, an entry moved into a hole waiting for the next update.
    for (size_t i = m_fadeOuts.size(); i-- > 0;)
        if (i < m_fadeOuts.size())
            StepFade(m_fadeOuts, i, dt, true);
    for (size_t i = 0; i < m_fadeIns.size(); ++i)
        StepFade(m_fadeIns, i, dt, false);
}

void SoundManager::RemoveRequest(const void* asset)
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i].m_asset == asset) {
            m_requests[i] = std::move(m_requests.back());
            m_requests.pop_back();
            return;
        }
}

// Replaces any pending request for the asset. If it is already playing, the first active instance
// fades from its current base and eventName is not used; otherwise a new sound starts at volume 0.
// Returns 0 if nothing plays.
uint32_t SoundManager::FadeInAsset(const void* asset, float target, const char* eventName, float time)
{
    if (!m_active || asset == nullptr)
        return 0;
    RemoveRequest(asset);
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
        if (instance->m_asset == asset) {
            const uint32_t handle = HandleOf(instance);
            StartFadeIn(handle, target, time);
            return handle;
        }
    SoundPlayParams params = m_defaults;
    params.m_eventName = eventName;
    params.m_volume = 0.0f;
    const uint32_t handle = Play(&params, asset);
    if (handle != 0)
        StartFadeIn(handle, target, time);
    return handle;
}

void SoundManager::FadeOutAsset(const void* asset, float time)
{
    if (!m_active || asset == nullptr)
        return;
    // Cancels a pending request even when the asset is not playing, so a delayed start cannot
    // follow the fade-out.
    RemoveRequest(asset);
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
        if (instance->m_asset == asset) {
            StartFadeOut(HandleOf(instance), 0.0f, time);
            return;
        }
}

// Each sound gets its own rate, so all take the same time: bases 0.2 and 0.6 going to 1.0 in 2 s
// rise by 0.4 and 0.2 per second.
void SoundManager::FadeInSoundMixGroup(const char* name, float target, float time)
{
    const SoundMixGroup* named = FindMixGroup(name);
    if (!m_active || named == nullptr)
        return;
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
        if (IsInMixGroup(instance, named->m_ownerId))
            StartFadeIn(HandleOf(instance), target, time);
}

void SoundManager::FadeOutSoundMixGroup(const char* name, float target, float time)
{
    const SoundMixGroup* named = FindMixGroup(name);
    if (!m_active || named == nullptr)
        return;
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
        if (IsInMixGroup(instance, named->m_ownerId))
            StartFadeOut(HandleOf(instance), target, time);
}

void SoundManager::QueueSoundRequest(const void* asset, float target, const char* eventName, float time, float delay)
{
    if (!m_active || asset == nullptr)
        return;
    // Keeps one request per asset; the newer one replaces the older and its delay starts afresh.
    RemoveRequest(asset);
    m_requests.push_back({asset, -1, target, eventName != nullptr ? eventName : "", time, delay});
}

void SoundManager::UpdateRequests(float dt)
{
    for (size_t i = m_requests.size(); i-- > 0;) {
        if (i >= m_requests.size())
            continue;
        Request& request = m_requests[i];
        if (m_pauseDepth > 0 && !IsNoPause(request.m_asset, request.m_eventIndex))
            continue;
        if (IsPaused(request.m_asset, request.m_eventIndex))
            continue;
        // Reached only when neither pause check holds the request, so paused time does not count.
        // A delay of 0.05 with steps of 0.02 falls due on the third update.
        request.m_delay -= dt;
        if (request.m_delay > 0.0f)
            continue;
        // Taken out of the list before the call, because FadeInAsset edits m_requests and could
        // invalidate the reference.
        const Request due = std::move(request);
        m_requests[i] = std::move(m_requests.back());
        m_requests.pop_back();
        FadeInAsset(due.m_asset, due.m_target, due.m_eventName.empty() ? nullptr : due.m_eventName.c_str(), due.m_time);
    }
}
