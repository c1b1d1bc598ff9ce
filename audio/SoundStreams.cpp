/*
 * Opens sound streams into a fixed pool of records, starts the sounds that wait for them and mutes
 * those whose data does not arrive. A record in use sits in two linked lists, the one of all
 * records in use and its instance's own, and Release takes it out of both before it returns to the
 * free list. Streams opened without blocking go through a pending list that each Update looks over
 * before the watch runs. Allocate must come before the first Open, and records in use must be
 * released before Free.
 */
#include "audio/SoundStreams.h"

#include "audio/SoundManager.h"
#include "audio/WavAsset.h"
#include "platform/audio/SoundLayer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace pa = platform::audio;

namespace {

constexpr uint32_t StreamModeBlocking = 0x08000000;
constexpr uint32_t StreamModeNonBlocking = 0x08010000;
// The path buffer in Open has one more character for the terminator, 260 in all.
constexpr uint32_t MaxStreamPath = 259;
// Consecutive starving updates the watch lets pass before it mutes.
constexpr int32_t StarvingGrace = 3;
// How long a release waits between looks at a stream that is still opening.
constexpr auto OpenPollInterval = std::chrono::milliseconds(1);

// A null sound or a failed query reads as the error state, so callers need no separate check. A
// null sound leaves the starving flag untouched, so callers set it to false first.
int32_t OpenState(pa::Sound* sound, bool* starving = nullptr)
{
    int32_t state = pa::OpenStateError;
    if (sound == nullptr || sound->getOpenState(&state, starving) != pa::Ok)
        return pa::OpenStateError;
    return state;
}

} // namespace

// The free list is used from its back, so the first Open gets m_records[5]. The array pointer is
// overwritten, so Free has to come between two calls.
bool SoundStreams::Allocate()
{
    m_records = new (std::nothrow) SoundStreamRecord[RecordCount];
    if (m_records == nullptr)
        return false;
    m_free.clear();
    for (int32_t i = 0; i < RecordCount; ++i)
        m_free.push_back(&m_records[i]);
    return true;
}

// Only the records go: no stream is released here, so records still in use need Release
// beforehand. Open then finds no free record and returns null until the next Allocate.
void SoundStreams::Free()
{
    delete[] m_records;
    m_records = nullptr;
    m_free.clear();
    m_head = m_tail = nullptr;
}

// A stream that is already playing counts as opened too. No record, no sound or a failed query
// gives false.
bool SoundStreams::IsReady(const SoundInstance* instance)
{
    const SoundStreamRecord* record = instance->m_firstStream;
    int32_t state = pa::OpenStateLoading;
    if (record == nullptr || record->m_sound == nullptr || record->m_sound->getOpenState(&state, nullptr) != pa::Ok)
        return false;
    return state == pa::OpenStateReady || state == pa::OpenStatePlaying;
}

// An asset with a sound in memory or without a stream path is refused. The record leaves the free
// list only after the layer has delivered a stream, so a failure changes neither the pool nor the
// lists. The instance must not be null.
SoundStreamRecord* SoundStreams::Open(SoundAsset* asset, SoundInstance* instance)
{
    if (m_free.empty() || asset == nullptr || asset->m_sound != nullptr || asset->m_streamPath == nullptr)
        return nullptr;
    pa::CreateSoundInfo info;
    info.length = 0; // to the end of the file
    info.fileOffset = 0;
    char path[MaxStreamPath + 1];
    std::strncpy(path, asset->m_streamPath, MaxStreamPath);
    // strncpy writes no terminator when the path has 259 characters or more, so the last place is
    // set by hand.
    path[MaxStreamPath] = '\0';
    pa::Sound* sound = nullptr;
    // A non-blocking open can return before the stream is ready; a sound on such a stream waits
    // through AddPendingStart.
    const uint32_t mode = asset->m_streamedFile ? StreamModeBlocking : StreamModeNonBlocking;
    if (m_manager.m_system->createStream(path, mode, &info, &sound) != pa::Ok || sound == nullptr)
        return nullptr;
    SoundStreamRecord* record = m_free.back();
    m_free.pop_back();
    *record = SoundStreamRecord();
    // The record joins the end of both lists; its forward links are null from the reset just
    // above.
    record->m_prev = m_tail;
    if (m_tail != nullptr)
        m_tail->m_next = record;
    else
        m_head = record;
    m_tail = record;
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

// The record is unlinked first, while its neighbours are still known, and reset last. The call can
// block its thread while the stream is opening. A query that fails reads as the error state and so
// ends the wait.
void SoundStreams::Release(SoundStreamRecord* record)
{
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
        m_head = record->m_next;
    if (record->m_next != nullptr)
        record->m_next->m_prev = record->m_prev;
    else
        m_tail = record->m_prev;
    record->m_instance = nullptr;
    if (record->m_sound != nullptr) {
        // The stream's open must have ended before it can go.
        for (int32_t state = OpenState(record->m_sound);
             state != pa::OpenStateReady && state != pa::OpenStateError && state != pa::OpenStatePlaying;
             state = OpenState(record->m_sound))
            std::this_thread::sleep_for(OpenPollInterval);
        record->m_sound->release();
    }
    *record = SoundStreamRecord();
    // The record goes to the back of the free list, so the next Open takes this one again.
    m_free.push_back(record);
}

void SoundStreams::FreeUnowned()
{
    for (SoundStreamRecord* record = m_head; record != nullptr;) {
        // Release clears the record's links, so the next one is read beforehand.
        SoundStreamRecord* next = record->m_next;
        if (record->m_instance == nullptr)
            Release(record);
        record = next;
    }
}

void SoundStreams::AddPendingStart(const SoundPlayParams& params, SoundStreamRecord* record)
{
    m_pendingStarts.push_back({params, record});
}

// Entries are matched through their record's instance, which Release clears, so this has to run
// before the instance's records are released. Going from the back makes the swap removal work: the
// entry moved into the gap has already been looked at.
void SoundStreams::DropPendingStarts(const SoundInstance* instance)
{
    for (size_t i = m_pendingStarts.size(); i-- > 0;)
        if (m_pendingStarts[i].m_record != nullptr && m_pendingStarts[i].m_record->m_instance == instance) {
            m_pendingStarts[i] = m_pendingStarts.back();
            m_pendingStarts.pop_back();
        }
}

bool SoundStreams::IsWaiting(uint32_t handle) const
{
    const SoundInstance* instance = m_manager.Resolve(handle);
    if (instance == nullptr)
        return false;
    for (const PendingStart& pending : m_pendingStarts)
        if (pending.m_record != nullptr && pending.m_record->m_instance == instance)
            return true;
    return false;
}

// Looks at each waiting stream once. A ready one starts its sound, one whose file is not found is
// reported and dropped, and an entry in another state stays for the next update.
void SoundStreams::UpdatePendingStarts()
{
    for (size_t i = m_pendingStarts.size(); i-- > 0;) {
        // The removals in this loop leave the lower indexes valid; the check covers a list that
        // has become shorter still while a sound was being started.
        if (i >= m_pendingStarts.size())
            continue;
        SoundStreamRecord* record = m_pendingStarts[i].m_record;
        pa::Result result = pa::ErrInvalidHandle;
        int32_t state = pa::OpenStateError;
        if (record != nullptr && record->m_sound != nullptr)
            result = record->m_sound->getOpenState(&state, nullptr);
        if (result == pa::Ok && state == pa::OpenStateReady) {
            // The parameters are copied because the next line overwrites their entry. The entry
            // goes before Start, so the sound no longer counts as waiting while it starts.
            const SoundPlayParams params = m_pendingStarts[i].m_params;
            m_pendingStarts[i] = m_pendingStarts.back();
            m_pendingStarts.pop_back();
            SoundInstance* instance = record->m_instance;
            if (instance == nullptr)
                continue;
            // The handle is taken before the start and resolved again after it: if it no longer
            // leads to this instance, the sound has ended and must not be touched.
            const uint32_t handle = m_manager.HandleOf(instance);
            instance->m_params = params;
            m_manager.Start(instance);
            if (m_manager.Resolve(handle) != instance)
                continue;
            // The base volume stays the unscaled one Play entered: fades, group changes and
            // resumes scale it by the group's factor, which the start's volume already holds.
            float factor = 1.0f;
            float wet = 0.0f;
            m_manager.m_mixGroups.GetLevels(instance->m_asset, m_manager.PauseIndex(instance), factor, wet);
            m_manager.SetSoundReverbWet(handle, wet, m_manager.m_currentReverb);
            m_manager.m_pauses.OnStreamStarted(instance, handle);
        } else if (state == pa::OpenStateError && result == pa::ErrFileNotFound) {
            m_pendingStarts[i] = m_pendingStarts.back();
            m_pendingStarts.pop_back();
            // The report reads the asset from the record, so it comes before Release clears it.
            ReportUnopened(record->m_asset);
            // The instance stays, silent, until it is stopped.
            if (record->m_instance != nullptr)
                Release(record);
        }
    }
}

// The set holds the path's text and not the asset, so a reloaded asset or a second one with the
// same path is not reported again. The insert stands last in the condition, so a null path never
// reaches it.
void SoundStreams::ReportUnopened(const SoundAsset* asset)
{
    if (asset == nullptr || asset->m_streamPath == nullptr || !m_unopened.insert(asset->m_streamPath).second)
        return;
    std::fprintf(
        stderr,
        "sound: the stream %s cannot be played (missing, damaged or no Ogg Vorbis); the game goes on without it\n",
        asset->m_streamPath);
}

// Unlike SetWatchTimer, this also starts the count of starving updates afresh.
void SoundStreams::RestartWatch(float seconds)
{
    m_watchTimer = seconds;
    m_starvingCount = 0;
}

// The first pass asks whether any stream starves, but only while the timer runs; the second sets
// the mutes of every owned record. One starving stream mutes them all. Once the timer has run out,
// starving stays false and the second pass gives the sounds their normal mute back.
void SoundStreams::UpdateWatch()
{
    bool starving = false;
    if (m_watchTimer > 0.0f) {
        bool any = false;
        for (SoundStreamRecord* record = m_head; record != nullptr; record = record->m_next) {
            bool recordStarving = false;
            OpenState(record->m_sound, &recordStarving);
            any = any || recordStarving;
        }
        if (any) {
            // The count must pass 3, so the fourth starving update in a row mutes; one update
            // without starving sets it back to 0.
            ++m_starvingCount;
            starving = m_starvingCount > StarvingGrace;
        } else {
            m_starvingCount = 0;
        }
    }
    for (SoundStreamRecord* record = m_head; record != nullptr; record = record->m_next) {
        SoundInstance* instance = record->m_instance;
        if (instance == nullptr)
            continue;
        const int32_t state = OpenState(record->m_sound);
        // An event without a channel is left alone in these two states, while a channel is muted
        // as long as its stream is loading.
        const bool settled = state == pa::OpenStateReady || state == pa::OpenStateLoading;
        bool muted = false;
        if (starving || (state != pa::OpenStateReady && state != pa::OpenStatePlaying)) {
            if (instance->m_channel != nullptr) {
                if (instance->m_channel->getMute(&muted) == pa::Ok && !muted)
                    instance->m_channel->setMute(true);
            } else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr && !settled) {
                if (instance->m_event->getMute(&muted) == pa::Ok && !muted)
                    instance->m_event->setMute(true);
            }
            continue;
        }
        // The mute the manager wants for the sound replaces the one set by the watch, so a sound
        // muted for another reason stays muted.
        const bool effective = m_manager.EffectiveMute(instance);
        if (instance->m_channel != nullptr) {
            if (instance->m_channel->getMute(&muted) == pa::Ok && muted != effective)
                instance->m_channel->setMute(effective);
        } else if (instance->m_kind == SoundInstance::KindEvent && instance->m_event != nullptr && !settled) {
            if (instance->m_event->getMute(&muted) == pa::Ok && muted != effective)
                instance->m_event->setMute(effective);
        }
    }
}

// Pending starts come first, so the watch already covers a sound started in this update. The timer
// falls after the watch: 0.5 seconds with steps of 0.25 cover two updates. It may go below zero,
// as only a positive value counts.
void SoundStreams::Update(float dt)
{
    UpdatePendingStarts();
    UpdateWatch();
    m_watchTimer -= dt;
}
