#pragma once

#include "core/EntityID.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class SoundManager;
struct SoundInstance;

// The sound manager's pausing: a record per paused sound that fades it out before it pauses
// and in after it resumes, the nested pauses of every sound (with the master group's count),
// the paused assets, events and mix groups, the assets no pause reaches, and the one pause
// request the next update carries out.
class SoundPauses {
public:
    static constexpr int32_t StatePausing = 0;
    static constexpr int32_t StatePaused = 1;
    static constexpr int32_t StateResuming = 2;

    explicit SoundPauses(SoundManager& manager) : m_manager(manager) { }

    void PauseHandle(uint32_t handle, float time);
    void ResumeHandle(uint32_t handle, float time);
    // Pauses every sound but the no-pause ones (and the master group unless kept), or undoes
    // the last such pause.
    void PauseAll(bool pause, float fadeTime, bool keepMaster);
    // Carried out (through PauseAll) by ApplyRequest; a later request replaces it.
    void PostRequest(int32_t kind, float fadeTime, int32_t mode) { m_request = {kind, fadeTime, mode}; }
    void ApplyRequest();
    void PauseAssetInstances(const void* asset, float time, bool pause);
    void PauseMixGroup(const EntityID& owner, float time);
    void ResumeMixGroup(const EntityID& owner, float time);
    void PauseOtherStreams(bool pause, float time);
    // With an event name, that event of the project; else the whole asset.
    void AddNoPauseAsset(const void* asset, const char* eventName);
    void InsertNoPauseAsset(const void* asset) { m_noPauseAssets.insert(asset); }
    void EraseNoPauseAsset(const void* asset) { m_noPauseAssets.erase(asset); }

    int32_t GetPauseDepth() const { return m_depth; }
    int32_t GetMasterPauseCount() const { return m_masterCount; }
    // -1 when the handle has no pause record, else its state.
    int32_t GetPauseState(uint32_t handle) const;
    // Whether no pause reaches the sound (asset, event index or -1), and whether it is paused.
    bool IsNoPause(const void* asset, int32_t eventIndex) const;
    bool IsPaused(const void* asset, int32_t eventIndex) const;
    // Pauses the sound at once, with a record and no fade.
    void PauseHandleNow(SoundInstance* instance);
    // A stream that has started: a pause or resume that came while it opened takes effect.
    void OnStreamStarted(SoundInstance* instance, uint32_t handle);

    // The records' fades.
    void Update(float dt);
    void Forget(uint32_t handle) { m_records.erase(handle); }
    void ClearRecords() { m_records.clear(); }
    // Every pause, paused and no-pause entry gone (the records stay).
    void Reset();

private:
    struct Request
    {
        int32_t m_kind = 0; // 0: none
        float m_fadeTime = 0.0f;
        int32_t m_mode = 0;
    };
    struct Record
    {
        int32_t m_state;
        uint32_t m_handle;
        const void* m_asset;
        float m_rate;
        float m_level;
        bool m_waiting;
    };
    using AssetEvent = std::pair<const void*, int32_t>;

    void Store(const Record& record);
    void Resume(Record& record, float time);

    SoundManager& m_manager;
    int32_t m_depth = 0;
    int32_t m_masterCount = 0;
    std::unordered_map<uint32_t, Record> m_records;
    std::unordered_set<const void*> m_pausedAssets;
    std::vector<AssetEvent> m_pausedEvents;
    std::unordered_set<const void*> m_noPauseAssets;
    std::vector<AssetEvent> m_noPauseEvents;
    Request m_request;
};
