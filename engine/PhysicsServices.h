#pragma once

struct Vector;

// What the engine calls on the physics subsystem.
class PhysicsWorldManagerService {
public:
    virtual ~PhysicsWorldManagerService() = default;
    // Sets up the physics kit's base system and memory on heap "Havok".
    virtual void Initialize() = 0;
    // Tears the kit's memory and base system down.
    virtual void Shutdown() = 0;

    // The scene's physics bracket. True while the physics world exists.
    virtual bool HasWorld() const { return false; }
    // The debug contact display's per-frame update.
    virtual void UpdateCollisionDebugDisplay(float dt) { (void)dt; }
    // The frame's dt, read by the contact dispatch of the next step.
    virtual void SetStepFrameTime(float dt) { (void)dt; }
    // Steps the world by the fixed 1/30 s; FinishStep waits for the step to complete.
    virtual void Step() {}
    virtual void FinishStep() {}
    // Runs this frame's batched ray requests as one batch.
    virtual void RunQueuedRayCasts() {}
    // True while the manager holds a body-property list for FlushBodyPropertyUpdates.
    virtual bool HasBodyPropertyUpdates() const { return false; }
    virtual void FlushBodyPropertyUpdates() {}
    // Sets the world's gravity under the global physics lock, then the world's lock.
    virtual void SetWorldGravity(const Vector& gravity) { (void)gravity; }
};
