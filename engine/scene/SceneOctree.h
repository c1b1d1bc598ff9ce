#pragma once

#include "core/Aabb.h"
#include "core/Array.h"
#include "core/Geometry.h"
#include "core/HashMap.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/scene/RenderInstance.h"

#include <cstdint>

class View;

struct PointerKeyTraits
{
    static uint32_t Hash(const void* key)
    {
        const auto bits = reinterpret_cast<uintptr_t>(key);
        return HashInt(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
    }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

// Receives the render instances a visibility query reports.
class VisibilityCollector {
public:
    virtual ~VisibilityCollector() = default;
    virtual void Add(RenderInstance* instance) = 0;
};

// An occluder record of a model render instance (SceneManager::OccluderRecordSize bytes): a
// box in the frame of its world matrix, which is its local matrix placed by the instance's.
struct OccluderRecord
{
    Aabb m_box;
    Matrix m_localMatrix;
    Matrix m_world;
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

    // Registers a render instance (once, however often it is added): render types 0, 1 and 3
    // in the culled list, type 2 in the unculled list, other types in no list; every one in
    // the set. The instance stays in the list it entered until removed, whatever its type
    // becomes.
    void AddRenderable(RenderInstance* instance);
    // Takes it out of the list it entered (the last entry moves into its place) and out of
    // the set.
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
    enum List : int32_t { ListCulled = 0, ListUnculled = 1 };

    // The list a render type enters, OctreePlace::NoList for types in no list.
    static int32_t ListOf(int32_t renderType);
    PointerArray* ListAt(int32_t list);

    PointerArray m_culled;
    PointerArray m_unculled;
    HashMap<const void*, void*, PointerKeyTraits> m_members;
    Array<const void*> m_occluders;
    Vector m_rootCentre{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_rootHalfSize{0.0f, 0.0f, 0.0f, 0.0f};
};
