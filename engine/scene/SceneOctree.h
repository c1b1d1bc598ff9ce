#pragma once

#include "core/Aabb.h"
#include "core/Array.h"
#include "core/Geometry.h"
#include "core/HashMap.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

struct RenderLightSet;
struct View;

struct PointerKeyTraits
{
    static uint32_t Hash(const void* key)
    {
        const auto bits = reinterpret_cast<uintptr_t>(key);
        return HashInt(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
    }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

// Anything drawable registered with the scene. Lists of render instances (PointerArray, as
// Entity::GetRenderInstances fills them) hold RenderInstance pointers.
class RenderInstance {
public:
    // Kinds 0, 1 and 3 are tested against each view; kind 2 is never culled.
    static constexpr int32_t KindUnculled = 2;

    explicit RenderInstance(int32_t kind = 0) : m_kind(kind) { }
    virtual ~RenderInstance() = default;

    // The bounding box in the instance's own frame.
    virtual const Aabb& GetLocalBounds() const = 0;
    virtual const Matrix& GetWorldMatrix() const = 0;
    // Null when the instance takes no lights.
    virtual RenderLightSet* GetLightSet() { return nullptr; }

    // The renderer's operations, called while it gathers (main thread) and draws (render
    // thread); the base does nothing. Submit enters the instance into the main view's
    // render lists, SubmitShadow into the shadow list of a cascade; Draw draws with
    // colour, DrawShadow depth only.
    virtual void Submit() { }
    virtual void SubmitShadow(int32_t cascade) { (void)cascade; }
    virtual void Draw() { }
    virtual void DrawShadow() { }
    // World-space bounds: centre (w 1) and half extents (w 0); the base gives the origin
    // and no extent.
    virtual void GetBounds(Vector& centre, Vector& halfExtents) const
    {
        centre = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        halfExtents = Vector::ZeroVector;
    }

    int32_t GetKind() const { return m_kind; }

    int32_t m_kind;
    // The world matrix as the renderer stored it before the instance's last submission.
    Matrix m_cachedWorldMatrix = Matrix::Identity;
};

// Receives the render instances a visibility query reports.
class VisibilityCollector {
public:
    virtual ~VisibilityCollector() = default;
    virtual void Add(RenderInstance* instance) = 0;
};

// An occluder record of a model render instance (SceneManager::OccluderRecordSize bytes): a
// box in the frame of its world matrix; the bytes after them belong to the render instance.
struct OccluderRecord
{
    Aabb m_box;
    Matrix m_world;
    uint8_t m_instanceData[64];
};

static_assert(sizeof(OccluderRecord) == 160);

// The space hidden behind one occluder as seen from the eye.
using ClipVolume = OccluderVolume;

// The scene's record of what can be drawn and the visibility query behind each view: the
// registered render instances (culled and unculled lists, and a pointer set, so registering
// costs one lookup) and the occluder records of the models in the scene.
//
// Frustum planes are (n, d) with a point p inside a plane when n.p + d >= 0; a view whose
// planes are all zero contains everything.
class SceneOctree {
public:
    static constexpr int32_t RenderableCapacity = 64;
    static constexpr int32_t MembershipBuckets = 1024;
    static constexpr int32_t OccluderCapacity = 32;
    static constexpr int32_t OccluderGrowBy = 16;
    static constexpr int32_t MaxOccluderCandidates = 64;

    // Makes the lists and the set; the root box bounds the static items.
    void Initialize(const Vector& rootCentre, const Vector& rootHalfSize);
    // Frees every container.
    void Destroy();

    // Registers a render instance (once, however often it is added): kinds 0, 1 and 3 in the
    // culled list, kind 2 in the unculled list, other kinds in no list; every one in the set.
    void AddRenderable(RenderInstance* instance);
    // Takes it out of its list (the last entry moves into its place) and out of the set.
    void RemoveRenderable(RenderInstance* instance);
    bool Contains(const void* instance) const { return m_members.Find(instance) != nullptr; }
    // Both lists together.
    int32_t GetRenderableCount() const { return m_culled.GetSize() + m_unculled.GetSize(); }
    int32_t GetCulledCount() const { return m_culled.GetSize(); }
    int32_t GetUnculledCount() const { return m_unculled.GetSize(); }
    RenderInstance* GetCulled(int32_t i) const { return static_cast<RenderInstance*>(m_culled[i]); }
    RenderInstance* GetUnculled(int32_t i) const { return static_cast<RenderInstance*>(m_unculled[i]); }

    // Occluder records by address: added without duplicates, removed by swapping the last
    // entry into the freed place.
    void AddOccluder(const void* record);
    void RemoveOccluder(const void* record);
    int32_t GetOccluderCount() const { return m_occluders.GetSize(); }
    const void* GetOccluder(int32_t i) const { return m_occluders[i]; }

    // Reports the culled instances inside the view's frustum and hidden behind none of the
    // nearest occluders (when used), then every unculled instance.
    void CollectVisible(const View& view, VisibilityCollector& collector, bool useOccluders) const;
    // Reports the culled instances whose bounding sphere meets the sphere, then every
    // unculled instance.
    void CollectInSphere(const Vector& centre, float radius, VisibilityCollector& collector) const;
    // The clip volumes of the occlusion stage, nearest occluder first: at most "MaxOccluders"
    // (under "SceneManager"), none for an occluder whose box holds the eye, lies outside the
    // frustum or is hidden by a nearer one. volumes is emptied first.
    void BuildClipVolumes(const View& view, Array<ClipVolume>& volumes) const;

    const Vector& GetRootCentre() const { return m_rootCentre; }
    const Vector& GetRootHalfSize() const { return m_rootHalfSize; }

private:
    // The list of a kind, null for kinds in no list.
    PointerArray* ListOf(int32_t kind);

    PointerArray m_culled;
    PointerArray m_unculled;
    HashMap<const void*, void*, PointerKeyTraits> m_members;
    Array<const void*> m_occluders;
    Vector m_rootCentre{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_rootHalfSize{0.0f, 0.0f, 0.0f, 0.0f};
};
