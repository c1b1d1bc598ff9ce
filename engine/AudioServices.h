#pragma once

#include "core/EntityID.h"

class Entity;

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
};

class MoviePlayerService {
public:
    virtual ~MoviePlayerService() = default;
    // Closes every movie and stops the decode thread.
    virtual void ShutdownAll() = 0;
    // Releases the movie textures.
    virtual void ReleaseAll() = 0;
};
