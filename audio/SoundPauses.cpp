/*
 * Pauses and resumes sounds by handle, asset, mix group or all together, with one record per
 * handle in m_records. A record goes from pausing to paused, then to resuming, and is erased once
 * its level passes 1; Update drives these steps and has to be called regularly. Beside the
 * records, m_pausedAssets and m_pausedEvents list what counts as paused, and the no-pause lists
 * name what PauseAll passes over. PauseAll calls nest through m_depth, and while that is above 0
 * the mix group resume and the stream pause do nothing.
 */
#include "audio/SoundPauses.h"

#include "audio/FmodEventAsset.h"
#include "audio/SoundManager.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <vector>

namespace pa = platform::audio;

namespace {

// In level units per second: a dt of 0.016 adds 160, so the record passes 1 and is erased in the
// next Update.
constexpr float ImmediateResumeRate = 10000.0f;
constexpr float StreamWatchSeconds = 15.0f;

} // namespace

int32_t SoundPauses::GetPauseState(uint32_t handle) const
{
    auto found = m_records.find(handle);
    return found != m_records.end() ? found->second.m_state : -1;
}

// The two lists do not overlap: an index of -1 asks for the asset as a whole, another index only
// for that exact pair, so a listed asset does not cover its events.
bool SoundPauses::IsNoPause(const void* asset, int32_t eventIndex) const
{
    if (eventIndex == -1)
        return m_noPauseAssets.count(asset) != 0;
    return std::find(m_noPauseEvents.begin(), m_noPauseEvents.end(), AssetEvent(asset, eventIndex)) !=
        m_noPauseEvents.end();
}

// Here a listed asset does cover its events. Only the lists are asked, so a sound paused by its
// handle alone does not count as paused.
bool SoundPauses::IsPaused(const void* asset, int32_t eventIndex) const
{
    if (eventIndex != -1 &&
        std::find(m_pausedEvents.begin(), m_pausedEvents.end(), AssetEvent(asset, eventIndex)) != m_pausedEvents.end())
        return true;
    return m_pausedAssets.count(asset) != 0;
}

// Replaces whatever record the handle had with one that is already paused and has no fade.
void SoundPauses::PauseHandleNow(SoundInstance* instance)
{
    const uint32_t handle = m_manager.HandleOf(instance);
    m_manager.SetPaused(instance, true);
    m_records[handle] = {StatePaused, handle, instance->m_asset, 0.0f, 0.0f, false};
}

// A rate of 0 means no fade, so the sound is paused here and now. If its stream has yet to start,
// the record stays pausing and Update completes it after the wait.
void SoundPauses::Store(const Record& record)
{
    Record stored = record;
    if (stored.m_rate == 0.0f && !stored.m_waiting) {
        if (SoundInstance* instance = m_manager.Resolve(stored.m_handle))
            m_manager.SetPaused(instance, true);
        stored.m_state = StatePaused;
    }
    m_records[stored.m_handle] = stored;
}

void SoundPauses::PauseHandle(uint32_t handle, float time)
{
    SoundInstance* instance = m_manager.Resolve(handle);
    if (instance == nullptr)
        return;
    // The level falls by this much per second: a time of 2 gives -0.5, while a time of 0 or less
    // gives 0, which Store takes as at once.
    const float rate = time > 0.0f ? -1.0f / time : 0.0f;
    auto found = m_records.find(handle);
    // A sound whose asset or event is already listed needs no second pause; only a resume still
    // under way is turned around.
    if (IsPaused(instance->m_asset, m_manager.PauseIndex(instance))) {
        if (found == m_records.end() || found->second.m_state != StateResuming)
            return;
        // A resume turned around: it pauses from the level it had reached.
        const Record turned{StatePausing, handle, instance->m_asset, rate, found->second.m_level, false};
        // The level has been copied into the new record by now, as the erase ends the iterator.
        m_records.erase(found);
        Store(turned);
        return;
    }
    Store({StatePausing, handle, instance->m_asset, rate, 0.0f, m_manager.m_streams.IsWaiting(handle)});
}

// Unpauses the sound at once and then uses the level as a clock from 0 to 1: a time of 2 gives a
// rate of 0.5, so the record lasts about two seconds. A record already resuming is left alone, so
// a second call does not restart it.
void SoundPauses::Resume(Record& record, float time)
{
    if (record.m_state == StateResuming)
        return;
    if (SoundInstance* instance = m_manager.Resolve(record.m_handle))
        m_manager.SetPaused(instance, false);
    record.m_state = StateResuming;
    record.m_level = 0.0f;
    record.m_rate = time > 0.0f ? 1.0f / time : ImmediateResumeRate;
}

void SoundPauses::ResumeHandle(uint32_t handle, float time)
{
    auto found = m_records.find(handle);
    if (found != m_records.end())
        Resume(found->second, time);
}

// Settles a pause that was recorded before the stream began to play. Both a listing and a record
// are needed; the old record goes, and the sound then either runs or gets a fresh paused record.
void SoundPauses::OnStreamStarted(SoundInstance* instance, uint32_t handle)
{
    auto paused = m_records.find(handle);
    if (!IsPaused(instance->m_asset, m_manager.PauseIndex(instance)) || paused == m_records.end())
        return;
    const bool resuming = paused->second.m_state == StateResuming;
    m_records.erase(paused);
    if (resuming)
        m_manager.SetPaused(instance, false);
    else
        PauseHandleNow(instance);
}

// Advances the records in one pass and erases finished ones in a second, since erasing inside the
// range loop would break its iteration.
void SoundPauses::Update(float dt)
{
    for (auto& entry : m_records) {
        Record& record = entry.second;
        // The level stands still while the stream waits. When the wait ends the record still skips
        // this update and moves on from the next one.
        if (record.m_waiting) {
            record.m_waiting = m_manager.m_streams.IsWaiting(record.m_handle);
            continue;
        }
        if (record.m_state == StatePausing) {
            record.m_level += record.m_rate * dt;
            SoundInstance* instance = m_manager.Resolve(record.m_handle);
            // The test for a rate of 0 catches records that were stored without a fade while their
            // stream was waiting.
            if (record.m_level <= 0.0f || record.m_rate == 0.0f) {
                record.m_state = StatePaused;
                if (instance != nullptr)
                    m_manager.SetPaused(instance, true);
            } else if (record.m_level <= 1.0f && instance != nullptr) {
                m_manager.SetInstanceVolume(instance, m_manager.GetVolume(record.m_handle) * record.m_level);
            }
        } else if (record.m_state == StateResuming) {
            record.m_level += record.m_rate * dt;
        }
    }
    for (auto it = m_records.begin(); it != m_records.end();) {
        // Only resuming records climb this far, as pausing ones have a rate of 0 or less. A level
        // of exactly 1 stays until the next update.
        if (it->second.m_level > 1.0f) {
            // A resume that had been turned around left the volume scaled: it returns to the
            // base volume times the group factor.
            if (SoundInstance* instance = m_manager.Resolve(it->first)) {
                auto base = m_manager.m_baseVolumes.find(instance);
                float factor = 1.0f;
                float wet = 0.0f;
                m_manager.m_mixGroups.GetLevels(instance->m_asset, m_manager.PauseIndex(instance), factor, wet);
                // Without a stored base volume the present volume is left as it is.
                if (base != m_manager.m_baseVolumes.end())
                    m_manager.SetInstanceVolume(instance, base->second * factor);
            }
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
}

// Calls with pause true and false must pair up. After two pauses the first resume only lowers
// m_depth to 1; the second brings it to 0 and resumes the sounds.
void SoundPauses::PauseAll(bool pause, float fadeTime, bool keepMaster)
{
    if (!m_manager.m_active)
        return;
    pa::System* system = m_manager.m_system;
    if (pause) {
        // Handles are gathered first so that the active list is not walked while sounds are being
        // paused; PauseHandle resolves each one again.
        std::vector<uint32_t> handles;
        for (SoundInstance* instance = m_manager.m_activeHead; instance != nullptr; instance = instance->m_activeNext)
            if (!IsNoPause(instance->m_asset, m_manager.PauseIndex(instance)))
                handles.push_back(m_manager.HandleOf(instance));
        for (uint32_t handle : handles)
            PauseHandle(handle, fadeTime);
        // Every pause that asks for the master group counts, so only the resume of the last
        // one unpauses it.
        if (!keepMaster) {
            pa::ChannelGroup* master = nullptr;
            if (m_masterCount < 1 && system->getMasterChannelGroup(&master) == pa::Ok && master != nullptr)
                master->setPaused(true);
            ++m_masterCount;
        }
        ++m_depth;
        return;
    }
    // A resume without a matching pause is ignored, the master group included.
    if (m_depth == 0)
        return;
    if (--m_depth == 0) {
        m_manager.m_streams.RestartWatch(StreamWatchSeconds);
        // Resumes every record, also those of sounds that were paused singly or by mix group,
        // which is why both lists are emptied as well.
        for (auto& entry : m_records)
            Resume(entry.second, fadeTime);
        m_pausedAssets.clear();
        m_pausedEvents.clear();
    }
    // The master count is separate from m_depth, so a resume must pass the same keepMaster as its
    // pause, or the two counts drift apart.
    if (!keepMaster && m_masterCount >= 1 && --m_masterCount == 0) {
        pa::ChannelGroup* master = nullptr;
        bool paused = false;
        if (system->getMasterChannelGroup(&master) == pa::Ok && master != nullptr &&
            master->getPaused(&paused) == pa::Ok && paused)
            master->setPaused(false);
    }
}

void SoundPauses::ApplyRequest()
{
    if (m_request.m_kind == 0)
        return;
    const Request request = m_request;
    // Cleared before the call, so the request is carried out once and one that arrives during
    // PauseAll is not wiped.
    m_request = Request();
    PauseAll(request.m_kind == SoundManagerService::PauseRequestPause, request.m_fadeTime, request.m_mode == 1);
}

void SoundPauses::PauseAssetInstances(const void* asset, float time, bool pause)
{
    if (!m_manager.m_active || asset == nullptr)
        return;
    SoundInstance* first = m_manager.m_activeHead;
    while (first != nullptr && first->m_asset != asset)
        first = first->m_activeNext;
    if (pause) {
        // The pause must come before the asset is listed: once it is, PauseHandle sees it as
        // paused and returns without making a record. The asset is listed even when no instance is
        // active.
        if (first != nullptr)
            PauseHandle(m_manager.HandleOf(first), time);
        m_pausedAssets.insert(asset);
        return;
    }
    if (first != nullptr)
        ResumeHandle(m_manager.HandleOf(first), time);
    m_pausedAssets.erase(asset);
}

void SoundPauses::PauseMixGroup(const EntityID& owner, float time)
{
    if (!m_manager.m_active)
        return;
    std::vector<AssetEvent> pairs;
    for (SoundInstance* instance = m_manager.m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
        if (m_manager.m_mixGroups.IsInMixGroup(instance, owner))
            pairs.emplace_back(instance->m_asset, m_manager.PauseIndex(instance));
    }
    // As with single assets, an event is paused before its pair is listed, since PauseHandle turns
    // away a listed one.
    for (const AssetEvent& pair : pairs) {
        for (SoundInstance* instance = m_manager.m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
            const bool matches = instance->m_asset == pair.first &&
                (pair.second == -1 || instance->m_kind != SoundInstance::KindEvent ||
                 instance->m_eventIndex == pair.second);
            if (matches) {
                PauseHandle(m_manager.HandleOf(instance), time);
                break;
            }
        }
        if (std::find(m_pausedEvents.begin(), m_pausedEvents.end(), pair) == m_pausedEvents.end())
            m_pausedEvents.push_back(pair);
    }
}

void SoundPauses::ResumeMixGroup(const EntityID& owner, float time)
{
    // While a PauseAll holds, its own resume is what brings the sounds back.
    if (!m_manager.m_active || m_depth > 0)
        return;
    for (auto& entry : m_records) {
        Record& record = entry.second;
        if (record.m_state == StateResuming)
            continue;
        // The instance may have ended since; the asset kept in the record then still finds a
        // group, without an event index.
        const SoundInstance* instance = m_manager.Resolve(record.m_handle);
        const int32_t index = instance != nullptr ? m_manager.PauseIndex(instance) : -1;
        const SoundMixGroup* group = m_manager.m_mixGroups.GetSoundMixGroup(record.m_asset, index);
        if (group != nullptr && group->m_ownerId == owner)
            Resume(record, time);
    }
}

void SoundPauses::PauseOtherStreams(bool pause, float time)
{
    if (!m_manager.m_active || m_depth > 0)
        return;
    // Gathered before any pausing, and each handle is resolved again below in case its instance
    // has gone.
    std::vector<uint32_t> handles;
    for (SoundStreamRecord* record = m_manager.m_streams.GetFirst(); record != nullptr; record = record->m_next)
        if (record->m_instance != nullptr)
            handles.push_back(m_manager.HandleOf(record->m_instance));
    for (uint32_t handle : handles) {
        SoundInstance* instance = m_manager.Resolve(handle);
        if (instance == nullptr)
            continue;
        const void* asset = instance->m_asset;
        const int32_t index = m_manager.PauseIndex(instance);
        if (!IsNoPause(asset, index)) {
            if (pause)
                PauseHandle(handle, time);
            else
                ResumeHandle(handle, time);
            continue;
        }
        // A no-pause sound is touched only if it was explicitly listed as paused. Pausing it again
        // can then only turn around a running resume, and resuming it also takes it off the list.
        if (!IsPaused(asset, index))
            continue;
        if (pause) {
            PauseHandle(handle, time);
            continue;
        }
        ResumeHandle(handle, time);
        // The entry for the exact event goes first; the entry for the whole asset is removed only
        // when there is none.
        auto listed = std::find(m_pausedEvents.begin(), m_pausedEvents.end(), AssetEvent(asset, index));
        if (index != -1 && listed != m_pausedEvents.end())
            m_pausedEvents.erase(listed);
        else
            m_pausedAssets.erase(asset);
    }
}

void SoundPauses::AddNoPauseAsset(const void* asset, const char* eventName)
{
    if (asset == nullptr)
        return;
    // Without an event name the whole asset is exempt, which IsNoPause finds under index -1.
    if (eventName == nullptr) {
        m_noPauseAssets.insert(asset);
        return;
    }
    const FmodEventAsset* project =
        m_manager.Classify(asset) == SoundInstance::KindEvent ? FmodEventAsset::Get(asset) : nullptr;
    // An asset that is no event project gets index -1. Such a pair matches nothing, because
    // IsNoPause looks up -1 in the asset set instead.
    const int32_t index = project != nullptr ? FmodEventAsset::FindEventIndex(project, eventName) : -1;
    m_noPauseEvents.emplace_back(asset, index);
}

// Empties the lists and counters but leaves the records. With m_depth at 0, a resume that belongs
// to an earlier PauseAll is ignored.
void SoundPauses::Reset()
{
    m_pausedAssets.clear();
    m_pausedEvents.clear();
    m_noPauseAssets.clear();
    m_noPauseEvents.clear();
    m_depth = 0;
    m_masterCount = 0;
}
