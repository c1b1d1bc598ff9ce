#pragma once

#include "core/Matrix.h"
#include "engine/services/ServiceTable.h"

class Entity;
class EntityHandle;
class Viewport;

// What the engine's start-up, frame and shutdown call on the scene (SceneManager is the real
// one; tests put a recording one in the service table).
class SceneManagerService {
public:
    // The one in the service table, or null.
    static SceneManagerService* Instance() { return ServicesOf<ServiceTable>().m_sceneService; }

    virtual ~SceneManagerService() = default;

    virtual void Initialize() = 0;
    // The entity ticks of the frame.
    virtual void Update() = 0;
    // "PreTickPhysics" and the physics step, then the step's end and "PostTickPhysics";
    // both skipped while the scene is paused.
    virtual void PreTickPhysics() = 0;
    virtual void PostTickPhysics() = 0;
    // The end-of-frame step of every entity in the scene.
    virtual void EndFrame() = 0;
    // Sets one pause level: the second flag picks UI level A, else the first flag UI level
    // B, else the game pause.
    virtual void Pause(bool pause, bool firstFlag, bool secondFlag) = 0;
    // True while any of the three pause levels is set.
    virtual bool IsPaused() const = 0;
    // Adds an initialised entity bound to its handle; nothing for a handle without entity.
    virtual void AddEntity(EntityHandle* handle) = 0;
    // Takes the handle's entity out of the scene and returns it (not destroyed), or null.
    virtual Entity* RemoveEntity(EntityHandle* handle) = 0;
    virtual void Shutdown() = 0;
    // The first viewport created, or null.
    virtual Viewport* GetFirstViewport() const = 0;
    // The current camera's world matrix (rows right, up, look, translation): the main
    // viewport's camera; false while there is none.
    virtual bool GetCurrentCameraMatrix(Matrix& out) const
    {
        (void)out;
        return false;
    }
};
