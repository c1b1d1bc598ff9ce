/*
 * Opens streamed sounds, tracks them until they are released, and starts an instance once its
 * stream is ready. OpenStream takes a record from a free pool and links it into two lists, one for
 * the whole manager and one for the owning instance; ReleaseStreamRecord undoes both and gives the
 * record back. Starts that cannot happen yet sit in m_pendingStarts, which UpdatePendingStarts
 * polls, starting or dropping each entry by its stream's open state. UpdateStreamWatch walks the
 * same manager list to mute streams that starve or are not ready, and to restore their mute
 * afterwards.
 */
#include "audio/SoundManager.h"
#include "audio/WavAsset.h"
#include "engine/services/AudioServices.h"
#include "platform/audio/SoundLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace pa = platform::audio;

namespace {

constexpr uint32_t StreamModeBlocking = 0x08000000;
constexpr uint32_t StreamModeNonBlocking = 0x08010000;
// Counts characters without the closing zero, so the buffer in OpenStream is 260 bytes.
constexpr uint32_t MaxStreamPath = 259;
// Consecutive starving updates the watch lets pass before it mutes.
constexpr int32_t StarvingGrace = 3;
constexpr int32_t SoundManagerStreamsStateResuming = 2;
// How long a release waits between looks at a stream that is still opening.
constexpr auto OpenPollInterval = std::chrono::milliseconds(1);

// A null sound and a failed query both read as OpenStateError, so callers handle one failure state
// and a wait for the open to end cannot hang on them.
int32_t OpenState(pa::Sound* sound, bool* starving = nullptr)
{
    int32_t state = pa::OpenStateError;
    if (sound == nullptr || sound->getOpenState(&state, starving) != pa::Ok)
        return pa::OpenStateError;
    return state;
}

} // namespace

SoundStreamRecord* SoundManager::OpenStream(SoundAsset* asset, SoundInstance* instance)
{
    // An asset that already carries its own m_sound is refused here, as is one without a path.
    if (m_freeStreams.empty() || asset == nullptr || asset->m_sound != nullptr || asset->m_streamPath == nullptr)
        return nullptr;
    pa::CreateSoundInfo info;
    info.length = 0; // to the end of the file
    info.fileOffset = 0;
    char path[MaxStreamPath + 1];
    std::strncpy(path, asset->m_streamPath, MaxStreamPath);
    // strncpy writes no terminator when the source fills the whole count, so the last byte is set
    // by hand.
    path[MaxStreamPath] = '\0';
    pa::Sound* sound = nullptr;
    const uint32_t mode = asset->m_streamedFile ? StreamModeBlocking : StreamModeNonBlocking;
    if (m_system->createStream(path, mode, &info, &sound) != pa::Ok || sound == nullptr)
        return nullptr;
    // The record leaves the pool only after the stream exists, so a failed open costs no record.
    // It is blanked before linking because the code below sets m_prev but leaves m_next to the
    // null of a fresh record, as befits a tail.
    SoundStreamRecord* record = m_freeStreams.back();
    m_freeStreams.pop_back();
    *record = SoundStreamRecord();
    record->m_prev = m_streamsTail;
    if (m_streamsTail != nullptr)
        m_streamsTail->m_next = record;
    else
        m_streamsHead = record;
    m_streamsTail = record;
    // The second list runs through the instance's own streams, in the order they were opened.
    record->m_prevInInstance = instance->m_lastStream;
    if (instance->m_lastStream != nullptr)
        instance->m_lastStream->m_nextInInstance = record;
    else
        instance->m_firstStream = record;
    instance->m_lastStream = record;
    record->m_instance = instance;
    record->m_asset = asset;
    record->m_sound = sound;
    return record;
}

// Takes the record out of both lists, releases its sound and returns it blank to the pool. This
// can block the calling thread while the stream is still opening.
void SoundManager::ReleaseStreamRecord(SoundStreamRecord* record)
{
    // A record without an instance is in no instance list, so only the manager's list needs
    // mending for it.
    if (SoundInstance* owner = record->m_instance) {
        if (record->m_prevInInstance != nullptr)
            record->m_prevInInstance->m_nextInInstance = record->m_nextInInstance;
        else
            owner->m_firstStream = record->m_nextInInstance;
        if (record->m_nextInInstance != nullptr)
            record->m_nextInInstance->m_prevInInstance = record->m_prevInInstance;
        else
            owner->m_lastStream = record->m_prevInInstance;
    }
    if (record->m_prev != nullptr)
        record->m_prev->m_next = record->m_next;
    else
        m_streamsHead = record->m_next;
    if (record->m_next != nullptr)
        record->m_next->m_prev = record->m_prev;
    else
        m_streamsTail = record->m_prev;
    record->m_instance = nullptr;
    if (record->m_sound != nullptr) {
        // The stream's open must have ended before it can go.
        for (int32_t state = OpenState(record->m_sound);
             state != pa::OpenStateReady && state != pa::OpenStateError && state != pa::OpenStatePlaying;
             state = OpenState(record->m_sound))
            std::this_thread::sleep_for(OpenPollInterval);
        // Reached only with the state ready, playing or error. A failed state query counts as
        // error and ends the wait too.
        record->m_sound->release();
    }
    *record = SoundStreamRecord();
    m_freeStreams.push_back(record);
}

void SoundManager::FreeUnownedStreams()
{
    for (SoundStreamRecord* record = m_streamsHead; record != nullptr;) {
        // The successor is read first because ReleaseStreamRecord blanks the record, its m_next
        // included.
        SoundStreamRecord* next = record->m_next;
        if (record->m_instance == nullptr)
            ReleaseStreamRecord(record);
        record = next;
    }
}

// Tells whether the instance still has a start queued on one of its streams; a handle that no
// longer resolves is not waiting.
bool SoundManager::IsWaiting(uint32_t handle) const
{
    const SoundInstance* instance = Resolve(handle);
    if (instance == nullptr)
        return false;
    for (const PendingStart& pending : m_pendingStarts)
        if (pending.m_record != nullptr && pending.m_record->m_instance == instance)
            return true;
    return false;
}

// Walks backwards so that an entry can be removed by moving the last one into its slot: with five
// entries, removing index 2 moves entry 4 there, which has been looked at already, and the walk
// goes on at 1.
void SoundManager::UpdatePendingStarts()
{
    for (size_t i = m_pendingStarts.size(); i-- > 0;) {
        // The removals in this loop take one entry per round and never trip this check; it matters
        // when a call made from the body shortens the list further.
        if (i >= m_pendingStarts.size())
            continue;
        SoundStreamRecord* record = m_pendingStarts[i].m_record;
        // These defaults match neither branch below, so an entry without a record or sound is left
        // in the list.
        pa::Result result = pa::ErrInvalidHandle;
        int32_t state = pa::OpenStateError;
        if (record != nullptr && record->m_sound != nullptr)
            result = record->m_sound->getOpenState(&state, nullptr);
        if (result == pa::Ok && state == pa::OpenStateReady) {
            // Copied out before the slot is overwritten by the last entry.
            const SoundPlayParams params = m_pendingStarts[i].m_params;
            m_pendingStarts[i] = m_pendingStarts.back();
            m_pendingStarts.pop_back();
            SoundInstance* instance = record->m_instance;
            if (instance == nullptr)
                continue;
            // The handle is kept because the instance may not survive Start; if the handle no
            // longer resolves to the same instance, nothing more is done with it.
            const uint32_t handle = HandleOf(instance);
            instance->m_params = params;
            Start(instance);
            if (Resolve(handle) != instance)
                continue;
            // The base volume stays the unscaled one Play entered: fades, group changes and
            // resumes scale it by the group's factor, which the start's volume already holds.
            float factor = 1.0f;
            float wet = 0.0f;
            GetMixGroupLevels(instance->m_asset, PauseIndex(instance), factor, wet);
            SetSoundReverbWet(handle, wet, m_currentReverb);
            auto paused = m_pauseRecords.find(handle);
            if (IsPaused(instance->m_asset, PauseIndex(instance)) && paused != m_pauseRecords.end()) {
                // Read before the erase, which ends the iterator. A resume in progress lets the
                // new sound run; otherwise PauseHandleNow pauses it.
                const bool resuming = paused->second.m_state == SoundManagerStreamsStateResuming;
                m_pauseRecords.erase(paused);
                if (resuming)
                    SetPaused(instance, false);
                else
                    PauseHandleNow(instance);
            }
        } else if (state == pa::OpenStateError && result == pa::ErrFileNotFound) {
            m_pendingStarts[i] = m_pendingStarts.back();
            m_pendingStarts.pop_back();
            ReportUnopenedStream(record->m_asset);
            // The instance stays, silent, until it is stopped.
            if (record->m_instance != nullptr)
                ReleaseStreamRecord(record);
        }
    }
}

void SoundManager::ReportUnopenedStream(const SoundAsset* asset)
{
    // The insert fails for a path already in the set, so a stream that is tried again and again is
    // reported once.
    if (asset == nullptr || asset->m_streamPath == nullptr || !m_unopenedStreams.insert(asset->m_streamPath).second)
        return;
    std::fprintf(
        stderr,
        "sound: the stream %s cannot be played (missing, damaged or no Ogg Vorbis); the game goes on without it\n",
        asset->m_streamPath);
}

// Works in two passes: the first decides whether the streams as a whole are starving, the second
// sets the mute of each one that has an instance.
void SoundManager::UpdateStreamWatch()
{
    bool starving = false;
    // Starvation is judged only while the watch timer runs; outside that time a stream is muted
    // for its open state alone.
    if (m_streamWatchTimer > 0.0f) {
        bool any = false;
        for (SoundStreamRecord* record = m_streamsHead; record != nullptr; record = record->m_next) {
            bool recordStarving = false;
            OpenState(record->m_sound, &recordStarving);
            any = any || recordStarving;
        }
        if (any) {
            // With a grace of 3, three starving updates in a row pass and the fourth mutes. One
            // update without starvation sets the count back to 0.
            ++m_starvingCount;
            starving = m_starvingCount > StarvingGrace;
        } else {
            m_starvingCount = 0;
        }
    }
    for (SoundStreamRecord* record = m_streamsHead; record != nullptr; record = record->m_next) {
        SoundInstance* instance = record->m_instance;
        if (instance == nullptr)
            continue;
        const int32_t state = OpenState(record->m_sound);
        const bool settled = state == pa::OpenStateReady || state == pa::OpenStateLoading;
        bool muted = false;
        // Once starving is set, streams that are themselves ready or playing are muted as well.
        if (starving || (state != pa::OpenStateReady && state != pa::OpenStatePlaying)) {
            if (instance->m_channel != nullptr) {
                // The mute is read first so that the channel is only written when it has to
                // change.
                if (instance->m_channel->getMute(&muted) == pa::Ok && !muted)
                    instance->m_channel->setMute(true);
            } else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr && !settled) {
                if (instance->m_event->getMute(&muted) == pa::Ok && !muted)
                    instance->m_event->setMute(true);
            }
            continue;
        }
        // The mute returns to what EffectiveMute gives rather than to plain off, so an instance
        // that is to stay muted for another reason is not made audible here.
        const bool effective = EffectiveMute(instance);
        if (instance->m_channel != nullptr) {
            if (instance->m_channel->getMute(&muted) == pa::Ok && muted != effective)
                instance->m_channel->setMute(effective);
        } else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr && !settled) {
            if (instance->m_event->getMute(&muted) == pa::Ok && muted != effective)
                instance->m_event->setMute(effective);
        }
    }
}
