#pragma once

#include <cstdint>

class Entity;
class Viewport;

// The scene: entity ticking, viewports, pause levels. This form keeps only what the
// engine frame drives; the operations are virtual so that tests can watch the order.
class SceneManager {
public:
    virtual ~SceneManager() = default;

    virtual void Initialize() {}
    // Ticks the scene's entities.
    virtual void Update() {}
    // Sends "PreTickPhysics" and steps the physics world (not while paused).
    virtual void PreTickPhysics() {}
    // Finishes the physics step and sends "PostTickPhysics" (not while paused).
    virtual void PostTickPhysics() {}
    // The end-of-frame operation of every ticked entity.
    virtual void EndFrame() {}
    // Sets or clears the game pause; the flags pick further pause levels.
    virtual void Pause(bool pause, uint32_t flags)
    {
        (void)flags;
        m_gamePaused = pause;
    }
    // True while any pause level is set.
    virtual bool IsPaused() const { return m_gamePaused; }
    virtual void AddEntity(Entity* entity) { (void)entity; }
    virtual void RemoveEntity(Entity* entity) { (void)entity; }
    virtual void Shutdown() {}
    // The first viewport, or null when the scene has none.
    virtual Viewport* GetFirstViewport() const { return nullptr; }

private:
    bool m_gamePaused = false;
};
