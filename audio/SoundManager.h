#pragma once

#include "engine/services/AudioServices.h"

struct FmodEventAsset;
struct SoundAsset;
struct SoundInstance;

namespace platform {
class AudioSystem;
}

// The sound manager; it plays nothing yet and is no scene entity yet.
class SoundManager : public SoundManagerService {
public:
    // The process's sound manager, built on first use.
    static SoundManager& Instance();
    // Tests only: the manager Instance answers from now on (null for the built-in one).
    static void SetInstanceForTests(SoundManager* manager);

    void Initialize() override { m_initialized = true; }
    void Shutdown() override { m_initialized = false; }
    void MuteAllSounds(bool mute) override { m_muted = mute; }
    Entity* GetEntity() override { return nullptr; }
    EntityID GetEntityID() const override { return EntityID(); }

    bool IsMuted() const { return m_muted; }

    // What the "Designer" and "Wav" asset routines use. While the manager is not initialised
    // (or has no audio system) those assets load and unload as no-ops.
    virtual bool IsInitialized() const { return m_initialized; }
    virtual platform::AudioSystem* GetAudioSystem() { return nullptr; }
    // The lists of loaded event projects and sound assets: append at the tail, unlink.
    virtual void AppendEventProject(FmodEventAsset* project) { (void)project; }
    virtual void UnlinkEventProject(FmodEventAsset* project) { (void)project; }
    virtual void AppendSoundAsset(SoundAsset* sound) { (void)sound; }
    virtual void UnlinkSoundAsset(SoundAsset* sound) { (void)sound; }
    // Drops a streamed sound asset from the manager's asset map.
    virtual void ForgetSoundAsset(SoundAsset* sound) { (void)sound; }
    // Removes an asset's handle (its CPU data address) from the asset-handle map.
    virtual void RemoveAssetHandle(void* asset) { (void)asset; }
    // Stops a playing instance and unlinks it from its asset's instance list.
    virtual void ReleaseInstance(SoundInstance* instance) { (void)instance; }

private:
    bool m_initialized = false;
    bool m_muted = false;
};
