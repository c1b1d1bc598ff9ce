#pragma once

#include "core/AssetReference.h"
#include "core/EntityID.h"
#include "core/Vector.h"
#include "engine/services/ServiceTable.h"

#include <cstdint>

class Entity;
class FieldReader;

// What the engine and the entry call on the audio subsystem.

// Called once when a sound ends by itself after its last play: (handle, user value).
using SoundFinishedCallback = void (*)(uint32_t handle, uintptr_t userValue);

// Play parameters of one sound, with their defaults.
struct SoundPlayParams
{
    // Events: the event's index in its project, used when no name is given.
    int32_t m_eventIndex = 0;
    // Events: the event's path; when not empty it replaces the index.
    const char* m_eventName = nullptr;
    // Linear; -1.0 takes the event's own volume.
    float m_volume = 1.0f;
    // Plain 2D sounds.
    float m_pan = 0.0f;
    // Send levels to reverb instances 0 and 1.
    float m_reverbWet0 = 0.0f;
    float m_reverbWet1 = 0.0f;
    int32_t m_priority = 128;
    // Positional; events take it from the event, plain sounds from the asset.
    int32_t m_is3D = 0;
    Vector m_position{0.0f, 0.0f, 0.0f, 1.0f};
    // Plays; below 1 for ever.
    int32_t m_iterations = 1;
    // Full volume up to the inner radius, silence from the outer one; -1 takes the event's.
    float m_radius = 10.0f;
    float m_outerRadius = 100.0f;
    float m_dopplerLevel = 0.0f;
    SoundFinishedCallback m_finishedCallback = nullptr;
    uintptr_t m_userValue = 0;
    // Set by the Wiimote game actions; no sound operation reads it.
    int32_t m_extraWord = 0;
    // The entity the sound belongs to (null id for none); carried along, never read.
    EntityID m_entityID;
};

// What a positional sound plays: the emitter entity's and the projectile types' sound record.
struct SoundEmitterData
{
    static constexpr uint32_t EventNameSize = 64;

    // The asset to play (null for none) and the designer event of an event project.
    AssetHandle m_soundAsset = nullptr;
    char m_eventName[EventNameSize] = {};
    float m_volume = 1.0f;
    // Below 1: for ever.
    int32_t m_iterations = 1;
    float m_radius = 10.0f;
    // -1 takes the event's own maximum distance.
    float m_outerRadius = 100.0f;
    float m_dopplerLevel = 0.0f;

    void Reset() { *this = SoundEmitterData(); }
    // Every field back to its default, then "SoundAsset", "DesignerEventName" (63 characters),
    // "Volume", "Iterations", "Radius", "OuterRadius" and "DopplerLevel" of the reader's current
    // node; a field that is absent or of another type keeps its default.
    void Read(FieldReader& fields);
};

// A global reverb setting; levels in millibels.
struct SoundReverbSetting
{
    uint32_t m_flag = 0; // always 0
    float m_envDiffusion = 1.0f;
    int32_t m_room = -1000;
    float m_decayTime = 1.49f;
    int32_t m_reflections = -2602;
    float m_reverbDelay = 0.011f;
    float m_modDepth = 0.0f;

    // The six values compared exactly.
    bool SameValues(const SoundReverbSetting& other) const
    {
        return m_envDiffusion == other.m_envDiffusion && m_room == other.m_room && m_decayTime == other.m_decayTime &&
            m_reflections == other.m_reflections && m_reverbDelay == other.m_reverbDelay &&
            m_modDepth == other.m_modDepth;
    }
};
static_assert(sizeof(SoundReverbSetting) == 28);

class SoundManagerService {
public:
    // The one in the service table, or null.
    static SoundManagerService* Instance() { return ServicesOf<ServiceTable>().m_soundService; }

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

    // Plays a sound asset; its handle, or 0 when nothing plays.
    virtual uint32_t Play(const SoundPlayParams& params, void* asset)
    {
        (void)params;
        (void)asset;
        return 0;
    }
    // Stops one playing sound; nothing for 0 or a handle that names none.
    virtual void StopSound(uint32_t handle) { (void)handle; }
    // Moves one playing positional sound.
    virtual void SetSoundPosition(uint32_t handle, const Vector& position)
    {
        (void)handle;
        (void)position;
    }
    virtual void ApplyReverbConfig(const SoundReverbSetting& setting) { (void)setting; }
    // Sets the wet level of a playing sound for one reverb.
    virtual void SetSoundReverbWet(uint32_t handle, float wetLevel, int32_t reverbIndex)
    {
        (void)handle;
        (void)wetLevel;
        (void)reverbIndex;
    }
    // Stops one designer event of an asset.
    virtual void StopEvent(void* asset, const char* eventName)
    {
        (void)asset;
        (void)eventName;
    }
    // Stops the sounds of an asset; mode 0 stops all of them, 1 one.
    virtual void StopAsset(void* asset, int32_t mode)
    {
        (void)asset;
        (void)mode;
    }
    // Global pause or resume; keepMaster leaves the master channel group alone.
    virtual void PauseAll(bool pause, float fadeTime, bool keepMaster)
    {
        (void)pause;
        (void)fadeTime;
        (void)keepMaster;
    }
    // Fades the asset's first playing sound out to silence, which stops it.
    virtual void FadeOutAsset(void* asset, float time)
    {
        (void)asset;
        (void)time;
    }
    // Fades the asset's first playing sound in to target, or plays it from silence (the event
    // name for a project, null for none); the handle, or 0.
    virtual uint32_t FadeInAsset(void* asset, float target, const char* eventName, float time)
    {
        (void)asset;
        (void)target;
        (void)eventName;
        (void)time;
        return 0;
    }
    // FadeInAsset after delay seconds of unpaused play, replacing the asset's queued request.
    virtual void QueueSoundRequest(void* asset, float target, const char* eventName, float time, float delay)
    {
        (void)asset;
        (void)target;
        (void)eventName;
        (void)time;
        (void)delay;
    }
    // The sound assets of a sound-group entity; false when the entity is not one.
    virtual bool GetSoundGroupAssets(Entity* entity, void* const*& assets, int32_t& count)
    {
        (void)entity;
        assets = nullptr;
        count = 0;
        return false;
    }
};

class MoviePlayerService {
public:
    // The one in the service table, or null.
    static MoviePlayerService* Instance() { return ServicesOf<ServiceTable>().m_moviesService; }

    virtual ~MoviePlayerService() = default;
    // Closes every movie and stops the decode thread.
    virtual void ShutdownAll() = 0;
    // Pauses every open movie and releases its textures (before a device reset).
    virtual void ReleaseAll() = 0;
    // Makes the textures of every open movie again and resumes it (after the device is made
    // or reset).
    virtual void RestoreAll() { }
    // Decodes the open movie's current frame and binds it to texture stage 0; false when
    // it has no new frame.
    virtual bool DecodeFrame(void* movie)
    {
        (void)movie;
        return false;
    }
};
