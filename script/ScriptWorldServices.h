#pragma once

#include "core/EntityID.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>

class Entity;
class EntityHandle;
class Player;

// One camera manager as the script camera functions drive it.
class ScriptCameraManager {
public:
    virtual ~ScriptCameraManager() = default;
    virtual int32_t GetCurrentBehaviorType() const = 0;
    // Switches to the behaviour of a camera type with a blend.
    virtual void SetCurrentBehavior(int32_t cameraType, bool flag, int32_t blendType, float blendTime) = 0;
    // Stores one or two targets (second may be null) in the behaviour of a camera type.
    virtual void SetBehaviorTargets(int32_t cameraType, EntityHandle* first, EntityHandle* second) = 0;
    // The Region behaviour's target point becomes the entity's position.
    virtual void SetRegionTargetFromEntity(Entity* region) = 0;
    // Configures the Cut behaviour and stores its target.
    virtual void ConfigureCut(const char* cameraEntityName, float duration, bool flag, int32_t blendOutType,
                              float blendOutTime, EntityHandle* target) = 0;
    // The manager's own target.
    virtual void SetTarget(EntityHandle* target) = 0;
    // World matrix of the current camera; false when there is none.
    virtual bool GetCameraMatrix(Matrix& out) const = 0;
};

// What the script camera, targeting and input functions need from the characters, cameras
// and game flow subsystems. The defaults answer "nothing there".
class ScriptWorldServices {
public:
    // The services in the service table (a do-nothing set until one is installed).
    static ScriptWorldServices& Instance();

    static constexpr int32_t DefaultCameraType = 2;

    virtual ~ScriptWorldServices() = default;

    // The camera manager behind an entity, or null when it is none; by default the one the
    // camera subsystem registered for its entity.
    virtual ScriptCameraManager* GetCameraManager(Entity* manager);
    // The camera type the current player character chose (Follow3D 2 or Flight 11); by
    // default the one last set.
    virtual int32_t GetDefaultCameraType() const;
    static void SetDefaultCameraType(int32_t type);
    // World matrix of the camera of a viewport; false when it has none. By default the
    // scene's viewport of that index.
    virtual bool GetViewportCameraMatrix(int32_t viewportIndex, Matrix& out) const;
    // The local player's character, or null.
    virtual EntityHandle* GetLocalPlayerCharacter() const { return nullptr; }
    // The input user (0-3) of a player; -1 when it is null.
    virtual int32_t GetPlayerInputUser(const Player* player) const
    {
        (void)player;
        return -1;
    }
    virtual bool GetVelocity(const Entity* entity, Vector& out) const
    {
        (void)entity;
        (void)out;
        return false;
    }

    // The current scenario manager's tables; HasScenario is false when no match runs.
    virtual bool HasScenario() const { return false; }
    // Team of an entity (0 = none).
    virtual int32_t FindTeam(const EntityHandle* handle) const
    {
        (void)handle;
        return 0;
    }
    // Registered entities {handle, team}.
    virtual int32_t GetRegisteredCount() const { return 0; }
    virtual EntityHandle* GetRegistered(int32_t index, int32_t& team) const
    {
        (void)index;
        team = 0;
        return nullptr;
    }
    // The target type of a registered entity (1 fixed, 2 flight); 0 outside the registry.
    virtual int32_t GetRegisteredTargetType(int32_t index) const
    {
        (void)index;
        return 0;
    }
    // The entities the scenario shows on the HUD radar {handle, radar kind}.
    virtual int32_t GetTrackedCount() const { return 0; }
    virtual EntityHandle* GetTracked(int32_t index, int32_t& kind) const
    {
        (void)index;
        kind = 0;
        return nullptr;
    }
    // Per team 0-2 and kind 1-2: entity handles with their stored positions.
    virtual int32_t GetTeamListCount(int32_t team, int32_t kind) const
    {
        (void)team;
        (void)kind;
        return 0;
    }
    virtual EntityHandle* GetTeamListEntry(int32_t team, int32_t kind, int32_t index, Vector& position) const
    {
        (void)team;
        (void)kind;
        (void)index;
        (void)position;
        return nullptr;
    }
    // The network-variable test of the front query: a non-empty table of kind 1 whose first
    // variable is not zero.
    virtual bool HasLiveNetworkVariable(const Entity* entity) const
    {
        (void)entity;
        return false;
    }
    // Stores the gravity as a model entity's gravity vector and, unless the entity is a
    // character, gives its physics body (when it has one) that gravity with factor 1.0. The
    // caller holds the global physics lock, then the world's lock.
    virtual void SetModelGravity(Entity* model, const Vector& gravity)
    {
        (void)model;
        (void)gravity;
    }
};

// What the script sound functions pass to the sound manager. Volume, Radius, OuterRadius and
// DopplerLevel of -1.0 keep the sound's own setting.
struct ScriptSoundParams
{
    const char* m_eventName = nullptr;
    bool m_attached = false;
    Vector m_position = Vector::ZeroVector;
    EntityID m_entity;
    int32_t m_iterations = 1;
    float m_volume = -1.0f;
    float m_radius = -1.0f;
    float m_outerRadius = -1.0f;
    float m_dopplerLevel = -1.0f;
};

// What the script sound and effect functions need from audio, rendering, models, the UI and
// game flow. The defaults answer "nothing there".
class ScriptGameServices {
public:
    static ScriptGameServices& Instance();

    virtual ~ScriptGameServices() = default;

    // Plays a sound asset by name (the event of a designer project when the event name is
    // set); its handle, or 0.
    virtual uint32_t PlaySound(const char* name, const ScriptSoundParams& params)
    {
        (void)name;
        (void)params;
        return 0;
    }
    // Fades a playing sound's volume; a fade-out stops the sound at its end.
    virtual void StartFadeIn(uint32_t handle, float volume, float time)
    {
        (void)handle;
        (void)volume;
        (void)time;
    }
    virtual void StartFadeOut(uint32_t handle, float volume, float time)
    {
        (void)handle;
        (void)volume;
        (void)time;
    }
    // Releases the instance at once when the handle names a live one (slot and generation).
    virtual void StopSound(uint32_t handle) { (void)handle; }
    // The asset keeps playing while sounds are paused.
    virtual void AddNoPauseAsset(void* asset, const char* eventName)
    {
        (void)asset;
        (void)eventName;
    }
    // Spawns a "PrtEmit" asset at the matrix into the code-effect list; the new entry's serial
    // number, or 0.
    virtual uint32_t SpawnParticleEffect(void* asset, const Matrix& matrix)
    {
        (void)asset;
        (void)matrix;
        return 0;
    }
    // Plays an anim tree on an animated model entity; false when the entity is none.
    virtual bool PlayAnimTree(Entity* entity, void* animTree, int32_t slot, bool restart)
    {
        (void)entity;
        (void)animTree;
        (void)slot;
        (void)restart;
        return false;
    }
    // The scene's particle-emitter entities in registry order.
    virtual int32_t GetParticleEmitterCount() const { return 0; }
    virtual EntityHandle* GetParticleEmitter(int32_t index) const
    {
        (void)index;
        return nullptr;
    }
    // The game's time formatter into a 32-character buffer.
    virtual void FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t format,
                            char* out, size_t size)
    {
        (void)hours;
        (void)minutes;
        (void)seconds;
        (void)milliseconds;
        (void)format;
        if (size > 0)
            out[0] = '\0';
    }
    virtual void EnableSoftLock(bool enable, const char* first, const char* second)
    {
        (void)enable;
        (void)first;
        (void)second;
    }
    // The one inventory database, built empty on first use; null without one.
    virtual void* GetInventoryDatabase() { return nullptr; }
    // Characters: whether the entity is one, and whether its player is a network player.
    virtual bool IsCharacter(const Entity* entity) const
    {
        (void)entity;
        return false;
    }
    virtual bool HasNetworkPlayer(const Entity* character) const
    {
        (void)character;
        return false;
    }
    // During a network game: the identity's id is the channel's current one and its further
    // flag is clear.
    virtual bool IsLocalNetworkIdentity() const { return false; }
    // A spawn point of the team for the character; false when there is none.
    virtual bool GetScenarioSpawnPoint(int32_t team, Entity* character, Matrix& out)
    {
        (void)team;
        (void)character;
        (void)out;
        return false;
    }
    // Moves a character (and its render instance) and resets its player's look when flag.
    virtual void Teleport(Entity* character, const Matrix& matrix, bool flag)
    {
        (void)character;
        (void)matrix;
        (void)flag;
    }
};

// The camera manager that the default services answer for its entity; null clears it.
void SetMainCameraManager(Entity* entity, ScriptCameraManager* manager);
