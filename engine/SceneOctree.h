#pragma once

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/Vector.h"

#include <cstdint>

struct PointerKeyTraits
{
    static uint32_t Hash(const void* key)
    {
        const auto bits = reinterpret_cast<uintptr_t>(key);
        return HashInt(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
    }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

// The scene's record of what can be drawn: the registered render instances (a pointer set,
// so registering costs one lookup) and the occluder records of the models in the scene.
class SceneOctree {
public:
    static constexpr int32_t RenderableCapacity = 64;
    static constexpr int32_t MembershipBuckets = 1024;
    static constexpr int32_t OccluderCapacity = 32;
    static constexpr int32_t OccluderGrowBy = 16;

    // Makes the lists and the set; the root box bounds the static items.
    void Initialize(const Vector& rootCentre, const Vector& rootHalfSize);
    // Frees every container.
    void Destroy();

    // Registers a render instance (once, however often it is added).
    void AddRenderable(void* instance);
    void RemoveRenderable(void* instance);
    bool Contains(void* instance) const { return m_members.Find(instance) != nullptr; }
    int32_t GetRenderableCount() const { return m_renderables.GetSize(); }
    void* GetRenderable(int32_t i) const { return m_renderables[i]; }

    // Occluder records by address: added without duplicates, removed by swapping the last
    // entry into the freed place.
    void AddOccluder(const void* record);
    void RemoveOccluder(const void* record);
    int32_t GetOccluderCount() const { return m_occluders.GetSize(); }
    const void* GetOccluder(int32_t i) const { return m_occluders[i]; }

    const Vector& GetRootCentre() const { return m_rootCentre; }
    const Vector& GetRootHalfSize() const { return m_rootHalfSize; }

private:
    PointerArray m_renderables;
    HashMap<const void*, void*, PointerKeyTraits> m_members;
    Array<const void*> m_occluders;
    Vector m_rootCentre{0.0f, 0.0f, 0.0f, 1.0f};
    Vector m_rootHalfSize{0.0f, 0.0f, 0.0f, 0.0f};
};
