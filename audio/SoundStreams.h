#pragma once

#include "engine/services/AudioServices.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class SoundManager;
struct SoundAsset;
struct SoundInstance;
namespace platform::audio {
class Sound;
}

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

// The sound manager's streams: the pool of stream records (a list of all in use, and each
// sound's own), the sounds that wait for a stream opened without blocking to start, the one
// report of a stream that cannot be opened, and the watch that mutes starving streams.
class SoundStreams {
public:
    static constexpr int32_t RecordCount = 6;

    explicit SoundStreams(SoundManager& manager) : m_manager(manager) { }
    ~SoundStreams() { delete[] m_records; }
    SoundStreams(const SoundStreams&) = delete;
    SoundStreams& operator=(const SoundStreams&) = delete;

    // The pool, all records free; false when it cannot be had.
    bool Allocate();
    void Free();

    // Opens the asset's stream into a free record of the instance; null when none is free or
    // the layer refuses.
    SoundStreamRecord* Open(SoundAsset* asset, SoundInstance* instance);
    // Waits for the stream's open to end, releases it and frees the record.
    void Release(SoundStreamRecord* record);
    // Every record no sound owns.
    void FreeUnowned();
    SoundStreamRecord* GetFirst() const { return m_head; }
    int32_t GetInUse() const { return RecordCount - static_cast<int32_t>(m_free.size()); }
    // Whether the instance's first stream has opened.
    static bool IsReady(const SoundInstance* instance);

    // A sound that starts with these parameters once the record's stream is ready.
    void AddPendingStart(const SoundPlayParams& params, SoundStreamRecord* record);
    void DropPendingStarts(const SoundInstance* instance);
    void ClearPendingStarts() { m_pendingStarts.clear(); }
    bool IsWaiting(uint32_t handle) const;

    // Says once per file that the asset's stream could not be opened.
    void ReportUnopened(const SoundAsset* asset);

    // The watch mutes starving streams for its time after a resume.
    void SetWatchTimer(float seconds) { m_watchTimer = seconds; }
    void RestartWatch(float seconds);
    // The pending starts, then the watch.
    void Update(float dt);

private:
    struct PendingStart
    {
        SoundPlayParams m_params;
        SoundStreamRecord* m_record;
    };

    void UpdatePendingStarts();
    void UpdateWatch();

    SoundManager& m_manager;
    SoundStreamRecord* m_records = nullptr;
    std::vector<SoundStreamRecord*> m_free;
    SoundStreamRecord* m_head = nullptr;
    SoundStreamRecord* m_tail = nullptr;
    std::unordered_set<std::string> m_unopened;
    std::vector<PendingStart> m_pendingStarts;
    float m_watchTimer = 0.0f;
    int32_t m_starvingCount = 0;
};
