#pragma once

#include "core/Array.h"
#include "core/Vector.h"
#include "physics/CollisionDebugCommands.h"

#include <cstdint>

class PhysicsObject;

namespace platform::kit {
class Phantom;
class PhysicsSystem;
class Shape;
struct Transform;
} // namespace platform::kit

// A contact point kept for the display: where, which way, for how much longer, in what colour.
struct DebugContactPoint
{
    Vector m_position;
    Vector m_normal;
    float m_life;
    uint32_t m_color;
};

// Whether the switch of the layer under "Debug\Collision" is on; layers without a switch
// (9, 17, 23 and up) never are.
bool IsCollisionLayerRendered(int32_t layer);
// The ARGB colour of a layer's outlines.
uint32_t LayerDebugColour(int32_t layer);

// A development aid switched under "Debug\Collision": it outlines the collision shapes of the
// scene's entities in their layer's colour and keeps the contact points of the last second.
class CollisionDebugDisplay {
public:
    // The instance, made (and subscribed to the three contact events) on first use.
    static CollisionDebugDisplay& Instance();

    static constexpr int32_t PointCapacity = 10;
    static constexpr int32_t PointGrowBy = 10;
    static constexpr float PointLifeSeconds = 1.0f;
    static constexpr uint32_t ModelContactColor = 0xFFFF0000;
    static constexpr uint32_t CharacterContactColor = 0xFF00FF00;
    static constexpr uint32_t CharacterModelContactColor = 0xFF0000FF;

    CollisionDebugDisplay(const CollisionDebugDisplay&) = delete;
    CollisionDebugDisplay& operator=(const CollisionDebugDisplay&) = delete;

    // Once per unpaused frame, before the physics step: ages the contact points (when
    // "RenderContactPoints" is on) and outlines the components of the scene's entities (when
    // "RenderCollision" is on).
    void Update(float dt);
    // Keeps the point for PointLifeSeconds, only while "RenderContactPoints" is on.
    void AddContactPoint(const Vector& position, const Vector& normal, uint32_t color);

    int32_t GetPointCount() const { return m_points.GetSize(); }
    const DebugContactPoint& GetPoint(int32_t i) const { return m_points[i]; }

    // Where the display draws: the commands installed with InstallCollisionDebugCommands, else
    // its recording, which is emptied at the start of every update.
    CollisionDebugCommands& GetCommands();
    RecordingCollisionDebugCommands& GetRecording() { return m_recording; }

    // Tests only: unsubscribes and destroys the instance; the next use makes a new one.
    static void ResetForTests();

private:
    CollisionDebugDisplay();
    ~CollisionDebugDisplay();
    void DrawContactPoints(float dt);

    Array<DebugContactPoint> m_points;
    RecordingCollisionDebugCommands m_recording;
};

// The commands every collision debug drawing goes to from now on (the overlay's, installed by
// the renderer); null goes back to the display's recording.
void InstallCollisionDebugCommands(CollisionDebugCommands* commands);

// The drawing of a system or collision-body component: nothing unless its primary body is in
// the world and it lies within "RenderCollisionMaxDistance" of the scene's camera (the first
// viewport's view; no camera, no drawing); then its system or its phantom in its layer's
// colour.
void DebugDrawComponent(PhysicsObject& component);
// Under the lock protocol: the colour, then every body of the system whose layer is rendered.
void DebugDrawPhysicsSystem(uint32_t color, const platform::kit::PhysicsSystem* system);
// Under the lock protocol: the colour and the phantom's shape when its layer is rendered.
void DebugDrawCollidable(uint32_t color, const platform::kit::Phantom* phantom);
// Boxes as wire boxes, spheres as wire spheres, capsules as a wire sphere at each end joined
// by four lines, cylinders as a ring at each end joined by four lines, triangle meshes edge by
// edge; lists child by child, translated and transformed convex shapes by their child in its
// place.
void DebugDrawShape(const platform::kit::Shape* shape, const platform::kit::Transform& transform);
