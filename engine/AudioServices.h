#pragma once

#include "core/EntityID.h"

class Entity;
struct FmodEventAsset;
struct SoundAsset;
struct SoundInstance;

namespace platform {
class AudioSystem;
}

// What the engine and the entry call on the audio subsystem.

class SoundManagerService {
public:
    virtual ~SoundManagerService() = default;

    // Creates the audio event system; start-up goes on when it fails.
    virtual void Initialize() = 0;
    // Stops every sound and releases the system.
    virtual void Shutdown() = 0;
    // Mutes or unmutes every playing instance.
    virtual void MuteAllSounds(bool mute) = 0;
    // The sound manager as a scene entity (null while it is none) and its id.
    virtual Entity* GetEntity() = 0;
    virtual EntityID GetEntityID() const = 0;

    static constexpr int32_t PauseRequestPause = 1;
    static constexpr int32_t PauseRequestResume = 2;
    // Pauses in force.
    virtual int32_t GetPauseDepth() const { return 0; }
    // Posts the pause request the next update carries out: kind PauseRequestPause or
    // PauseRequestResume, fade time, mode 0 (events and the master channel group) or 1
    // (events only).
    virtual void PostPauseRequest(int32_t kind, float fadeTime, int32_t mode)
    {
        (void)kind;
        (void)fadeTime;
        (void)mode;
    }

    // What the "Designer" and "Wav" asset routines use. While the manager is not initialised
    // (or has no audio system) those assets load and unload as no-ops.
    virtual bool IsInitialized() const { return false; }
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
};

class MoviePlayerService {
public:
    virtual ~MoviePlayerService() = default;
    // Closes every movie and stops the decode thread.
    virtual void ShutdownAll() = 0;
    // Releases the movie textures.
    virtual void ReleaseAll() = 0;
};
