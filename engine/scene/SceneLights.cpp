/*
 * Decides which lights may touch which render instances and keeps the lists that record it. Each
 * Light holds a filter and, unless it is spatial, an array of receivers; the scene manager holds
 * all lights plus interior and exterior sublists. Adding a light rebuilds its receivers from the
 * entities already in the scene, while UpdateLightReceivers and RemoveLightReceivers adjust the
 * lights when one entity's instances change. GetLightsAt picks the interior or exterior list by
 * testing a point against the model volumes. The filter and activation must be set before
 * AddLight, which reads both.
 */
#include "engine/scene/SceneLights.h"

#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"

namespace {

// Removes the first equal entry of the list, moving the last entry into its place.
bool SwapRemove(Light** list, uint32_t& count, const Light* light)
{
    // Order is not kept: removing A from [A, B, C] leaves [C, B] and a null third slot. When the
    // match is the last entry it is copied onto itself and then cleared.
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == light) {
            list[i] = list[count - 1];
            list[--count] = nullptr;
            return true;
        }
    }
    return false;
}

bool InInterior(int32_t activation)
{
    return activation == Light::ActivationBoth || activation == Light::ActivationInterior;
}

bool InExterior(int32_t activation)
{
    return activation == Light::ActivationBoth || activation == Light::ActivationExterior;
}

// The family test of a cast-light value.
bool OfCastFamily(Entity& entity, int32_t castLight)
{
    const auto* model = dynamic_cast<const LightReceiverEntity*>(&entity);
    // An entity that is no LightReceiverEntity gets -1, which equals none of the families, so each
    // cast-light value tested here refuses it.
    const int32_t family = model != nullptr ? model->GetLightReceiverClass() : -1;
    switch (castLight) {
    case Light::CastLightModelsOnly:
        return family == LightReceiverEntity::ReceiverModel;
    case Light::CastLightCharactersOnly:
        return family == LightReceiverEntity::ReceiverCharacter;
    case Light::CastLightDynamicObjectsOnly:
        return family == LightReceiverEntity::ReceiverAnimatedModel;
    default:
        return false;
    }
}

// A point in the volume's frame inside its convex hull.
bool ConvexHullSupport(const Vector& point, const ModelVolumeShape& shape)
{
    return shape.m_hull.m_nodeCount == 0 || Geometry::PointInPlaneTree(shape.m_hull, point);
}

void DropFromLightingBlock(LightingBlock& block, const Light* light)
{
    if (block.m_timeOfDayLight == light) {
        block.m_timeOfDayLight = nullptr;
        return;
    }
    for (int32_t i = 0; i < block.m_ringCount && i < LightingBlock::RingCapacity; ++i) {
        if (block.m_ringLights[i] == light) {
            const int32_t last = block.m_ringCount - 1;
            block.m_ringLights[i] = block.m_ringLights[last];
            block.m_ringLights[last] = nullptr;
            block.m_ringCount = last;
            block.m_ringNext = (last + 1) % LightingBlock::RingCapacity;
            return;
        }
    }
}

} // namespace

Light::Light()
{
    m_receivers.Init(ReceiverCapacity, ReceiverGrowBy);
}

void Light::Clear()
{
    m_receivers.Clear();
    m_listedIds.Init(0);
}

void Light::InitReceiverFilter(int32_t castLight, int32_t searchType, const EntityIDArray& listed)
{
    // The two fields are stored first because IsSpatial reads them. Receivers gathered under an
    // earlier filter stay until RebuildReceivers runs.
    m_castLight = castLight;
    m_searchType = searchType;
    m_listedIds.Init(0);
    if (IsSpatial() || listed.GetSize() == 0)
        return;
    m_listedIds.Init(listed.GetSize(), 0);
    for (int32_t i = 0; i < listed.GetSize(); ++i)
        m_listedIds.Add(listed[i]);
}

bool Light::Accepts(EntityHandle* handle, const Light& filter)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr || (entity->GetFlags() & Entity::FlagShown) == 0)
        return false;
    const bool listed = filter.m_listedIds.Contains(entity->GetEntityID());
    if (filter.m_castLight != CastLightAll) {
        // A listed entity passes here without the family test; for search types 1 and 3 the family
        // must match as well as the list. With cast-light 2 and search type 1, a listed animated
        // model is refused.
        if (filter.m_searchType == SearchListedOrByType && listed)
            return true;
        if (!OfCastFamily(*entity, filter.m_castLight))
            return false;
    }
    switch (filter.m_searchType) {
    case SearchListedOnly:
        return listed;
    case SearchAllButListed:
        return !listed;
    case SearchByType:
    case SearchListedOrByType:
        return true;
    default:
        return false;
    }
}

void Light::RemoveReceivers(const PointerArray& instances)
{
    for (int32_t i = 0; i < instances.GetSize(); ++i) {
        const int32_t at = m_receivers.FindFrom(0, instances[i]);
        if (at >= 0) {
            // The last receiver fills the gap, so removal shifts nothing but changes the order.
            // AddReceivers admits no duplicates, so one search per instance is enough.
            m_receivers[at] = m_receivers[m_receivers.GetSize() - 1];
            m_receivers.RemoveAt(m_receivers.GetSize() - 1);
        }
    }
}

void Light::RebuildReceivers()
{
    HeapScope heap("Engine");
    m_receivers.Clear();
    SceneManager& scene = SceneManager::Instance();
    PointerArray instances(8);
    for (int32_t i = 0; i < scene.GetEntityCount(); ++i) {
        EntityHandle* handle = scene.GetEntityHandleByIndex(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        if (entity == nullptr)
            continue;
        // Emptied for each entity, so that AddReceivers judges only this entity's instances by its
        // handle.
        instances.Clear();
        entity->GetRenderInstances(instances);
        AddReceivers(handle, instances);
    }
}

void Light::AddReceivers(EntityHandle* entity, const PointerArray& instances)
{
    if (IsSpatial() || !Accepts(entity, *this))
        return;
    for (int32_t i = 0; i < instances.GetSize(); ++i) {
        auto* instance = static_cast<RenderInstance*>(instances[i]);
        if (instance != nullptr && instance->GetLightingBlock() != nullptr)
            m_receivers.AddUnique(instance);
    }
}

// The scene manager's lights.

bool SceneManager::AddLight(Light* light)
{
    // The lists hold MaxLights each; interior and exterior lights are among all lights.
    if (light == nullptr || m_allLightCount >= MaxLights)
        return false;
    m_allLights[m_allLightCount++] = light;
    if (InInterior(light->m_activation))
        m_interiorLights[m_interiorLightCount++] = light;
    if (InExterior(light->m_activation))
        m_exteriorLights[m_exteriorLightCount++] = light;
    light->RebuildReceivers();
    return true;
}

void SceneManager::RemoveLight(Light* light)
{
    if (light == nullptr)
        return;
    SwapRemove(m_allLights, m_allLightCount, light);
    // These tests must see the same m_activation as AddLight did; a value changed in between would
    // leave the pointer in a sublist.
    if (InInterior(light->m_activation))
        SwapRemove(m_interiorLights, m_interiorLightCount, light);
    if (InExterior(light->m_activation))
        SwapRemove(m_exteriorLights, m_exteriorLightCount, light);

    // Lighting blocks hold plain pointers to lights, so the light is also taken out of the block
    // of each instance that the ticked entities return.
    for (int32_t i = 0; i < m_tickList.GetSize(); ++i) {
        Entity* entity = m_tickList[i]->GetEntity();
        if (entity == nullptr)
            continue;
        m_renderScratch.Clear();
        entity->GetRenderInstances(m_renderScratch);
        for (int32_t j = 0; j < m_renderScratch.GetSize(); ++j) {
            auto* instance = static_cast<RenderInstance*>(m_renderScratch[j]);
            if (LightingBlock* block = instance != nullptr ? instance->GetLightingBlock() : nullptr)
                DropFromLightingBlock(*block, light);
        }
    }
}

uint32_t SceneManager::GetLightsAt(const Vector& point, Light* const*& out) const
{
    // The search stops at the first volume that holds the point. The out parameter is written only
    // when the chosen list has lights, so the caller must go by the returned count.
    bool inside = false;
    for (int32_t i = 0; i < m_modelVolumes.GetSize() && !inside; ++i) {
        const auto* volume = static_cast<const ModelVolumeRecord*>(m_modelVolumes[i]);
        inside = volume != nullptr && IsPointInVolume(point, *volume);
    }
    Light* const* list = inside ? m_interiorLights : m_exteriorLights;
    const uint32_t count = inside ? m_interiorLightCount : m_exteriorLightCount;
    if (count != 0)
        out = list;
    return count;
}

bool SceneManager::IsPointInVolume(const Vector& point, const ModelVolumeRecord& volume)
{
    if (volume.m_shape == nullptr)
        return false;
    // The point is brought into the volume's own frame, where the stored box and hull apply. The
    // box test comes first, so the plane tree is walked only for points within the box.
    Matrix inverse;
    Matrix::InvertRigid(inverse, volume.m_world);
    const Vector local = Matrix::TransformPoint(inverse, point);
    return Geometry::PointInBox(volume.m_shape->m_centre, volume.m_shape->m_halfExtents, local) &&
        ConvexHullSupport(local, *volume.m_shape);
}

Light* SceneManager::GetTimeOfDayLight() const
{
    if (m_levelTimeOfDayLight == nullptr || m_levelTimeOfDayLight->IsNull())
        return nullptr;
    // Only the exterior list is searched, so a time-of-day light with interior activation is not
    // found.
    for (uint32_t i = 0; i < m_exteriorLightCount; ++i)
        if (m_exteriorLights[i]->m_entityId == *m_levelTimeOfDayLight)
            return m_exteriorLights[i];
    return nullptr;
}

void SceneManager::UpdateLightReceivers(EntityHandle* entity, const PointerArray& instances)
{
    if (!IsEntityInOctree(entity))
        return;
    for (uint32_t i = 0; i < m_allLightCount; ++i) {
        // Removing first drops instances the filter no longer accepts: an entity that is no longer
        // shown loses its receivers here and AddReceivers does not put them back.
        m_allLights[i]->RemoveReceivers(instances);
        m_allLights[i]->AddReceivers(entity, instances);
    }
}

void SceneManager::RemoveLightReceivers(EntityHandle* entity, const PointerArray& instances)
{
    (void)entity;
    // Unlike the update, this asks for no octree membership, so it also works for an entity that
    // has already left the octree.
    for (uint32_t i = 0; i < m_allLightCount; ++i)
        m_allLights[i]->RemoveReceivers(instances);
}
