/*
 * Moves the volume of playing sounds toward a target over time and starts delayed fade-ins.
 * Entries sit in two lists, one per direction, keyed by sound handle; each Update first turns due
 * requests into sounds with a fade, then steps the entries. A fade works on the base volume kept
 * in the manager, and the layer is given that base times the mix-group factor. Entries leave by
 * swapping with the last one, so list order carries no meaning.
 */
#include "audio/SoundFades.h"

#include "audio/SoundManager.h"

namespace {

constexpr float ImmediateFadeInRate = 1.0f;
// Used when the time is not above 0, in volume per unit of dt: a step of 0.016 takes 16 off, which
// brings a base of 1 past a target of 0 at once.
constexpr float ImmediateFadeOutRate = -1000.0f;

} // namespace

void SoundFades::RemoveFades(uint32_t handle)
{
    for (std::vector<FadeEntry>* list : {&m_fadeOuts, &m_fadeIns})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].m_handle == handle) {
                (*list)[i] = list->back();
                list->pop_back();
                return;
            }
}

// Walking backward lets the last entry fill a hole without being missed, as it was examined before
// the walk got to i.
void SoundFades::DropFades(uint32_t handle)
{
    for (std::vector<FadeEntry>* list : {&m_fadeIns, &m_fadeOuts})
        for (size_t i = list->size(); i-- > 0;)
            if ((*list)[i].m_handle == handle) {
                (*list)[i] = list->back();
                list->pop_back();
            }
}

void SoundFades::ClearFades()
{
    m_fadeIns.clear();
    m_fadeOuts.clear();
}

void SoundFades::StartFadeIn(uint32_t handle, float target, float time)
{
    // Older fades of the sound go first, in both directions, or two entries would pull at the same
    // base volume.
    DropFades(handle);
    SoundInstance* instance = m_manager.Resolve(handle);
    if (instance == nullptr)
        return;
    const float base = m_manager.m_baseVolumes[instance];
    // From base 0.25 to target 1 in 3 time units the rate is 0.25.
    const float rate = time > 0.0f ? (target - base) / time : ImmediateFadeInRate;
    m_fadeIns.push_back({handle, target, rate, instance->m_firstStream != nullptr});
}

void SoundFades::StartFadeOut(uint32_t handle, float target, float time)
{
    DropFades(handle);
    SoundInstance* instance = m_manager.Resolve(handle);
    if (instance == nullptr)
        return;
    float& base = m_manager.m_baseVolumes[instance];
    // The rate of a fade-out must not be positive: base 0.2 with target 0.5 is lifted to 0.5 at
    // once, which gives a rate of 0.
    if (target > base)
        base = target;
    const float rate = time > 0.0f ? (target - base) / time : ImmediateFadeOutRate;
    m_fadeOuts.push_back({handle, target, rate, instance->m_firstStream != nullptr});
}

void SoundFades::StepFade(std::vector<FadeEntry>& list, size_t i, float dt, bool fadingOut)
{
    FadeEntry& entry = list[i];
    SoundInstance* instance = m_manager.Resolve(entry.m_handle);
    if (instance == nullptr) {
        entry = list.back();
        list.pop_back();
        return;
    }
    // The update that finds the stream ready only clears the flag; the volume starts to move with
    // the next one.
    if (entry.m_waiting) {
        entry.m_waiting = !SoundStreams::IsReady(instance);
        return;
    }
    // A paused sound's fade-out holds; its fade-in goes on.
    if (fadingOut && m_manager.m_pauses.GetPauseState(entry.m_handle) == SoundPauses::StatePaused)
        return;
    // base and entry refer into containers that ReleaseInstance shrinks, so neither may be used
    // after that call.
    float& base = m_manager.m_baseVolumes[instance];
    base += entry.m_rate * dt;
    float factor = 1.0f;
    float wet = 0.0f;
    m_manager.m_mixGroups.GetLevels(instance->m_asset, m_manager.PauseIndex(instance), factor, wet);
    // A fade-out has to pass below its target, while a fade-in may land on it. Fading to 0 from
    // 0.02 at rate -2, a dt of 0.016 gives -0.012, so the target is reached and the sound
    // released.
    const bool reached = fadingOut ? base < entry.m_target : !(base < entry.m_target);
    if (!reached) {
        m_manager.SetInstanceVolume(instance, base * factor);
    } else if (fadingOut && entry.m_target <= 0.0f) {
        // The release takes the entry out.
        m_manager.ReleaseInstance(instance);
    } else {
        base = entry.m_target;
        m_manager.SetInstanceVolume(instance, entry.m_target * factor);
        entry = list.back();
        list.pop_back();
    }
}

void SoundFades::UpdateFades(float dt)
{
    // Fade-outs from the last to the first (a release may shorten the list); fade-ins from the
    // first, an entry moved into a hole waiting for the next update.
    for (size_t i = m_fadeOuts.size(); i-- > 0;)
        if (i < m_fadeOuts.size())
            StepFade(m_fadeOuts, i, dt, true);
    for (size_t i = 0; i < m_fadeIns.size(); ++i)
        StepFade(m_fadeIns, i, dt, false);
}

void SoundFades::RemoveRequest(const void* asset)
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i].m_asset == asset) {
            m_requests[i] = std::move(m_requests.back());
            m_requests.pop_back();
            return;
        }
}

// New sounds join the active list at its tail, so the first match is the one that has been active
// longest.
SoundInstance* SoundFades::FirstOf(const void* asset) const
{
    SoundInstance* instance = m_manager.m_activeHead;
    while (instance != nullptr && instance->m_asset != asset)
        instance = instance->m_activeNext;
    return instance;
}

uint32_t SoundFades::FadeInAsset(const void* asset, float target, const char* eventName, float time)
{
    if (!m_manager.m_active || asset == nullptr)
        return 0;
    RemoveRequest(asset);
    if (const SoundInstance* playing = FirstOf(asset)) {
        const uint32_t handle = m_manager.HandleOf(playing);
        StartFadeIn(handle, target, time);
        return handle;
    }
    SoundPlayParams params = m_manager.m_defaults;
    params.m_eventName = eventName;
    // Starting at 0 keeps the sound from being heard at the default volume before its first fade
    // step.
    params.m_volume = 0.0f;
    const uint32_t handle = m_manager.Play(&params, asset);
    if (handle != 0)
        StartFadeIn(handle, target, time);
    return handle;
}

void SoundFades::FadeOutAsset(const void* asset, float time)
{
    if (!m_manager.m_active || asset == nullptr)
        return;
    RemoveRequest(asset);
    if (const SoundInstance* playing = FirstOf(asset))
        StartFadeOut(m_manager.HandleOf(playing), 0.0f, time);
}

void SoundFades::FadeMixGroup(const char* name, float target, float time, bool fadingOut)
{
    const SoundMixGroup* named = m_manager.m_mixGroups.Find(name);
    if (!m_manager.m_active || named == nullptr)
        return;
    for (SoundInstance* instance = m_manager.m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
        if (!m_manager.m_mixGroups.IsInMixGroup(instance, named->m_ownerId))
            continue;
        if (fadingOut)
            StartFadeOut(m_manager.HandleOf(instance), target, time);
        else
            StartFadeIn(m_manager.HandleOf(instance), target, time);
    }
}

void SoundFades::QueueRequest(const void* asset, float target, const char* eventName, float time, float delay)
{
    if (!m_manager.m_active || asset == nullptr)
        return;
    RemoveRequest(asset);
    m_requests.push_back({asset, -1, target, eventName != nullptr ? eventName : "", time, delay});
}

void SoundFades::UpdateRequests(float dt)
{
    const SoundPauses& pauses = m_manager.m_pauses;
    for (size_t i = m_requests.size(); i-- > 0;) {
        if (i >= m_requests.size())
            continue;
        Request& request = m_requests[i];
        // A held request keeps its remaining delay: with 2 left when the pause begins, 2 are left
        // when it ends.
        if (pauses.GetPauseDepth() > 0 && !pauses.IsNoPause(request.m_asset, request.m_eventIndex))
            continue;
        if (pauses.IsPaused(request.m_asset, request.m_eventIndex))
            continue;
        request.m_delay -= dt;
        if (request.m_delay > 0.0f)
            continue;
        // Taken out before FadeInAsset runs, since that call can edit m_requests through
        // RemoveRequest and leave the reference dangling.
        const Request due = std::move(request);
        m_requests[i] = std::move(m_requests.back());
        m_requests.pop_back();
        FadeInAsset(due.m_asset, due.m_target, due.m_eventName.empty() ? nullptr : due.m_eventName.c_str(), due.m_time);
    }
}

void SoundFades::Update(float dt)
{
    // Requests go first, so that a fade begun in this update is already stepped in it.
    UpdateRequests(dt);
    UpdateFades(dt);
}
