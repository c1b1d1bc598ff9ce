#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SoundManager;
struct SoundInstance;

// The sound manager's fades: each sound's fade in or out toward a target volume, stepped by
// every update from its base volume, and the queue of fade-ins that start after a delay. A
// fade of a stream waits until the stream has opened.
class SoundFades {
public:
    explicit SoundFades(SoundManager& manager) : m_manager(manager) { }

    void StartFadeIn(uint32_t handle, float target, float time);
    // A target of 0 or less stops the sound when it is reached.
    void StartFadeOut(uint32_t handle, float target, float time);
    // The asset's first playing sound, else a new one from volume 0; its handle, 0 for none.
    uint32_t FadeInAsset(const void* asset, float target, const char* eventName, float time);
    void FadeOutAsset(const void* asset, float time);
    // Every sound of the named group, or of a group below it.
    void FadeMixGroup(const char* name, float target, float time, bool fadingOut);
    // A fade-in of the asset after the delay; it replaces the asset's queued one.
    void QueueRequest(const void* asset, float target, const char* eventName, float time, float delay);
    void RemoveRequest(const void* asset);
    int32_t GetRequestCount() const { return static_cast<int32_t>(m_requests.size()); }
    // The handle's first fade entry; DropFades takes out every one.
    void RemoveFades(uint32_t handle);
    void DropFades(uint32_t handle);

    // The due requests, then the fades.
    void Update(float dt);
    void ClearFades();
    void ClearRequests() { m_requests.clear(); }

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

    // The first playing sound of the asset, or null.
    SoundInstance* FirstOf(const void* asset) const;
    void UpdateRequests(float dt);
    void UpdateFades(float dt);
    // One update of the fade list[i] (a fade-out when fadingOut); it may leave the list.
    void StepFade(std::vector<FadeEntry>& list, size_t i, float dt, bool fadingOut);

    SoundManager& m_manager;
    std::vector<FadeEntry> m_fadeIns;
    std::vector<FadeEntry> m_fadeOuts;
    std::vector<Request> m_requests;
};
