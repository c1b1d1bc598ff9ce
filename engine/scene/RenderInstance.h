#pragma once

#include "core/Aabb.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Light;

// The lights that touch one lit render instance this frame: the level's time-of-day light
// and a ring of up to three further lights, with the colours it is drawn with.
struct LightingBlock
{
    static constexpr int32_t RingCapacity = 3;

    // Ring count 0, ring next 0, no time-of-day light, alpha 1, colour (1, 1, 1, 1); the
    // ambient colour is the level's, or (0, 0, 0, 1) while no level defines one.
    void Reset();
    // Enters the light: 1 when it is the level's time-of-day light (which it becomes);
    // otherwise its ring index when it is in the ring already, else it takes the ring's
    // next slot (a fourth light replaces the oldest) and the new ring count is returned.
    int32_t AddLight(Light* light);

    // Its w carries the instance's alpha when drawn.
    Vector m_ambientColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_color{1.0f, 1.0f, 1.0f, 1.0f};
    Light* m_ringLights[RingCapacity] = {};
    Light* m_timeOfDayLight = nullptr;
    int32_t m_ringCount = 0;
    int32_t m_ringNext = 0;
    float m_alpha = 1.0f;
};

// Where the scene's octree keeps a member: the list it entered and its index there, so that
// removal finds it whatever its render type has become since. A copy of an instance is no
// member, and an assignment keeps the target's own place.
struct OctreePlace
{
    static constexpr int32_t NoList = -1;

    OctreePlace() = default;
    OctreePlace(const OctreePlace&) { }
    OctreePlace& operator=(const OctreePlace&) { return *this; }

    int32_t m_list = NoList;
    int32_t m_index = -1;
};

// The base of everything the renderer draws. Lists of render instances (PointerArray, as
// Entity::GetRenderInstances fills them) hold RenderInstance pointers.
class RenderInstance {
public:
    enum RenderType : int32_t {
        RenderTypeStatic = 0,
        RenderTypeDynamic = 1,
        // Never culled.
        RenderTypeAlwaysVisible = 2,
        RenderTypeUI = 3,
    };

    RenderInstance() = default;
    explicit RenderInstance(int32_t renderType) : m_renderType(renderType) { }
    // Debug builds end the process when an instance is destroyed while the render thread
    // may draw it (RetireQueue).
    virtual ~RenderInstance();

    // Null when the instance takes no lights (the base).
    virtual LightingBlock* GetLightingBlock() { return nullptr; }
    // The base gives the identity.
    virtual Matrix GetWorldMatrix() const { return Matrix::Identity; }
    // Centre (w 1) and half extents (w 0), placed by GetWorldMatrix when the scene culls;
    // the base gives the origin and no extent.
    virtual Aabb GetBounds() const { return Aabb{Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector::ZeroVector}; }
    // The renderer's operations, called while it gathers (main thread) and draws (render
    // thread); the base does nothing. Submit enters the instance into the main view's
    // render lists, SubmitShadow into the shadow list of a cascade; Draw draws with
    // colour, DrawShadow depth only.
    virtual void Submit() { }
    virtual void SubmitShadow(int32_t cascade) { (void)cascade; }
    virtual void Draw() { }
    virtual void DrawShadow() { }

    int32_t GetRenderType() const { return m_renderType; }

    // The world matrix as the renderer stored it before the instance's last submission.
    Matrix m_cachedWorldMatrix = Matrix::Identity;
    int32_t m_renderType = RenderTypeStatic;
    int32_t m_castShadow = 1;
    // The renderer's frame counter at the last refresh.
    uint32_t m_lastRefreshFrame = 0;
    // The octree's record; only SceneOctree writes it.
    OctreePlace m_octreePlace;
};
