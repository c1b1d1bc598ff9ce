/*
 * Pauses and resumes sounds, at once or over time, by keeping one record per handle in
 * m_pauseRecords. A request sets a record's state, level and rate; UpdatePauseRecords must then be
 * called with the elapsed time to move the level, and it drops the record once a resume passes 1.
 * Requests for assets, mix groups and streams all end in the same per-handle records, while
 * m_pausedAssets and m_pausedEvents list the content being held. PauseAll adds a nesting depth,
 * and while that is above zero, mix group resumes and stream requests are ignored.
 */
#include "audio/FmodEventAsset.h"
#include "audio/SoundManager.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <vector>

namespace pa = platform::audio;

namespace {

// GetPauseState returns these numbers unchanged, so callers depend on them: 0 pausing, 1 paused, 2
// resuming.
constexpr int32_t StatePausing = 0;
constexpr int32_t SoundManagerPauseStatePaused = 1;
constexpr int32_t StateResuming = 2;
constexpr float ImmediateResumeRate = 10000.0f;
constexpr float StreamWatchSeconds = 15.0f;

} // namespace

void SoundManager::SetPaused(SoundInstance* instance, bool paused)
{
    // A sound with neither a channel nor an event is left as it is, and the request is not
    // remembered for a later start.
    if (instance->m_channel != nullptr)
        instance->m_channel->setPaused(paused);
    else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr)
        instance->m_event->setPaused(paused);
}

void SoundManager::SetMute(SoundInstance* instance, bool mute)
{
    if (instance->m_channel != nullptr)
        instance->m_channel->setMute(mute);
    else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr)
        instance->m_event->setMute(mute);
}

// Acts on the layer directly and writes no record, so ResumeHandle has nothing to act on for a
// pause made only here, and the depth kept by PauseAll is not involved.
void SoundManager::PauseSound(uint32_t handle, bool pause)
{
    if (SoundInstance* instance = Resolve(handle))
        SetPaused(instance, pause);
}

int32_t SoundManager::GetPauseState(uint32_t handle) const
{
    auto found = m_pauseRecords.find(handle);
    // -1 means there is no record: the handle was not paused through one, or its resume has ended
    // and UpdatePauseRecords erased it.
    return found != m_pauseRecords.end() ? found->second.m_state : -1;
}

// A rate of 0 is a pause without fade time. It is carried out here unless the sound is still
// waiting; then UpdatePauseRecords does it after the wait. Any record the handle already has is
// replaced.
void SoundManager::StoreRecord(const PauseRecord& record)
{
    PauseRecord stored = record;
    if (stored.m_rate == 0.0f && !stored.m_waiting) {
        if (SoundInstance* instance = Resolve(stored.m_handle))
            SetPaused(instance, true);
        stored.m_state = SoundManagerPauseStatePaused;
    }
    m_pauseRecords[stored.m_handle] = stored;
}

void SoundManager::PauseHandle(uint32_t handle, float time)
{
    SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return;
    // The rate is the change of level per unit of time: a time of 2 gives -0.5, and zero or less
    // gives 0.
    const float rate = time > 0.0f ? -1.0f / time : 0.0f;
    auto found = m_pauseRecords.find(handle);
    // Content already held is left alone unless its record is resuming. For example, a resume that
    // reached 0.4 and is turned around with a time of 2 falls by 0.5 per unit and reaches zero
    // after 0.8.
    if (IsPaused(instance->m_asset, PauseIndex(instance))) {
        if (found == m_pauseRecords.end() || found->second.m_state != StateResuming)
            return;
        // A resume turned around: it pauses from the level it had reached.
        const PauseRecord turned{StatePausing, handle, instance->m_asset, rate, found->second.m_level, false};
        m_pauseRecords.erase(found);
        StoreRecord(turned);
        return;
    }
    // A fresh pause starts at level 0, so with a negative rate the first update that counts it
    // already moves it to paused.
    StoreRecord({StatePausing, handle, instance->m_asset, rate, 0.0f, IsWaiting(handle)});
}

// Unpauses the sound at once without ramping its volume. The level climbing from 0 measures how
// far the resume has come, which is where PauseHandle picks up if it turns it around. A record
// already resuming keeps its rate.
void SoundManager::ResumeRecord(PauseRecord& record, float time)
{
    if (record.m_state == StateResuming)
        return;
    if (SoundInstance* instance = Resolve(record.m_handle))
        SetPaused(instance, false);
    record.m_state = StateResuming;
    record.m_level = 0.0f;
    // Without a time the rate is 10000, so a step longer than 0.0001 takes the level past 1 and
    // ends the resume in one update.
    record.m_rate = time > 0.0f ? 1.0f / time : ImmediateResumeRate;
}

void SoundManager::ResumeHandle(uint32_t handle, float time)
{
    auto found = m_pauseRecords.find(handle);
    if (found != m_pauseRecords.end())
        ResumeRecord(found->second, time);
}

void SoundManager::UpdatePauseRecords(float dt)
{
    for (auto& entry : m_pauseRecords) {
        PauseRecord& record = entry.second;
        // The update that clears the waiting flag does not move the level; counting begins with
        // the next one.
        if (record.m_waiting) {
            record.m_waiting = IsWaiting(record.m_handle);
            continue;
        }
        if (record.m_state == StatePausing) {
            record.m_level += record.m_rate * dt;
            SoundInstance* instance = Resolve(record.m_handle);
            if (record.m_level <= 0.0f || record.m_rate == 0.0f) {
                record.m_state = SoundManagerPauseStatePaused;
                if (instance != nullptr)
                    SetPaused(instance, true);
            } else if (record.m_level <= 1.0f && instance != nullptr) {
                // The factor is applied to the volume read back from the layer, not to the base
                // volume, so successive updates multiply together. That is why the end of a resume
                // has to restore the volume from m_baseVolumes.
                SetInstanceVolume(instance, GetVolume(record.m_handle) * record.m_level);
            }
        } else if (record.m_state == StateResuming) {
            record.m_level += record.m_rate * dt;
        }
    }
    // Erasing needs its own pass that continues from the iterator erase returns; the range loop
    // above could not go on after losing its current entry.
    for (auto it = m_pauseRecords.begin(); it != m_pauseRecords.end();) {
        if (it->second.m_level > 1.0f) {
            // A resume that had been turned around left the volume scaled: it returns to the
            // base volume times the group factor.
            if (SoundInstance* instance = Resolve(it->first)) {
                auto base = m_baseVolumes.find(instance);
                float factor = 1.0f;
                float wet = 0.0f;
                GetMixGroupLevels(instance->m_asset, PauseIndex(instance), factor, wet);
                if (base != m_baseVolumes.end())
                    SetInstanceVolume(instance, base->second * factor);
            }
            it = m_pauseRecords.erase(it);
        } else {
            ++it;
        }
    }
}

void SoundManager::PauseAll(bool pause, float fadeTime, bool keepMaster)
{
    if (!m_active)
        return;
    if (pause) {
        std::vector<uint32_t> handles;
        for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext)
            if (!IsNoPause(instance->m_asset, PauseIndex(instance)))
                handles.push_back(HandleOf(instance));
        for (uint32_t handle : handles)
            PauseHandle(handle, fadeTime);
        // Every pause that asks for the master group counts, so only the resume of the last
        // one unpauses it.
        if (!keepMaster) {
            pa::ChannelGroup* master = nullptr;
            if (m_masterPauseCount < 1 && m_system->getMasterChannelGroup(&master) == pa::Ok && master != nullptr)
                master->setPaused(true);
            ++m_masterPauseCount;
        }
        ++m_pauseDepth;
        return;
    }
    if (m_pauseDepth == 0)
        return;
    // Two pauses need two resumes, and only the one taking the depth from 1 to 0 acts. It then
    // resumes every record, including those made for a single asset or mix group, and empties both
    // lists.
    if (--m_pauseDepth == 0) {
        m_streamWatchTimer = StreamWatchSeconds;
        m_starvingCount = 0;
        for (auto& entry : m_pauseRecords)
            ResumeRecord(entry.second, fadeTime);
        m_pausedAssets.clear();
        m_pausedEvents.clear();
    }
    // The master count falls only for resumes that pass keepMaster as false, so a pause and its
    // resume must agree on that argument.
    if (!keepMaster && m_masterPauseCount >= 1 && --m_masterPauseCount == 0) {
        pa::ChannelGroup* master = nullptr;
        bool paused = false;
        if (m_system->getMasterChannelGroup(&master) == pa::Ok && master != nullptr &&
            master->getPaused(&paused) == pa::Ok && paused)
            master->setPaused(false);
    }
}

void SoundManager::PostPauseRequest(int32_t kind, float fadeTime, int32_t mode)
{
    // Only stores the request; a later post replaces one still held here.
    m_pauseRequest = {kind, fadeTime, mode};
}

void SoundManager::PauseAssetInstances(const void* asset, float time, bool pause)
{
    if (!m_active || asset == nullptr)
        return;
    // Only the first active instance of the asset is paused or resumed, but the asset is listed or
    // unlisted even when nothing is playing it.
    SoundInstance* first = m_activeHead;
    while (first != nullptr && first->m_asset != asset)
        first = first->m_activeNext;
    if (pause) {
        if (first != nullptr)
            PauseHandle(HandleOf(first), time);
        m_pausedAssets.insert(asset);
        return;
    }
    if (first != nullptr)
        ResumeHandle(HandleOf(first), time);
    m_pausedAssets.erase(asset);
}

void SoundManager::PauseMixGroup(const EntityID& owner, float time)
{
    if (!m_active)
        return;
    std::vector<AssetEvent> pairs;
    for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
        if (IsInMixGroup(instance, owner))
            pairs.emplace_back(instance->m_asset, PauseIndex(instance));
    }
    for (const AssetEvent& pair : pairs) {
        for (SoundInstance* instance = m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
            // An index of -1 in the pair accepts any event of the asset, and sounds that are not
            // events match on the asset alone.
            const bool matches = instance->m_asset == pair.first &&
                (pair.second == -1 || instance->m_kind != SoundInstance::KindEvent ||
                 instance->m_eventIndex == pair.second);
            if (matches) {
                PauseHandle(HandleOf(instance), time);
                break;
            }
        }
        if (std::find(m_pausedEvents.begin(), m_pausedEvents.end(), pair) == m_pausedEvents.end())
            m_pausedEvents.push_back(pair);
    }
}

void SoundManager::ResumeMixGroup(const EntityID& owner, float time)
{
    // A resume asked for while PauseAll holds is dropped, not postponed.
    if (!m_active || m_pauseDepth > 0)
        return;
    for (auto& entry : m_pauseRecords) {
        PauseRecord& record = entry.second;
        if (record.m_state == StateResuming)
            continue;
        // A record can outlast its sound. The index then falls back to -1 and the group is looked
        // up through the asset kept in the record.
        const SoundInstance* instance = Resolve(record.m_handle);
        const int32_t index = instance != nullptr ? PauseIndex(instance) : -1;
        const SoundMixGroup* group = GetSoundMixGroup(record.m_asset, index);
        if (group != nullptr && group->m_ownerId == owner)
            ResumeRecord(record, time);
    }
}

void SoundManager::PauseOtherStreams(bool pause, float time)
{
    if (!m_active || m_pauseDepth > 0)
        return;
    std::vector<uint32_t> handles;
    for (SoundStreamRecord* record = m_streamsHead; record != nullptr; record = record->m_next)
        if (record->m_instance != nullptr)
            handles.push_back(HandleOf(record->m_instance));
    for (uint32_t handle : handles) {
        SoundInstance* instance = Resolve(handle);
        if (instance == nullptr)
            continue;
        const void* asset = instance->m_asset;
        const int32_t index = PauseIndex(instance);
        if (!IsNoPause(asset, index)) {
            if (pause)
                PauseHandle(handle, time);
            else
                ResumeHandle(handle, time);
            continue;
        }
        // An exempt sound is touched only if it is held anyway. When pausing, PauseHandle then
        // acts only on a resume still under way; when resuming, the entry that held it is removed
        // as well.
        if (!IsPaused(asset, index))
            continue;
        if (pause) {
            PauseHandle(handle, time);
            continue;
        }
        ResumeHandle(handle, time);
        auto listed = std::find(m_pausedEvents.begin(), m_pausedEvents.end(), AssetEvent(asset, index));
        if (index != -1 && listed != m_pausedEvents.end())
            m_pausedEvents.erase(listed);
        else
            m_pausedAssets.erase(asset);
    }
}

void SoundManager::AddNoPauseAsset(const void* asset, const char* eventName)
{
    if (asset == nullptr)
        return;
    if (eventName == nullptr) {
        m_noPauseAssets.insert(asset);
        return;
    }
    const FmodEventAsset* project = Classify(asset) == SoundInstance::KindEvent ? FmodEventAsset::Get(asset) : nullptr;
    // The index is -1 if the asset is not an event project or the name is not found; the pair is
    // added even so.
    const int32_t index = project != nullptr ? FmodEventAsset::FindEventIndex(project, eventName) : -1;
    m_noPauseEvents.emplace_back(asset, index);
}
